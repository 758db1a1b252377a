#include "hosting/ShowDashboardView.h"

#include "hosting/HostingStore.h"
#include "hosting/views/DashboardHeader.h"
#include "hosting/views/EpisodeFeedCard.h"
#include "hosting/views/LeaveTeamCard.h"
#include "hosting/views/ListenCard.h"
#include "hosting/views/ShowInfoForm.h"
#include "hosting/views/ShowListingCard.h"
#include "hosting/views/ShowTeamCard.h"
#include "ui/AlertDialog.h"
#include "ui/Backgrounds.h"
#include "ui/CardWidgets.h"
#include "ui/PhraseLabel.h"
#include "ui/Glass.h"
#include "ui/ScrollArea.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;

ShowDashboardView::ShowDashboardView(
    const RemoteShowSummary& show, HostingStore& store, QWidget* parent)
    : QDialog(parent)
    , m_show(show)
    , m_store(store)
    , m_member(showdashboard::isMember(show))
{
    setWindowTitle(show.title);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(600, 620);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* background = new BrandBackground(this);
    root->addWidget(background);
    auto* bg = new QVBoxLayout(background);
    bg->setContentsMargins(0, 0, 0, 0);
    bg->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 0);
    auto* close = new QToolButton(background);
    close->setIcon(symbols::icon(QStringLiteral("xmark.circle.fill"), themeInk(60), 22));
    close->setIconSize(QSize(22, 22));
    close->setAutoRaise(true);
    close->setAccessibleName(QStringLiteral("閉じる"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    bar->addWidget(close);
    bar->addStretch();
    bar->addWidget(
        oneLineLabel(show.title, TextStyle::headline, QFont::DemiBold, themeInk(), background));
    bar->addStretch();
    bar->addSpacing(22);
    bg->addLayout(bar);

    auto* content = new QWidget;
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(20, 20, 20, 44);
    auto* column = new QWidget(content);
    column->setMaximumWidth(700);
    centring->addStretch();
    centring->addWidget(column, 1);
    centring->addStretch();
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    const glass::ShadowExtent shadow = glass::cardShadowExtent();
    stack->setSpacing(qMax(0, 18 - int(shadow.top + shadow.bottom)));
    bg->addWidget(makeClearScrollArea(content, background));

    m_header = new DashboardHeader(m_show, m_member, column);
    stack->addWidget(m_header);
    if (m_show.lumvikListenURL) {
        m_listenCard = new ListenCard(m_show, column);
        stack->addWidget(m_listenCard);
    }
    m_listing = new ShowListingCard(m_show, m_member, m_store, column);
    stack->addWidget(m_listing);
    if (!m_member) {
        m_teamCard = new ShowTeamCard(m_show.slug, m_store, column);
        connect(m_teamCard, &ShowTeamCard::membersChanged, this, &ShowDashboardView::refreshStats);
        stack->addWidget(m_teamCard);
    }
    m_episodesCard = new EpisodeFeedCard(m_show.slug, m_store, column);
    connect(
        m_episodesCard, &EpisodeFeedCard::episodesChanged, this, &ShowDashboardView::refreshStats);
    stack->addWidget(m_episodesCard);
    if (m_member) {
        m_leaveCard = new LeaveTeamCard(column);
        connect(m_leaveCard, &LeaveTeamCard::leaveClicked, this, [this] {
            AlertDialog::present(this, QStringLiteral("この番組のチームから離脱しますか?"), {},
                { { QStringLiteral("離脱する"), AlertDialog::Role::destructive,
                      [this] { leaveTeam(); } },
                    { QStringLiteral("キャンセル"), AlertDialog::Role::cancel, {} } });
        });
        stack->addWidget(m_leaveCard);
    }
    stack->addStretch();
    refreshStats();
}

ShowDashboardView::~ShowDashboardView() = default;

void ShowDashboardView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        loadDashboard();
    }
}

void ShowDashboardView::keyPressEvent(QKeyEvent* event)
{
    // Return in a field submits nothing here. A dialog would press its first button for
    // it: the row that closes the show-information form, or a member's removal.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowDashboardView::loadDashboard()
{
    if (QLineEdit* title = titleField())
        title->setText(m_show.title);
    QPointer<ShowDashboardView> self(this);
    m_store.loadEpisodes(m_show.slug).then(this, [self](const QList<RemoteEpisode>& episodes) {
        if (!self)
            return;
        self->m_episodesCard->setEpisodes(episodes);
        if (self->m_member) {
            self->m_episodesCard->setLoaded();
            self->refreshStats();
            return;
        }
        self->m_store.loadMembers(self->m_show.slug).then(self, [self](const QStringList& members) {
            if (!self)
                return;
            self->m_teamCard->setMembers(members);
            self->m_episodesCard->setLoaded();
            self->refreshStats();
        });
    });
}

void ShowDashboardView::refreshStats()
{
    m_header->setStats(episodes().size(), totalDurationSeconds(), members().size() + 1);
}

bool ShowDashboardView::isLoading() const
{
    return m_episodesCard->isLoading();
}

const QList<RemoteEpisode>& ShowDashboardView::episodes() const
{
    return m_episodesCard->episodes();
}

const QStringList& ShowDashboardView::members() const
{
    static const QStringList none;
    return m_teamCard ? m_teamCard->members() : none;
}

const std::optional<QString>& ShowDashboardView::inviteCode() const
{
    static const std::optional<QString> none;
    return m_teamCard ? m_teamCard->inviteCode() : none;
}

double ShowDashboardView::totalDurationSeconds() const
{
    double total = 0;
    for (const RemoteEpisode& e : episodes())
        total += e.durationSec;
    return total;
}

void ShowDashboardView::copyFeedURL()
{
    m_header->copyFeedURL();
}

void ShowDashboardView::copyLumvikRssURL()
{
    if (m_listenCard)
        m_listenCard->copyRssURL();
    else if (m_show.lumvikRssURL)
        QApplication::clipboard()->setText(*m_show.lumvikRssURL);
}

bool ShowDashboardView::didCopyFeed() const
{
    return m_header->didCopyFeed();
}

bool ShowDashboardView::isPartnerListed() const
{
    return m_listing->isPartnerListed();
}

void ShowDashboardView::setPartnerListing(bool on)
{
    m_listing->setPartnerListing(on);
}

void ShowDashboardView::toggleInfoEditor()
{
    m_listing->toggleInfoEditor();
}

bool ShowDashboardView::isEditingInfo() const
{
    return m_listing->isEditingInfo();
}

ShowInfoForm* ShowDashboardView::form() const
{
    return m_listing->infoForm();
}

showdashboard::ShowInfo ShowDashboardView::infoForm() const
{
    return form() ? form()->info() : showdashboard::ShowInfo();
}

void ShowDashboardView::importArtwork(const QString& pickedFile)
{
    if (form())
        form()->importArtwork(pickedFile);
}

const std::optional<QString>& ShowDashboardView::pendingArtworkFile() const
{
    static const std::optional<QString> none;
    return form() ? form()->pendingArtworkFile() : none;
}

const std::optional<QString>& ShowDashboardView::editArtworkURL() const
{
    static const std::optional<QString> none;
    return form() ? form()->editArtworkURL() : none;
}

void ShowDashboardView::saveShowInfo()
{
    if (form())
        form()->save();
}

bool ShowDashboardView::isSaving() const
{
    return form() && form()->isSaving();
}

bool ShowDashboardView::isSaved() const
{
    return form() && form()->isSaved();
}

const QString& ShowDashboardView::saveProblem() const
{
    static const QString none;
    return form() ? form()->saveProblem() : none;
}

void ShowDashboardView::issueInviteCode()
{
    if (m_teamCard)
        m_teamCard->issueInviteCode();
}

void ShowDashboardView::excludeMember(const QString& memberId)
{
    if (m_teamCard)
        m_teamCard->excludeMember(memberId);
}

void ShowDashboardView::startEditingEpisode(const RemoteEpisode& episode)
{
    m_episodesCard->startEditingEpisode(episode);
}

void ShowDashboardView::saveEpisodeEdits()
{
    m_episodesCard->saveEpisodeEdits();
}

void ShowDashboardView::deleteEpisode(const RemoteEpisode& episode)
{
    m_episodesCard->deleteEpisode(episode);
}

void ShowDashboardView::leaveTeam()
{
    QPointer<ShowDashboardView> self(this);
    m_store.removeMember(m_show.slug, QStringLiteral("me")).then(this, [self](bool ok) {
        if (!self || !ok)
            return;
        self->m_store.refreshShows().then(self, [self] {
            if (self)
                self->accept();
        });
    });
}

QDialog* ShowDashboardView::episodeEditor() const
{
    return m_episodesCard->episodeEditor();
}

QWidget* ShowDashboardView::partnerSwitch() const
{
    return m_listing->partnerSwitch();
}

QLabel* ShowDashboardView::partnerState() const
{
    return m_listing->partnerState();
}

QWidget* ShowDashboardView::infoRow() const
{
    return m_listing->infoRow();
}

QWidget* ShowDashboardView::infoFormWidget() const
{
    return form();
}

QWidget* ShowDashboardView::teamCard() const
{
    return m_teamCard;
}

QWidget* ShowDashboardView::leaveCard() const
{
    return m_leaveCard;
}

QWidget* ShowDashboardView::listenCard() const
{
    return m_listenCard;
}

QWidget* ShowDashboardView::memberBadge() const
{
    return m_header->memberBadge();
}

QList<QLabel*> ShowDashboardView::statValues() const
{
    return m_header->statValues();
}

QLineEdit* ShowDashboardView::titleField() const
{
    return form() ? form()->titleField() : nullptr;
}

QLineEdit* ShowDashboardView::descriptionField() const
{
    return form() ? form()->descriptionField() : nullptr;
}

QLineEdit* ShowDashboardView::podcastIdField() const
{
    return form() ? form()->podcastIdField() : nullptr;
}

QComboBox* ShowDashboardView::categoryMenu() const
{
    return form() ? form()->categoryMenu() : nullptr;
}

QPushButton* ShowDashboardView::saveButton() const
{
    return form() ? form()->saveButton() : nullptr;
}

QLabel* ShowDashboardView::feedLabel() const
{
    return m_header->feedLabel();
}

QWidget* ShowDashboardView::episodeList() const
{
    return m_episodesCard->episodeList();
}

QList<QPushButton*> ShowDashboardView::removeButtons() const
{
    return m_teamCard ? m_teamCard->removeButtons() : QList<QPushButton*>();
}

QList<QToolButton*> ShowDashboardView::deleteButtons() const
{
    return m_episodesCard->deleteButtons();
}

QLineEdit* ShowDashboardView::episodeTitleField() const
{
    return m_episodesCard->episodeTitleField();
}

QPushButton* ShowDashboardView::episodeSaveButton() const
{
    return m_episodesCard->episodeSaveButton();
}
