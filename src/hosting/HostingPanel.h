#pragma once

#include "hosting/HostingRecords.h"
#include "hosting/PendingEpisode.h"
#include "hosting/ShowDashboardView.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class AppleWebSignInCoordinator;
class Defaults;
class HostingStore;
class PublishCoordinator;
class QBoxLayout;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The texts and rules of the publishing panel's forms, apart from its widgets.
namespace hostingpanel
{

// Removes space separators (the full-width space too) and tabs from both ends;
// line breaks stay.
QString trimmedFormText(const QString& text);
// User-perceived characters.
int graphemeCount(const QString& text);
// A feed ID as sent: trimmed, lower-cased.
QString feedSlug(const QString& typed);
QString authorOrTitle(const QString& author, const QString& title);

// Enabling rules; texts are tested as typed.
bool canJoin(const QString& code, bool busy);
bool canImport(const QString& rssURL, const QString& slug, bool busy);
bool canCreate(const QString& title, const QString& slug, bool busy);
bool canPublish(bool hasShow, const QString& title, bool busy);

// "hh:mm:ss", hours not wrapped; "--:--:--" for a length no clock can show.
QString durationText(double seconds);

// The directories' registration sites (settings).
QUrl spotifyRegistrationURL();
QUrl applePodcastsRegistrationURL();
// Only web addresses are handed to the browser.
bool isWebAddress(const QUrl& url);

} // namespace hostingpanel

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

    // Widgets the tests and the walk-through drive; null while not shown.
    QWidget* header() const { return m_header; }
    QLabel* headerTitle() const { return m_headerTitle; }
    QWidget* signedOutCard() const { return m_signedOutCard; }
    QPushButton* signInButton() const { return m_signInButton; }
    QWidget* errorCard() const { return m_errorCard; }
    QList<QWidget*> showRows() const { return m_showRows; }
    QList<QWidget*> skeletons() const { return m_skeletons; }
    QLabel* emptyText() const { return m_emptyText; }
    QWidget* chips() const { return m_chips; }
    QLineEdit* joinField() const { return m_joinField; }
    QPushButton* joinButton() const { return m_joinButton; }
    QLineEdit* rssField() const { return m_rssField; }
    QLineEdit* importSlugField() const { return m_importSlugField; }
    QPushButton* migrateButton() const { return m_migrateButton; }
    QLineEdit* titleField() const { return m_newTitleField; }
    QLineEdit* slugField() const { return m_newSlugField; }
    QLineEdit* descriptionField() const { return m_newDescriptionField; }
    QLineEdit* authorField() const { return m_newAuthorField; }
    QPushButton* createButton() const { return m_createButton; }
    QWidget* publishForm() const { return m_publishForm; }
    QLineEdit* episodeTitleField() const { return m_episodeTitleField; }
    QPushButton* publishButton() const { return m_publishButton; }
    QProgressBar* uploadBar() const { return m_uploadBar; }
    QLabel* progressText() const { return m_progressText; }
    QLabel* chooseShowHint() const { return m_hint; }
    QWidget* successScreen() const { return m_success; }
    QLabel* feedAddressLabel() const { return m_feedAddress; }
    ShowDashboardView* dashboard() const { return m_dashboard; }

Q_SIGNALS:
    // The sheet's close button and "完了".
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void refreshEnabling();
    void arrangeChips();
    QWidget* buildHeader();
    QWidget* buildSignedOutCard(QWidget* parent);
    void buildShowSection(QVBoxLayout* column, QWidget* parent);
    QWidget* buildShowRow(const RemoteShowSummary& show, QWidget* parent);
    QWidget* buildChips(QWidget* parent);
    QWidget* buildJoinForm(QWidget* parent);
    QWidget* buildImportForm(QWidget* parent);
    QWidget* buildCreateForm(QWidget* parent);
    void buildPublishForm(QVBoxLayout* column, QWidget* parent);
    QWidget* buildSuccessScreen(const QString& feedURL, QWidget* parent);
    void forgetWidgets();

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

    QWidget* m_signedOutCard = nullptr;
    QPushButton* m_signInButton = nullptr;
    QWidget* m_errorCard = nullptr;
    QList<QWidget*> m_showRows;
    QList<QWidget*> m_skeletons;
    QLabel* m_emptyText = nullptr;
    QWidget* m_chips = nullptr;
    QBoxLayout* m_chipsLayout = nullptr;
    QList<QWidget*> m_chipButtons;
    QLineEdit* m_joinField = nullptr;
    QPushButton* m_joinButton = nullptr;
    QLineEdit* m_rssField = nullptr;
    QLineEdit* m_importSlugField = nullptr;
    QPushButton* m_migrateButton = nullptr;
    QWidget* m_importStatus = nullptr;
    QLabel* m_importStatusText = nullptr;
    QLineEdit* m_newTitleField = nullptr;
    QLineEdit* m_newSlugField = nullptr;
    QLineEdit* m_newDescriptionField = nullptr;
    QLineEdit* m_newAuthorField = nullptr;
    QPushButton* m_createButton = nullptr;
    QWidget* m_publishForm = nullptr;
    QLineEdit* m_episodeTitleField = nullptr;
    QPushButton* m_publishButton = nullptr;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_uploadBar = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_success = nullptr;
    QLabel* m_feedAddress = nullptr;
};
