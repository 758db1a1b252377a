/*
 * Runs LiveStore against a local fake of the hosting service and checks what it publishes, which
 * requests it sends and which reminders it plans. Before each test init() resets the fake, saves a
 * session token and builds a new NotificationCenter; the test then shapes the fake's data or
 * routes, makes a store and awaits its futures. Results are read from the store, from signal
 * spies, from the server's request log and from the pending notifications. The last table tests
 * parseServerDate(), which needs no server.
 */
#include "live/LiveStore.h"
#include "live/ServerDate.h"

#include "hosting/HostingAPI.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

using testsupport::waitFor;
using Response = FakeHttpServer::Response;

namespace
{

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The title key is left out when no title is given, rather than sent as null or empty. The
// reminder test relies on that to see the fallback name in the notification text.
QJsonObject reservation(const QString& id, const QString& start, const QString& status,
    const std::optional<QString>& title = std::nullopt)
{
    QJsonObject r { { s("id"), id }, { s("slotStart"), start }, { s("labelJst"), id },
        { s("durationMin"), 30 }, { s("status"), status } };
    if (title)
        r.insert(s("title"), *title);
    return r;
}

// Relative to the real clock, because the notification center in init() runs on it too and
// reminders are planned only for later starts. UTC with Qt::ISODate gives whole seconds and a Z, a
// form parseServerDate() accepts.
QString inHours(double hours)
{
    return QDateTime::currentDateTimeUtc().addSecs(qint64(hours * 3600)).toString(Qt::ISODate);
}

} // namespace

// Members are destroyed in reverse order, so m_center goes before the m_dir that holds its file.
// Each store is local to its test and keeps to that test's center, which init() replaces only
// afterwards.
class TestLiveStore : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    FakeHostingService m_service;
    Defaults m_defaults;
    std::unique_ptr<NotificationCenter> m_center;

    FakeHttpServer& server() { return m_service.server(); }

    // QVERIFY leaves its function with a plain return, which a function returning T cannot do, so
    // it sits in a lambda. A timeout therefore marks the test as failed but does not leave
    // await(): for a non-void T, f.result() still follows and blocks until there is a result. A
    // QFuture<void> has no result to fetch, hence the if constexpr.
    template <typename T> T await(QFuture<T> f)
    {
        [&] { QVERIFY(waitFor(f)); }();
        if constexpr (!std::is_void_v<T>)
            return f.result();
    }

    // Method and path must both match exactly. Booking posts to the same path that a refresh
    // reads, so counting by path alone would mix the two.
    qsizetype requestsTo(const QByteArray& method, const QByteArray& path)
    {
        qsizetype n = 0;
        for (const FakeHttpServer::Request& r : server().requests())
            n += r.method == method && r.path == path;
        return n;
    }

    QStringList pendingIds() const
    {
        QStringList ids;
        for (const NotificationRequest& r : m_center->pendingRequests())
            ids << r.identifier;
        // Sorted as text, so expected lists must be too: "live-a-5" comes after "live-a-30".
        ids.sort();
        return ids;
    }

private Q_SLOTS:
    void initTestCase() { m_service.configure(m_defaults); }
    void init()
    {
        m_service.reset();
        HostingAPI::saveSessionToken(m_service.sessionToken);
        m_center = std::make_unique<NotificationCenter>(
            m_dir.filePath(QStringLiteral("notifications.json")),
            [] { return QDateTime::currentDateTime(); });
    }

    void withoutTokenNothingHappens()
    {
        // Undoes what init() saved. Every call must still finish its future, with false or an
        // empty optional where it returns something, and without a request, a busy change or an
        // error.
        HostingAPI::deleteSessionToken();
        LiveStore store(*m_center);
        QSignalSpy busy(&store, &LiveStore::isBusyChanged);
        QSignalSpy errors(&store, &LiveStore::lastErrorChanged);
        await(store.refresh());
        await(store.loadOnboarding());
        QCOMPARE(await(store.submitOnboarding(s("やまだ"))), false);
        QVERIFY(!await(store.book(s("2024-05-01T11:00:00Z"), std::nullopt, std::nullopt)));
        LiveReservation r;
        r.id = s("res-1");
        QCOMPARE(await(store.cancel(r)), false);
        QVERIFY(!await(store.fetchGoLiveInfo(r)));
        QCOMPARE(server().requests().size(), 0);
        QCOMPARE(busy.size(), 0);
        QCOMPARE(errors.size(), 0);
        QCOMPARE(store.broadcaster().status, s("none"));
    }

    // A refresh publishes both lists, the broadcaster and the shows, and plans reminders
    // for the active reservations that start later.
    void refreshPublishesAndReminds()
    {
        // One reservation per case: a is approved with a title, b is live without one, p is still
        // pending, and x is approved with a start that cannot be parsed.
        m_service.reservations
            = QJsonArray { reservation(s("a"), inHours(2), s("approved"), s("夜の部")),
                  reservation(s("b"), inHours(3), s("live")),
                  reservation(s("p"), inHours(2), s("pending")),
                  reservation(s("x"), s("2025-03-07 11:00:00"), s("approved")) };
        LiveStore store(*m_center);
        QSignalSpy busy(&store, &LiveStore::isBusyChanged);
        QFuture<void> done = store.refresh();
        // Checked before awaiting, because the flag has to be up as soon as refresh() returns.
        // With the fall at the end that makes exactly two changes.
        QVERIFY(store.isBusy());
        await(done);
        QVERIFY(!store.isBusy());
        QCOMPARE(busy.size(), 2);
        QCOMPARE(store.slots().size(), 2);
        QCOMPARE(store.availableSlots().size(), 1);
        QCOMPARE(store.slotMinutes(), 30);
        QCOMPARE(store.reservations().size(), 4);
        QCOMPARE(store.broadcaster().status, s("approved"));
        QCOMPARE(store.shows().size(), 1);
        QStringList active;
        for (const LiveReservation& r : store.activeReservations())
            active << r.id;
        // Pending p is not active. x is, despite its unreadable start, yet it is neither the next
        // reservation nor given a reminder below.
        QCOMPARE(active, (QStringList { s("a"), s("b"), s("x") }));
        QCOMPARE(store.nextReservation()->id, s("a"));
        // Reminders come 60, 30, 10 and 5 minutes ahead. With starts two and three hours away all
        // four still lie in the future, so a and b give eight identifiers.
        QCOMPARE(pendingIds(),
            (QStringList { s("live-a-10"), s("live-a-30"), s("live-a-5"), s("live-a-60"),
                s("live-b-10"), s("live-b-30"), s("live-b-5"), s("live-b-60") }));
        // The loop checks only the entries it finds; the identifier list compared above guarantees
        // that both are there. Without a title, b is called 「生放送」.
        for (const NotificationRequest& r : m_center->pendingRequests()) {
            if (r.identifier == s("live-b-60"))
                QCOMPARE(r.body,
                    s("「生放送」の生放送枠が近づいています。スタジオに入って準備しましょう。"));
            if (r.identifier == s("live-a-60"))
                QCOMPARE(r.body,
                    s("「夜の部」の生放送枠が近づいています。スタジオに入って準備しましょう。"));
        }
    }

    void failedRefreshKeepsTheLists_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("slots") << QByteArray("/api/v1/live/slots");
        QTest::newRow("reservations") << QByteArray("/api/v1/live/reservations");
    }
    void failedRefreshKeepsTheLists()
    {
        QFETCH(QByteArray, path);
        LiveStore store(*m_center);
        await(store.refresh());
        QCOMPARE(store.reservations().size(), 1);
        // Empties the list on the server after a good refresh. In the row where only the slots
        // fail, the reservations answer would still succeed and be empty, so a store that
        // published each half by itself would drop to 0 and emit a change.
        m_service.reservations = QJsonArray();
        server().route("GET", path, Response::json(500, R"({"error":{"code":"x"}})"));
        QSignalSpy reservations(&store, &LiveStore::reservationsChanged);
        await(store.refresh());
        QCOMPARE(store.lastError(), std::optional<QString>(s("サーバーエラー(500): x")));
        QCOMPARE(store.reservations().size(), 1);
        QCOMPARE(store.slots().size(), 2);
        QCOMPARE(reservations.size(), 0);
        QVERIFY(!store.isBusy());
    }

    // Refusals are results: the lists are refreshed before the busy flag clears.
    void bookingRefreshesWhateverTheAnswer_data()
    {
        QTest::addColumn<QString>("broadcaster");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("outcome"); // variant index: created, needsOnboarding, rejected
        QTest::addColumn<QString>("detail");
        // QtTest turns a plain literal streamed into a row into a QString, decoded as UTF-8, so
        // these rows need no s().
        QTest::newRow("created") << "approved"
                                 << "2024-05-01T11:00:00Z" << 0 << "res-2";
        QTest::newRow("pending application") << "pending"
                                             << "2024-05-01T11:00:00Z" << 1 << "true";
        QTest::newRow("slot taken")
            << "approved"
            << "2024-05-01T11:30:00Z" << 2 << "この枠はすでに予約されています";
    }
    void bookingRefreshesWhateverTheAnswer()
    {
        QFETCH(QString, broadcaster);
        QFETCH(QString, slot);
        QFETCH(int, outcome);
        QFETCH(QString, detail);
        m_service.broadcaster.insert(s("status"), broadcaster);
        LiveStore store(*m_center);
        bool busyAtRefresh = false;
        // Samples the flag at the moment the new slots are published; once the future is done it
        // has already cleared. If no refresh came, the variable would stay false and the check
        // below would fail.
        connect(&store, &LiveStore::slotsChanged, this, [&] { busyAtRefresh = store.isBusy(); });
        const std::optional<LiveBookResult> result
            = await(store.book(slot, s("初回"), std::nullopt));
        QVERIFY(result);
        // Compared before the std::get calls, which throw when the variant holds another
        // alternative. A failed QCOMPARE returns from the test first.
        QCOMPARE(int(result->outcome.index()), outcome);
        if (outcome == 0)
            QCOMPARE(std::get<LiveBookResult::Created>(result->outcome).reservation.id, detail);
        if (outcome == 1)
            QCOMPARE(std::get<LiveBookResult::NeedsOnboarding>(result->outcome).pending, true);
        if (outcome == 2)
            QCOMPARE(std::get<LiveBookResult::Rejected>(result->outcome).reason, detail);
        QCOMPARE(requestsTo("GET", "/api/v1/live/reservations"), 1);
        QVERIFY(busyAtRefresh);
        QVERIFY(!store.isBusy());
        // A refusal such as a taken slot comes back in the result and leaves lastError empty.
        QVERIFY(!store.lastError());
    }

    // The counterpart to a refusal: an HTTP error gives no result at all, sets lastError and skips
    // the refresh, so the slots are never requested. The busy flag must clear on this path as
    // well.
    void failedBookingDoesNotRefresh()
    {
        server().route(
            "POST", "/api/v1/live/reservations", Response::json(401, R"({"message":"expired"})"));
        LiveStore store(*m_center);
        QVERIFY(!await(store.book(s("2024-05-01T11:00:00Z"), std::nullopt, std::nullopt)));
        QCOMPARE(store.lastError(), std::optional<QString>(s("サーバーエラー(401): expired")));
        QCOMPARE(requestsTo("GET", "/api/v1/live/slots"), 0);
        QVERIFY(!store.isBusy());
    }

    void applicationPublishesTheStatusAtOnce()
    {
        m_service.broadcaster = QJsonObject { { s("status"), s("none") } };
        LiveStore store(*m_center);
        await(store.loadOnboarding());
        QCOMPARE(store.guidelines(), s("放送ガイドラインを守ってください。"));
        QCOMPARE(await(store.submitOnboarding(s("やまだ"))), true);
        QCOMPARE(store.broadcaster().status, s("pending"));
        QCOMPARE(store.broadcaster().displayName, std::optional<QString>(s("やまだ")));
        // No slot request was sent, so the pending status and the name came from handling the
        // application itself and not from a refresh.
        QCOMPARE(requestsTo("GET", "/api/v1/live/slots"), 0);
    }

    void cancelAndGoLiveInfo()
    {
        LiveStore store(*m_center);
        await(store.refresh());
        // A copy, since cancelling empties the store's list while r is still needed for the last
        // request.
        const LiveReservation r = store.reservations().first();
        const std::optional<LiveGoLiveInfo> info = await(store.fetchGoLiveInfo(r));
        QVERIFY(info && info->connection);
        QCOMPARE(info->connection->mount, s("/live"));
        QCOMPARE(await(store.cancel(r)), true);
        QVERIFY(store.reservations().isEmpty());
        // The order matters: the same call succeeded before the cancellation, and now the server
        // answers 404, which becomes an empty optional plus an error text.
        QVERIFY(!await(store.fetchGoLiveInfo(r)));
        QVERIFY(store.lastError());
        QVERIFY(store.lastError()->startsWith(s("サーバーエラー(404)")));
    }

    // The earliest start wins, compared as moments; text decides only what does not parse.
    void nextReservationComparesMoments()
    {
        // 09:00 at +09:00 is 00:00 UTC, so tokyo and same tie and utc is an hour later. The tie
        // goes to the one listed first. Comparing text would pick same, whose string sorts lowest.
        // The starts are fixed days, not inHours(), so the pick must not depend on the current
        // time.
        m_service.reservations
            = QJsonArray { reservation(s("utc"), s("2025-03-07T01:00:00Z"), s("approved")),
                  reservation(s("tokyo"), s("2025-03-07T09:00:00+09:00"), s("approved")),
                  reservation(s("same"), s("2025-03-07T00:00:00.000Z"), s("live")) };
        LiveStore store(*m_center);
        await(store.refresh());
        QCOMPARE(store.nextReservation()->id, s("tokyo"));
    }

    void serverDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // empty: refused
        // A date is accepted only with a T, seconds and a zone, given as Z or an offset. A
        // fraction is optional and read as a decimal, so .25 is 250 ms.
        QTest::newRow("Z") << "2025-03-07T11:00:00Z"
                           << "2025-03-07T11:00:00.000Z";
        QTest::newRow("fraction") << "2025-03-07T11:00:00.25Z"
                                  << "2025-03-07T11:00:00.250Z";
        QTest::newRow("offset") << "2025-03-07T20:00:00+09:00"
                                << "2025-03-07T11:00:00.000Z";
        QTest::newRow("space, no zone") << "2025-03-07 11:00:00"
                                        << "";
        // Without a zone the text names no single moment; reading it as local time would make the
        // result depend on the machine.
        QTest::newRow("no zone") << "2025-03-07T11:00:00"
                                 << "";
        QTest::newRow("no seconds") << "2025-03-07T11:00Z"
                                    << "";
        // A day that does not exist is refused, not rolled over into March.
        QTest::newRow("no such day") << "2025-02-30T11:00:00Z"
                                     << "";
        QTest::newRow("date only") << "2025-03-07"
                                   << "";
    }
    void serverDates()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const std::optional<QDateTime> parsed = parseServerDate(text);
        QCOMPARE(parsed.has_value(), !utc.isEmpty());
        // Converted to UTC first, so 20:00+09:00 compares as 11:00Z, and printed with three digits
        // of milliseconds, which is why whole seconds are expected as .000Z.
        if (parsed)
            QCOMPARE(parsed->toUTC().toString(Qt::ISODateWithMs), utc);
    }
};

QUILTRA_TEST_MAIN(TestLiveStore)
#include "tst_LiveStore.moc"
