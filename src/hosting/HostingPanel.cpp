#include "hosting/HostingPanel.h"

#include "hosting/AppleWebSignInCoordinator.h"
#include "hosting/ArtworkLoader.h"
#include "hosting/HostingAPI.h"
#include "hosting/HostingStore.h"
#include "hosting/PublishCoordinator.h"
#include "hosting/ShowDashboardView.h"
#include "platform/Defaults.h"
#include "ui/AppErrorCard.h"
#include "ui/Backgrounds.h"
#include "ui/CardWidgets.h"
#include "ui/Glass.h"
#include "ui/ScrollArea.h"
#include "ui/SizeClass.h"
#include "ui/Skeleton.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ToggleSwitch.h"
#include "ui/settings/ConnectionSettingsDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace cardwidgets;
using namespace colors;

namespace hostingpanel
{

namespace
{

bool isTrimmed(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimmedFormText(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmed(text.at(start)))
        ++start;
    while (end > start && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString feedSlug(const QString& typed)
{
    return trimmedFormText(typed).toLower();
}

QString authorOrTitle(const QString& author, const QString& title)
{
    return author.isEmpty() ? title : author;
}

bool canJoin(const QString& code, bool busy)
{
    return !busy && graphemeCount(trimmedFormText(code)) == 8;
}

bool canImport(const QString& rssURL, const QString& slug, bool busy)
{
    return !busy && rssURL.startsWith(QStringLiteral("http")) && graphemeCount(slug) >= 3;
}

bool canCreate(const QString& title, const QString& slug, bool busy)
{
    return !busy && !title.isEmpty() && graphemeCount(slug) >= 3;
}

bool canPublish(bool hasShow, const QString& title, bool busy)
{
    return hasShow && !title.isEmpty() && !busy;
}

QString durationText(double seconds)
{
    // A length summed from broken blocks can be NaN or endless: no clock for that.
    if (!std::isfinite(seconds) || std::abs(seconds) >= 9.2e18)
        return QStringLiteral("--:--:--");
    const qint64 whole = qint64(std::trunc(seconds));
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
        static_cast<long long>((whole % 3600) / 60), static_cast<long long>(whole % 60));
}

QUrl spotifyRegistrationURL()
{
    return QUrl(Defaults().stringValue(QStringLiteral("spotifyRegistrationURL"),
        QStringLiteral("https://podcasters.spotify.com/")));
}

QUrl applePodcastsRegistrationURL()
{
    return QUrl(Defaults().stringValue(QStringLiteral("applePodcastsRegistrationURL"),
        QStringLiteral("https://podcastsconnect.apple.com/")));
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http"));
}

} // namespace hostingpanel

using namespace hostingpanel;

namespace
{

QLabel* wrapped(const QString& s, TextStyle style, const QColor& color, QWidget* parent)
{
    auto* l = plainLabel(s, style, -1, color, parent);
    l->setWordWrap(true);
    return l;
}

QPushButton* prominentButton(const QString& title, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                       " border-radius: 8px; padding: 6px 14px; font-weight: 600; }"
                       "QPushButton:disabled { background: %2; color: %3; }")
            .arg(styleColor(themeAccent()), styleColor(themeInk(15)), styleColor(themeInk(45))));
    return b;
}

QPushButton* borderlessButton(const QString& title, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 8px; }")
                         .arg(styleColor(themeAccent())));
    return b;
}

QLineEdit* field(const QString& placeholder, const QString& value, QWidget* parent)
{
    auto* f = new QLineEdit(value, parent);
    f->setPlaceholderText(placeholder);
    return f;
}

QPixmap artworkPixmap(const QImage& image, int size, double radius)
{
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    p.setClipPath(clip);
    if (image.isNull()) {
        QLinearGradient g(0, 0, size, size);
        g.setColorAt(0, themeAccent());
        g.setColorAt(1, themeAccentDeep());
        p.fillRect(out.rect(), g);
        QColor white(Qt::white);
        white.setAlphaF(0.9);
        const int icon = size * 26 / 64;
        p.drawPixmap((size - icon) / 2, (size - icon) / 2,
            symbols::pixmap(QStringLiteral("waveform"), white, icon));
    } else {
        const QImage scaled
            = image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    }
    return out;
}

// A small busy indicator.
QProgressBar* makeSpinner(QWidget* parent)
{
    auto* spinner = new QProgressBar(parent);
    spinner->setRange(0, 0);
    spinner->setFixedSize(40, 6);
    spinner->setTextVisible(false);
    return spinner;
}

// A whole card that reacts to a click anywhere on it.
class TappableCard final : public QWidget
{
public:
    TappableCard(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QWidget::mouseReleaseEvent(event);
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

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
    if (m_episodeTitleField && m_episodeTitleField->text() != title)
        m_episodeTitleField->setText(title);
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
    m_signedOutCard = m_errorCard = m_chips = m_publishForm = m_success = nullptr;
    m_importStatus = m_progressRow = nullptr;
    m_signInButton = m_joinButton = m_migrateButton = m_createButton = m_publishButton = nullptr;
    m_emptyText = m_importStatusText = m_progressText = m_hint = m_feedAddress = nullptr;
    m_joinField = m_rssField = m_importSlugField = nullptr;
    m_newTitleField = m_newSlugField = m_newDescriptionField = m_newAuthorField = nullptr;
    m_episodeTitleField = nullptr;
    m_uploadBar = m_spinner = nullptr;
    m_chipsLayout = nullptr;
    m_showRows.clear();
    m_skeletons.clear();
    m_chipButtons.clear();
}

void HostingPanel::rebuild()
{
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
            column->addWidget(buildSuccessScreen(*feed, m_sections));
        } else {
            auto* shows = new QWidget(m_sections);
            auto* showColumn = new QVBoxLayout(shows);
            showColumn->setContentsMargins(0, 0, 0, 0);
            showColumn->setSpacing(10);
            buildShowSection(showColumn, shows);
            column->addWidget(shows);
            if (m_pending) {
                auto* form = new QWidget(m_sections);
                auto* formColumn = new QVBoxLayout(form);
                formColumn->setContentsMargins(0, 0, 0, 0);
                formColumn->setSpacing(10);
                buildPublishForm(formColumn, form);
                m_publishForm = form;
                column->addWidget(form);
            }
        }
    } else {
        m_signedOutCard = buildSignedOutCard(m_sections);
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
}

QWidget* HostingPanel::buildSignedOutCard(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 24, 0, 0);
    QWidget* card = nullptr;
    QVBoxLayout* v = glassColumn(card, 28, 16, 28, holder);
    holderLayout->addWidget(card);

    auto* icon = new QLabel(card);
    icon->setAlignment(Qt::AlignCenter);
    icon->setContentsMargins(0, 8, 0, 0);
    icon->setPixmap(symbols::pixmap(QStringLiteral("antenna.radiowaves.left.and.right"),
        themeAccent(), 40, devicePixelRatioF()));
    v->addWidget(icon);
    auto* title = plainLabel(
        QStringLiteral("番組を世界に届ける"), TextStyle::title2, QFont::Bold, themeInk(), card);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto* explanation = wrapped(
        QStringLiteral("Orvanta Studio に公開すると、Spotify や Apple Podcasts "
                       "で聴けるようになります。配信に必要な仕組み(RSS)はこちらで用意するので、"
                       "面倒な設定は要りません。\n希望すれば提携メディア「ラジオゾルヴァイ」"
                       "でも紹介されます(任意・番組ごとに切替)。"),
        TextStyle::callout, themeInk(65), card);
    explanation->setAlignment(Qt::AlignCenter);
    v->addWidget(explanation);

    m_signInButton = new QPushButton(QStringLiteral("Apple でサインイン"), card);
    m_signInButton->setIcon(symbols::icon(QStringLiteral("apple.logo"), Qt::white, 16));
    m_signInButton->setFixedSize(230, 44);
    m_signInButton->setFont(textFont(TextStyle::callout, QFont::DemiBold));
    m_signInButton->setCursor(Qt::PointingHandCursor);
    m_signInButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: black; border: none; border-radius: 10px; }"));
    connect(m_signInButton, &QPushButton::clicked, this, &HostingPanel::signInWithApple);
    v->addWidget(m_signInButton, 0, Qt::AlignHCenter);

    auto* note
        = plainLabel(QStringLiteral("録音・編集・書き出しはサインインなしでこれまで通り使えます。"),
            TextStyle::caption, -1, themeInk(45), card);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setContentsMargins(0, 0, 0, 8);
    v->addWidget(note);
    return holder;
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
            m_emptyText = wrapped(QStringLiteral("まだ番組がありません。新しく作るか、"
                                                 "既存のポッドキャストを移行できます。"),
                TextStyle::callout, themeInk(60), parent);
            column->addWidget(m_emptyText);
        }
    } else {
        for (const RemoteShowSummary& show : shows) {
            QWidget* row = buildShowRow(show, parent);
            m_showRows.append(row);
            column->addWidget(row);
        }
    }

    QWidget* form = nullptr;
    if (m_isCreatingShow)
        form = buildCreateForm(parent);
    else if (m_isImportingShow)
        form = buildImportForm(parent);
    else if (m_isJoiningShow)
        form = buildJoinForm(parent);
    column->addWidget(form ? form : buildChips(parent));
}

QWidget* HostingPanel::buildShowRow(const RemoteShowSummary& show, QWidget* parent)
{
    auto* card = new GlassCard(22, parent);
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* tap = new TappableCard([this, show] { tapShow(show); }, card);
    tap->setToolTip(QStringLiteral("番組ダッシュボード(エピソード・チーム・番組情報)"));
    outer->addWidget(tap);
    auto* h = new QHBoxLayout(tap);
    h->setContentsMargins(16, 16, 16, 16);
    h->setSpacing(14);
    const double ratio = devicePixelRatioF();

    if (m_pending) {
        auto* mark = new QLabel(tap);
        const bool chosen = m_selectedShow && *m_selectedShow == show;
        mark->setObjectName(chosen ? QStringLiteral("selected") : QStringLiteral("unselected"));
        mark->setPixmap(symbols::pixmap(
            chosen ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
            themeAccent(), 22, ratio));
        h->addWidget(mark);
    }

    auto* art = new QLabel(tap);
    art->setFixedSize(64, 64);
    art->setPixmap(artworkPixmap({}, 64, 14));
    if (show.artworkURL) {
        QPointer<QLabel> target(art);
        artwork::load(*show.artworkURL, art, [target](const QImage& image) {
            if (target)
                target->setPixmap(artworkPixmap(image, 64, 14));
        });
    }
    h->addWidget(art);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(plainLabel(show.title, TextStyle::headline, -1, themeInk(), tap));
    const bool member = showdashboard::isMember(show);
    if (member) {
        auto* badge = plainLabel(
            QStringLiteral("メンバー"), TextStyle::caption2, QFont::DemiBold, themeInk(), tap);
        badge->setObjectName(QStringLiteral("memberBadge"));
        badge->setStyleSheet(QStringLiteral("background: rgba(0,122,255,38); border-radius: 8px;"
                                            " padding: 2px 7px;"));
        titleRow->addWidget(badge);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(plainLabel(QString::number(show.episodeCount) + QStringLiteral(" エピソード"),
        TextStyle::caption, -1, themeInk(60), tap));
    auto* copy = new QToolButton(tap);
    copy->setObjectName(QStringLiteral("copyFeed"));
    copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy->setIcon(symbols::icon(QStringLiteral("doc.on.doc"), themeAccent(), 14));
    copy->setText(QStringLiteral("RSS をコピー"));
    copy->setFont(textFont(TextStyle::caption));
    copy->setAutoRaise(true);
    copy->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; }").arg(styleColor(themeAccent())));
    connect(copy, &QToolButton::clicked, this, [show] { copyFeedURL(show); });
    texts->addWidget(copy, 0, Qt::AlignLeft);
    if (!member) {
        auto* partnerRow = new QHBoxLayout;
        auto* partner = new ToggleSwitch(tap);
        partner->setObjectName(QStringLiteral("partnerSwitch"));
        partner->setChecked(show.radioZorvaiOptIn);
        // The switch shows the store's value: a failed change snaps it back.
        connect(partner, &ToggleSwitch::clicked, this, [this, show, partner](bool on) {
            QSignalBlocker block(partner);
            partner->setChecked(show.radioZorvaiOptIn);
            setPartnerListing(show, on);
        });
        partnerRow->addWidget(partner);
        partnerRow->addWidget(plainLabel(QStringLiteral("提携メディアに掲載(ラジオゾルヴァイ)"),
            TextStyle::caption, -1, themeInk(), tap));
        partnerRow->addStretch(1);
        texts->addLayout(partnerRow);
    }
    h->addLayout(texts, 1);
    auto* chevron = new QLabel(tap);
    chevron->setPixmap(
        symbols::pixmap(QStringLiteral("chevron.right.circle"), themeAccent(), 24, ratio));
    h->addWidget(chevron);
    return card;
}

QWidget* HostingPanel::buildChips(QWidget* parent)
{
    m_chips = new QWidget(parent);
    m_chips->setObjectName(QStringLiteral("chips"));
    m_chipsLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_chips);
    m_chipsLayout->setContentsMargins(0, 4, 0, 0);
    m_chipsLayout->setSpacing(10);
    struct Chip {
        QString title;
        QString symbol;
        bool prominent;
        void (HostingPanel::*open)();
    };
    const Chip chips[] = {
        { QStringLiteral("新しい番組"), QStringLiteral("plus"), true,
            &HostingPanel::openCreateForm },
        { QStringLiteral("既存番組を移行"), QStringLiteral("square.and.arrow.down.on.square"),
            false, &HostingPanel::openImportForm },
        { QStringLiteral("招待コードで参加"), QStringLiteral("person.badge.key"), false,
            &HostingPanel::openJoinForm },
    };
    for (const Chip& chip : chips) {
        auto* b = new QToolButton(m_chips);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        const QColor ink = chip.prominent ? QColor(Qt::white) : themeInk();
        b->setIcon(symbols::icon(chip.symbol, ink, 16));
        b->setText(chip.title);
        b->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; background: %2; border: %3;"
                           " border-radius: 18px; padding: 11px 16px; }")
                .arg(styleColor(ink),
                    chip.prominent ? styleColor(themeAccent()) : styleColor(themeCardFill()),
                    chip.prominent ? QStringLiteral("none")
                                   : QStringLiteral("1px solid ") + styleColor(themeInk(12))));
        connect(b, &QToolButton::clicked, this, chip.open);
        m_chipButtons.append(b);
    }
    return m_chips;
}

void HostingPanel::arrangeChips()
{
    if (!m_chipsLayout)
        return;
    const bool compact = isCompactWidth(width());
    while (m_chipsLayout->count() > 0)
        delete m_chipsLayout->takeAt(0);
    m_chipsLayout->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (QWidget* chip : std::as_const(m_chipButtons)) {
        chip->setSizePolicy(
            compact ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_chipsLayout->addWidget(chip);
    }
    if (!compact)
        m_chipsLayout->addStretch(1);
}

QWidget* HostingPanel::buildJoinForm(QWidget* parent)
{
    QWidget* card = nullptr;
    QVBoxLayout* v = glassColumn(card, 18, 8, 10, parent);
    v->addWidget(plainLabel(
        QStringLiteral("チームに参加"), TextStyle::callout, QFont::DemiBold, themeInk(), card));
    v->addWidget(
        wrapped(QStringLiteral("番組のオーナーから受け取った8文字の招待コードを入力すると、"
                               "その番組のメンバーとしてエピソードを公開できるようになります。"),
            TextStyle::caption, themeInk(60), card));
    auto* row = new QHBoxLayout;
    m_joinField = field(QStringLiteral("招待コード(例: ABCD1234)"), m_joinCode, card);
    m_joinField->setMaximumWidth(220);
    connect(m_joinField, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_joinCode = t;
        refreshEnabling();
    });
    row->addWidget(m_joinField);
    m_joinButton = prominentButton(QStringLiteral("参加"), card);
    connect(m_joinButton, &QPushButton::clicked, this, &HostingPanel::joinTeam);
    row->addWidget(m_joinButton);
    auto* cancel = borderlessButton(QStringLiteral("キャンセル"), card);
    connect(cancel, &QPushButton::clicked, this, &HostingPanel::closeForms);
    row->addWidget(cancel);
    row->addStretch(1);
    v->addLayout(row);
    return card;
}

QWidget* HostingPanel::buildImportForm(QWidget* parent)
{
    QWidget* card = nullptr;
    QVBoxLayout* v = glassColumn(card, 18, 8, 10, parent);
    v->addWidget(plainLabel(
        QStringLiteral("既存番組の移行"), TextStyle::callout, QFont::DemiBold, themeInk(), card));
    v->addWidget(
        wrapped(QStringLiteral(
                    "現在のホスティング(Spotify for Creators など)の RSS URL "
                    "を入力すると、番組情報と過去エピソードを取り込みます。過去回の音源は元の場所を"
                    "参照するため、そのまま聴けます。移行後は各プラットフォームのフィード URL を "
                    "Orvanta Studio のものに変更してください。"),
            TextStyle::caption, themeInk(60), card));
    m_rssField = field(QStringLiteral("RSS フィード URL(https://…)"), m_importRSSURL, card);
    connect(m_rssField, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_importRSSURL = t;
        refreshEnabling();
    });
    v->addWidget(m_rssField);
    m_importSlugField
        = field(QStringLiteral("新しいフィード ID(半角英数とハイフン)"), m_importSlug, card);
    connect(m_importSlugField, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_importSlug = t;
        refreshEnabling();
    });
    v->addWidget(m_importSlugField);
    auto* row = new QHBoxLayout;
    m_migrateButton = prominentButton(QStringLiteral("移行する"), card);
    connect(m_migrateButton, &QPushButton::clicked, this, &HostingPanel::migrateShow);
    row->addWidget(m_migrateButton);
    m_importStatus = new QWidget(card);
    auto* status = new QHBoxLayout(m_importStatus);
    status->setContentsMargins(0, 0, 0, 0);
    status->addWidget(makeSpinner(m_importStatus));
    m_importStatusText = plainLabel({}, TextStyle::caption, -1, themeInk(60), m_importStatus);
    status->addWidget(m_importStatusText);
    row->addWidget(m_importStatus);
    auto* cancel = borderlessButton(QStringLiteral("キャンセル"), card);
    connect(cancel, &QPushButton::clicked, this, &HostingPanel::closeForms);
    row->addWidget(cancel);
    row->addStretch(1);
    v->addLayout(row);
    return card;
}

QWidget* HostingPanel::buildCreateForm(QWidget* parent)
{
    QWidget* card = nullptr;
    QVBoxLayout* v = glassColumn(card, 18, 8, 10, parent);
    auto bind = [this](QLineEdit* f, QString& target) {
        connect(f, &QLineEdit::textEdited, this, [this, &target](const QString& t) {
            target = t;
            refreshEnabling();
        });
    };
    m_newTitleField = field(QStringLiteral("番組名"), m_newTitle, card);
    bind(m_newTitleField, m_newTitle);
    v->addWidget(m_newTitleField);
    m_newSlugField = field(
        QStringLiteral("フィード ID(半角英数とハイフン、例: radio-zorvai-talk)"), m_newSlug, card);
    bind(m_newSlugField, m_newSlug);
    v->addWidget(m_newSlugField);

    QString host;
    try {
        host = HostingAPI::baseURL().host();
    } catch (const std::exception&) {
    }
    auto* warning = new QWidget(card);
    auto* wh = new QHBoxLayout(warning);
    wh->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(warning);
    icon->setPixmap(symbols::pixmap(
        QStringLiteral("exclamationmark.triangle.fill"), brandWarning(), 14, devicePixelRatioF()));
    wh->addWidget(icon, 0, Qt::AlignTop);
    auto* warningText = wrapped(QStringLiteral("フィード ID は番組のアドレス(") + host
            + QStringLiteral("/feed/ID.xml)になり、公開後は変更できません。慎重に決めてください。"),
        TextStyle::caption, brandWarning(), warning);
    warningText->setFont(textFont(TextStyle::caption, QFont::Medium));
    wh->addWidget(warningText, 1);
    v->addWidget(warning);

    m_newDescriptionField = field(QStringLiteral("番組の説明"), m_newDescription, card);
    bind(m_newDescriptionField, m_newDescription);
    v->addWidget(m_newDescriptionField);
    m_newAuthorField = field(QStringLiteral("配信者名"), m_newAuthor, card);
    bind(m_newAuthorField, m_newAuthor);
    v->addWidget(m_newAuthorField);
    auto* row = new QHBoxLayout;
    m_createButton = prominentButton(QStringLiteral("作成"), card);
    connect(m_createButton, &QPushButton::clicked, this, &HostingPanel::createNewShow);
    row->addWidget(m_createButton);
    auto* cancel = borderlessButton(QStringLiteral("キャンセル"), card);
    connect(cancel, &QPushButton::clicked, this, &HostingPanel::closeForms);
    row->addWidget(cancel);
    row->addStretch(1);
    v->addLayout(row);
    return card;
}

void HostingPanel::buildPublishForm(QVBoxLayout* column, QWidget* parent)
{
    const PendingEpisode& p = *m_pending;
    column->addWidget(divider(parent));
    column->addWidget(plainLabel(
        QStringLiteral("エピソード"), TextStyle::subheadline, QFont::DemiBold, themeInk(), parent));
    m_episodeTitleField = field(QStringLiteral("エピソードタイトル"), m_episodeTitle, parent);
    connect(m_episodeTitleField, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_episodeTitle = t;
        refreshEnabling();
    });
    column->addWidget(m_episodeTitleField);

    auto* info = new QHBoxLayout;
    info->setSpacing(12);
    const double ratio = devicePixelRatioF();
    auto label = [&](const QString& symbol, const QString& s) {
        auto* icon = new QLabel(parent);
        icon->setPixmap(symbols::pixmap(symbol, themeInk(60), 12, ratio));
        info->addWidget(icon);
        info->addWidget(plainLabel(s, TextStyle::caption, -1, themeInk(60), parent));
    };
    label(QStringLiteral("clock"), durationText(p.durationSec));
    if (!p.chapters.isEmpty())
        label(QStringLiteral("list.bullet"),
            QStringLiteral("チャプター ") + QString::number(p.chapters.size())
                + QStringLiteral(" 件"));
    info->addStretch(1);
    column->addLayout(info);

    m_progressRow = new QWidget(parent);
    auto* progress = new QVBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout;
    m_spinner = makeSpinner(m_progressRow);
    line->addWidget(m_spinner);
    m_progressText = plainLabel({}, TextStyle::caption, -1, themeInk(60), m_progressRow);
    line->addWidget(m_progressText, 1);
    progress->addLayout(line);
    m_uploadBar = new QProgressBar(m_progressRow);
    m_uploadBar->setRange(0, 1000);
    m_uploadBar->setTextVisible(false);
    m_uploadBar->setFixedHeight(6);
    progress->addWidget(m_uploadBar);
    column->addWidget(m_progressRow);

    m_publishButton = prominentButton(QStringLiteral("公開する"), parent);
    m_publishButton->setIcon(
        symbols::icon(QStringLiteral("antenna.radiowaves.left.and.right"), Qt::white, 16));
    m_publishButton->setMinimumHeight(36);
    connect(m_publishButton, &QPushButton::clicked, this, &HostingPanel::publishEpisode);
    column->addWidget(m_publishButton);

    if (!m_selectedShow && !m_store->shows().isEmpty()) {
        m_hint = plainLabel(QStringLiteral("公開先の番組を選んでください"), TextStyle::caption2, -1,
            themeInk(45), parent);
        column->addWidget(m_hint);
    }
}

QWidget* HostingPanel::buildSuccessScreen(const QString& feedURL, QWidget* parent)
{
    m_success = new QWidget(parent);
    auto* v = new QVBoxLayout(m_success);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    auto* done = new QHBoxLayout;
    auto* check = new QLabel(m_success);
    check->setPixmap(symbols::pixmap(
        QStringLiteral("checkmark.circle.fill"), themeAccent(), 22, devicePixelRatioF()));
    done->addWidget(check);
    done->addWidget(plainLabel(QStringLiteral("公開しました!"), TextStyle::title3, QFont::DemiBold,
        themeAccent(), m_success));
    done->addStretch(1);
    v->addLayout(done);
    v->addWidget(wrapped(QStringLiteral("あとは初回だけ、聴かせたいアプリに番組を登録します。"
                                        "2回目からは公開するだけで自動で届きます。"),
        TextStyle::callout, themeInk(75), m_success));

    const struct {
        QString title;
        QUrl address;
    } directories[] = {
        { QStringLiteral("Spotify に登録"), spotifyRegistrationURL() },
        { QStringLiteral("Apple Podcasts に登録"), applePodcastsRegistrationURL() },
    };
    for (const auto& directory : directories) {
        auto* card = new TappableCard(
            [feedURL, address = directory.address] { copyAndOpen(feedURL, address); }, m_success);
        card->setObjectName(QStringLiteral("directoryCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("#directoryCard { background: %1; border: 1px solid %2;"
                                           " border-radius: 12px; }")
                                .arg(styleColor(themeCardFill()), styleColor(themeInk(12))));
        auto* h = new QHBoxLayout(card);
        h->setContentsMargins(14, 12, 14, 12);
        auto* icon = new QLabel(card);
        icon->setPixmap(symbols::pixmap(
            QStringLiteral("arrow.up.forward.app"), themeInk(), 16, devicePixelRatioF()));
        h->addWidget(icon);
        h->addWidget(
            plainLabel(directory.title, TextStyle::subheadline, QFont::DemiBold, themeInk(), card));
        h->addStretch(1);
        h->addWidget(plainLabel(QStringLiteral("アドレスをコピーして開く"), TextStyle::caption2, -1,
            themeInk(60), card));
        v->addWidget(card);
    }

    // The address, folded away each time the screen appears.
    auto* disclosure = new QToolButton(m_success);
    disclosure->setCheckable(true);
    disclosure->setText(QStringLiteral("番組のアドレス(RSS)を表示"));
    disclosure->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    disclosure->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }")
                                  .arg(styleColor(themeAccentLight())));
    disclosure->setArrowType(Qt::RightArrow);
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    v->addWidget(disclosure, 0, Qt::AlignLeft);
    auto* address = new QWidget(m_success);
    auto* ah = new QHBoxLayout(address);
    ah->setContentsMargins(0, 6, 0, 0);
    m_feedAddress = plainLabel(feedURL, TextStyle::caption, -1, themeInk(), address);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(textFont(TextStyle::caption).pixelSize());
    m_feedAddress->setFont(mono);
    m_feedAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ah->addWidget(m_feedAddress);
    ah->addStretch(1);
    auto* copy = new QToolButton(address);
    copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy->setIcon(symbols::icon(QStringLiteral("doc.on.doc"), themeAccent(), 14));
    copy->setText(QStringLiteral("コピー"));
    copy->setFont(textFont(TextStyle::caption));
    copy->setAutoRaise(true);
    connect(copy, &QToolButton::clicked, this, [feedURL] {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(feedURL);
    });
    ah->addWidget(copy);
    address->hide();
    connect(disclosure, &QToolButton::toggled, this, [address, disclosure](bool open) {
        address->setVisible(open);
        disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    v->addWidget(address);

    auto* finish = prominentButton(QStringLiteral("完了"), m_success);
    connect(finish, &QPushButton::clicked, this, &HostingPanel::dismissRequested);
    v->addWidget(finish, 0, Qt::AlignLeft);
    return m_success;
}

void HostingPanel::refreshEnabling()
{
    const bool busy = m_store->isBusy();
    if (m_joinButton)
        m_joinButton->setEnabled(canJoin(m_joinCode, busy));
    if (m_migrateButton)
        m_migrateButton->setEnabled(canImport(m_importRSSURL, m_importSlug, busy));
    if (m_importStatus) {
        m_importStatus->setVisible(busy && !m_store->statusText().isEmpty());
        m_importStatusText->setText(m_store->statusText());
    }
    if (m_createButton)
        m_createButton->setEnabled(canCreate(m_newTitle, m_newSlug, busy));
    if (m_publishButton)
        m_publishButton->setEnabled(canPublish(m_selectedShow.has_value(), m_episodeTitle, busy));
    if (m_progressRow) {
        const std::optional<double> progress = m_store->uploadProgress();
        m_progressRow->setVisible(progress || busy);
        m_uploadBar->setVisible(progress.has_value());
        m_spinner->setVisible(!progress);
        m_uploadBar->setValue(int(std::lround(progress.value_or(0) * 1000)));
        m_progressText->setText(m_store->statusText());
    }
}
