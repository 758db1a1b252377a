#pragma once

#include "app/ProjectLibraryView.h"
#include "hosting/LiveRecords.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppActionRouter;
class Defaults;
class LibraryImport;
class LiveBannerView;
class LiveStore;
class QVBoxLayout;
class SegmentedControl;
class SplashView;

// The content of the home window: launch splash, header with the account button,
// the record / refine / publish tabs, the banner of the next booked live slot and
// the selected tab's view. Acts on the desktop actions' requests, imports the
// shared inbox and records a screen view for every change of what is shown.
// Main thread.
class AppHomeView final : public QWidget {
    Q_OBJECT
public:
    // Builds the view shown in the publish tab (and the account page) until the
    // hosting views take their place.
    using PanelFactory = std::function<QWidget*(QWidget* parent)>;

    AppHomeView(LiveStore* liveStore, ProjectLibraryView::OpenDocument openDocument,
                AppActionRouter& router, QWidget* parent = nullptr);
    ~AppHomeView() override;

    void setPublishPanelFactory(PanelFactory factory);
    void setMyPageFactory(PanelFactory factory) { m_makeMyPage = std::move(factory); }
    // Tells whether the package is open in its window and still has no recording:
    // a second start-recording request then brings it forward.
    void setAwaitingRecordingCheck(std::function<bool(const QString&)> check)
    {
        m_isAwaitingRecording = std::move(check);
    }
    // Runs before the library deletes a package (its open window goes first).
    void setBeforeDelete(std::function<void(const QString&)> action) { m_beforeDelete = std::move(action); }
    // Enables the guide and release-notes entries of the library's menu.
    void setDefaults(Defaults* defaults) { m_defaults = defaults; }
    // The shared inbox; by default "Inbox" in the group container.
    void setInboxFolder(const QString& folder) { m_inboxFolder = folder; }

    static QString screenName(int tab);
    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    const QString& sessionURL() const { return m_sessionURL; }
    void setSessionURL(const QString& packagePath);

    void handlePendingRequests();
    // The shown library reads the packages again (a window closed, a project changed).
    void refreshLibrary();
    // The theme changed: everything under the splash starts over.
    void rebuildForTheme() { buildStack(); }
    void importShareInbox();
    // Reloads the live reservations; the window calls it when a session token appears.
    void refreshLive();
    void presentMyPage();
    void presentStickerStudio();

    bool isSplashVisible() const;
    SegmentedControl* tabBar() const { return m_tabs; }
    LiveBannerView* liveBanner() const { return m_banner; }
    QWidget* tabContent() const { return m_content; }
    bool isInboxImportRunning() const { return m_inboxRunning; }
    // The imports started from the library tabs; they belong to the window.
    LibraryImport& libraryImports() const { return *m_imports; }

Q_SIGNALS:
    void goLiveRequested(const LiveReservation& reservation);
    void stickerStudioRequested();
    void inboxImportFinished();
    // The number of recordings in the library list that wait for editing.
    void uneditedCountChanged(int count);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildStack();
    QWidget* buildHeader();
    // Opens a package handed to the window (new recording, inbox import).
    void handOver(const QString& packagePath);
    void rebuildTabContent();
    void refreshBanner();
    void runLaunchSequence();

    LiveStore* m_liveStore;
    ProjectLibraryView::OpenDocument m_openDocument;
    AppActionRouter& m_router;
    PanelFactory m_makePublishPanel;
    PanelFactory m_makeMyPage;
    QString m_inboxFolder;
    std::function<bool(const QString&)> m_isAwaitingRecording;
    std::function<void(const QString&)> m_beforeDelete;
    Defaults* m_defaults = nullptr;
    QString m_lastRequestedRecording;
    LibraryImport* m_imports = nullptr;

    int m_selectedTab = 1;
    QString m_sessionURL;
    bool m_launched = false;
    bool m_inboxRunning = false;

    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QPointer<QWidget> m_stack;
    SegmentedControl* m_tabs = nullptr;
    LiveBannerView* m_banner = nullptr;
    QWidget* m_bannerRow = nullptr;
    QWidget* m_contentHost = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QPointer<QWidget> m_content;
    SplashView* m_splash = nullptr;
};
