/*
 * Checks the sending of queued events against a local HTTP server. A flush takes the oldest batch,
 * posts it, and then depends on the answer: success removes the batch and goes on to the next,
 * overload and server faults keep it and start a growing wait, and other answers drop it. Nothing
 * is sent without consent, with the switch off, with an empty queue or without an endpoint. The
 * tests set the clock and the token themselves, so waits of many minutes are checked without
 * waiting.
 */
#include "AnalyticsTestSupport.h"

#include "app/AnalyticsQueue.h"
#include "app/AnalyticsSwitch.h"
#include "app/AnalyticsUploader.h"
#include "hosting/HostingAPI.h"
#include "support/FakeHttpServer.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QSet>
#include <QTcpServer>

#include <atomic>
#include <memory>

using namespace analyticstest;

namespace {

const QByteArray kPath = "/api/v1/events";

// The uploader is built last, from members declared before it, and the destructor drops it first,
// while the server, queue, clock and token still exist.
struct Fixture : Setup {
    FakeHttpServer server;
    AnalyticsSwitch enabled{defaults};
    AnalyticsQueue queue{enabled, queueFile};
    // Moves only when a test moves it, so a back-off ends exactly when the test says so.
    std::atomic<qint64> nowMs{1'000'000};
    std::optional<QString> token;
    std::unique_ptr<AnalyticsUploader> uploader;

    explicit Fixture(std::optional<QUrl> endpoint = {})
    {
        if (!endpoint)
            endpoint = QUrl(server.baseUrl() + QStringLiteral("/api/v1/events"));
        // Both callbacks read the members when they are called, so a test can change the token or
        // the time after the uploader has been built.
        uploader = std::make_unique<AnalyticsUploader>(
            enabled, queue, endpoint, [this] { return token; }, [this] { return nowMs.load(); });
    }
    ~Fixture() { uploader.reset(); }

    // Numbers start at 1 on each call. The action is empty, so reaching the queue's threshold does
    // not start a flush behind the test's back.
    void fill(qint64 count)
    {
        for (qint64 i = 1; i <= count; ++i)
            queue.enqueue(makeEvent(i), {});
        queue.isEmpty();
    }
    // Runs the event loop while it waits, which the replies need in order to arrive. Gives false
    // if a batch is still under way after 15 seconds.
    bool settle() { return QTest::qWaitFor([this] { return !uploader->isSending(); }, 15000); }
    // Flushes and waits until the batch it started is settled.
    bool flushAndSettle()
    {
        uploader->flush();
        return settle();
    }
    void answer(int status) { server.route("POST", kPath, FakeHttpServer::Response::json(status, "{}")); }
    // Takes the numbers from the body the server received, in the order they were sent.
    QList<qint64> sentSeqs(int request) const
    {
        const QJsonArray events = QJsonDocument::fromJson(server.requests().at(request).body)
                                      .object().value(QStringLiteral("events")).toArray();
        QList<qint64> out;
        for (const QJsonValue& e : events)
            out.append(e.toObject().value(QStringLiteral("seq")).toInteger());
        return out;
    }
    // Looks without removing, since a batch stays in the queue until it is settled. It shows at
    // most the oldest hundred.
    QList<qint64> pending()
    {
        QList<AnalyticsEvent> batch;
        queue.takeBatch([&](QList<AnalyticsEvent> b) { batch = b; });
        queue.isEmpty();
        return seqs(batch);
    }
};

} // namespace

class TestAnalyticsUploader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nothingLeavesBeforeTheConsentStep()
    {
        Fixture f;
        f.answer(200);
        f.defaults.setString(QStringLiteral("agreedTermsVersion"), QStringLiteral("")); // never reached
        f.fill(3);
        f.uploader->flush();
        // Checked right after the flush, with no event loop in between: a batch that had started
        // would still count as sending here.
        QVERIFY(!f.uploader->isSending());
        QVERIFY(f.server.requests().isEmpty());
        QCOMPARE(f.pending(), range(1, 3)); // kept on disk
        f.defaults.setString(QStringLiteral("agreedTermsVersion"), QStringLiteral("2001-01-01"));
        f.uploader->flush();
        QVERIFY(!f.uploader->isSending()); // consent to other terms is not consent
        guide::recordConsent(f.defaults, false);
        QVERIFY(f.flushAndSettle());
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(f.sentSeqs(0), range(1, 3));
    }

    void drains250EventsAsBatchesOf100_100_50()
    {
        Fixture f;
        f.answer(200);
        f.fill(250);
        QVERIFY(QFile::exists(f.queueFile));
        // One flush is enough for all three requests, as each accepted batch leads on to the next
        // until the queue is empty.
        f.uploader->flush();
        f.uploader->flush(); // while a batch is under way: nothing more starts
        QVERIFY(f.server.waitForRequests(3));
        QVERIFY(f.settle());
        QTRY_VERIFY(f.queue.isEmpty());
        QCOMPARE(f.server.requests().size(), 3);
        QCOMPARE(f.sentSeqs(0), range(1, 100));
        QCOMPARE(f.sentSeqs(1), range(101, 200));
        QCOMPARE(f.sentSeqs(2), range(201, 250));
        QVERIFY(!QFile::exists(f.queueFile));
        QCOMPARE(f.uploader->failureStreak(), 0);
    }

    void requestCarriesExactlyTheSpecifiedForm()
    {
        Fixture f;
        f.answer(204);
        f.queue.enqueue(makeEvent(1), {});
        AnalyticsEvent withProps = makeEvent(2);
        withProps.propsJSON = QStringLiteral(R"({"screen":"home"})");
        f.queue.enqueue(withProps, {});
        AnalyticsEvent badProps = makeEvent(3);
        // The text is valid JSON but not an object, so this event must go out without a props key
        // and still be sent.
        badProps.propsJSON = QStringLiteral("[1]");
        f.queue.enqueue(badProps, {});
        QVERIFY(f.flushAndSettle());
        QCOMPARE(f.server.requests().size(), 1);
        const FakeHttpServer::Request& r = f.server.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, kPath);
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QVERIFY(!r.headers.contains("authorization"));
        QVERIFY(!r.body.contains(' '));

        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        QCOMPARE(body.keys(), QStringList{QStringLiteral("events")});
        const QJsonArray events = body.value(QStringLiteral("events")).toArray();
        QCOMPARE(events.size(), 3);
        // A QJsonObject returns its keys sorted, so this list is in alphabetical order and has to
        // be sorted again after props is added.
        const QStringList fixed{"app_version", "build", "device_class", "install_id", "locale",
                                "name", "os_major", "plan", "platform", "seq", "session_id", "ts"};
        QStringList withPropsKeys = fixed;
        withPropsKeys.append(QStringLiteral("props"));
        withPropsKeys.sort();
        QCOMPARE(events[0].toObject().keys(), withPropsKeys);
        QCOMPARE(events[0].toObject().value(QStringLiteral("props")).toObject(), QJsonObject());
        QCOMPARE(events[1].toObject().value(QStringLiteral("props")).toObject(),
                 (QJsonObject{{"screen", "home"}}));
        QCOMPARE(events[2].toObject().keys(), fixed);
        QCOMPARE(events[1].toObject().value(QStringLiteral("install_id")).toString(),
                 QStringLiteral("install-a"));
    }

    void bearerTokenOnlyWhenOneIsStored()
    {
        Fixture f;
        f.answer(200);
        f.token = QStringLiteral("tok-123");
        f.fill(1);
        QVERIFY(f.flushAndSettle());
        QCOMPARE(f.server.requests().last().header("authorization"), QByteArray("Bearer tok-123"));
    }

    void storedSessionTokenIsSentByDefault()
    {
        HostingAPI::saveSessionToken(QStringLiteral("keyring-token"));
        // Saving may have no effect where there is no keyring, so the token is read back before
        // the test relies on it.
        if (HostingAPI::loadSessionToken() != std::optional<QString>(QStringLiteral("keyring-token")))
            QSKIP("no keyring in this session (run scripts/test)");
        Setup s;
        FakeHttpServer server;
        server.route("POST", kPath, FakeHttpServer::Response::json(200, "{}"));
        AnalyticsSwitch enabled(s.defaults);
        AnalyticsQueue queue(enabled, s.queueFile);
        // No token callback is passed here, so the uploader falls back to the stored session
        // token.
        AnalyticsUploader uploader(enabled, queue, QUrl(server.baseUrl() + QStringLiteral("/api/v1/events")));
        queue.enqueue(makeEvent(1), {});
        uploader.flush();
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(server.requests().first().header("authorization"), QByteArray("Bearer keyring-token"));
        // The first batch has to be settled before the next flush, because a flush during a batch
        // starts nothing.
        QTRY_VERIFY(!uploader.isSending());

        HostingAPI::deleteSessionToken();
        queue.enqueue(makeEvent(2), {});
        uploader.flush();
        QVERIFY(server.waitForRequests(2));
        // The same uploader sends no header once the token is deleted, so the token has to be
        // looked up again for a later batch.
        QVERIFY(!server.requests().last().headers.contains("authorization"));
        QTRY_VERIFY(!uploader.isSending());
    }

    void loadAndServerFaultsKeepTheBatchAndBackOff_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("503") << 503;
        QTest::newRow("500") << 500;
        QTest::newRow("429") << 429;
    }
    void loadAndServerFaultsKeepTheBatchAndBackOff()
    {
        QFETCH(int, status);
        Fixture f;
        f.answer(status);
        f.fill(3);
        // Seconds to wait after each failure in a row: 30, doubled each time up to 960. The streak
        // stops counting at 6, so the seventh failure waits 960 again.
        const qint64 waits[] = {30, 60, 120, 240, 480, 960, 960};
        // In the first pass the clock goes from 1,000,000 to 1,029,999 ms, where a flush must do
        // nothing, and then to 1,030,000, where the flush at the top of the next pass must send.
        for (int i = 0; i < 7; ++i) {
            QVERIFY(f.flushAndSettle());
            QCOMPARE(f.server.requests().size(), i + 1);
            QCOMPARE(f.uploader->failureStreak(), qMin(i + 1, 6));
            QCOMPARE(f.pending(), range(1, 3)); // kept
            // Not one millisecond early...
            f.nowMs += waits[i] * 1000 - 1;
            f.uploader->flush();
            QVERIFY(!f.uploader->isSending());
            // ...and at once when the wait is over.
            f.nowMs += 1;
        }
        QVERIFY(QFile::exists(f.queueFile));

        // A success resets the back-off: the next flush may start at once.
        f.answer(200);
        // The last pass has already moved the clock past the seventh wait, so this flush can
        // start.
        QVERIFY(f.flushAndSettle());
        QCOMPARE(f.uploader->failureStreak(), 0);
        QVERIFY(f.queue.isEmpty());
        f.fill(1);
        f.uploader->flush();
        // The clock has not moved since the success, so a wait left over from before would show up
        // here.
        QVERIFY(f.uploader->isSending());
        QVERIFY(f.settle());
    }

    void refusedBatchesAreDroppedAndResetTheBackOff_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("400") << 400;
        QTest::newRow("404") << 404;
        QTest::newRow("401") << 401;
    }
    void refusedBatchesAreDroppedAndResetTheBackOff()
    {
        QFETCH(int, status);
        Fixture f;
        // A failure comes first so that the streak stands at 1. Only then does the 0 below prove
        // that the refusal reset it.
        f.answer(503);
        f.fill(2);
        QVERIFY(f.flushAndSettle());
        QCOMPARE(f.uploader->failureStreak(), 1);
        // Exactly the wait after one failure. Without this step the second flush would not start
        // and there would be no second request.
        f.nowMs += 30'000;
        f.answer(status);
        QVERIFY(f.flushAndSettle());
        QCOMPARE(f.server.requests().size(), 2);
        QCOMPARE(f.uploader->failureStreak(), 0);
        QVERIFY(f.queue.isEmpty());
        QVERIFY(!QFile::exists(f.queueFile));
    }

    void redirectIsNeitherFollowedNorRetried()
    {
        Fixture f;
        f.token = QStringLiteral("secret-token");
        FakeHttpServer::Response moved;
        // A 307 asks the client to repeat the same POST elsewhere, so following it would pass on
        // the events and the token to an address the server chose.
        moved.status = 307;
        moved.headers.append({"Location", f.server.baseUrl().toUtf8() + "/elsewhere"});
        f.server.route("POST", kPath, moved);
        f.fill(2);
        QVERIFY(f.flushAndSettle());
        // Leaves time for a second request to show up, as an immediate count could miss it.
        QTest::qWait(200);
        QCOMPARE(f.server.requests().size(), 1);
        QVERIFY(f.server.requestsTo("/elsewhere").isEmpty());
        QVERIFY(f.queue.isEmpty()); // an unusable answer drops the batch
    }

    void noReplyKeepsTheBatch()
    {
        // Listening and then closing yields a port number that was free a moment ago, so the
        // connection is refused at once rather than timing out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close(); // nothing listens there any more
        Fixture f(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/events").arg(port)));
        f.fill(2);
        QVERIFY(f.flushAndSettle());
        // A missing reply counts like a server fault: the batch stays and the back-off starts.
        QCOMPARE(f.uploader->failureStreak(), 1);
        QCOMPARE(f.pending(), range(1, 2));
    }

    void switchedOffOrEmptySendsNothing()
    {
        Fixture f;
        f.answer(200);
        f.uploader->flush(); // empty queue: no request, no back-off
        QVERIFY(f.settle());
        QCOMPARE(f.uploader->failureStreak(), 0);

        // Filled before the switch goes off, because the queue would not store the events
        // afterwards.
        f.fill(2);
        f.defaults.setBool(QStringLiteral("analyticsEnabled"), false);
        f.uploader->flush();
        QVERIFY(!f.uploader->isSending());
        QTest::qWait(200);
        QCOMPARE(f.server.requests().size(), 0);
    }

    void defaultEndpointIsEventsUnderTheApiRoot()
    {
        // The hosting client reads its settings once per process; none are set here.
        QCOMPARE(AnalyticsUploader::defaultEndpoint(),
                 std::optional<QUrl>(QUrl(HostingAPI::baseURL().toString() + QStringLiteral("/events"))));
    }

    void withoutAnEndpointEventsStayQueued()
    {
        Setup s;
        AnalyticsSwitch enabled(s.defaults);
        AnalyticsQueue queue(enabled, s.queueFile);
        // Here nullopt goes straight to the uploader and means there is nowhere to send to. The
        // fixture would put its own server in that place.
        AnalyticsUploader uploader(enabled, queue, std::nullopt);
        queue.enqueue(makeEvent(1), {});
        uploader.flush();
        QVERIFY(!uploader.isSending());
        QVERIFY(!queue.isEmpty());
    }
};

QUILTRA_TEST_MAIN(TestAnalyticsUploader)
#include "tst_AnalyticsUploader.moc"
