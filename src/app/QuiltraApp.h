#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class AppActionRouter;
class CloudUsageStore;
class Defaults;
class HostingStore;
class DocumentController;
class EditReminderSettings;
class EditorBridgeRegistry;
class EditorBridgeServer;
class HomeWindow;
class TerminationSignals;
class LibraryStore;
class LiveStore;
class NotificationCenter;
class PublishCoordinator;
class ToastCenter;
class ThemeManager;
class UpdateChecker;
class UsageAnalytics;
class QWidget;
namespace takerecovery
{
struct RescuedTake;
}

// The application: settings, theme, usage events, the library, the document
// windows and the home window, wired once. Start-up cleans the private temporary
// folder on a worker, starts a usage session and records "app_open". Main thread.
class QuiltraApp final : public QObject
{
    Q_OBJECT
public:
    explicit QuiltraApp(QObject* parent = nullptr);
    ~QuiltraApp() override;

    // The start-up work, then the home window. Takes a crash left behind are rescued
    // and, when there were any, the user is told once.
    void start();
    // Ends the program: every document window closes first, a running take stopped and
    // saved (asking the user when askAboutTakes is set). A window the user keeps open
    // cancels the quit.
    void quit(bool askAboutTakes = true);
    // SIGTERM and SIGINT quit without asking, saving running takes.
    void watchTerminationSignals();
    // The last start-up notice of rescued takes, while it shows.
    QWidget* rescueNotice() const;
    // A request from the command line or a later start: "activate",
    // "start-recording", "open-library" or "open <package path>".
    void handleRequest(const QString& request);
    // The application moving between active, inactive and the background.
    void handleScenePhase(
        Qt::ApplicationState state, const QDateTime& now = QDateTime::currentDateTime());
    std::optional<QDateTime> backgroundedAt() const { return m_backgroundedAt; }

    // Replaces the usage-event calls (tests count them).
    void setUsageHooks(std::function<void()> startSession, std::function<void()> flush);
    // Replaces the application's quit at the end of quit() (tests count it).
    void setExitHook(std::function<void()> exit) { m_exit = std::move(exit); }

    Defaults& defaults() { return *m_defaults; }
    ThemeManager& themes() { return *m_themes; }
    LibraryStore& library() { return *m_library; }
    DocumentController& documents() { return *m_documents; }
    HomeWindow& home() { return *m_home; }
    NotificationCenter& notifications() { return *m_notifications; }
    EditReminderSettings& editReminders() { return *m_editReminders; }
    PublishCoordinator& publisher() { return *m_publisher; }
    AppActionRouter& router();
    EditorBridgeRegistry& bridgeRegistry() { return *m_bridgeRegistry; }
    EditorBridgeServer& bridgeServer() { return *m_bridgeServer; }

private:
    void checkForUpdates();
    void applyThemeToApplication();
    void bringToFront();
    void quitIfClosed();
    void showRescued(const QStringList& moved);
    void openRescuedAsProject(const takerecovery::RescuedTake& take);

    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<ThemeManager> m_themes;
    std::unique_ptr<UsageAnalytics> m_analytics;
    std::unique_ptr<LibraryStore> m_library;
    // One editor bridge for all windows; the window in the editor registers with it.
    std::unique_ptr<EditorBridgeRegistry> m_bridgeRegistry;
    std::unique_ptr<EditorBridgeServer> m_bridgeServer;
    std::unique_ptr<DocumentController> m_documents;
    std::unique_ptr<UpdateChecker> m_updates;
    std::unique_ptr<HomeWindow> m_home;
    // Picking a local notification brings the program forward.
    std::unique_ptr<NotificationCenter> m_notifications;
    // The home window's live store (its banner of the next booked slot).
    std::unique_ptr<LiveStore> m_liveStore;
    // Every change of these settings, each launch and each new count of unedited
    // recordings re-plans the edit reminders.
    std::unique_ptr<EditReminderSettings> m_editReminders;
    // The home window's hosting session (publish tab and account page) and the
    // cloud transcription allowance the account page shows.
    std::unique_ptr<HostingStore> m_hosting;
    std::unique_ptr<CloudUsageStore> m_cloudUsage;
    // The editors' publish sheets: a publish outlives its sheet and reports its end.
    std::unique_ptr<PublishCoordinator> m_publisher;
    QPointer<ToastCenter> m_publishToast; // of the window that opened the last sheet
    QPointer<QWidget> m_lastActiveWindow;
    QPointer<QWidget> m_rescueNotice;
    std::unique_ptr<TerminationSignals> m_signals;
    bool m_quitting = false;
    std::function<void()> m_startSession;
    std::function<void()> m_flush;
    std::function<void()> m_exit;
    std::optional<QDateTime> m_backgroundedAt;
    Qt::ApplicationState m_lastState = Qt::ApplicationActive;
    bool m_stateSeen = false;
};
