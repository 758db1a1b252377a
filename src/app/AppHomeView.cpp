#include "app/AppHomeView.h"

#include "app/AppActionRouter.h"
#include "app/LibraryImport.h"
#include "app/LibraryStore.h"
#include "app/LiveBannerView.h"
#include "live/LiveStore.h"
#include "app/SharedInbox.h"
#include "app/SplashView.h"
#include "library/SoundPresetLibrary.h"
#include "platform/UsageEvents.h"
#include "ui/Backgrounds.h"
#include "ui/Glass.h"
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
#include <QPushButton>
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
    m_imports = new LibraryImport(m_openDocument, this);
    connect(m_imports, &LibraryImport::finished, this, &AppHomeView::refreshLibrary);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_body = new BrandBackground(this);
    outer->addWidget(m_body);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    buildStack();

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

    m_splash = new SplashView(this);
    m_splash->raise();
}

AppHomeView::~AppHomeView() = default;

void AppHomeView::buildStack()
{
    // Everything under the splash is built afresh for a new theme: the icons and
    // the tab content take their colours when they are made.
    delete m_stack;
    m_stack = new QWidget(m_body);
    m_bodyLayout->addWidget(m_stack);
    auto* stack = new QVBoxLayout(m_stack);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(buildHeader());

    // The tab bar: a glass card holding the three tabs; the selected one is filled
    // with the accent and drawn in white.
    auto* tabCard = new GlassCard(22, m_stack);
    tabCard->setMaximumWidth(440 + tabCard->contentsMargins().left() + tabCard->contentsMargins().right());
    auto* tabCardLayout = new QHBoxLayout(tabCard);
    m_tabs = new SegmentedControl({QStringLiteral("録る"), QStringLiteral("整える"),
                                   QStringLiteral("出す")},
                                  tabCard);
    m_tabs->layout()->setContentsMargins(4, 4, 4, 4);
    m_tabs->layout()->setSpacing(4);
    m_tabs->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 18px; padding: 9px 0px;"
                       " background: transparent; color: %1; }"
                       "QToolButton:checked { background: %2; color: white; }")
            .arg(colors::themeInk(60).name(QColor::HexArgb), colors::themeAccent().name()));
    m_tabs->setCheckedTextColor(Qt::white);
    const QStringList tabSymbols{QStringLiteral("waveform.badge.mic"),
                                 QStringLiteral("slider.horizontal.3"),
                                 QStringLiteral("antenna.radiowaves.left.and.right")};
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < m_tabs->count(); ++i) {
        QIcon icon;
        icon.addPixmap(symbols::pixmap(tabSymbols[i], colors::themeInk(60), 16, ratio), QIcon::Normal, QIcon::Off);
        icon.addPixmap(symbols::pixmap(tabSymbols[i], Qt::white, 16, ratio), QIcon::Normal, QIcon::On);
        m_tabs->segment(i)->setIcon(icon);
        m_tabs->segment(i)->setIconSize(QSize(16, 16));
        m_tabs->segment(i)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_tabs->segment(i)->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
        m_tabs->segment(i)->setCursor(Qt::PointingHandCursor);
    }
    tabCardLayout->setContentsMargins(0, 0, 0, 0);
    tabCardLayout->addWidget(m_tabs);
    m_tabs->setCurrentIndex(m_selectedTab);
    connect(m_tabs, &SegmentedControl::currentIndexChanged, this, &AppHomeView::setSelectedTab);
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(20, 0, 20, 0); // the card's shadow room is the space below
    tabRow->addWidget(tabCard);
    stack->addLayout(tabRow);

    m_bannerRow = new QWidget(m_stack);
    auto* bannerLayout = new QHBoxLayout(m_bannerRow);
    bannerLayout->setContentsMargins(20, 0, 20, 10);
    m_banner = new LiveBannerView(m_bannerRow);
    bannerLayout->addWidget(m_banner);
    connect(m_banner, &LiveBannerView::openRequested, this, &AppHomeView::goLiveRequested);
    stack->addWidget(m_bannerRow);

    m_contentHost = new QWidget(m_stack);
    m_contentHost->setMaximumWidth(760);
    m_contentLayout = new QVBoxLayout(m_contentHost);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    auto* contentRow = new QHBoxLayout;
    contentRow->addWidget(m_contentHost);
    stack->addLayout(contentRow, 1);

    refreshBanner();
    rebuildTabContent();
    m_stack->show();
    if (m_splash)
        m_splash->raise();
}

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
        // Opening from the library throws to the library, which shows the failure.
        // It is not a session handed to the window: no screen view of its own.
        auto* library = new ProjectLibraryView(recordTab ? LibraryPhase::record : LibraryPhase::all,
                                               recordTab, m_openDocument, m_contentHost);
        library->setImports(m_imports);
        library->setOnOpenStickerStudio([this] { presentStickerStudio(); });
        library->setDefaults(m_defaults);
        library->setBeforeDelete(m_beforeDelete);
        connect(&library->store(), &LibraryStore::uneditedCountChanged, this,
                &AppHomeView::uneditedCountChanged);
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

void AppHomeView::handOver(const QString& packagePath)
{
    try {
        if (m_openDocument)
            m_openDocument(packagePath);
    } catch (...) {
        // The package stays in the library, where opening it again shows why.
    }
    setSessionURL(packagePath);
    refreshLibrary();
}

void AppHomeView::refreshLibrary()
{
    if (auto* library = qobject_cast<ProjectLibraryView*>(m_content.data()))
        library->store().refresh();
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
                                   : placeholderPanel(QStringLiteral("マイページ"), sheet), 1);
    auto* close = new QPushButton(QStringLiteral("閉じる"), sheet);
    connect(close, &QPushButton::clicked, sheet, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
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
        // A project an earlier request made that still waits for its recording is
        // the one to record into: it comes forward instead of a second project.
        if (!m_lastRequestedRecording.isEmpty() && m_isAwaitingRecording
            && m_isAwaitingRecording(m_lastRequestedRecording)) {
            handOver(m_lastRequestedRecording);
        } else {
            try {
                LibraryStore store;
                m_lastRequestedRecording = store.createRecordingProject();
                handOver(m_lastRequestedRecording);
            } catch (...) {
                // The request is not retried; nothing is shown.
            }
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
    const QStringList files = m_inboxFolder.isEmpty() ? sharedinbox::inboxFileURLs()
                                                      : sharedinbox::inboxFileURLs(m_inboxFolder);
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
                    view->handOver(*lastCreated);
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
    if (m_defaults)
        seedBundledSoundsIfNeeded(*m_defaults);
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
