#pragma once

#include "hosting/HostingRecords.h"
#include "hosting/ShowDashboardRules.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DashboardHeader;
class EpisodeFeedCard;
class HostingStore;
class LeaveTeamCard;
class ListenCard;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ShowInfoForm;
class ShowListingCard;
class ShowTeamCard;

// One hosted show: header with statistics, partner listing and listen links, the
// owner's show-information form and team, the episodes, and the member's leave row.
// Opened as a window-modal sheet over the publishing panel; everything it changes
// goes through the store. Each card lives in hosting/views. Main thread.
class ShowDashboardView final : public QDialog
{
    Q_OBJECT
public:
    ShowDashboardView(
        const RemoteShowSummary& show, HostingStore& store, QWidget* parent = nullptr);
    ~ShowDashboardView() override;

    // The appearance task: episodes, and for an owner the members.
    void loadDashboard();
    bool isLoading() const;
    const QList<RemoteEpisode>& episodes() const;
    const QStringList& members() const;
    const std::optional<QString>& inviteCode() const;
    double totalDurationSeconds() const;

    void copyFeedURL();
    void copyLumvikRssURL();
    bool didCopyFeed() const;
    bool isPartnerListed() const;
    void setPartnerListing(bool on);

    void toggleInfoEditor();
    bool isEditingInfo() const;
    showdashboard::ShowInfo infoForm() const;
    void importArtwork(const QString& pickedFile);
    const std::optional<QString>& pendingArtworkFile() const;
    const std::optional<QString>& editArtworkURL() const;
    void saveShowInfo();
    bool isSaving() const;
    bool isSaved() const;
    // What the last save or pick could not do, said in full; empty when all went well.
    const QString& saveProblem() const;

    void issueInviteCode();
    void excludeMember(const QString& memberId);

    void startEditingEpisode(const RemoteEpisode& episode);
    void saveEpisodeEdits();
    void deleteEpisode(const RemoteEpisode& episode);
    void leaveTeam();
    QDialog* episodeEditor() const;

    // Widgets the tests drive.
    QWidget* partnerSwitch() const;
    QLabel* partnerState() const;
    QWidget* infoRow() const;
    QWidget* infoFormWidget() const;
    QWidget* teamCard() const;
    QWidget* leaveCard() const;
    QWidget* listenCard() const;
    QWidget* memberBadge() const;
    QList<QLabel*> statValues() const;
    QLineEdit* titleField() const;
    QLineEdit* descriptionField() const;
    QLineEdit* podcastIdField() const;
    QComboBox* categoryMenu() const;
    QPushButton* saveButton() const;
    QLabel* feedLabel() const;
    QWidget* episodeList() const;
    QList<QPushButton*> removeButtons() const;
    QList<QToolButton*> deleteButtons() const;
    QLineEdit* episodeTitleField() const;
    QPushButton* episodeSaveButton() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshStats();
    ShowInfoForm* form() const;

    RemoteShowSummary m_show;
    HostingStore& m_store;
    bool m_member = false;
    bool m_loadedOnce = false;

    DashboardHeader* m_header = nullptr;
    ListenCard* m_listenCard = nullptr;
    ShowListingCard* m_listing = nullptr;
    ShowTeamCard* m_teamCard = nullptr;
    EpisodeFeedCard* m_episodesCard = nullptr;
    LeaveTeamCard* m_leaveCard = nullptr;
};
