/*
 * Drives the account page widget and its text and number helpers against an in-process fake
 * hosting server. Settings, cloud usage, themes and reminders are built once and shared by the
 * whole run, while the hosting store is built anew, signed in and loaded, before each test
 * function or data row. What a test leaves in the shared objects is therefore seen by the next
 * one, so the theme tests go back to green at their end. A page asks for the account when it opens
 * signed in; the reply comes later through the event loop, so checks made before any wait see the
 * loading state.
 */
#include "app/AnalyticsQueue.h"
#include "app/AnalyticsSwitch.h"
#include "app/MyPageView.h"
#include "hosting/EditReminders.h"
#include "hosting/HostingAPI.h"
#include "hosting/HostingStore.h"
#include "platform/Defaults.h"
#include "platform/UsageEvents.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"
#include "transcription/CloudUsageStore.h"
#include "ui/AppTheme.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/ToggleSwitch.h"

#include "AnalyticsTestSupport.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

using namespace mypage;

namespace
{

using colors::contrastRatio;

} // namespace

class TestMyPageView : public QObject
{
    Q_OBJECT
    FakeHostingService m_service;
    // Declared ahead of the stores built from it, so it is destroyed after them: C++ destroys
    // members in reverse order of declaration.
    Defaults m_defaults;
    // Replaced in init() for every test function and data row. A page from openPage() is handed
    // this object, so the page has to be gone before the next init(); holding it in a local
    // variable of the test ensures that.
    std::unique_ptr<HostingStore> m_store;
    std::unique_ptr<CloudUsageStore> m_cloud;
    std::unique_ptr<ThemeManager> m_themes;
    std::unique_ptr<EditReminderSettings> m_reminders;

    // The caller owns the page. The queue may be null, and only analyticsOrder passes one; it has
    // to outlive the page, so it is declared before the page there.
    std::unique_ptr<MyPageView> openPage(AnalyticsQueue* queue = nullptr)
    {
        auto page = std::make_unique<MyPageView>(
            *m_store, *m_cloud, *m_themes, *m_reminders, m_defaults, queue);
        page->show();
        return page;
    }

    // Counts logged requests whose path is exactly this one. init() empties the log as its last
    // step, so the count starts at zero in each test and leaves out what the store's own loading
    // sent.
    int requestsTo(const QByteArray& path)
    {
        int n = 0;
        for (const auto& r : m_service.server().requests())
            n += r.path == path ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The fake sets up the defaults first, because the objects below and the store in init()
        // are built from them.
        m_service.configure(m_defaults);
        m_cloud = std::make_unique<CloudUsageStore>(m_defaults);
        m_themes = std::make_unique<ThemeManager>(m_defaults);
        m_reminders = std::make_unique<EditReminderSettings>(m_defaults);
    }

    void init()
    {
        m_service.reset();
        // The token is saved before the store is built, so the store starts out signed in.
        // signedOut() has to sign out explicitly for the same reason.
        HostingAPI::saveSessionToken(QStringLiteral("session-token-1"));
        m_store = std::make_unique<HostingStore>(m_defaults);
        // Loading and the first refresh are both finished before a test starts. When either fails,
        // Qt Test skips the test function for that row.
        QVERIFY(testsupport::waitFor(m_store->loaded()));
        QVERIFY(testsupport::waitFor(m_store->refreshShows()));
        // Last on purpose: cleared any earlier, the log would still take in the refresh above.
        m_service.server().clearLog();
    }

    // The settings card's titles read on the card in every theme (on the dark one the
    // deep accent was the card's own colour).
    void settingsTitlesReadOnTheCard_data()
    {
        QTest::addColumn<int>("theme");
        // The rows come from the list of themes itself, so a theme added there is checked without
        // a change here.
        for (ThemeID theme : themeid::allCases())
            QTest::newRow(qPrintable(themeid::rawValue(theme))) << int(theme);
    }

    void settingsTitlesReadOnTheCard()
    {
        QFETCH(int, theme);
        m_themes->setThemeID(ThemeID(theme));
        auto page = openPage();
        new OrvantaThemeRoot(page.get(), *m_themes);
        page->resize(520, 1400);
        // Read after the theme was set, so it is the card colour of this row's theme and not of
        // the previous one.
        const QColor card = AppTheme::current().bgMid;
        for (const QString& title : { QStringLiteral("利用規約"),
                 QStringLiteral("プライバシーポリシー"), QStringLiteral("利用状況を送る") }) {
            // Stays null when no label has exactly this text, and the check below then fails with
            // the missing title as its message.
            QLabel* label = nullptr;
            for (QLabel* l : page->findChildren<QLabel*>())
                if (l->text() == title)
                    label = l;
            QVERIFY2(label, qPrintable(title));
            const double ratio = contrastRatio(label->palette().color(QPalette::WindowText), card);
            // A ratio of 1 means text and card have the same luminance. The measured value goes
            // into the message, so a failure shows how far off it is.
            QVERIFY2(ratio >= 3.0, qPrintable(title + QStringLiteral(" %1").arg(ratio)));
        }
        // Pictures are saved only when the variable is set. The folder must exist already, since
        // saving a pixmap does not create it and the result is not looked at here.
        const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            // Lets pending layout and paint events run before the page is grabbed.
            QTest::qWait(40);
            page->grab().save(dir + QStringLiteral("/account-") + themeid::rawValue(ThemeID(theme))
                + QStringLiteral(".png"));
        }
        // The theme manager is shared, and themeRowFollowsTheChosenTheme() expects green as its
        // starting point.
        m_themes->setThemeID(ThemeID::green);
    }

    void cloudTexts_data()
    {
        QTest::addColumn<std::optional<qint64>>("used");
        QTest::addColumn<std::optional<qint64>>("limit");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("badge");
        // With no figures there is no usage line, and the badge falls back to the monthly
        // allowance.
        QTest::newRow("unknown") << std::optional<qint64>() << std::optional<qint64>() << QString()
                                 << "月360分";
        // Usage over the limit is shown as it is in the line, but the rest stops at zero: 360 -
        // 400 = -40 becomes 0.
        QTest::newRow("400 of 360")
            << std::optional<qint64>(400) << std::optional<qint64>(360) << "今月 400 / 360 分 使用"
            << "残 0 分";
        QTest::newRow("12 of 360")
            << std::optional<qint64>(12) << std::optional<qint64>(360) << "今月 12 / 360 分 使用"
            << "残 348 分";
        // Four-digit numbers get no thousands separator.
        QTest::newRow("no grouping") << std::optional<qint64>(1200) << std::optional<qint64>(3600)
                                     << "今月 1200 / 3600 分 使用"
                                     << "残 2400 分";
    }

    void cloudTexts()
    {
        QFETCH(std::optional<qint64>, used);
        QFETCH(std::optional<qint64>, limit);
        QFETCH(QString, line);
        QFETCH(QString, badge);
        // A missing line and an empty one count as the same here, which lets the "unknown" row
        // expect an empty string.
        QCOMPARE(cloudUsageLine(used, limit).value_or(QString()), line);
        std::optional<qint64> remaining;
        // The remainder is worked out by the test, for example 360 - 12 = 348. It stays unset
        // unless both figures are known, and that is what brings out the fallback badge.
        if (used && limit)
            remaining = std::max<qint64>(0, *limit - *used);
        QCOMPARE(cloudRemainingBadge(remaining), badge);
    }

    void storage_data()
    {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("warning");
        // The percentage may go past 100, but the fraction for the bar is capped at 1.0.
        QTest::newRow("1.5 GB of 1 GB") << 1500000000LL << 1000000000LL << "150%" << 1.0 << true;
        // The warning starts above 0.9, not at it.
        QTest::newRow("exactly 0.9") << 900LL << 1000LL << "90%" << 0.9 << false;
        QTest::newRow("0.95") << 950LL << 1000LL << "95%" << 0.95 << true;
        QTest::newRow("a few bytes") << 3LL << 5000000000LL << "0%" << 6e-10 << false;
        // 29.99 percent is cut to 29, not rounded up to 30.
        QTest::newRow("truncated") << 2999LL << 10000LL << "29%" << 0.2999 << false;
    }

    void storage()
    {
        QFETCH(qint64, used);
        QFETCH(qint64, limit);
        QFETCH(QString, percent);
        QFETCH(double, fraction);
        QFETCH(bool, warning);
        QCOMPARE(storagePercentText(used, limit).value_or(QString()), percent);
        // The tolerance is well below the smallest expected fraction, 6e-10, so a result of plain
        // zero would still fail in the "a few bytes" row. Every row has a positive limit, so the
        // optional always holds a value here.
        QVERIFY(qAbs(*storageFillFraction(used, limit) - fraction) < 1e-12);
        QCOMPARE(isStorageWarning(*storageFillFraction(used, limit)), warning);
        // Always visible, never past the track.
        QCOMPARE(storageFillWidth(*storageFillFraction(3, 5000000000LL), 400), 8.0);
        // At the full end the bar is exactly as wide as the track; the minimum width of 8 is not
        // added on top.
        QCOMPARE(storageFillWidth(1.0, 400), 400.0);
    }

    void noLimit()
    {
        // A limit of zero or less gives no value instead of a division, so callers must test the
        // optional before using it.
        QVERIFY(!storagePercentText(10, 0));
        QVERIFY(!storageFillFraction(10, 0));
        QVERIFY(!storageFillFraction(10, -5));
        QCOMPARE(storageText(1500000000, 1000000000).contains(QStringLiteral(" / ")), true);
    }

    void versionText()
    {
        QCOMPARE(appVersionText(QStringLiteral("2.3.1"), QStringLiteral("57")),
            QStringLiteral("2.3.1 (57)"));
        QCOMPARE(appVersionText(QString(), QString()), QStringLiteral("1.0 (-)"));
    }

    void signedOut()
    {
        // Signed out before the page is opened, so the page is built in that state and does not
        // have to react to a change.
        m_store->signOut();
        auto page = openPage();
        QCOMPARE(page->accountState()->text(), QStringLiteral("未サインイン"));
        // isHidden() asks about the row itself, whatever the state of its parents, so the answer
        // does not depend on the window being on screen.
        QVERIFY(page->liveRow()->isHidden());
        QVERIFY(page->storageCard()->isHidden());
        QVERIFY(page->signOutRow()->isHidden());
        QVERIFY(!page->termsRow()->isHidden());
        // Gives a request sent by mistake time to reach the server; checked at once, a count of
        // zero would prove nothing.
        QTest::qWait(50);
        QCOMPARE(requestsTo("/api/v1/me"), 0);
    }

    void signedInLoadsStorageThenSignsOut()
    {
        // Set before the page opens, because opening is what sends the request. 950 of 1000 gives
        // the 95% expected below.
        m_service.user.insert(QStringLiteral("storageUsed"), 950);
        m_service.user.insert(QStringLiteral("storageLimit"), 1000);
        auto page = openPage();
        QCOMPARE(page->accountState()->text(), QStringLiteral("Apple でサインイン済み"));
        QVERIFY(!page->liveRow()->isHidden());
        // No event loop has run since the page was opened, so the reply cannot have been handled
        // yet.
        QCOMPARE(page->storageValue()->text(), QStringLiteral("読み込み中…"));
        QVERIFY(QTest::qWaitFor([&] { return page->userInfo().has_value(); }));
        QCOMPARE(page->storagePercent()->text(), QStringLiteral("95%"));
        QVERIFY(!page->storageBar()->isHidden());
        QVERIFY(QFile::exists(HostingStore::showsCachePath()));

        QSignalSpy dismissed(page.get(), &MyPageView::dismissRequested);
        page->signOutAndClose();
        // There is no wait after the call: closing, forgetting the token and removing the cached
        // shows are all done by the time it returns.
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(!m_store->sessionToken());
        // The saved token must go as well as the one in memory, or the next store built would be
        // signed in again.
        QVERIFY(!HostingAPI::loadSessionToken());
        QVERIFY(!QFile::exists(HostingStore::showsCachePath()));
        QVERIFY(page->signOutRow()->isHidden());
    }

    void failedUserInfoKeepsLoading()
    {
        // The failing route has to be in place before the page opens and asks.
        m_service.server().route("GET", "/api/v1/me", FakeHttpServer::Response::json(500, "{}"));
        auto page = openPage();
        QVERIFY(QTest::qWaitFor([&] { return requestsTo("/api/v1/me") == 1; }));
        // The log only shows that the request arrived. This wait gives the page time to receive
        // the error reply, so that the checks below look at its reaction.
        QTest::qWait(50);
        QVERIFY(!page->userInfo());
        QCOMPARE(page->storageValue()->text(), QStringLiteral("読み込み中…"));
        QVERIFY(page->storagePercent()->isHidden());
    }

    void analyticsOrder()
    {
        QTemporaryDir dir;
        // Written before the switch object is built from the same defaults, so the test begins
        // opted in.
        m_defaults.setBool(QStringLiteral("analyticsEnabled"), true);
        AnalyticsSwitch analyticsSwitch(m_defaults);
        AnalyticsQueue queue(analyticsSwitch, dir.filePath(QStringLiteral("pending.jsonl")));
        queue.enqueue(analyticstest::makeEvent(1), {});
        // The file is written some time after enqueue(). Waiting for it here means its absence
        // later shows a deletion and not a write that never happened.
        QVERIFY(QTest::qWaitFor(
            [&] { return QFile::exists(dir.filePath(QStringLiteral("pending.jsonl"))); }));

        // Each event with the stored setting at the moment it was recorded.
        QStringList recorded;
        setUsageEventSink([&](const QString& name, const QJsonObject&) {
            recorded.append(name + QLatin1Char(':')
                + (m_defaults.boolValue(QStringLiteral("analyticsEnabled"), true)
                        ? QStringLiteral("on")
                        : QStringLiteral("off")));
        });
        // Opting out has an order: the event is recorded while the setting is still on, then the
        // setting goes off and the queue is emptied along with its file. Opting in stores the
        // setting first and records afterwards. So both events are seen with "on".
        auto page = openPage(&queue);
        QVERIFY(page->analyticsSwitch()->isChecked());
        page->analyticsSwitch()->click();
        QCOMPARE(recorded, QStringList { QStringLiteral("analytics_opt_out:on") });
        // Read without a default, so a setting that was never stored would come back empty and
        // fail the comparison.
        QCOMPARE(
            m_defaults.boolValue(QStringLiteral("analyticsEnabled")), std::optional<bool>(false));
        QVERIFY(queue.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pending.jsonl"))));

        page->analyticsSwitch()->click();
        QCOMPARE(recorded.last(), QStringLiteral("analytics_opt_in:on"));
        QCOMPARE(
            m_defaults.boolValue(QStringLiteral("analyticsEnabled")), std::optional<bool>(true));
        // The sink is global and holds a reference to the local list above, so it is taken out
        // before that list is destroyed.
        setUsageEventSink({});
    }

    // The theme row names the theme in use, also after it was changed on the page
    // that row opens.
    void themeRowFollowsTheChosenTheme()
    {
        auto page = openPage();
        const auto captionShown = [&](ThemeID id) {
            for (const QLabel* label : page->themeRow()->findChildren<QLabel*>())
                if (label->text() == themeCaption(id))
                    return true;
            return false;
        };
        QVERIFY(captionShown(ThemeID::green));
        // Kept as a QImage because images can be compared by content, while a QPixmap has no such
        // operator.
        const QImage green = page->themeRow()->grab().toImage();
        m_themes->setThemeID(ThemeID::candy);
        // Checked without a wait: the row has to follow the theme within setThemeID() itself.
        QVERIFY(captionShown(ThemeID::candy));
        QVERIFY(!captionShown(ThemeID::green));
        QVERIFY(page->themeRow()->grab().toImage() != green);
        m_themes->setThemeID(ThemeID::green);
        QVERIFY(QTest::qWaitFor([&] { return page->userInfo().has_value(); }));
    }

    // A theme picked on the page the theme row opens: back on the account page its texts
    // are in the new theme's ink, not the old one's (green's pale ink on candy's pale cards).
    void textsTakeTheChosenThemesInk()
    {
        m_themes->setThemeID(ThemeID::green);
        auto page = openPage();
        new OrvantaThemeRoot(page.get(), *m_themes);
        page->resize(520, 1400);
        // Taken from the green theme by name, not from the current one, so it still means green's
        // ink after the switch to candy.
        const QRgb greenInk = AppTheme::green().ink.rgb();
        // Looks only at labels that would show on the page and have text; hidden ones and those on
        // a covered page are left out. rgb() leaves alpha out of the comparison.
        const auto inGreenInk = [&] {
            QStringList out;
            for (QLabel* label : page->findChildren<QLabel*>()) {
                if (label->isVisibleTo(page.get()) && !label->text().isEmpty()
                    && label->palette().color(QPalette::WindowText).rgb() == greenInk)
                    out << label->text();
            }
            return out;
        };
        // Shows that the search finds green texts to begin with; otherwise the empty result after
        // the switch would say nothing.
        QVERIFY(inGreenInk().contains(QStringLiteral("マイページ")));
        QTest::mouseClick(page->themeRow()->findChild<QWidget*>(), Qt::LeftButton);
        QVERIFY(page->currentPage());
        m_themes->setThemeID(ThemeID::candy);
        // Changing the theme must not close the page opened by the row, since that is where the
        // user picks it.
        QVERIFY(page->currentPage());
        page->popPage();
        QTest::qWait(20);
        QCOMPARE(inGreenInk(), QStringList());
        QVERIFY(page->themeRow()->isVisibleTo(page.get()));
        m_themes->setThemeID(ThemeID::green);
        QVERIFY(QTest::qWaitFor([&] { return page->userInfo().has_value(); }));
    }

    void rowsPushPages()
    {
        auto page = openPage();
        QVERIFY(!page->currentPage());
        QTest::mouseClick(page->themeRow()->findChild<QWidget*>(), Qt::LeftButton);
        QVERIFY(page->currentPage());
        page->popPage();
        QVERIFY(!page->currentPage());
        // Must be set before the live row is clicked. The label gets the given parent, so Qt
        // deletes it with that parent, and the object name is how the test recognises it
        // afterwards.
        page->setLiveReservationFactory([](QWidget* parent) {
            auto* w = new QLabel(QStringLiteral("live"), parent);
            w->setObjectName(QStringLiteral("livePage"));
            return w;
        });
        QTest::mouseClick(page->liveRow()->findChild<QWidget*>(), Qt::LeftButton);
        QVERIFY(page->currentPage());
        QCOMPARE(page->currentPage()->objectName(), QStringLiteral("livePage"));
        // The page's request for the account is answered before the program ends: a
        // reply still in flight at exit leaves the network thread's objects behind.
        QVERIFY(QTest::qWaitFor([&] { return page->userInfo().has_value(); }));
    }
};

QUILTRA_TEST_MAIN(TestMyPageView)
#include "tst_MyPageView.moc"
