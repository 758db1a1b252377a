/*
 * Drives AppHomeView through its tabs, splash, live banner, share inbox, outside requests and
 * imports. A usage event sink writes screen views into one list, and init() empties that list and
 * the library folder before each test function, so cases do not see each other's traces. Where
 * home gets no open callback, an opened project shows in sessionURL() and as an editor event;
 * where it gets one, the path goes to the callback. What is asserted straight after a call must
 * happen inside that call; slower work is waited for by signal or by polling.
 */
#include "app/AppActionRouter.h"
#include "app/AppHomeView.h"
#include "app/LibraryImport.h"
#include "app/LiveBannerView.h"
#include "app/ProjectRowView.h"
#include "app/SplashView.h"
#include "hosting/HostingAPI.h"
#include "live/LiveStore.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "platform/UsageEvents.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "ui/AlertDialog.h"
#include "ui/SegmentedControl.h"
#include "ui/ThemeManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPushButton>
#include <QToolButton>

namespace {
// The live store against the fake hosting service: a list is put on the service and
// fetched by a refresh.
class LiveFixture final {
public:
    LiveFixture()
    {
        service.configure(defaults);
        HostingAPI::saveSessionToken(service.sessionToken);
    }
    // Replaces the whole list on the service, then waits for the refresh, so the store and
    // whatever follows it are up to date on return. An empty list stands for no reservations.
    void show(const QList<LiveReservation>& list)
    {
        QJsonArray reservations;
        for (const LiveReservation& r : list)
            reservations.append(r.toJson());
        service.reservations = reservations;
        QVERIFY(testsupport::waitFor(store.refresh()));
    }

    // The members are built in this order: dir must exist before center takes a path inside it,
    // and center before store is built on it.
    FakeHostingService service;
    Defaults defaults;
    QTemporaryDir dir;
    NotificationCenter center{dir.filePath(QStringLiteral("notifications.json")),
                              [] { return QDateTime::currentDateTime(); }};
    LiveStore store{center};
};

// Builds a reservation that starts secondsAway from now, written as UTC text. The ISO format drops
// the milliseconds, so the start can lie up to a second earlier than asked. The id doubles as the
// label, which lets a test find it in the banner text.
LiveReservation reservation(const QString& id, qint64 secondsAway, const QString& status)
{
    LiveReservation r;
    r.id = id;
    r.slotStart = QDateTime::currentDateTimeUtc().addSecs(secondsAway).toString(Qt::ISODate);
    r.labelJst = id;
    r.durationMin = 30;
    r.status = status;
    return r;
}

// screen_view events as "screen<from" texts.
QStringList* g_screens = nullptr;
} // namespace

class TestAppHomeView : public QObject {
    Q_OBJECT
    QStringList m_screens;
private Q_SLOTS:
    // The launch splash is drawn in the chosen theme, not always green.
    void splashWearsTheTheme()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath("defaults.json"));
        ThemeManager themes(defaults);
        for (ThemeID id : themeid::allCases()) {
            // SplashView is given no theme, so the choice has to reach it through state shared by
            // the process. The theme must therefore be set before the splash is built and grabbed.
            themes.setThemeID(id);
            SplashView splash;
            splash.resize(500, 400);
            // grab() renders a widget that was never shown, so no window has to open here.
            const QImage shot = splash.grab().toImage();
            const QString shots = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
            if (!shots.isEmpty())
                shot.save(QDir(shots).filePath("splash-" + themeid::rawValue(id) + ".png"));
            // One pixel in from the corner should show the background. The three channel
            // differences are added up and must stay below 30: 10, 10 and 9 pass, three times 10
            // fails. That leaves room for slight shading but not for another theme's colour.
            const QColor corner = shot.pixelColor(1, 1);
            const QColor deep = AppTheme::forID(id).accentDeep;
            QVERIFY2(qAbs(corner.red() - deep.red()) + qAbs(corner.green() - deep.green())
                        + qAbs(corner.blue() - deep.blue())
                    < 30,
                qPrintable(corner.name()));
        }
        // The theme outlasts the local manager, so green is put back for the cases that follow.
        themes.setThemeID(ThemeID::green);
    }

    void initTestCase()
    {
        // Runs once, before the first case. The sink captures nothing and reaches the list through
        // g_screens, so the pointer must be set before an event arrives. Events other than
        // screen_view are dropped.
        g_screens = &m_screens;
        setUsageEventSink([](const QString& name, const QJsonObject& properties) {
            if (name == QStringLiteral("screen_view"))
                g_screens->append(properties.value("screen").toString() + "<"
                                  + properties.value("from").toString());
        });
    }
    // Runs before each test function and each data row. It deletes everything under the folder
    // that LibraryStore names, so no case may count on projects left by another.
    void init()
    {
        m_screens.clear();
        QDir(LibraryStore::libraryFolderURL()).removeRecursively();
    }

    void screenViewsOnlyWhenTheTabChanges()
    {
        AppActionRouter router;
        AppHomeView home(nullptr, {}, router);
        home.resize(900, 700);
        home.show();
        // Going by the events below, tab 0 is "record", 1 is "refine" and 2 is "hosting". A new
        // home view starts on 1.
        QCOMPARE(home.selectedTab(), 1);
        QVERIFY(m_screens.isEmpty()); // the initial tab records nothing

        home.tabBar()->segment(1)->click(); // already selected
        QVERIFY(m_screens.isEmpty());
        home.tabBar()->segment(0)->click();
        QCOMPARE(m_screens, QStringList{"record<refine"});
        QVERIFY(qobject_cast<ProjectLibraryView*>(home.tabContent()));
        home.tabBar()->segment(2)->click();
        home.tabBar()->segment(2)->click();
        QCOMPARE(m_screens, (QStringList{"record<refine", "hosting<record"}));
        QVERIFY(!qobject_cast<ProjectLibraryView*>(home.tabContent()));

        // Unlike a tab, my page is recorded each time it is presented. It also never becomes the
        // "from" screen: the second event still says "hosting".
        home.presentMyPage();
        home.presentMyPage();
        QCOMPARE(m_screens.mid(2), (QStringList{"mypage<hosting", "mypage<hosting"}));
    }

    void requestsRaisedBeforeLaunch()
    {
        AppActionRouter router;
        router.setStartRecordingRequested(true);
        router.setOpenLibraryRequested(true);
        AppHomeView home(nullptr, {}, router);
        // Home starts on tab 1, the very tab that the library request selects. Moving to 0 first
        // makes that request a real change, so that it leaves an event to check; clearing the list
        // then drops the event of this move.
        home.setSelectedTab(0);
        m_screens.clear();
        // Both requests are carried out inside show(), since no event loop turn comes before the
        // checks. Recording goes first and the library second. Opening the editor does not change
        // the selected tab, so both events come from "record".
        home.show();
        QVERIFY(!router.startRecordingRequested());
        QVERIFY(!router.openLibraryRequested());
        QVERIFY(QFileInfo(home.sessionURL()).fileName().startsWith("収録 "));
        QVERIFY(QFileInfo(home.sessionURL()).isDir());
        QCOMPARE(home.selectedTab(), 1); // open library selects "整える"
        QCOMPARE(m_screens, (QStringList{"editor<record", "refine<record"}));
    }

    void requestWhileRunning()
    {
        AppActionRouter router;
        AppHomeView home(nullptr, {}, router);
        home.setSelectedTab(2);
        home.show();
        m_screens.clear();
        // The tab change and the lowering of the flag both happen within this setter call, as the
        // checks follow it directly.
        router.setOpenLibraryRequested(true);
        QCOMPARE(home.selectedTab(), 1);
        QVERIFY(!router.openLibraryRequested());
        QCOMPARE(m_screens, QStringList{"refine<hosting"});
    }

    void splashGivesWayToTheTabs()
    {
        AppActionRouter router;
        AppHomeView home(nullptr, {}, router);
        home.resize(900, 700);
        home.show();
        QVERIFY(home.isSplashVisible());
        // Nothing is clicked: the splash has to leave by itself within five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!home.isSplashVisible(), 5000);
        QVERIFY(home.tabBar()->isVisible());
    }

    void bannerFollowsTheLiveStore()
    {
        LiveFixture live;
        AppActionRouter router;
        AppHomeView home(&live.store, {}, router);
        home.resize(900, 700);
        home.show();
        QVERIFY(!home.liveBanner()->isVisible());

        // Three candidates for one banner. The cancelled one starts first but is passed over, and
        // the one 61 minutes away loses to the one at 330 seconds. That is five and a half
        // minutes, so a few seconds spent on the refresh still leave five whole ones for the
        // subtitle.
        live.show({reservation("later", 61 * 60, "approved"), reservation("cancelled", 30, "cancelled"),
                   reservation("soon", 330, "approved")});
        QVERIFY(home.liveBanner()->isVisible());
        QCOMPARE(home.liveBanner()->reservation().id, QStringLiteral("soon"));
        QCOMPARE(home.liveBanner()->subtitleText(), QStringLiteral("soon ・ あと5分"));

        live.show({});
        QVERIFY(!home.liveBanner()->isVisible());
    }

    void shareInboxImportsEachFileOnce()
    {
        // Two good files, one that cannot be read as audio and one hidden file. Afterwards the
        // good ones have left the inbox, while the broken and the hidden one stay where they were.
        QTemporaryDir inbox;
        QVERIFY(fixtures::tone(inbox.filePath("first.wav"), 0.3));
        QVERIFY(fixtures::tone(inbox.filePath("second.wav"), 0.3));
        QFile junk(inbox.filePath("zz-broken.mp3"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not audio");
        junk.close();
        QFile hidden(inbox.filePath(".partial"));
        QVERIFY(hidden.open(QIODevice::WriteOnly));
        hidden.close();

        AppActionRouter router;
        AppHomeView home(nullptr, {}, router);
        home.setInboxFolder(inbox.path());
        QSignalSpy finished(&home, &AppHomeView::inboxImportFinished);
        home.importShareInbox();
        home.importShareInbox(); // a second pass while one runs starts nothing
        QVERIFY(finished.wait(20000));
        // Gives a wrongly started second pass time to report, so that the count of one means
        // something.
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(QDir(inbox.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{".partial", "zz-broken.mp3"}));
        // Both good files become projects in the library, but only the second is opened, which is
        // why there is a single editor event.
        QCOMPARE(QFileInfo(home.sessionURL()).fileName(), QStringLiteral("second.quiltra"));
        QCOMPARE(m_screens, QStringList{"editor<refine"});
        QVERIFY(QFileInfo(LibraryStore::libraryFolderURL() + "/first.quiltra").isDir());
    }

    void anImportOutlivesTheViewThatStartedIt_data()
    {
        QTest::addColumn<bool>("themeChange");
        QTest::newRow("tab switch") << false;
        QTest::newRow("theme change") << true;
    }
    void anImportOutlivesTheViewThatStartedIt()
    {
        QFETCH(bool, themeChange);
        QTemporaryDir media;
        const QString wav = media.filePath("long talk.wav");
        QVERIFY(fixtures::tone(wav, 0.5));
        AppActionRouter router;
        QStringList opened;
        AppHomeView home(nullptr, [&](const QString& path) { opened << path; }, router);
        home.resize(900, 700);
        home.show();
        home.setSelectedTab(0);
        // QPointer turns null when its object is deleted. That lets the check below prove that the
        // old view is really gone, not just hidden.
        QPointer<ProjectLibraryView> library = qobject_cast<ProjectLibraryView*>(home.tabContent());
        QVERIFY(library);
        library->importFile(wav);
        QVERIFY(library->isImporting());
        // The view goes before the import ends.
        if (themeChange)
            home.rebuildForTheme();
        else
            home.setSelectedTab(1);
        QVERIFY(!library);
        // Tabs 0 and 1 both hold a ProjectLibraryView, so this cast works after the tab switch as
        // well as after the rebuild.
        auto* shown = qobject_cast<ProjectLibraryView*>(home.tabContent());
        QVERIFY(shown->isImporting()); // the new view shows the import under way
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 20000);
        QCOMPARE(QFileInfo(opened[0]).fileName(), QStringLiteral("long talk.quiltra"));
        // Looked up again, as the tab content may have been replaced while the import ran.
        shown = qobject_cast<ProjectLibraryView*>(home.tabContent());
        QVERIFY(!shown->isImporting());
        QTRY_COMPARE(shown->findChildren<ProjectRowView*>().size(), 1);
        // Home was given an open callback, so the finished project goes there and no editor event
        // is recorded.
        QVERIFY(!m_screens.contains("editor<record") && !m_screens.contains("editor<refine"));
    }

    void anImportFailingAfterItsViewWentIsShown()
    {
        QTemporaryDir media;
        const QString text = media.filePath("notes.mp3");
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not audio");
        file.close();
        AppActionRouter router;
        AppHomeView home(nullptr, [](const QString&) {}, router);
        home.show();
        home.setSelectedTab(0);
        // The spy listens to the import object that home hands out, not to the view, because the
        // view is gone by the time the failure arrives.
        QSignalSpy failed(&home.libraryImports(), &LibraryImport::failed);
        qobject_cast<ProjectLibraryView*>(home.tabContent())->importFile(text);
        home.setSelectedTab(1);
        // The probe may fail before a wait would begin: count the signal instead.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("この形式には対応していません。音声・映像トラックが見つかりませんでした。"));
        // The alert is looked for under home itself, since the view that started the import can no
        // longer show it.
        QTRY_VERIFY(home.findChild<AlertDialog*>());
        home.findChild<AlertDialog*>()->buttons().first()->click();
    }

    // Pictures of the window as a new user meets it, for review (only when a
    // folder is named in QUILTRA_SCREENSHOTS).
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("QUILTRA_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("QUILTRA_SCREENSHOTS not set");
        QDir().mkpath(folder);
        LiveFixture live;
        AppActionRouter router;
        QStringList opened;
        AppHomeView home(&live.store, [&](const QString& p) { opened << p; }, router);
        home.resize(1000, 700);
        home.show();
        // Long enough for the splash to be painted, short enough for it still to be up.
        QTest::qWait(300);
        home.grab().save(folder + "/1-splash.png");
        QTRY_VERIFY_WITH_TIMEOUT(!home.isSplashVisible(), 5000);
        home.grab().save(folder + "/2-refine-empty.png");

        home.tabBar()->segment(0)->click();
        auto* library = qobject_cast<ProjectLibraryView*>(home.tabContent());
        library->newRecordingButton()->click();
        QTRY_COMPARE(opened.size(), 1);
        QTemporaryDir media;
        QVERIFY(fixtures::tone(media.filePath("ゲスト対談.wav"), 0.5));
        library->importFile(media.filePath("ゲスト対談.wav"));
        QTRY_COMPARE(opened.size(), 2);
        // Thirty seconds away here and 61 minutes away further down, to picture the banner in two
        // different states.
        LiveReservation soon = reservation("12/16 21:00", 30, "approved");
        soon.title = QStringLiteral("夜のラジオ");
        live.show({soon});
        QTest::qWait(100);
        home.grab().save(folder + "/3-record-listed-banner-open.png");
        live.show({reservation("12/16 22:00", 61 * 60, "approved")});
        QTest::qWait(100);
        home.grab().save(folder + "/4-banner-61min.png");

        // Emits the row's signal directly, in place of using the row's own delete control.
        Q_EMIT library->findChild<ProjectRowView*>()->deleteRequested(
            library->findChild<ProjectRowView*>()->item());
        QTest::qWait(200);
        // Dialogs are found as visible top-level windows other than home, so no name or type is
        // needed.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != &home)
                w->grab().save(folder + "/5-delete-confirmation.png");
        // Escape takes the confirmation off the screen before the next dialog is pictured.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != &home)
                QTest::keyClick(w, Qt::Key_Escape);

        QFile junk(media.filePath("memo.mp3"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not audio");
        junk.close();
        library->importFile(junk.fileName());
        // A fixed wait for the import to fail and its alert to appear. Nothing is asserted here:
        // if the alert came later, picture 6 would simply not be written.
        QTest::qWait(1500);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != &home)
                w->grab().save(folder + "/6-bad-file-alert.png");
        home.grab().save(folder + "/7-window-with-alert.png");
    }

    void anInboxOfHiddenNamesDoesNothing()
    {
        QTemporaryDir inbox;
        QFile hidden(inbox.filePath(".DS_Store"));
        QVERIFY(hidden.open(QIODevice::WriteOnly));
        hidden.close();
        AppActionRouter router;
        AppHomeView home(nullptr, {}, router);
        home.setInboxFolder(inbox.path());
        home.importShareInbox();
        // Checked without waiting: an inbox with nothing to import must not even begin a pass.
        QVERIFY(!home.isInboxImportRunning());
    }
};

QUILTRA_TEST_MAIN(TestAppHomeView)
#include "tst_AppHomeView.moc"
