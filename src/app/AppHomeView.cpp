#include "app/AppHomeView.h"

#include "app/AppActionRouter.h"
#include "app/LibraryStore.h"
#include "app/LiveBannerView.h"
#include "app/LiveStore.h"
#include "app/SplashView.h"
#include "platform/AppPaths.h"
#include "platform/UsageEvents.h"
#include "ui/Backgrounds.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeLabel.h"

#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {
constexpr int kSplashHoldMs = 1100;

QWidget* placeholderPanel(const QString& title, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* column = new QVBoxLayout(panel);
    column->addStretch(1);
    auto* label = new ThemeLabel(title, panel, 55);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    column->addStretch(1);
    return panel;
}

QPixmap headerIcon(qreal ratio)
{
    QPixmap icon(int(42 * ratio), int(42 * ratio));
    icon.setDevicePixelRatio(ratio);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 42, 42);
    fill.setColorAt(0, colors::themeAccent());
    fill.setColorAt(1, colors::themeAccentDeep());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, 42, 42), 11, 11);
    painter.drawPixmap(QPointF(9, 9), symbols::pixmap(QStringLiteral("waveform"), Qt::white, 24, ratio));
    return icon;
}
} // namespace

AppHomeView::AppHomeView(LiveStore* liveStore, ProjectLibraryView::OpenDocument openDocument,
                         AppActionRouter& router, QWidget* parent)
    : QWidget(parent), m_liveStore(liveStore), m_openDocument(std::move(openDocument)),
      m_router(router)
{
    m_makePublishPanel = [](QWidget* parent) {
        return placeholderPanel(QStringLiteral("配信・公開の準備をしています"), parent);
    };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new BrandBackground(this);
    outer->addWidget(body);

    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(buildHeader());

    m_tabs = new SegmentedControl({QStringLiteral("録る"), QStringLiteral("整える"),
                                   QStringLiteral("出す")},
                                  body);
    const QStringList tabSymbols{QStringLiteral("waveform.badge.mic"),
                                 QStringLiteral("slider.horizontal.3"),
                                 QStringLiteral("antenna.radiowaves.left.and.right")};
    for (int i = 0; i < m_tabs->count(); ++i) {
        m_tabs->segment(i)->setIcon(symbols::icon(tabSymbols[i], colors::themeInk(60), 16));
        m_tabs->segment(i)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_tabs->segment(i)->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    }
    m_tabs->setMaximumWidth(440);
    m_tabs->setCurrentIndex(m_selectedTab);
    connect(m_tabs, &SegmentedControl::currentIndexChanged, this, &AppHomeView::setSelectedTab);
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, 0, 10);
    tabRow->addWidget(m_tabs);
    stack->addLayout(tabRow);

    m_bannerRow = new QWidget(body);
    auto* bannerLayout = new QHBoxLayout(m_bannerRow);
    bannerLayout->setContentsMargins(20, 0, 20, 10);
    m_banner = new LiveBannerView(m_bannerRow);
    bannerLayout->addWidget(m_banner);
    connect(m_banner, &LiveBannerView::openRequested, this, &AppHomeView::goLiveRequested);
    stack->addWidget(m_bannerRow);

    m_contentHost = new QWidget(body);
    m_contentHost->setMaximumWidth(760);
    m_contentLayout = new QVBoxLayout(m_contentHost);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    auto* contentRow = new QHBoxLayout;
    contentRow->addWidget(m_contentHost);
    stack->addLayout(contentRow, 1);

    if (m_liveStore)
        connect(m_liveStore, &LiveStore::reservationsChanged, this, &AppHomeView::refreshBanner);
    connect(&m_router, &AppActionRouter::startRecordingRequestedChanged, this,
            [this](bool raised) {
                if (raised)
                    handlePendingRequests();
            });
    connect(&m_router, &AppActionRouter::openLibraryRequestedChanged, this, [this](bool raised) {
        if (raised)
            handlePendingRequests();
    });

    refreshBanner();
    rebuildTabContent();

    m_splash = new SplashView(this);
    m_splash->raise();
}

AppHomeView::~AppHomeView() = default;

QWidget* AppHomeView::buildHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 14, 24, 14);
    row->setSpacing(12);
    auto* icon = new QLabel(header);
    icon->setPixmap(headerIcon(devicePixelRatioF()));
    row->addWidget(icon);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* title = new ThemeLabel(QStringLiteral("Orvanta Studio"), header);
    title->setTextStyle(TextStyle::title3, QFont::Bold);
    column->addWidget(title);
    auto* tagline = new ThemeLabel(QStringLiteral("文字で編集するポッドキャストスタジオ"), header, 55);
    tagline->setTextStyle(TextStyle::caption2);
    column->addWidget(tagline);
    row->addLayout(column);
    row->addStretch(1);
    auto* account = new QToolButton(header);
    account->setAutoRaise(true);
    account->setFixedSize(44, 44);
    account->setIcon(symbols::icon(QStringLiteral("person.crop.circle"), colors::themeInk(75), 26));
    account->setIconSize(QSize(26, 26));
    account->setAccessibleName(QStringLiteral("マイページ"));
    account->setToolTip(QStringLiteral("マイページを開く"));
    connect(account, &QToolButton::clicked, this, &AppHomeView::presentMyPage);
    row->addWidget(account);
    return header;
}

QString AppHomeView::screenName(int tab)
{
    if (tab == 2)
        return QStringLiteral("hosting");
    if (tab == 0)
        return QStringLiteral("record");
    return QStringLiteral("refine");
}

void AppHomeView::setSelectedTab(int tab)
{
    if (tab < 0 || tab > 2 || tab == m_selectedTab)
        return;
    const int previous = m_selectedTab;
    m_selectedTab = tab;
    m_tabs->setCurrentIndex(tab);
    trackScreenView(screenName(tab), screenName(previous));
    rebuildTabContent();
}

void AppHomeView::setPublishPanelFactory(PanelFactory factory)
{
    m_makePublishPanel = std::move(factory);
    if (m_selectedTab == 2)
        rebuildTabContent();
}

void AppHomeView::rebuildTabContent()
{
    // Each tab starts over when shown: a library tab reloads its own store.
    if (m_content)
        delete m_content;
    QWidget* content = nullptr;
    if (m_selectedTab == 2) {
        content = m_makePublishPanel(m_contentHost);
    } else {
        const bool recordTab = m_selectedTab == 0;
        auto* library = new ProjectLibraryView(recordTab ? LibraryPhase::record : LibraryPhase::all,
                                               recordTab, m_openDocument, m_contentHost);
        library->setOnOpenStickerStudio([this] { presentStickerStudio(); });
        content = library;
    }
    m_content = content;
    m_contentLayout->addWidget(content);
    content->show();
}

void AppHomeView::setSessionURL(const QString& packagePath)
{
    if (packagePath == m_sessionURL)
        return;
    m_sessionURL = packagePath;
    if (!packagePath.isEmpty())
        trackScreenView(QStringLiteral("editor"), screenName(m_selectedTab));
}

void AppHomeView::presentMyPage()
{
    trackScreenView(QStringLiteral("mypage"), screenName(m_selectedTab));
    auto* sheet = new QDialog(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("マイページ"));
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(m_makeMyPage ? m_makeMyPage(sheet)
                                   : placeholderPanel(QStringLiteral("マイページ"), sheet));
    sheet->resize(480, 560);
    sheet->open();
}

void AppHomeView::presentStickerStudio()
{
    trackScreenView(QStringLiteral("sticker_studio"), screenName(m_selectedTab));
    Q_EMIT stickerStudioRequested();
}

void AppHomeView::handlePendingRequests()
{
    if (m_router.startRecordingRequested()) {
        m_router.setStartRecordingRequested(false);
        try {
            LibraryStore store;
            setSessionURL(store.createRecordingProject());
        } catch (...) {
            // The request is not retried; nothing is shown.
        }
    }
    if (m_router.openLibraryRequested()) {
        m_router.setOpenLibraryRequested(false);
        setSelectedTab(1);
    }
}

void AppHomeView::importShareInbox()
{
    // One pass at a time, so a file still waiting is never imported twice.
    if (m_inboxRunning)
        return;
    QString folder = m_inboxFolder;
    if (folder.isEmpty()) {
        const QString group = AppPaths::groupContainer();
        if (group.isEmpty())
            return;
        folder = group + QStringLiteral("/Inbox");
        QDir().mkpath(folder);
    }
    QStringList files;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot
                                                         | QDir::Hidden,
                                                     QDir::Name);
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1Char('.')))
            files.append(folder + QLatin1Char('/') + name);
    }
    if (files.isEmpty())
        return;

    m_inboxRunning = true;
    // The pass outlives the view: its store is its own and it reports back only
    // while the view exists.
    auto* store = new LibraryStore;
    auto lastCreated = std::make_shared<QString>();
    auto step = std::make_shared<std::function<void(int)>>();
    QPointer<AppHomeView> view(this);
    *step = [store, files, lastCreated, step, view](int index) {
        if (index >= files.size()) {
            if (view) {
                view->m_inboxRunning = false;
                if (!lastCreated->isEmpty())
                    view->setSessionURL(*lastCreated);
                Q_EMIT view->inboxImportFinished();
            }
            store->deleteLater();
            *step = nullptr; // breaks the cycle through the captured step
            return;
        }
        const QString file = files[index];
        store->importMedia(file).then(store, [=](QFuture<QString> done) {
            try {
                *lastCreated = done.result();
                QFile::remove(file);
            } catch (...) {
                // The file stays for the next pass.
            }
            (*step)(index + 1);
        });
    };
    (*step)(0);
}

void AppHomeView::refreshLive()
{
    if (m_liveStore)
        m_liveStore->refresh();
}

void AppHomeView::refreshBanner()
{
    const std::optional<LiveReservation> next =
        m_liveStore ? m_liveStore->nextReservation() : std::nullopt;
    if (next)
        m_banner->setReservation(*next);
    m_bannerRow->setVisible(next.has_value());
}

bool AppHomeView::isSplashVisible() const
{
    return m_splash->isVisible();
}

void AppHomeView::runLaunchSequence()
{
    handlePendingRequests();
    importShareInbox();
    QTimer::singleShot(kSplashHoldMs, m_splash, &SplashView::dismiss);
}

void AppHomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshBanner();
    if (!m_launched) {
        m_launched = true;
        m_splash->setGeometry(rect());
        m_splash->raise();
        runLaunchSequence();
    }
}

void AppHomeView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_launched)
        importShareInbox();
}

void AppHomeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_splash->setGeometry(rect());
}
