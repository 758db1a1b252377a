#pragma once

#include "hosting/HostingRecords.h"
#include "hosting/HostingPanelRules.h"
#include "hosting/PendingEpisode.h"
#include "hosting/ShowDashboardView.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class AppleWebSignInCoordinator;
class CreateShowForm;
class Defaults;
class HostingStore;
class ImportShowForm;
class JoinShowForm;
class PublishCoordinator;
class PublishEpisodeForm;
class PublishSuccessView;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class ShowChips;
class SignInCard;

// Signs in to the hosting service, lists and manages the user's shows and, with an
// exported episode, publishes it. Embedded in the home window's publish tab (with the
// window's store) or shown as a sheet after an export (with a store of its own).
// Failures show only through the store's lastError, in one card. Main thread.
class HostingPanel final : public QWidget
{
    Q_OBJECT
public:
    // store null: the panel creates and owns one.
    HostingPanel(std::optional<PendingEpisode> pending, bool embedded, HostingStore* store,
        Defaults& defaults, QWidget* parent = nullptr);
    ~HostingPanel() override;

    // The sheet form over parent, with the application's publish store; deleted when
    // closed. A publish started in it goes on after it is closed; a sheet opened while
    // one runs shows its progress.
    static QDialog* present(const std::optional<PendingEpisode>& pending,
        PublishCoordinator& publisher, Defaults& defaults, QWidget* parent);

    HostingStore& store() const { return *m_store; }
    // Opens the connection settings of the local recogniser and language model.
    QPushButton* connectionSettingsButton() const { return m_connectionSettings; }
    const std::optional<PendingEpisode>& pending() const { return m_pending; }
    bool isEmbedded() const { return m_embedded; }
    bool isSignedIn() const;

    // The appearance task: refresh, then the pending episode's title.
    void refreshOnAppear();
    void signInWithApple();
    AppleWebSignInCoordinator& signInCoordinator() const { return *m_appleWebSignIn; }

    void tapShow(const RemoteShowSummary& show);
    static void copyFeedURL(const RemoteShowSummary& show);
    void setPartnerListing(const RemoteShowSummary& show, bool on);
    void joinTeam();
    void migrateShow();
    void createNewShow();
    void publishEpisode();
    static void copyAndOpen(const QString& feedURL, const QUrl& registration);

    void openCreateForm();
    void openImportForm();
    void openJoinForm();
    void closeForms();

    const std::optional<RemoteShowSummary>& selectedShow() const { return m_selectedShow; }
    const std::optional<RemoteShowSummary>& dashboardShow() const { return m_dashboardShow; }
    const QString& episodeTitle() const { return m_episodeTitle; }
    void setEpisodeTitle(const QString& title);
    bool isCreatingShow() const { return m_isCreatingShow; }
    bool isImportingShow() const { return m_isImportingShow; }
    bool isJoiningShow() const { return m_isJoiningShow; }

    // Widgets the tests and the walk-through drive; null while not shown. Each card
    // lives in hosting/views.
    QWidget* header() const { return m_header; }
    QLabel* headerTitle() const { return m_headerTitle; }
    QWidget* signedOutCard() const;
    QPushButton* signInButton() const;
    QWidget* errorCard() const { return m_errorCard; }
    QList<QWidget*> showRows() const { return m_showRows; }
    QList<QWidget*> skeletons() const { return m_skeletons; }
    QLabel* emptyText() const { return m_emptyText; }
    QWidget* chips() const;
    QLineEdit* joinField() const;
    QPushButton* joinButton() const;
    QLineEdit* rssField() const;
    QLineEdit* importSlugField() const;
    QPushButton* migrateButton() const;
    QLineEdit* titleField() const;
    QLineEdit* slugField() const;
    QLineEdit* descriptionField() const;
    QLineEdit* authorField() const;
    QPushButton* createButton() const;
    QWidget* publishForm() const;
    QLineEdit* episodeTitleField() const;
    QPushButton* publishButton() const;
    QProgressBar* uploadBar() const;
    QLabel* progressText() const;
    QLabel* chooseShowHint() const;
    QWidget* successScreen() const;
    QLabel* feedAddressLabel() const;
    ShowDashboardView* dashboard() const { return m_dashboard; }

Q_SIGNALS:
    // The sheet's close button and "完了".
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void refreshEnabling();
    void arrangeChips();
    QWidget* buildHeader();
    void buildShowSection(QVBoxLayout* column, QWidget* parent);
    // The open add-a-show form, else the chips that open one.
    QWidget* buildShowForm(QWidget* parent);
    void forgetWidgets();
    // The form fields in a fixed order; the ones not shown are null.
    QList<QLineEdit*> formFields() const;

    std::optional<PendingEpisode> m_pending;
    bool m_embedded;
    QPointer<HostingStore> m_store;
    QPushButton* m_connectionSettings = nullptr;
    // The sheet's publishes run there, so that they outlive it.
    QPointer<PublishCoordinator> m_publisher;
    AppleWebSignInCoordinator* m_appleWebSignIn = nullptr;

    std::optional<RemoteShowSummary> m_selectedShow;
    QString m_episodeTitle;
    bool m_isCreatingShow = false;
    bool m_isImportingShow = false;
    bool m_isJoiningShow = false;
    QString m_joinCode;
    QString m_newSlug, m_newTitle, m_newDescription, m_newAuthor;
    QString m_importRSSURL, m_importSlug;
    std::optional<RemoteShowSummary> m_dashboardShow;
    QPointer<ShowDashboardView> m_dashboard;
    bool m_rebuildQueued = false;

    QWidget* m_header = nullptr;
    QLabel* m_headerTitle = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_sections = nullptr;

    SignInCard* m_signedOutCard = nullptr;
    QWidget* m_errorCard = nullptr;
    QList<QWidget*> m_showRows;
    QList<QWidget*> m_skeletons;
    QLabel* m_emptyText = nullptr;
    ShowChips* m_chips = nullptr;
    JoinShowForm* m_joinForm = nullptr;
    ImportShowForm* m_importForm = nullptr;
    CreateShowForm* m_createForm = nullptr;
    PublishEpisodeForm* m_publishForm = nullptr;
    PublishSuccessView* m_success = nullptr;
};
