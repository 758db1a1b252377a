#include "app/QuiltraApp.h"

#include "app/AppActionRouter.h"
#include "app/DesignEditorSlot.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/AppHomeView.h"
#include "app/HomeWindow.h"
#include "app/LibraryStore.h"
#include "app/PackageBuilder.h"
#include "app/RecordingScreenSlot.h"
#include "app/SingleInstance.h"
#include "app/TemporaryCleanup.h"
#include "app/TerminationSignals.h"
#include "app/TopicPlannerSlot.h"
#include "app/UpdateChecker.h"
#include "app/MyPageView.h"
#include "app/UsageAnalytics.h"
#include "bridge/EditorBridgeRegistry.h"
#include "bridge/EditorBridgeServer.h"
#include "editor/blocks/BlockListFactory.h"
#include "editor/lanes/LaneFactory.h"
#include "editor/ProjectViewModel.h"
#include "editor/mixer/MixerView.h"
#include "editor/toolbar/TransportBarView.h"
#include "hosting/EditReminders.h"
#include "live/GoLiveView.h"
#include "live/LiveReservationView.h"
#include "live/LiveStore.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "hosting/HostingPanel.h"
#include "hosting/HostingStore.h"
#include "hosting/PublishCoordinator.h"
#include "transcription/CloudUsageStore.h"
#include "model/QuiltraDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/QuiltraError.h"
#include "platform/UsageEvents.h"
#include "recording/RecordingEngine.h"
#include "recording/TakeRecovery.h"
#include "ui/AlertDialog.h"
#include "ui/FocusRing.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/ToastCenter.h"
#include "ui/WhatsNew.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

QuiltraApp::QuiltraApp(QObject* parent)
    : QObject(parent)
{
    m_defaults = std::make_unique<Defaults>();
    m_themes = std::make_unique<ThemeManager>(*m_defaults);
    m_analytics = std::make_unique<UsageAnalytics>(*m_defaults);
    m_library = std::make_unique<LibraryStore>();
    m_bridgeRegistry = std::make_unique<EditorBridgeRegistry>();
    m_bridgeServer = std::make_unique<EditorBridgeServer>(*m_bridgeRegistry);
    m_documents = std::make_unique<DocumentController>(*m_themes);
    EditorHost host;
    host.defaults = m_defaults.get();
    host.bridgeRegistry = m_bridgeRegistry.get();
    host.bridgeServer = m_bridgeServer.get();
    host.services = [this](Defaults& defaults) {
        EditorServices services = EditorServices::standard(defaults);
        // The editor's finished long jobs (transcription, video export) as local notifications.
        services.postNotification = [this](const QString& title, const QString& body) {
            NotificationRequest request;
            request.identifier = AppPaths::newUuidString();
            request.title = title;
            request.body = body;
            m_notifications->add(request);
        };
        return services;
    };
    host.slots.blockList = makeBlockList;
    host.slots.waveform = makeWaveform;
    host.slots.seekBar = makeSeekBar;
    host.slots.bgmLane = makeBGMLane;
    host.slots.topicPlanner
        = [defaults = m_defaults.get()](ProjectViewModel& model, QWidget* parent) {
              return makeTopicPlanner(*defaults, model, parent);
          };
    host.slots.designEditor
        = [defaults = m_defaults.get()](ProjectViewModel& model, QWidget* parent) {
              return makeDesignEditor(*defaults, model, parent);
          };
    host.slots.videoPreview = makeVideoPreview;
    host.slots.mixer = [](ProjectViewModel& model, QWidget* parent) -> QWidget* {
        return new MixerView(model, model.recordingEngine(), parent);
    };
    // Every window records with its own engine.
    host.factories.recordingEngine
        = [defaults = m_defaults.get()] { return std::make_unique<RecordingEngine>(*defaults); };
    host.slots.recordingScreen = [](ProjectViewModel& model, QWidget* parent) {
        return makeRecordingScreen(model, parent);
    };
    host.slots.toolbar = [this](ProjectViewModel& model, QWidget* parent) -> QWidget* {
        TransportBar::Hooks hooks;
        // The editor's sheets share the application's publish store; the end of a
        // publish whose sheet was closed also shows in the window that opened it.
        QPointer<ToastCenter> toast(&model.toast());
        hooks.presentHosting = [this, parent, toast](const std::optional<PendingEpisode>& episode) {
            m_publishToast = toast;
            HostingPanel::present(episode, *m_publisher, *m_defaults, parent->window());
        };
        return new TransportBarView(model, std::move(hooks), parent);
    };
    m_documents->setEditorHost(std::move(host));
    m_documents->setQuitCommand([this] { quit(true); });
    connect(m_documents.get(), &DocumentController::windowOpened, this, [this](DocumentWindow* w) {
        connect(w, &DocumentWindow::closeCancelled, this, [this] { m_quitting = false; });
    });
    connect(m_documents.get(), &DocumentController::windowClosed, this,
        [this] { QTimer::singleShot(0, this, [this] { quitIfClosed(); }); });
    m_updates = std::make_unique<UpdateChecker>(*m_defaults, currentBuildNumber());
    // Pending notifications missed while the program was closed go out now.
    m_notifications = std::make_unique<NotificationCenter>();
    m_notifications->setActivationHandler([this] { bringToFront(); });
    m_liveStore = std::make_unique<LiveStore>(*m_notifications);
    m_publisher = std::make_unique<PublishCoordinator>(*m_defaults);
    m_publisher->setNotify([this](const QString& title, const QString& body) {
        NotificationRequest request;
        request.identifier = AppPaths::newUuidString();
        request.title = title;
        request.body = body;
        m_notifications->add(request);
        if (m_publishToast)
            m_publishToast->show(ToastMessage::make(title + QStringLiteral(": ") + body,
                m_publisher->store().publishedFeedURL() ? ToastMessage::Style::success
                                                        : ToastMessage::Style::warning,
                8.0));
    });
    m_home = std::make_unique<HomeWindow>(
        *m_defaults, *m_themes, *m_documents, AppActionRouter::shared(), m_liveStore.get());
    m_home->setCheckForUpdates([this] { checkForUpdates(); });
    m_home->setQuitCommand([this] { quit(true); });
    // The banner's studio opens in a sheet over the home window, with the home store.
    connect(m_home->homeView(), &AppHomeView::goLiveRequested, this,
        [this](const LiveReservation& reservation) {
            GoLiveView::presentSheet(reservation, *m_liveStore, *m_defaults, m_home.get());
        });
    // Keyboard focus is visible on every control, in every window.
    new FocusRing(this);
    // Windows wear their theme through their roots; menus, file panels and alerts
    // open as windows of their own and take it from the application.
    applyThemeToApplication();
    connect(
        m_themes.get(), &ThemeManager::themeIDChanged, this, [this] { applyThemeToApplication(); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (window && w->windowHandle() == window)
                    m_lastActiveWindow = w;
            }
        });
    }
    m_editReminders = std::make_unique<EditReminderSettings>(*m_defaults);
    m_editReminders->setReplan(
        [this] { rescheduleEditReminders(*m_editReminders, *m_notifications); });
    rescheduleEditReminders(*m_editReminders, *m_notifications);
    connect(m_home->homeView(), &AppHomeView::uneditedCountChanged, this,
        [this](int count) { rescheduleEditReminders(*m_editReminders, *m_notifications, count); });
    m_hosting = std::make_unique<HostingStore>(*m_defaults);
    m_cloudUsage = std::make_unique<CloudUsageStore>(*m_defaults);
    // A sign-in in the publish tab brings the user's live slots to the banner.
    connect(m_hosting.get(), &HostingStore::sessionTokenChanged, m_home->homeView(),
        &AppHomeView::refreshLive);
    m_home->homeView()->setPublishPanelFactory([this](QWidget* parent) {
        return new HostingPanel(std::nullopt, true, m_hosting.get(), *m_defaults, parent);
    });
    m_home->homeView()->setMyPageFactory([this](QWidget* sheet) {
        auto* page = new MyPageView(*m_hosting, *m_cloudUsage, *m_themes, *m_editReminders,
            *m_defaults, &m_analytics->queue(), sheet);
        connect(page, &MyPageView::dismissRequested, sheet, &QWidget::close);
        // The live page has a store of its own.
        page->setLiveReservationFactory([this](QWidget* parent) -> QWidget* {
            return new LiveReservationView(*m_notifications, *m_defaults, parent);
        });
        return page;
    });
    m_startSession = [this] { m_analytics->startAnalyticsSession(); };
    m_flush = [this] { m_analytics->flush(); };

    connect(
        m_updates.get(), &UpdateChecker::finished, this, [this](const UpdateChecker::Result& r) {
            QList<AlertDialog::Button> buttons;
            if (r.kind == UpdateChecker::Result::Kind::available && r.pageURL.isValid()) {
                const QUrl page = r.pageURL;
                buttons.append(
                    { QStringLiteral("ダウンロードページを開く"), AlertDialog::Role::defaultAction,
                        [page] { QDesktopServices::openUrl(page); } });
                buttons.append({ QStringLiteral("あとで"), AlertDialog::Role::cancel, {} });
            } else {
                buttons.append({ QStringLiteral("OK"), AlertDialog::Role::defaultAction, {} });
            }
            AlertDialog::present(
                m_home.get(), QStringLiteral("アップデートの確認"), r.message, buttons);
        });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { handleScenePhase(state); });
    }
}

QuiltraApp::~QuiltraApp()
{
    // Its notify hook posts through the notification centre.
    m_publisher.reset();
    m_editReminders.reset();
    m_home.reset();
    m_liveStore.reset();
    m_notifications.reset();
    m_documents.reset();
    m_bridgeServer.reset();
}

AppActionRouter& QuiltraApp::router()
{
    return AppActionRouter::shared();
}

void QuiltraApp::setUsageHooks(std::function<void()> startSession, std::function<void()> flush)
{
    m_startSession = std::move(startSession);
    m_flush = std::move(flush);
}

void QuiltraApp::start()
{
    // Nothing waits for the clean-up and nothing is reported of it. Takes left by a
    // crash are rescued first, so the clean-up never deletes a recording; packages a
    // crash left half-built go too, never one this program is building.
    const QString library = AppPaths::libraryFolder();
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    QPointer<QuiltraApp> self(this);
    QThreadPool::globalInstance()->start(
        [self, library, started] {
            const QStringList rescued = takerecovery::moveLeftTakesToRecovery();
            if (!rescued.isEmpty())
                QMetaObject::invokeMethod(
                    self, [self, rescued] { self->showRescued(rescued); }, Qt::QueuedConnection);
            tempcleanup::cleanTemporaryFiles(24);
            packagebuilder::removeStaleStaging(library, started);
        },
        QThread::LowPriority);
    m_startSession();
    trackEvent(QStringLiteral("app_open"));
    m_flush();
    m_home->show();
}

void QuiltraApp::showRescued(const QStringList& moved)
{
    QString folder;
    try {
        folder = AppPaths::recoveryFolder();
    } catch (const QuiltraError&) {
        return;
    }
    QtConcurrent::run([moved] {
        return takerecovery::describeRescued(moved);
    }).then(this, [this, folder](const QList<takerecovery::RescuedTake>& takes) {
        QList<AlertDialog::Button> buttons;
        buttons.append({ QStringLiteral("フォルダを開く"), AlertDialog::Role::normal,
            [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); } });
        QList<takerecovery::RescuedTake> openable;
        for (const takerecovery::RescuedTake& take : takes)
            if (take.audio)
                openable.append(take);
        if (!openable.isEmpty()) {
            buttons.append({ QStringLiteral("新しいプロジェクトとして開く"),
                AlertDialog::Role::defaultAction, [this, openable] {
                    for (const takerecovery::RescuedTake& take : openable)
                        openRescuedAsProject(take);
                } });
        }
        buttons.append({ QStringLiteral("閉じる"), AlertDialog::Role::cancel, {} });
        AlertDialog* notice
            = AlertDialog::present(m_home.get(), QStringLiteral("前回の収録を復元しました"),
                takerecovery::rescueNotice(takes, folder), buttons);
        notice->setObjectName(QStringLiteral("rescueNotice"));
        m_rescueNotice = notice;
    });
}

QWidget* QuiltraApp::rescueNotice() const
{
    return m_rescueNotice;
}

void QuiltraApp::openRescuedAsProject(const takerecovery::RescuedTake& take)
{
    // Named as the recording project the take started in would be; the take
    // folder's file names mean nothing to the user.
    const QString name = take.startedAt
        ? LibraryStore::recordingProjectName(take.startedAt->toLocalTime())
        : take.name;
    const QStringList movies = take.movies;
    // The rescued files stay where they are; the project takes copies.
    QFuture<QString> creation
        = m_library->createProjectImportingAudio(*take.audio, name, takerecovery::trackName(take));
    creation.then(this, [this, movies](QFuture<QString> made) {
        QString package;
        try {
            package = made.result();
        } catch (const QuiltraError& error) {
            AlertDialog::present(m_home.get(), QStringLiteral("プロジェクトを作成できませんでした"),
                error.message(),
                { { QStringLiteral("OK"), AlertDialog::Role::defaultAction, {} } });
            return;
        } catch (...) {
            return;
        }
        DocumentWindow* window = m_documents->openShowingFailure(package, m_home.get());
        if (!window)
            return;
        bool append = false;
        for (const QString& movie : movies) {
            window->document().importVideo(
                movie, package, 0.0, QStringLiteral("カメラ"), append, &window->undoStack());
            append = true;
        }
    });
}

void QuiltraApp::quit(bool askAboutTakes)
{
    m_quitting = true;
    const QList<DocumentWindow*> windows = m_documents->windows();
    for (DocumentWindow* window : windows)
        window->requestClose(askAboutTakes);
    quitIfClosed();
}

void QuiltraApp::quitIfClosed()
{
    if (!m_quitting || !m_documents->windows().isEmpty())
        return;
    m_quitting = false;
    if (m_exit)
        m_exit();
    else
        QCoreApplication::quit();
}

void QuiltraApp::watchTerminationSignals()
{
    if (m_signals)
        return;
    m_signals = std::make_unique<TerminationSignals>();
    connect(m_signals.get(), &TerminationSignals::received, this, [this] { quit(false); });
}

void QuiltraApp::handleRequest(const QString& request)
{
    if (request.startsWith(SingleInstance::kOpenPrefix)) {
        // After the home window is up, which carries a failure's alert.
        const QString path = request.mid(SingleInstance::kOpenPrefix.size());
        QMetaObject::invokeMethod(
            this, [this, path] { m_documents->openShowingFailure(path, m_home.get()); },
            Qt::QueuedConnection);
        return;
    }
    if (request == QLatin1String("start-recording"))
        router().setStartRecordingRequested(true);
    else if (request == QLatin1String("open-library"))
        router().setOpenLibraryRequested(true);
    if (request == QLatin1String("activate") || request == QLatin1String("open-library")) {
        m_home->show();
        m_home->raise();
        m_home->activateWindow();
    }
}

void QuiltraApp::handleScenePhase(Qt::ApplicationState state, const QDateTime& now)
{
    // The state at launch is not a change.
    if (!m_stateSeen) {
        m_stateSeen = true;
        m_lastState = state;
        if (state == Qt::ApplicationActive)
            return;
    } else if (state == m_lastState) {
        return;
    }
    m_lastState = state;
    switch (state) {
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        m_backgroundedAt = now;
        trackEvent(QStringLiteral("app_background"));
        m_flush();
        break;
    case Qt::ApplicationActive:
        if (!m_backgroundedAt)
            break;
        if (m_backgroundedAt->msecsTo(now) > 1800 * 1000)
            m_startSession();
        m_flush();
        m_backgroundedAt.reset();
        break;
    case Qt::ApplicationInactive:
        break;
    }
}

void QuiltraApp::applyThemeToApplication()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const AppTheme theme = m_themes->theme();
    QApplication::setPalette(OrvantaThemeRoot::paletteFor(theme));
    QApplication::setFont(OrvantaThemeRoot::themedFont(QApplication::font(), theme));
}

void QuiltraApp::checkForUpdates()
{
    m_updates->checkForUpdates();
}

// The window last in use comes forward (restored when minimised); when it has been
// closed, the home window.
void QuiltraApp::bringToFront()
{
    QWidget* window = m_lastActiveWindow && m_lastActiveWindow->isVisible()
        ? m_lastActiveWindow.data()
        : static_cast<QWidget*>(m_home.get());
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}
