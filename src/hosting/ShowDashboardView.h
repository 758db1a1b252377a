#pragma once

#include "hosting/HostingRecords.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class HostingStore;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ToggleSwitch;

// The texts and rules of the show dashboard, apart from its widgets.
namespace showdashboard
{

struct Option {
    QString value;
    QString label;
};
// The 19 top-level podcast categories and the 4 languages, in menu order.
const QList<Option>& categoryOptions();
const QList<Option>& languageOptions();
inline const QString kDefaultCategory = QStringLiteral("Society & Culture");
// A category the menu has, else the default.
QString knownCategory(const QString& category);

// "0" below a second; seconds alone below a minute; else hours and minutes, zero
// units left out, the last unit rounded half to even ("1時間30分", "45秒").
QString totalDurationText(double seconds);
// At least a minute, in hours and minutes.
QString episodeDurationText(double seconds);

// Newest first by pubDate as text; equal dates keep their order.
QList<RemoteEpisode> sortedEpisodes(const QList<RemoteEpisode>& episodes);

// The number typed for the partner outlet: optional sign and digits within 64 bits,
// spaces and tabs around it ignored.
std::optional<qint64> parsePodcastId(const QString& text);

// What the show-information form holds.
struct ShowInfo {
    QString title;
    QString description;
    QString author;
    QString ownerEmail;
    QString category = kDefaultCategory;
    QString language = QStringLiteral("ja");
    bool explicitContent = false;
    QString podcastId;
};
// The fields a save sends: empty description and unparsable numbers are left out.
QJsonObject showInfoFields(const ShowInfo& info, const std::optional<QString>& artworkURL);
// "image/png" for a .png file (any case), else "image/jpeg".
QString artworkContentType(const QString& filePath);
// What a save did not do, in full; empty when everything asked for was saved.
QString saveOutcomeText(bool showSaved, bool artworkPicked, bool artworkUploaded);

// The feed address shown in the header: the hosting site's host + "/feed/<slug>.xml".
QString feedAddressText(const QString& slug);
// The partner outlet's podcast site (setting "lumvikSiteHost").
QString partnerSiteHost();

bool isMember(const RemoteShowSummary& show);

} // namespace showdashboard

// One hosted show: header with statistics, partner listing and listen links, the
// owner's show-information form and team, the episodes, and the member's leave row.
// Opened as a window-modal sheet over the publishing panel; everything it changes
// goes through the store. Main thread.
class ShowDashboardView final : public QDialog
{
    Q_OBJECT
public:
    ShowDashboardView(
        const RemoteShowSummary& show, HostingStore& store, QWidget* parent = nullptr);
    ~ShowDashboardView() override;

    // The appearance task: episodes, and for an owner the members.
    void loadDashboard();
    bool isLoading() const { return m_isLoading; }
    const QList<RemoteEpisode>& episodes() const { return m_episodes; }
    const QStringList& members() const { return m_members; }
    const std::optional<QString>& inviteCode() const { return m_inviteCode; }
    double totalDurationSeconds() const;

    void copyFeedURL();
    void copyLumvikRssURL();
    bool didCopyFeed() const { return m_didCopyFeed; }
    bool isPartnerListed() const;
    void setPartnerListing(bool on);

    void toggleInfoEditor();
    bool isEditingInfo() const { return m_isEditingInfo; }
    showdashboard::ShowInfo infoForm() const;
    void importArtwork(const QString& pickedFile);
    const std::optional<QString>& pendingArtworkFile() const { return m_pendingArtworkFile; }
    const std::optional<QString>& editArtworkURL() const { return m_editArtworkURL; }
    void saveShowInfo();
    bool isSaving() const { return m_isSaving; }
    bool isSaved() const { return m_isSaved; }
    // What the last save or pick could not do, said in full; empty when all went well.
    const QString& saveProblem() const { return m_saveProblem; }

    void issueInviteCode();
    void excludeMember(const QString& memberId);

    void startEditingEpisode(const RemoteEpisode& episode);
    void saveEpisodeEdits();
    void deleteEpisode(const RemoteEpisode& episode);
    void leaveTeam();
    QDialog* episodeEditor() const { return m_episodeEditor; }

    // Widgets the tests drive.
    QWidget* partnerSwitch() const;
    QLabel* partnerState() const { return m_partnerState; }
    QWidget* infoRow() const { return m_infoRow; }
    QWidget* infoFormWidget() const { return m_infoForm; }
    QWidget* teamCard() const { return m_teamCard; }
    QWidget* leaveCard() const { return m_leaveCard; }
    QWidget* listenCard() const { return m_listenCard; }
    QWidget* memberBadge() const { return m_memberBadge; }
    QList<QLabel*> statValues() const { return m_statValues; }
    QLineEdit* titleField() const { return m_titleField; }
    QLineEdit* descriptionField() const { return m_descriptionField; }
    QLineEdit* podcastIdField() const { return m_podcastIdField; }
    QComboBox* categoryMenu() const { return m_categoryMenu; }
    QPushButton* saveButton() const { return m_saveButton; }
    QLabel* feedLabel() const { return m_feedText; }
    QWidget* episodeList() const { return m_episodeBody; }
    QList<QPushButton*> removeButtons() const { return m_removeButtons; }
    QList<QToolButton*> deleteButtons() const { return m_deleteButtons; }
    QLineEdit* episodeTitleField() const { return m_episodeTitle; }
    QPushButton* episodeSaveButton() const { return m_episodeSave; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildListenCard();
    QWidget* buildListingCard();
    QWidget* buildInfoForm();
    QWidget* buildTeamCard();
    QWidget* buildEpisodesCard();
    QWidget* buildLeaveCard();
    void refreshStats();
    void refreshPartner();
    void refreshInfoForm();
    void refreshSaveRow();
    void refreshTeam();
    void refreshEpisodes();
    void fillInfoForm();
    void showArtwork();

    RemoteShowSummary m_show;
    HostingStore& m_store;
    bool m_member = false;
    bool m_loadedOnce = false;

    QList<RemoteEpisode> m_episodes;
    bool m_isLoading = true;
    bool m_isEditingInfo = false;
    bool m_detailsLoaded = false;
    std::optional<QString> m_editArtworkURL;
    std::optional<QString> m_pendingArtworkFile;
    bool m_isSaving = false;
    bool m_isSaved = false;
    QString m_saveProblem;
    // An artwork uploaded for the pending file whose show update failed: the next
    // save sends this address instead of uploading again.
    std::optional<std::pair<QString, QString>> m_uploadedArtwork;
    std::optional<QString> m_inviteCode;
    QStringList m_members;
    QStringList m_removing;
    QStringList m_deleting;
    bool m_didCopyFeed = false;
    bool m_didCopyLumvikFeed = false;
    std::optional<RemoteEpisode> m_editingEpisode;
    bool m_isSavingEpisode = false;

    QList<QLabel*> m_statValues;
    QWidget* m_memberBadge = nullptr;
    QLabel* m_feedText = nullptr;
    QToolButton* m_copyFeed = nullptr;
    QToolButton* m_copyLumvik = nullptr;
    QWidget* m_listenCard = nullptr;
    ToggleSwitch* m_partnerSwitch = nullptr;
    QLabel* m_partnerState = nullptr;
    QWidget* m_infoRow = nullptr;
    QLabel* m_infoChevron = nullptr;
    QWidget* m_infoForm = nullptr;
    QLabel* m_artworkPreview = nullptr;
    QLineEdit* m_titleField = nullptr;
    QLineEdit* m_descriptionField = nullptr;
    QLineEdit* m_authorField = nullptr;
    QLineEdit* m_emailField = nullptr;
    QLineEdit* m_podcastIdField = nullptr;
    QComboBox* m_categoryMenu = nullptr;
    QComboBox* m_languageMenu = nullptr;
    ToggleSwitch* m_explicitSwitch = nullptr;
    QPushButton* m_saveButton = nullptr;
    QWidget* m_savedLabel = nullptr;
    QLabel* m_saveProblemLabel = nullptr;
    QWidget* m_teamCard = nullptr;
    QWidget* m_codeBox = nullptr;
    QLabel* m_codeText = nullptr;
    QVBoxLayout* m_memberRows = nullptr;
    QList<QPushButton*> m_removeButtons;
    QWidget* m_episodesCard = nullptr;
    QLabel* m_episodeCount = nullptr;
    QWidget* m_episodeBody = nullptr;
    QVBoxLayout* m_episodeRows = nullptr;
    QList<QToolButton*> m_deleteButtons;
    QWidget* m_leaveCard = nullptr;
    QPointer<QDialog> m_episodeEditor;
    QLineEdit* m_episodeTitle = nullptr;
    QPlainTextEdit* m_episodeNotes = nullptr;
    QPushButton* m_episodeSave = nullptr;
};
