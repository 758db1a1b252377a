#include "hosting/HostingPanel.h"

#include "hosting/AppleWebSignInCoordinator.h"
#include "hosting/HostingStore.h"
#include "hosting/PublishCoordinator.h"
#include "hosting/ShowDashboardView.h"
#include "hosting/views/CreateShowForm.h"
#include "hosting/views/HostingCards.h"
#include "hosting/views/ImportShowForm.h"
#include "hosting/views/JoinShowForm.h"
#include "hosting/views/PublishEpisodeForm.h"
#include "hosting/views/PublishSuccessView.h"
#include "hosting/views/ShowChips.h"
#include "hosting/views/ShowRowCard.h"
#include "hosting/views/SignInCard.h"
#include "platform/Defaults.h"
#include "ui/AppErrorCard.h"
#include "ui/Backgrounds.h"
#include "ui/CardWidgets.h"
#include "ui/ScrollArea.h"
#include "ui/SizeClass.h"
#include "ui/Skeleton.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/settings/ConnectionSettingsDialog.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;

using namespace hostingcards;
using namespace hostingpanel;

HostingPanel::HostingPanel(std::optional<PendingEpisode> pending, bool embedded,
    HostingStore* store, Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_pending(std::move(pending))
    , m_embedded(embedded)
    , m_store(store ? store : new HostingStore(defaults, this))
    , m_appleWebSignIn(new AppleWebSignInCoordinator(this))
{
    setMinimumHeight(480);
    if (!m_embedded)
        setMinimumWidth(460);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!m_embedded) {
        m_header = buildHeader();
        outer->addWidget(m_header);
        outer->addWidget(divider(this));
    }
    m_content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(20, 20, 20, 20);
    m_contentLayout->setSpacing(18);
    m_contentLayout->addStretch(1);
    outer->addWidget(makeClearScrollArea(m_content, this), 1);
    // The local servers that stand in for the cloud are set up from the account too.
    m_connectionSettings
        = borderlessButton(QStringLiteral("接続設定(この端末の音声認識・言語モデル)"), this);
    m_connectionSettings->setIcon(symbols::icon(QStringLiteral("gearshape"), themeInk(), 14));
    m_connectionSettings->setObjectName(QStringLiteral("connectionSettingsLink"));
    connect(m_connectionSettings, &QPushButton::clicked, this,
        [this, &defaults] { ConnectionSettingsDialog::present(defaults, this); });
    outer->addWidget(m_connectionSettings, 0, Qt::AlignHCenter);
    outer->addSpacing(8);

    auto queue = [this] {
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    };
    HostingStore* s = m_store;
    connect(s, &HostingStore::sessionTokenChanged, this, queue);
    connect(s, &HostingStore::showsChanged, this, queue);
    connect(s, &HostingStore::isLoadingShowsChanged, this, queue);
    connect(s, &HostingStore::lastErrorChanged, this, queue);
    connect(s, &HostingStore::publishedFeedURLChanged, this, queue);
    connect(s, &HostingStore::isBusyChanged, this, &HostingPanel::refreshEnabling);
    connect(s, &HostingStore::statusTextChanged, this, &HostingPanel::refreshEnabling);
    connect(s, &HostingStore::uploadProgressChanged, this, &HostingPanel::refreshEnabling);
    rebuild();
}

HostingPanel::~HostingPanel() = default;

QDialog* HostingPanel::present(const std::optional<PendingEpisode>& pending,
    PublishCoordinator& publisher, Defaults& defaults, QWidget* parent)
{
    // Reopened while a publish runs without an episode of its own: that publish.
    const std::optional<PendingEpisode> episode = pending ? pending : publisher.running();
    publisher.prepareFor(episode);
    auto* sheet = new QDialog(parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(
        episode ? QStringLiteral("エピソードを公開") : QStringLiteral("番組管理"));
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* background = new BrandBackground(sheet);
    layout->addWidget(background);
    auto* inner = new QVBoxLayout(background);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* panel = new HostingPanel(episode, false, &publisher.store(), defaults, background);
    panel->m_publisher = &publisher;
    if (publisher.running() && publisher.runningShow() && episode == publisher.running())
        panel->m_selectedShow = publisher.runningShow();
    publisher.watch(panel);
    inner->addWidget(panel);
    connect(panel, &HostingPanel::dismissRequested, sheet, &QDialog::close);
    sheet->resize(560, 680);
    sheet->open();
    panel->rebuild();
    return sheet;
}

void HostingPanel::keyPressEvent(QKeyEvent* event)
{
    // Return in a field of the panel does nothing. Left to the sheet, it pressed the
    // sheet's first button: "閉じる", which closed the sheet over what was typed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool HostingPanel::isSignedIn() const
{
    return m_store->sessionToken().has_value();
}

void HostingPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshOnAppear();
}

void HostingPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeChips();
}

void HostingPanel::refreshOnAppear()
{
    QPointer<HostingPanel> self(this);
    m_store->refreshShows().then(this, [self] {
        if (!self)
            return;
        self->setEpisodeTitle(self->m_pending ? self->m_pending->suggestedTitle : QString());
    });
}

void HostingPanel::setEpisodeTitle(const QString& title)
{
    m_episodeTitle = title;
    QLineEdit* field = episodeTitleField();
    if (field && field->text() != title)
        field->setText(title);
    refreshEnabling();
}

void HostingPanel::signInWithApple()
{
    // Bound to the store, not the panel: the sign-in outlives a tab switch.
    QPointer<HostingStore> store(m_store);
    m_appleWebSignIn->start()
        .then(m_store.data(),
            [store](const QString& identityToken) {
                if (store)
                    store->signIn(identityToken);
            })
        .onFailed(m_store.data(),
            [store](const WebSignInError& error) {
                if (store && error.kind() != WebSignInError::Kind::Cancelled)
                    store->setLastError(
                        makeAppError(error, QStringLiteral("サインインできませんでした")));
            })
        .onFailed(m_store.data(), [store](const std::exception& error) {
            if (store)
                store->setLastError(
                    makeAppError(error, QStringLiteral("サインインできませんでした")));
        });
}

void HostingPanel::tapShow(const RemoteShowSummary& show)
{
    if (!m_pending) {
        m_dashboardShow = show;
        auto* dashboard = new ShowDashboardView(show, *m_store, this);
        dashboard->setAttribute(Qt::WA_DeleteOnClose);
        connect(dashboard, &QDialog::finished, this, [this] { m_dashboardShow.reset(); });
        m_dashboard = dashboard;
        dashboard->open();
        return;
    }
    m_selectedShow = show;
    rebuild();
}

void HostingPanel::copyFeedURL(const RemoteShowSummary& show)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(show.feedURL);
}

void HostingPanel::setPartnerListing(const RemoteShowSummary& show, bool on)
{
    m_store->setRadioZorvaiOptIn(show, on);
}

void HostingPanel::joinTeam()
{
    const QString code = trimmedFormText(m_joinCode);
    QPointer<HostingPanel> self(this);
    m_store->joinShow(code).then(m_store.data(), [self](bool joined) {
        if (!self || !joined)
            return;
        self->m_isJoiningShow = false;
        self->m_joinCode.clear();
        self->rebuild();
    });
}

void HostingPanel::migrateShow()
{
    const QString rss = trimmedFormText(m_importRSSURL);
    const QString slug = feedSlug(m_importSlug);
    QPointer<HostingPanel> self(this);
    m_store->importShow(rss, slug).then(
        m_store.data(), [self](const std::optional<RemoteShowSummary>& show) {
            if (!self || !show)
                return;
            self->m_isImportingShow = false;
            self->m_importRSSURL.clear();
            self->m_importSlug.clear();
            self->rebuild();
        });
}

void HostingPanel::createNewShow()
{
    const QString slug = feedSlug(m_newSlug);
    QPointer<HostingPanel> self(this);
    m_store->createShow(slug, m_newTitle, m_newDescription, authorOrTitle(m_newAuthor, m_newTitle))
        .then(m_store.data(), [self](const std::optional<RemoteShowSummary>& show) {
            if (!self || !show)
                return;
            self->m_selectedShow = show;
            self->m_isCreatingShow = false;
            self->rebuild();
        });
}

void HostingPanel::publishEpisode()
{
    if (!m_selectedShow || !m_pending)
        return;
    const PendingEpisode& p = *m_pending;
    if (m_publisher) {
        m_publisher->publish(p, *m_selectedShow, m_episodeTitle);
        return;
    }
    m_store->publish(p.audioFilePath, *m_selectedShow, m_episodeTitle, p.notes, p.durationSec,
        p.chapters, p.transcriptVTT);
}

void HostingPanel::copyAndOpen(const QString& feedURL, const QUrl& registration)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(feedURL);
    if (isWebAddress(registration))
        QDesktopServices::openUrl(registration);
}

void HostingPanel::openCreateForm()
{
    m_isCreatingShow = true;
    rebuild();
}

void HostingPanel::openImportForm()
{
    m_isImportingShow = true;
    rebuild();
}

void HostingPanel::openJoinForm()
{
    m_isJoiningShow = true;
    rebuild();
}

void HostingPanel::closeForms()
{
    m_isCreatingShow = m_isImportingShow = m_isJoiningShow = false;
    rebuild();
}

QWidget* HostingPanel::buildHeader()
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 12, 12, 12);
    auto* icon = new QLabel(row);
    icon->setPixmap(symbols::pixmap(QStringLiteral("antenna.radiowaves.left.and.right"),
        themeAccent(), 18, devicePixelRatioF()));
    h->addWidget(icon);
    m_headerTitle
        = plainLabel(m_pending ? QStringLiteral("エピソードを公開") : QStringLiteral("番組管理"),
            TextStyle::headline, -1, themeInk(), row);
    h->addWidget(m_headerTitle);
    h->addStretch(1);
    auto* close = borderlessButton(QStringLiteral("閉じる"), row);
    connect(close, &QPushButton::clicked, this, &HostingPanel::dismissRequested);
    h->addWidget(close);
    return row;
}

void HostingPanel::forgetWidgets()
{
    m_signedOutCard = nullptr;
    m_errorCard = nullptr;
    m_chips = nullptr;
    m_joinForm = nullptr;
    m_importForm = nullptr;
    m_createForm = nullptr;
    m_publishForm = nullptr;
    m_success = nullptr;
    m_emptyText = nullptr;
    m_showRows.clear();
    m_skeletons.clear();
}

QList<QLineEdit*> HostingPanel::formFields() const
{
    return { episodeTitleField(), joinField(), rssField(), importSlugField(), titleField(),
        slugField(), descriptionField(), authorField() };
}

void HostingPanel::rebuild()
{
    // The field being typed in keeps the focus: a refresh or an error that arrived
    // mid-word took it away, and the next keys went nowhere.
    const QList<QLineEdit*> fieldsBefore = formFields();
    qsizetype typingIn = -1;
    int cursor = 0;
    for (qsizetype i = 0; i < fieldsBefore.size(); ++i) {
        if (fieldsBefore.at(i) && fieldsBefore.at(i) == window()->focusWidget()) {
            typingIn = i;
            cursor = fieldsBefore.at(i)->cursorPosition();
        }
    }
    if (m_sections) {
        m_sections->hide();
        m_sections->deleteLater();
    }
    forgetWidgets();
    m_sections = new QWidget(m_content);
    auto* column = new QVBoxLayout(m_sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    if (isSignedIn()) {
        if (const auto& feed = m_store->publishedFeedURL()) {
            m_success = new PublishSuccessView(*feed, m_sections);
            const QString feedURL = *feed;
            connect(m_success, &PublishSuccessView::registrationChosen, this,
                [feedURL](const QUrl& registration) { copyAndOpen(feedURL, registration); });
            connect(
                m_success, &PublishSuccessView::finished, this, &HostingPanel::dismissRequested);
            column->addWidget(m_success);
        } else {
            auto* shows = new QWidget(m_sections);
            auto* showColumn = new QVBoxLayout(shows);
            showColumn->setContentsMargins(0, 0, 0, 0);
            showColumn->setSpacing(10);
            buildShowSection(showColumn, shows);
            column->addWidget(shows);
            if (m_pending) {
                m_publishForm = new PublishEpisodeForm(*m_pending, m_episodeTitle,
                    !m_selectedShow && !m_store->shows().isEmpty(), m_sections);
                connect(m_publishForm, &PublishEpisodeForm::titleEdited, this,
                    [this](const QString& t) {
                        m_episodeTitle = t;
                        refreshEnabling();
                    });
                connect(m_publishForm, &PublishEpisodeForm::publishClicked, this,
                    &HostingPanel::publishEpisode);
                column->addWidget(m_publishForm);
            }
        }
    } else {
        m_signedOutCard = new SignInCard(m_sections);
        connect(m_signedOutCard, &SignInCard::signInClicked, this, &HostingPanel::signInWithApple);
        column->addWidget(m_signedOutCard);
    }
    if (const auto& error = m_store->lastError()) {
        QPointer<HostingStore> store(m_store);
        m_errorCard = new AppErrorCard(
            *error,
            [store] {
                if (store)
                    store->setLastError(std::nullopt);
            },
            m_sections);
        column->addWidget(m_errorCard);
    }
    m_contentLayout->insertWidget(0, m_sections);
    m_sections->show();
    arrangeChips();
    refreshEnabling();
    if (typingIn >= 0) {
        if (QLineEdit* field = formFields().at(typingIn)) {
            field->setFocus(Qt::OtherFocusReason);
            field->setCursorPosition(cursor);
        }
    }
}

void HostingPanel::buildShowSection(QVBoxLayout* column, QWidget* parent)
{
    column->addWidget(plainLabel(
        QStringLiteral("番組"), TextStyle::subheadline, QFont::DemiBold, themeInk(), parent));

    const QList<RemoteShowSummary>& shows = m_store->shows();
    if (shows.isEmpty() && !m_isCreatingShow && !m_isImportingShow) {
        if (m_store->isLoadingShows()) {
            for (int i = 0; i < 3; ++i) {
                auto* skeleton = new OVSkeleton(64, 10, parent);
                m_skeletons.append(skeleton);
                column->addWidget(skeleton);
            }
        } else {
            m_emptyText = wrappedLabel(QStringLiteral("まだ番組がありません。新しく作るか、"
                                                      "既存のポッドキャストを移行できます。"),
                TextStyle::callout, themeInk(60), parent);
            column->addWidget(m_emptyText);
        }
    } else {
        for (const RemoteShowSummary& show : shows) {
            const bool chosen = m_selectedShow && *m_selectedShow == show;
            auto* row = new ShowRowCard(show, m_pending.has_value(), chosen, parent);
            connect(row, &ShowRowCard::tapped, this, [this, show] { tapShow(show); });
            connect(row, &ShowRowCard::copyFeedClicked, this, [show] { copyFeedURL(show); });
            connect(row, &ShowRowCard::partnerListingRequested, this,
                [this, show](bool on) { setPartnerListing(show, on); });
            m_showRows.append(row);
            column->addWidget(row);
        }
    }
    column->addWidget(buildShowForm(parent));
}

QWidget* HostingPanel::buildShowForm(QWidget* parent)
{
    if (m_isCreatingShow) {
        m_createForm
            = new CreateShowForm({ m_newTitle, m_newSlug, m_newDescription, m_newAuthor }, parent);
        connect(m_createForm, &CreateShowForm::edited, this, [this] {
            const CreateShowForm::Texts t = m_createForm->texts();
            m_newTitle = t.title;
            m_newSlug = t.slug;
            m_newDescription = t.description;
            m_newAuthor = t.author;
            refreshEnabling();
        });
        connect(m_createForm, &CreateShowForm::createClicked, this, &HostingPanel::createNewShow);
        connect(m_createForm, &CreateShowForm::cancelClicked, this, &HostingPanel::closeForms);
        return m_createForm;
    }
    if (m_isImportingShow) {
        m_importForm = new ImportShowForm(m_importRSSURL, m_importSlug, parent);
        connect(m_importForm, &ImportShowForm::rssEdited, this, [this](const QString& t) {
            m_importRSSURL = t;
            refreshEnabling();
        });
        connect(m_importForm, &ImportShowForm::slugEdited, this, [this](const QString& t) {
            m_importSlug = t;
            refreshEnabling();
        });
        connect(m_importForm, &ImportShowForm::migrateClicked, this, &HostingPanel::migrateShow);
        connect(m_importForm, &ImportShowForm::cancelClicked, this, &HostingPanel::closeForms);
        return m_importForm;
    }
    if (m_isJoiningShow) {
        m_joinForm = new JoinShowForm(m_joinCode, parent);
        connect(m_joinForm, &JoinShowForm::codeEdited, this, [this](const QString& t) {
            m_joinCode = t;
            refreshEnabling();
        });
        connect(m_joinForm, &JoinShowForm::joinClicked, this, &HostingPanel::joinTeam);
        connect(m_joinForm, &JoinShowForm::cancelClicked, this, &HostingPanel::closeForms);
        return m_joinForm;
    }
    m_chips = new ShowChips(parent);
    connect(m_chips, &ShowChips::createClicked, this, &HostingPanel::openCreateForm);
    connect(m_chips, &ShowChips::importClicked, this, &HostingPanel::openImportForm);
    connect(m_chips, &ShowChips::joinClicked, this, &HostingPanel::openJoinForm);
    return m_chips;
}

void HostingPanel::arrangeChips()
{
    if (m_chips)
        m_chips->arrange(isCompactWidth(width()));
}

void HostingPanel::refreshEnabling()
{
    const bool busy = m_store->isBusy();
    if (m_joinForm)
        m_joinForm->joinButton()->setEnabled(canJoin(m_joinCode, busy));
    if (m_importForm) {
        m_importForm->migrateButton()->setEnabled(canImport(m_importRSSURL, m_importSlug, busy));
        m_importForm->showStatus(busy, m_store->statusText());
    }
    if (m_createForm)
        m_createForm->createButton()->setEnabled(canCreate(m_newTitle, m_newSlug, busy));
    if (m_publishForm)
        m_publishForm->refresh(canPublish(m_selectedShow.has_value(), m_episodeTitle, busy), busy,
            m_store->uploadProgress(), m_store->statusText());
}

QWidget* HostingPanel::signedOutCard() const
{
    return m_signedOutCard;
}

QPushButton* HostingPanel::signInButton() const
{
    return m_signedOutCard ? m_signedOutCard->signInButton() : nullptr;
}

QWidget* HostingPanel::chips() const
{
    return m_chips;
}

QLineEdit* HostingPanel::joinField() const
{
    return m_joinForm ? m_joinForm->codeField() : nullptr;
}

QPushButton* HostingPanel::joinButton() const
{
    return m_joinForm ? m_joinForm->joinButton() : nullptr;
}

QLineEdit* HostingPanel::rssField() const
{
    return m_importForm ? m_importForm->rssField() : nullptr;
}

QLineEdit* HostingPanel::importSlugField() const
{
    return m_importForm ? m_importForm->slugField() : nullptr;
}

QPushButton* HostingPanel::migrateButton() const
{
    return m_importForm ? m_importForm->migrateButton() : nullptr;
}

QLineEdit* HostingPanel::titleField() const
{
    return m_createForm ? m_createForm->titleField() : nullptr;
}

QLineEdit* HostingPanel::slugField() const
{
    return m_createForm ? m_createForm->slugField() : nullptr;
}

QLineEdit* HostingPanel::descriptionField() const
{
    return m_createForm ? m_createForm->descriptionField() : nullptr;
}

QLineEdit* HostingPanel::authorField() const
{
    return m_createForm ? m_createForm->authorField() : nullptr;
}

QPushButton* HostingPanel::createButton() const
{
    return m_createForm ? m_createForm->createButton() : nullptr;
}

QWidget* HostingPanel::publishForm() const
{
    return m_publishForm;
}

QLineEdit* HostingPanel::episodeTitleField() const
{
    return m_publishForm ? m_publishForm->titleField() : nullptr;
}

QPushButton* HostingPanel::publishButton() const
{
    return m_publishForm ? m_publishForm->publishButton() : nullptr;
}

QProgressBar* HostingPanel::uploadBar() const
{
    return m_publishForm ? m_publishForm->uploadBar() : nullptr;
}

QLabel* HostingPanel::progressText() const
{
    return m_publishForm ? m_publishForm->progressText() : nullptr;
}

QLabel* HostingPanel::chooseShowHint() const
{
    return m_publishForm ? m_publishForm->hint() : nullptr;
}

QWidget* HostingPanel::successScreen() const
{
    return m_success;
}

QLabel* HostingPanel::feedAddressLabel() const
{
    return m_success ? m_success->feedAddressLabel() : nullptr;
}
