/*
 * Runs the application end to end under Qt Test: many of the tests build a QuiltraApp, start it,
 * drive it through requests, signals, clicks and keys, then look at its windows and at the files
 * left on disk. Others exercise one part alone, such as the update checker, the shared inbox, the
 * in-app browser or a DocumentController over a bare ThemeManager. Tests share the library folder,
 * the group container and the stored defaults; init() empties the first two, so a test that
 * depends on a default sets it before start(). Much of the work finishes in later turns of the
 * event loop, so results are mostly awaited with the QTRY macros.
 */
#include "support/AudioDeviceFixtures.h"
#include "support/FakeHttpServer.h"
#include "support/FakeNotificationService.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include "app/AppActionRouter.h"
#include "app/AppHomeView.h"
#include "app/ProjectLibraryView.h"
#include "app/ProjectRowView.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/HomeWindow.h"
#include "app/InAppBrowser.h"
#include "app/LibraryStore.h"
#include "app/MyPageView.h"
#include "app/QuiltraApp.h"
#include "hosting/EditReminders.h"
#include "hosting/HostingAPI.h"
#include "live/GoLiveView.h"
#include "live/LiveReservationView.h"
#include "app/SharedInbox.h"
#include "app/UpdateChecker.h"
#include "library/SoundPresetLibrary.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "platform/QuiltraError.h"
#include "recording/TakePlan.h"
#include "ui/AlertDialog.h"
#include "ui/FocusRing.h"
#include "ui/OnboardingView.h"
#include "ui/SegmentedControl.h"
#include "ui/ThemeManager.h"
#include "ui/ToastCenter.h"
#include "ui/WhatsNewView.h"

#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QLockFile>
#include <QTimer>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

namespace {

// Does nothing unless the environment variable names a folder, so an ordinary run writes no
// pictures. The folder has to exist already, because saving a pixmap creates no directories, and
// the result of the save has no bearing on the test.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + ".png"));
}

// Removes the folder itself and not just its contents, so whatever runs next starts with no
// library folder at all.
void clearLibrary() { QDir(LibraryStore::libraryFolderURL()).removeRecursively(); }

// Onboarded, consented and told of this build's news: nothing in the way.
void startAsReturningUser(QuiltraApp& app)
{
    // All three values must be in place before start(), which is what brings up the onboarding
    // sheet or the release notes. 72 is the number the first-start test finds stored once the
    // notes have been closed, so both places have to change together with the build.
    app.defaults().setBool("didOnboard", true);
    app.defaults().setString("agreedTermsVersion", "2026-07-16");
    app.defaults().setInt("whatsNewSeenBuild", 72);
    app.start();
}

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// supplies the rows for the slot of the same name without that ending, and that slot then runs
// once per row.
class QuiltraAppTest : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so files made by one test are still there for later ones.
    // Names therefore have to differ wherever old content would matter.
    QTemporaryDir m_media;

private Q_SLOTS:
    void initTestCase()
    {
        // Every window owns a recording engine, and a project without tracks
        // listens to the input: the test devices stand in for a sound card.
        QVERIFY(m_media.isValid());
        const QString raw = m_media.filePath(QStringLiteral("mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 20.0));
        fixtures::useTestAudioDevices(raw);
    }

    // Called before every test function and again before every data row. The defaults file is not
    // among the things removed, so values set by an earlier test can still be found by a later
    // one.
    void init()
    {
        clearLibrary();
        QDir(AppPaths::groupContainer()).removeRecursively();
    }

    // Two QuiltraApp objects, one after the other, stand for two starts of the program. The inner
    // scopes make sure the first is destroyed before the second is built, so the second can know
    // about the first only through what was stored.
    void onboardingOnFirstStartOnly()
    {
        // init() leaves this file alone. With values kept from an earlier run, the app would count
        // as onboarded and the sheet awaited below would not come up.
        QFile::remove(AppPaths::configFolder() + "/defaults.json");
        {
            QuiltraApp app;
            app.start();
            QVERIFY(QTest::qWaitForWindowExposed(&app.home()));
            QCOMPARE(app.home().windowTitle(), QStringLiteral("Orvanta Studio"));
            QCOMPARE(app.home().size(), QSize(1000, 700));
            QTRY_VERIFY(app.home().onboarding());
            OnboardingView* sheet = app.home().onboarding();
            QTRY_VERIFY(sheet->isVisible());
            saveShot(*sheet, "onboarding-first-slide");
            // Skipping leads past the slides to the consent step. The terms are ticked before the
            // primary button is pressed, and that press is what closes the sheet and records
            // didOnboard.
            QTest::mouseClick(sheet->skipButton(), Qt::LeftButton);
            QTest::mouseClick(sheet->termsCheckbox(), Qt::LeftButton);
            saveShot(*sheet, "onboarding-consent");
            // Diagnostic output only: it names the visible widgets that ask for more than 300
            // pixels of width, which helps when the sheet turns out too wide. It decides nothing
            // about the result.
            for (QWidget* w : sheet->findChildren<QWidget*>())
                if (w->isVisible() && w->minimumSizeHint().width() > 300) qDebug() << w->metaObject()->className() << w->minimumSizeHint() << w->width();
            QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
            QTRY_VERIFY(!app.home().onboarding());
            QVERIFY(app.defaults().boolValue("didOnboard", false));
            // The release notes of this build follow on a first launch.
            QTRY_VERIFY(app.home().whatsNew());
            saveShot(*app.home().whatsNew(), "whats-new");
            QTest::mouseClick(app.home().whatsNew()->closeButton(), Qt::LeftButton);
            QTRY_VERIFY(!app.home().whatsNew());
            QCOMPARE(app.defaults().intValue("whatsNewSeenBuild", 0), 72);
        }
        {
            QuiltraApp again;
            again.start();
            QVERIFY(QTest::qWaitForWindowExposed(&again.home()));
            // The next two checks are for something that must not happen, so polling is no help:
            // it would succeed at once. The pause gives a sheet that opens with a delay the time
            // to show itself.
            QTest::qWait(200);
            QVERIFY(!again.home().onboarding());
            QVERIFY(!again.home().whatsNew());
            saveShot(again.home(), "home-second-start");
        }
    }

    void themeChoiceRestylesEveryOpenWindow()
    {
        QuiltraApp app;
        app.defaults().setBool("didOnboard", true);
        app.defaults().setString("agreedTermsVersion", "2026-07-16");
        app.defaults().setInt("whatsNewSeenBuild", 72);
        app.start();
        const QString package = app.library().createRecordingProject();
        DocumentWindow* doc = app.documents().openPackage(package);
        QVERIFY(QTest::qWaitForWindowExposed(doc));
        QVERIFY(QTest::qWaitForWindowExposed(&app.home()));
        // The splash covers the home view at first. Without this wait the pictures and the sampled
        // corner pixel could show the splash in place of the themed window.
        QTRY_VERIFY_WITH_TIMEOUT(!app.home().homeView()->isSplashVisible(), 5000);
        QHash<ThemeID, QColor> homeCorner;
        for (ThemeID id : themeid::allCases()) {
            app.themes().setThemeID(id);
            QCoreApplication::processEvents();
            const AppTheme t = AppTheme::forID(id);
            for (QWidget* w : {static_cast<QWidget*>(&app.home()), static_cast<QWidget*>(doc)}) {
                QCOMPARE(w->palette().color(QPalette::Highlight), t.accentLight);
                QCOMPARE(w->palette().color(QPalette::WindowText), t.ink);
            }
            const QImage shot = app.home().grab().toImage();
            // The palette checks above prove only that the colours were handed over. A pixel taken
            // just inside the bottom right corner shows what was really painted as the background.
            homeCorner.insert(id, shot.pixelColor(shot.width() - 2, shot.height() - 2));
            saveShot(app.home(), "home-" + themeid::rawValue(id));
            saveShot(*doc, "document-" + themeid::rawValue(id));
        }
        // Dark forest, then two light themes.
        QVERIFY(homeCorner[ThemeID::green].lightness() < 80);
        QVERIFY(homeCorner[ThemeID::candy].lightness() > 180);
        QVERIFY(homeCorner[ThemeID::zorvai].lightness() > 180);
        QVERIFY(homeCorner[ThemeID::candy] != homeCorner[ThemeID::zorvai]);
        // Green is put back at the end, as in the other tests that switch themes, so that a theme
        // choice kept in the defaults cannot carry over into the next test.
        app.themes().setThemeID(ThemeID::green);
        doc->close();
    }

    // Tab moves through the home window's controls and the focused one wears a ring
    // in the accent, in every theme.
    void keyboardFocusIsVisibleInTheHomeWindow()
    {
        QuiltraApp app;
        app.defaults().setBool("didOnboard", true);
        app.defaults().setString("agreedTermsVersion", "2026-07-16");
        app.defaults().setInt("whatsNewSeenBuild", 72);
        // Made before start() so that the library has a row when it is first shown. The wait
        // inside the loop looks for that row.
        app.library().createRecordingProject();
        app.start();
        QVERIFY(QTest::qWaitForWindowExposed(&app.home()));
        QTRY_VERIFY_WITH_TIMEOUT(!app.home().homeView()->isSplashVisible(), 5000);
        // The ring is searched for from the app and not from a window. It is fetched once and used
        // for every theme, so it has to survive theme changes, unlike the rows, which are rebuilt.
        auto* ring = app.findChild<FocusRing*>();
        QVERIFY(ring);
        for (ThemeID id : themeid::allCases()) {
            app.themes().setThemeID(id);
            // The rebuilt library has laid its rows out.
            QTRY_VERIFY([&] {
                // Looked up afresh on every attempt, because a theme change replaces the tab's
                // content and an older row pointer would dangle. The visible region is used since
                // a row that exists but is not yet laid out, or is clipped, has a narrow one.
                auto* row = app.home().homeView()->tabContent()->findChild<ProjectRowView*>();
                return row && row->visibleRegion().boundingRect().width() > 300;
            }());
            // QApplication::focusWidget() is null while none of the program's windows is active,
            // so the Tab presses and the comparison with the ring's target both depend on this.
            QApplication::setActiveWindow(&app.home());
            QTRY_VERIFY(app.home().isActiveWindow());
            // The focused widget is asked for again before each press, since each Tab moves it on.
            // The window itself takes the key while nothing has the focus yet, as can happen after
            // a rebuild.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                            : static_cast<QWidget*>(&app.home()),
                    Qt::Key_Tab);
            QTRY_VERIFY(ring->target());
            QWidget* target = ring->target();
            QCOMPARE(target, QApplication::focusWidget());
            QCOMPARE(target->window(), static_cast<QWidget*>(&app.home()));
            const QImage shot = app.home().grab().toImage();
            saveShot(app.home(), "home-focus-" + themeid::rawValue(id));
            // The ring is drawn outside the widget, so the scan runs along a line just below it.
            // QRect::bottom() is the last row inside: a widget at y 100 with height 30 has its
            // bottom at 129, and the line read is 131.
            const QRect r(target->mapTo(&app.home(), QPoint(0, 0)), target->size());
            const AppTheme t = AppTheme::forID(id);
            const QColor ringColor = t.isDark ? t.accentLight : t.accent;
            int ringPixels = 0;
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = shot.pixelColor(x, r.bottom() + 2);
                // The channel differences are added up and the comparison yields 0 or 1, so this
                // counts matching pixels. Against a ring colour of 200, 100, 50 a pixel of 210,
                // 90, 70 differs by 40 and counts; a sum of 60 or more does not. The tolerance
                // leaves room for blended edges.
                ringPixels += qAbs(c.red() - ringColor.red()) + qAbs(c.green() - ringColor.green())
                        + qAbs(c.blue() - ringColor.blue())
                    < 60;
            }
            // More than half of the width has to match, so rounded corners do no harm: a widget
            // 120 pixels wide needs at least 61. On failure the message names the class of the
            // focused widget.
            QVERIFY2(ringPixels > r.width() / 2, target->metaObject()->className());
        }
        app.themes().setThemeID(ThemeID::green);
    }

    void requestsAreCarriedOutByTheHomeWindow()
    {
        QuiltraApp app;
        app.defaults().setBool("didOnboard", true);
        app.defaults().setString("agreedTermsVersion", "2026-07-16");
        app.start();
        QVERIFY(QTest::qWaitForWindowExposed(&app.home()));
        app.handleRequest("start-recording");
        // A request only sets a flag on the router, which the home window clears when it acts. Two
        // requests in a row therefore merge into one, and a single project window is expected
        // below.
        app.handleRequest("start-recording"); // before the window reacts
        app.handleRequest("open-library");
        QTRY_VERIFY(!app.router().startRecordingRequested());
        QTRY_VERIFY(!app.router().openLibraryRequested());
        QCOMPARE(app.home().selectedTab(), 1);
        QTRY_COMPARE(app.documents().windows().size(), 1);
        // Again while that empty project is open: the same window comes forward.
        app.handleRequest("start-recording");
        QTRY_VERIFY(!app.router().startRecordingRequested());
        // Packages are counted on disk as well as windows, since a second project could have been
        // created there even if only one window came forward.
        QCOMPARE(QDir(LibraryStore::libraryFolderURL()).entryList({"*.quiltra"}, QDir::Dirs).size(), 1);
        for (DocumentWindow* w : app.documents().windows())
            w->close();
    }

    // Picking a notice (or its edit action) brings forward the window last in use,
    // restored if minimised; once that window is closed, the home window.
    void pickingANoticeBringsTheProgramForward()
    {
        // Created ahead of the app so that the notification service is already registered when the
        // app sends its first notice.
        FakeNotificationService service;
        QVERIFY(service.isRegistered());
        QuiltraApp app;
        startAsReturningUser(app);
        QVERIFY(QTest::qWaitForWindowExposed(&app.home()));
        DocumentWindow* doc = app.documents().openPackage(app.library().createRecordingProject());
        QVERIFY(QTest::qWaitForWindowExposed(doc));
        doc->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), doc);

        int sent = 0;
        QSignalSpy delivered(&app.notifications(), &NotificationCenter::delivered);
        // Sends one notice and answers it as the desktop would. Numbered identifiers keep the
        // notices apart, and the wait for the delivered count to reach that number is needed
        // because the service's last notice is the new one only after delivery.
        const auto pick = [&](const QString& category, const QString& action) {
            NotificationRequest r;
            r.identifier = QStringLiteral("notice-%1").arg(++sent);
            r.title = QStringLiteral("文字起こしが完了しました");
            r.categoryIdentifier = category;
            app.notifications().add(r);
            QTRY_COMPARE(delivered.size(), sent);
            service.invokeAction(service.notices().last().id, action);
        };

        doc->showMinimized();
        QTRY_VERIFY(doc->isMinimized());
        pick(QString(), QStringLiteral("default"));
        QTRY_VERIFY(!doc->isMinimized());
        QTRY_COMPARE(QApplication::activeWindow(), doc);
        QVERIFY(app.home().isVisible());

        // With the document window gone and the home window hidden, no window is left to raise.
        // The second pick must therefore show the home window again and not merely activate it.
        doc->close();
        app.home().hide();
        QTRY_VERIFY(app.documents().windows().isEmpty());
        pick(QStringLiteral("EDIT_REMINDER"), QStringLiteral("EDIT_OPEN"));
        QTRY_VERIFY(app.home().isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &app.home());
    }

    // The home window's count of unedited recordings and each settings change re-plan
    // the edit reminders.
    void editRemindersFollowTheLibrary()
    {
        QuiltraApp app;
        startAsReturningUser(app);
        // Counts by identifier prefix, so other pending requests do not disturb the number.
        const auto nudges = [&] {
            int n = 0;
            for (const NotificationRequest& r : app.notifications().pendingRequests())
                n += r.identifier.startsWith(QStringLiteral("edit-nudge-")) ? 1 : 0;
            return n;
        };
        // The signal is emitted by hand, as if the library had found two unedited recordings. The
        // comparison follows without a wait, so planning has to be complete when the emit returns;
        // three nudges are planned for these two recordings.
        Q_EMIT app.home().homeView()->uneditedCountChanged(2);
        QCOMPARE(nudges(), 3);
        // Switching the reminders off has to clear the whole pending list, not just the nudges
        // counted above.
        app.editReminders().setMasterEnabled(false);
        QTRY_COMPARE(app.notifications().pendingRequests().size(), 0);
    }

    void homeWindowHostsTheLibrary()
    {
        QuiltraApp app;
        startAsReturningUser(app);
        QVERIFY(QTest::qWaitForWindowExposed(&app.home()));
        AppHomeView* home = app.home().homeView();
        QCOMPARE(app.home().centralWidget(), home);
        QTRY_VERIFY_WITH_TIMEOUT(!home->isSplashVisible(), 5000);
        saveShot(app.home(), "home-refine-empty");
        // The launch put the built-in sounds into the sound library, once.
        QVERIFY(app.defaults().boolValue(kDidSeedSoundsKey, false));
        QCOMPARE(loadSoundPresets(app.defaults()).size(), 10);

        home->tabBar()->segment(0)->click();
        auto* library = qobject_cast<ProjectLibraryView*>(home->tabContent());
        QVERIFY(library);
        // A QPointer turns null when its object is destroyed. That gives proof of the rebuild
        // further down, which comparing addresses could not.
        QPointer<ProjectLibraryView> firstLibrary = library;
        QTest::mouseClick(library->newRecordingButton(), Qt::LeftButton);
        QTRY_COMPARE(app.documents().windows().size(), 1);
        DocumentWindow* window = app.documents().windows().first();
        QVERIFY(QFileInfo(window->packagePath()).fileName().startsWith(QStringLiteral("収録 ")));
        // Opened from the library: no session handed to the window, no "editor" view.
        QVERIFY(home->sessionURL().isEmpty());
        const QString package = window->packagePath();
        window->close();
        // Closing the window lists its project in the tab shown.
        QTRY_COMPARE(home->tabContent()->findChildren<ProjectRowView*>().size(), 1);
        saveShot(app.home(), "home-record-one-project");

        // A new theme rebuilds the content; the tab stays.
        app.themes().setThemeID(ThemeID::candy);
        QCOMPARE(home->selectedTab(), 0);
        QVERIFY(!firstLibrary); // rebuilt (a new view may reuse the old address)
        QTRY_COMPARE(home->tabContent()->findChildren<ProjectRowView*>().size(), 1);
        // Deleting a project whose window is open closes the window for good: it
        // never writes the deleted package again.
        window = app.documents().openPackage(package);
        // The edit leaves unsaved work in the window. Without it there would be nothing to write
        // back, and the check that the deleted package stays away would prove nothing.
        window->document().updateProject(&window->undoStack(), [](PodProject& p) { p.name = "消す"; });
        QVERIFY(window->isDirty());
        // Fetched again because the theme change above destroyed the earlier library view; the old
        // pointer must not be used from here on.
        library = qobject_cast<ProjectLibraryView*>(home->tabContent());
        library->confirmDelete(library->store().items().first());
        const QList<AlertDialog*> alerts = library->findChildren<AlertDialog*>();
        QCOMPARE(alerts.size(), 1);
        alerts.first()->buttons().first()->click(); // 削除
        QTRY_VERIFY(app.documents().windows().isEmpty());
        // Gives a late save the chance to run before the package is looked for, so that a write
        // arriving after the window has closed would be noticed.
        QTest::qWait(50);
        QVERIFY(!QFileInfo::exists(package));
        library = qobject_cast<ProjectLibraryView*>(home->tabContent());
        QTRY_VERIFY(library->store().items().isEmpty()); // the rescan runs on a worker

        app.themes().setThemeID(ThemeID::green);
    }

    void scenePhases()
    {
        QuiltraApp app;
        int sessions = 0, flushes = 0;
        app.setUsageHooks([&] { ++sessions; }, [&] { ++flushes; });
        // The phase handler takes the time as an argument, so the half-hour limit is tested with
        // made-up moments and without waiting.
        const QDateTime t0 = QDateTime::currentDateTime();
        app.handleScenePhase(Qt::ApplicationActive, t0); // launch: not a change
        QCOMPARE(sessions + flushes, 0);
        app.handleScenePhase(Qt::ApplicationHidden, t0);
        QCOMPARE(flushes, 1);
        app.handleScenePhase(Qt::ApplicationInactive, t0.addSecs(100));
        // Passing through Inactive on the way back does not move the start of the absence: it
        // stays at t0 and not t0 plus 100 s. The whole absence is what gets measured against the
        // limit.
        QCOMPARE(app.backgroundedAt(), std::optional<QDateTime>(t0));
        app.handleScenePhase(Qt::ApplicationActive, t0.addSecs(1800));
        QCOMPARE(sessions, 0); // exactly 1800 s: the session goes on
        QCOMPARE(flushes, 2);
        QVERIFY(!app.backgroundedAt());
        // Away for 1801 s, one second over the limit, so a new session is counted. Hiding and
        // returning each flush once, which takes the total from 2 to 4.
        app.handleScenePhase(Qt::ApplicationHidden, t0.addSecs(2000));
        app.handleScenePhase(Qt::ApplicationActive, t0.addSecs(2000 + 1801));
        QCOMPARE(sessions, 1);
        QCOMPARE(flushes, 4);
    }

    void updateFeed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("page");
        QTest::newRow("newer") << 200 << QByteArray("{\"build\": 80, \"version\": \"1.5\", \"pageURL\": \"https://example.org/get\"}")
                               << int(UpdateChecker::Result::Kind::available) << "https://example.org/get";
        QTest::newRow("same") << 200 << QByteArray("{\"build\": 72, \"version\": \"1.4\"}")
                              << int(UpdateChecker::Result::Kind::upToDate) << "";
        // A page address with a file scheme is left out of the result, but the update itself is
        // still reported: build 99 is above 72, so the kind stays available while the page is
        // empty.
        QTest::newRow("unsafe page dropped") << 200 << QByteArray("{\"build\": 99, \"pageURL\": \"file:///bin/sh\"}")
                                             << int(UpdateChecker::Result::Kind::available) << "";
        QTest::newRow("server error") << 500 << QByteArray("{}") << int(UpdateChecker::Result::Kind::failed) << "";
        QTest::newRow("not json") << 200 << QByteArray("<html>") << int(UpdateChecker::Result::Kind::failed) << "";
    }
    void updateFeed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, page);
        FakeHttpServer server;
        server.route("GET", "/feed.json", FakeHttpServer::Response::json(status, body));
        // A fresh name for each row, so no row reads the feed address stored by another.
        Defaults d(m_media.filePath(AppPaths::newUuidString() + ".json"));
        d.setString(UpdateChecker::kFeedKey, server.baseUrl() + "/feed.json");
        UpdateChecker checker(d, 72);
        // The spy is connected before the check starts, so the finished signal is caught however
        // early it comes.
        QSignalSpy spy(&checker, &UpdateChecker::finished);
        checker.checkForUpdates();
        QTRY_COMPARE(spy.count(), 1);
        const auto result = spy.at(0).at(0).value<UpdateChecker::Result>();
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.pageURL.toString(), page);
    }

    void updateFeedMustBeSecure()
    {
        Defaults d(m_media.filePath(AppPaths::newUuidString() + ".json"));
        // Host and path are the same in both settings and only the scheme differs, so the scheme
        // alone decides. The feed address is read from the defaults at each call, which is why one
        // Defaults object serves both cases.
        d.setString(UpdateChecker::kFeedKey, "http://updates.example.org/feed.json");
        QVERIFY(!UpdateChecker::feedURL(d));
        d.setString(UpdateChecker::kFeedKey, "https://updates.example.org/feed.json");
        QVERIFY(UpdateChecker::feedURL(d));
    }

    void inboxListsVisibleFilesAndIsMadeOnFirstUse()
    {
        // The listing is asked for before the folder is, and must answer with an empty list and
        // not fail. The folder has to exist by the time inboxFolderURL() returns.
        QVERIFY(sharedinbox::inboxFileURLs().isEmpty());
        const auto inbox = sharedinbox::inboxFolderURL();
        QVERIFY(inbox && QFileInfo(*inbox).isDir());
        // The leading dot is what keeps this file off the list; it lies in the inbox like any
        // other.
        QFile hidden(*inbox + "/.partial");
        QVERIFY(hidden.open(QIODevice::WriteOnly));
        hidden.close();
        QVERIFY(sharedinbox::inboxFileURLs().isEmpty());
    }

    void inboxFilesBecomeProjectsAndLeaveTheInbox()
    {
        const auto inbox = sharedinbox::inboxFolderURL();
        QVERIFY(fixtures::tone(*inbox + "/a-take.wav", 0.3));
        // The name looks like audio but the content is plain text, so the file is picked up as a
        // candidate and fails only when it is read. Both files are in place before start(), which
        // begins the import.
        QFile bad(*inbox + "/b-notes.mp3");
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not audio");
        bad.close();
        QuiltraApp app;
        app.defaults().setBool("didOnboard", true);
        app.defaults().setString("agreedTermsVersion", "2026-07-16");
        app.start();
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(*inbox + "/a-take.wav"), 10000);
        QVERIFY(QFile::exists(*inbox + "/b-notes.mp3")); // a failed import stays
        QTRY_COMPARE(app.documents().windows().size(), 1);
        QCOMPARE(QFileInfo(app.documents().windows().first()->packagePath()).fileName(),
                 QStringLiteral("a-take.quiltra"));
        for (DocumentWindow* w : app.documents().windows())
            w->close();
    }

    // A take a crash left behind, opened from the start-up notice: the project and its
    // track carry the names the take would have had, never the take files' names.
    void rescuedTakeOpensUnderTheTakesName_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("main"); // the main file: "plays", "broken" or "none"
        QTest::addColumn<QString>("project"); // empty: the recording project of the start
        QTest::addColumn<QString>("track");
        // The stem holds the start of the take in UTC, and the test turns it into a local project
        // name. The last row uses a stem without a time, and there the stem itself becomes the
        // project name.
        const QString stem = "rec-2026-03-04T05-06-07Z";
        QTest::newRow("main file") << stem << "plays" << QString() << "収録 1";
        QTest::newRow("backup for a broken main file")
            << stem << "broken" << QString() << "収録 1(予備音声)";
        QTest::newRow("backup alone") << stem << "none" << QString() << "収録 1(予備音声)";
        QTest::newRow("no time in the name") << "take"
                                             << "none"
                                             << "take"
                                             << "収録 1(予備音声)";
    }
    void rescuedTakeOpensUnderTheTakesName()
    {
        QFETCH(QString, stem);
        QFETCH(QString, main);
        QFETCH(QString, project);
        QFETCH(QString, track);
        // Worked out at run time because it depends on the machine's time zone. 05:06:07 UTC
        // becomes "収録 2026-03-04 14.06" where the clock is nine hours ahead; the seconds are
        // dropped.
        if (project.isEmpty())
            project = "収録 "
                + QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC)
                      .toLocalTime()
                      .toString("yyyy-MM-dd HH.mm");
        // Both folders are emptied so that only this row's take can be found. Audio left by an
        // earlier row would give the notice something else to offer.
        QDir(TakePlan::takeFolder()).removeRecursively();
        QDir(AppPaths::recoveryFolder()).removeRecursively();
        const QDir takes(TakePlan::takeFolder());
        QVERIFY(takes.mkpath("."));
        // The backup exists in every row and only the main file varies. The track name tells which
        // was used: it carries the suffix 予備音声 when the sound came from the backup.
        QVERIFY(fixtures::tone(takes.filePath(stem + ".safety.wav"), 1.0));
        if (main == "plays") {
            QVERIFY(fixtures::tone(takes.filePath(stem + ".wav"), 1.0));
        } else if (main == "broken") {
            QFile broken(takes.filePath(stem + ".m4a"));
            QVERIFY(broken.open(QIODevice::WriteOnly));
            // Sixteen kilobytes of zeros give a file that exists and has a believable size but
            // holds no playable audio. The choice between main file and backup therefore cannot
            // rest on existence or size alone.
            broken.write(QByteArray(16384, '\0'));
        }

        QuiltraApp app;
        startAsReturningUser(app);
        // The pointer is tested first because there is no notice until the leftover take has been
        // dealt with, which may take a while.
        QTRY_VERIFY_WITH_TIMEOUT(app.rescueNotice() && app.rescueNotice()->isVisible(), 20000);
        auto* notice = static_cast<AlertDialog*>(app.rescueNotice());
        QPushButton* open = nullptr;
        // The button is found by its label, so changing that text in the app means changing it
        // here too.
        for (QPushButton* b : notice->buttons())
            if (b->text() == QStringLiteral("新しいプロジェクトとして開く"))
                open = b;
        QVERIFY(open);
        open->click();
        QTRY_COMPARE_WITH_TIMEOUT(app.documents().windows().size(), 1, 20000);
        DocumentWindow* window = app.documents().windows().first();
        QCOMPARE(window->document().project().name, project);
        QCOMPARE(window->windowTitle(), project + QStringLiteral(" — Orvanta Studio"));
        QCOMPARE(QFileInfo(window->packagePath()).fileName(), project + QStringLiteral(".quiltra"));
        QCOMPARE(window->document().project().tracks.size(), 1);
        QCOMPARE(window->document().project().tracks.first().name, track);
        window->discard();
        QTRY_VERIFY(app.documents().windows().isEmpty());
    }

    void pickedVideosGetTheirOwnCopies()
    {
        const QString withExtension = m_media.filePath("clip.mp4");
        const QString without = m_media.filePath("clip");
        QVERIFY(fixtures::video(withExtension, 0.5, 64, 48, false));
        QVERIFY(QFile::copy(withExtension, without));
        const QString a = sharedinbox::importPickedVideo(withExtension);
        // The same source is imported twice to show that each call makes a file of its own. The
        // source is still there to be measured at the end, so it is copied and not moved.
        const QString b = sharedinbox::importPickedVideo(withExtension);
        const QString c = sharedinbox::importPickedVideo(without);
        QVERIFY(a != b);
        QVERIFY(QFileInfo(a).fileName().startsWith("photo-"));
        QCOMPARE(QFileInfo(a).suffix(), QStringLiteral("mp4"));
        // The content is the same MP4 video, so the suffix follows the file name and not the data.
        // A name without an extension falls back to mov.
        QCOMPARE(QFileInfo(c).suffix(), QStringLiteral("mov"));
        QCOMPARE(QFileInfo(a).absolutePath(), AppPaths::temporaryFolder());
        QCOMPARE(QFileInfo(a).size(), QFileInfo(withExtension).size());
    }

    void documentWindowSavesAndOffersUndoToasts()
    {
        LibraryStore store;
        const QString package = store.createRecordingProject();
        // The Defaults object is not deleted in this test, so it outlives the ThemeManager built
        // on it. Locals are destroyed in reverse order, so the controller goes before the themes
        // it uses.
        ThemeManager themes(*new Defaults(m_media.filePath("d.json"), this));
        DocumentController documents(themes);
        DocumentWindow* window = documents.openPackage(package);
        QCOMPARE(documents.openPackage(package), window); // one window per package
        window->document().updateProject(&window->undoStack(), [](PodProject& p) { p.name = "改名"; });
        QVERIFY(window->isDirty());
        QVERIFY(window->save());
        QVERIFY(!window->isDirty());
        // Opened a second time from disk, so the comparison shows what save() wrote and not what
        // the window holds in memory.
        auto reopened = QuiltraDocument::open(package);
        QCOMPARE(reopened->project().name, QStringLiteral("改名"));
        window->toasts().show(ToastMessage::make("名前を変更しました", ToastMessage::Style::info, 4.5,
                                                 "取り消す", [window] { window->undoStack().undo(); }));
        // Runs the toast's action, which undoes the rename. The project goes back to the name it
        // was created with, which equals the package's file name without its ending.
        window->toasts().triggerAction();
        QCOMPARE(window->document().project().name, QFileInfo(package).completeBaseName());
        // The file still holds the new name at this point and only the window knows of the undo.
        // Closing has to save that state, and the package is opened once more below to prove it.
        window->close();
        QTRY_VERIFY(documents.windows().isEmpty());
        reopened = QuiltraDocument::open(package);
        QCOMPARE(reopened->project().name, QFileInfo(package).completeBaseName());
    }

    void autosaveKeepsUpWithContinuousEditing()
    {
        LibraryStore store;
        const QString package = store.createRecordingProject();
        ThemeManager themes(*new Defaults(m_media.filePath("d.json"), this));
        DocumentController documents(themes);
        DocumentWindow* window = documents.openPackage(package);
        // The quiet wait never comes; the longest wait stands for 30 s.
        window->setAutosaveDelays(60'000, 300);
        int edits = 0;
        QTimer editor;
        QObject::connect(&editor, &QTimer::timeout, window, [&] {
            ++edits;
            window->document().updateProject(&window->undoStack(),
                                             [&](PodProject& p) { p.name = "編集 " + QString::number(edits); });
        });
        editor.start(20);
        // The package is read from disk on every attempt. Only the start of the name is compared,
        // because how many edits have happened when the save comes cannot be predicted.
        QTRY_VERIFY_WITH_TIMEOUT(QuiltraDocument::open(package)->project().name.startsWith("編集 "), 20000);
        editor.stop();
        window->discard();
        QTRY_VERIFY(documents.windows().isEmpty());
    }

    void aWindowThatCannotSaveCanBeClosedKnowingly()
    {
        LibraryStore store;
        const QString package = store.createRecordingProject();
        ThemeManager themes(*new Defaults(m_media.filePath("d.json"), this));
        DocumentController documents(themes);
        DocumentWindow* window = documents.openPackage(package);
        window->document().updateProject(&window->undoStack(), [](PodProject& p) { p.name = "失われる"; });
        // Something is in the way of project.json (permissions would not bind for root).
        QVERIFY(QFile::remove(package + "/project.json"));
        QVERIFY(QDir().mkpath(package + "/project.json"));
        // close() returns false because the save failed and the window refused to go. The alert
        // does not block, so the test can look at it straight away.
        QVERIFY(!window->close());
        AlertDialog* alert = window->findChild<AlertDialog*>("saveFailed");
        QVERIFY(alert);
        QStringList texts;
        for (const QLabel* label : alert->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.join('\n').contains("失われます"));
        QCOMPARE(alert->buttons().last()->text(), QStringLiteral("変更を破棄して閉じる"));
        alert->buttons().first()->click(); // キャンセル: still open
        QVERIFY(window->isVisible());
        // Cancelling leaves the edit unsaved and the obstacle in place, so a second close fails
        // the same way and asks again. The last button is the one that gives up the changes.
        QVERIFY(!window->close());
        window->findChild<AlertDialog*>("saveFailed")->buttons().last()->click();
        QTRY_VERIFY(documents.windows().isEmpty());
        QVERIFY(QFileInfo(package + "/project.json").isDir()); // nothing written on the way out
    }

    void packagesOutsideTheLibraryOpen()
    {
        QuiltraApp app;
        startAsReturningUser(app);
        QVERIFY(QTest::qWaitForWindowExposed(&app.home()));
        const QString elsewhere = m_media.filePath("持ち込み.quiltra");
        QDir().mkpath(elsewhere + "/Audio");
        {
            // The scope ends the life of the QFile, which flushes and closes it, so the whole JSON
            // is on disk before the package is opened.
            PodProject project;
            project.name = "持ち込み";
            QFile json(elsewhere + "/project.json");
            QVERIFY(json.open(QIODevice::WriteOnly));
            json.write(QJsonDocument(project.toJson()).toJson());
        }
        // From the command line (or a later start).
        app.handleRequest("open " + elsewhere);
        QTRY_COMPARE(app.documents().windows().size(), 1);
        QCOMPARE(app.documents().windows().first()->document().project().name, QStringLiteral("持ち込み"));
        app.documents().windows().first()->close();
        QTRY_VERIFY(app.documents().windows().isEmpty());

        // Through "開く…" (Ctrl+O) of the home window.
        app.documents().setChoosePackage([&](QWidget*) { return elsewhere; });
        QAction* open = nullptr;
        for (QAction* a : app.home().findChildren<QAction*>())
            if (a->text() == QStringLiteral("開く…"))
                open = a;
        QVERIFY(open);
        QCOMPARE(open->shortcut(), QKeySequence(QKeySequence::Open));
        open->trigger();
        QTRY_COMPARE(app.documents().windows().size(), 1);

        // The same package in another program of this user is refused in Japanese.
        DocumentWindow* window = app.documents().windows().first();
        // A lock file counts each QLockFile object as a separate holder, even inside one process,
        // so this object can play the part of another running program. A timeout of 0 means it
        // answers at once and does not wait.
        QLockFile other(DocumentController::packageLockPath(elsewhere));
        QVERIFY(!other.tryLock(0)); // held by this program's window
        window->close();
        QTRY_VERIFY(app.documents().windows().isEmpty());
        QVERIFY(other.tryLock(0)); // now "another program" holds it
        // Called directly, the controller reports the conflict by throwing. The same conflict
        // reached through handleRequest() must not let the exception out; it becomes an alert on
        // the home window.
        QVERIFY_THROWS_EXCEPTION(QuiltraError, app.documents().openPackage(elsewhere));
        app.handleRequest("open " + elsewhere);
        QTRY_VERIFY(app.home().findChild<AlertDialog*>());
        AlertDialog* alert = app.home().findChild<AlertDialog*>();
        QStringList texts;
        for (const QLabel* label : alert->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.join('\n').contains("別に起動している Orvanta Studio で開かれています"));
        QVERIFY(app.documents().windows().isEmpty());
        alert->buttons().first()->click();
        other.unlock();
    }

    void browserTitleIsTheHost()
    {
        QCOMPARE(InAppBrowser::titleFor(QUrl("https://velkmoor.com/terms")), QStringLiteral("velkmoor.com"));
        // This address has no host, so the title is empty. It is used again below because it loads
        // without any network.
        QCOMPARE(InAppBrowser::titleFor(QUrl("about:blank")), QString());
        QWidget presenter;
        presenter.show();
        // Held in a QPointer because the browser deletes itself after closing; the pointer turning
        // null is what the last check waits for.
        QPointer<InAppBrowser> browser = InAppBrowser::present(QUrl("about:blank"), &presenter);
        QVERIFY(browser->minimumSize() == QSize(680, 620));
        auto* close = browser->findChild<QPushButton*>();
        QCOMPARE(close->text(), QStringLiteral("閉じる"));
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!browser);
    }

    // The home banner's studio opens in a sheet over the home window, and the account
    // page's live row opens the live reservation screen.
    void liveScreensAreWired()
    {
        // Stored before the app is built so that it starts with a session in place, and deleted at
        // the end because init() does not reset it.
        HostingAPI::saveSessionToken(QStringLiteral("session-token-1"));
        QuiltraApp app;
        startAsReturningUser(app);
        HomeWindow& home = app.home();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        LiveReservation reservation;
        reservation.id = QStringLiteral("res-1");
        // The two times describe one moment: 11:00 UTC is 20:00 in Japan, nine hours ahead, which
        // is what the label says.
        reservation.slotStart = QStringLiteral("2025-03-07T11:00:00Z");
        reservation.labelJst = QStringLiteral("3/7(金) 20:00");
        reservation.durationMin = 30;
        reservation.status = QStringLiteral("approved");
        // Emitted directly in place of a click on the banner, so no server has to supply a
        // reservation.
        Q_EMIT home.homeView()->goLiveRequested(reservation);
        QPointer<GoLiveView> studio = home.findChild<GoLiveView*>();
        QVERIFY(studio);
        QPointer<QWidget> sheet = studio->window();
        QVERIFY(sheet != &home && sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(studio->reservation().id, QStringLiteral("res-1"));
        sheet->close();
        QTRY_VERIFY(!sheet);

        home.homeView()->presentMyPage();
        MyPageView* page = nullptr;
        // The search is repeated on every attempt and its result kept in page, since the account
        // page may not exist yet when presentMyPage() returns.
        QTRY_VERIFY((page = home.findChild<MyPageView*>()) != nullptr);
        QTRY_VERIFY(page->liveRow()->isVisible());
        QWidget* row = page->liveRow();
        // A real click lands on the deepest child under the pointer and not on the row itself.
        // Sending it there, with the point converted to that child's coordinates, also shows that
        // the child lets the click through to the row.
        QWidget* target = row->childAt(row->rect().center());
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(row, row->rect().center()));
        QTRY_VERIFY(page->findChild<LiveReservationView*>());
        // The screen must be the page currently shown, not merely have been created.
        QCOMPARE(page->currentPage(), page->findChild<LiveReservationView*>());
        page->window()->close();
        HostingAPI::deleteSessionToken();
    }
};

// The test class is declared in a source file, so the code generated by moc for it is included
// right after. Without that the class would lack the meta-object through which Qt Test finds its
// slots.
QUILTRA_TEST_MAIN(QuiltraAppTest)
#include "tst_QuiltraApp.moc"
