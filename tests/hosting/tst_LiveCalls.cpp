#include "hosting/HostingAPILive.h"
#include "platform/Defaults.h"
#include "platform/ServiceErrors.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QJsonArray>

using testsupport::failureOf;
using testsupport::waitFor;
using Response = FakeHttpServer::Response;

namespace {

// "created:<id>", "onboarding:<pending>" or "rejected:<reason>".
QString describe(const LiveBookResult& result)
{
    if (const auto* c = std::get_if<LiveBookResult::Created>(&result.outcome))
        return QStringLiteral("created:") + c->reservation.id;
    if (const auto* n = std::get_if<LiveBookResult::NeedsOnboarding>(&result.outcome))
        return QStringLiteral("onboarding:") + (n->pending ? QStringLiteral("true") : QStringLiteral("false"));
    return QStringLiteral("rejected:") + std::get<LiveBookResult::Rejected>(result.outcome).reason;
}

const QByteArray kReservation = R"({"reservation":{"id":"r9","slotStart":"s","labelJst":"l","durationMin":30,"status":"approved"}})";

} // namespace

class TestLiveCalls : public QObject {
    Q_OBJECT
    FakeHostingService m_service;
    const QString m_token = QStringLiteral("session-token-1");

    template <typename T>
    T ok(QFuture<T> f)
    {
        [&] { QVERIFY(waitFor(f)); }();
        return f.result();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Defaults defaults;
        m_service.configure(defaults);
    }
    void init() { m_service.reset(); }

    void bookingOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("201 created") << 201 << kReservation << QStringLiteral("created:r9");
        QTest::newRow("200 created") << 200 << kReservation << QStringLiteral("created:r9");
        QTest::newRow("202 created") << 202 << kReservation << QStringLiteral("created:r9");
        QTest::newRow("pending review") << 403 << QByteArray(R"({"code":"onboarding_pending","message":"m"})")
                                        << QStringLiteral("onboarding:true");
        QTest::newRow("must apply") << 403 << QByteArray(R"({"code":"onboarding"})")
                                    << QStringLiteral("onboarding:false");
        QTest::newRow("other onboarding code") << 403 << QByteArray(R"({"code":"onboarding_rejected"})")
                                               << QStringLiteral("onboarding:false");
        QTest::newRow("other code with message") << 409 << QByteArray(R"({"code":"slot_taken","message":"埋まっています"})")
                                                 << QStringLiteral("rejected:埋まっています");
        QTest::newRow("other code without message") << 409 << QByteArray(R"({"code":"slot_taken"})")
                                                    << QStringLiteral(R"(rejected:{"code":"slot_taken"})");
        QTest::newRow("code not a text") << 409 << QByteArray(R"({"code":5,"message":"m"})")
                                         << QStringLiteral("rejected:m");
        QTest::newRow("nested error message") << 422 << QByteArray(R"({"error":{"message":"週の上限です"}})")
                                              << QStringLiteral("rejected:週の上限です");
        QTest::newRow("plain text") << 500 << QByteArray("Internal error") << QStringLiteral("rejected:Internal error");
        QTest::newRow("empty") << 502 << QByteArray() << QStringLiteral("rejected:");
    }
    void bookingOutcome()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        m_service.server().route("POST", "/api/v1/live/reservations", Response::json(status, body));
        const LiveBookResult result = ok(HostingAPI::bookLiveSlot(
            m_token, QStringLiteral("2024-05-01T11:00:00Z"), std::nullopt, std::nullopt, std::nullopt));
        QCOMPARE(describe(result), outcome);
    }

    void expiredSessionFailsTheBookingAsEveryCall()
    {
        m_service.sessionToken = QStringLiteral("renewed");
        auto f = HostingAPI::bookLiveSlot(m_token, QStringLiteral("2024-05-01T11:00:00Z"),
                                          std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(waitFor(f));
        const auto e = failureOf<HostingAPIError>(f);
        QVERIFY(e);
        QCOMPARE(e->kind(), HostingAPIError::Kind::Http);
        QCOMPARE(e->status(), 401);
        QCOMPARE(e->message(), QStringLiteral("サーバーエラー(401): Unauthorized"));
    }

    void successWithoutAReservationFails()
    {
        m_service.server().route("POST", "/api/v1/live/reservations",
                                 Response::json(200, R"({"message":"ok"})"));
        auto f = HostingAPI::bookLiveSlot(m_token, QStringLiteral("s"), std::nullopt, std::nullopt,
                                          std::nullopt);
        QVERIFY(waitFor(f));
        QVERIFY(testsupport::hasFailed(f));
    }

    void undecodableCreatedBodyFails()
    {
        m_service.server().route("POST", "/api/v1/live/reservations",
                                 Response::json(201, R"({"reservation":{"id":"r9"}})"));
        auto f = HostingAPI::bookLiveSlot(m_token, QStringLiteral("s"), std::nullopt, std::nullopt,
                                          std::nullopt);
        QVERIFY(waitFor(f));
        QVERIFY(failureOf<DecodingError>(f));
    }

    void bookingAgainstTheService()
    {
        const QString free = QStringLiteral("2024-05-01T11:00:00Z");
        const LiveBookResult booked =
            ok(HostingAPI::bookLiveSlot(m_token, free, QStringLiteral("朝"), std::nullopt, QStringLiteral("my-show")));
        const auto* created = std::get_if<LiveBookResult::Created>(&booked.outcome);
        QVERIFY(created);
        QCOMPARE(created->reservation.title, std::optional<QString>(QStringLiteral("朝")));
        QCOMPARE(created->reservation.showSlug, std::optional<QString>(QStringLiteral("my-show")));
        QCOMPARE(created->reservation.note, std::nullopt);

        const LiveBookResult taken = ok(HostingAPI::bookLiveSlot(
            m_token, QStringLiteral("2024-05-01T11:30:00Z"), std::nullopt, std::nullopt, std::nullopt));
        QCOMPARE(describe(taken), QStringLiteral("rejected:この枠はすでに予約されています"));

        m_service.broadcaster = QJsonObject{{QStringLiteral("status"), QStringLiteral("none")}};
        QCOMPARE(describe(ok(HostingAPI::bookLiveSlot(m_token, free, std::nullopt, std::nullopt, std::nullopt))),
                 QStringLiteral("onboarding:false"));
        const BroadcasterProfile applied = ok(HostingAPI::submitLiveOnboarding(m_token, QStringLiteral("やまだ")));
        QCOMPARE(applied.status, QStringLiteral("pending"));
        QCOMPARE(applied.displayName, std::optional<QString>(QStringLiteral("やまだ")));
        QCOMPARE(describe(ok(HostingAPI::bookLiveSlot(m_token, free, std::nullopt, std::nullopt, std::nullopt))),
                 QStringLiteral("onboarding:true"));
    }

    void readingTheLiveState()
    {
        const LiveOnboardingResponse onboarding = ok(HostingAPI::fetchLiveOnboarding(m_token));
        QCOMPARE(onboarding.broadcaster.status, QStringLiteral("approved"));
        QVERIFY(!onboarding.guidelines.isEmpty());

        const LiveSlotsResponse slots = ok(HostingAPI::fetchLiveSlots(m_token));
        QCOMPARE(slots.slotMinutes, qint64(30));
        QCOMPARE(slots.weeklyLimit, qint64(2));
        QCOMPARE(slots.slots.size(), 2);
        QVERIFY(!slots.slots[1].available);

        const LiveReservationsResponse reservations = ok(HostingAPI::fetchLiveReservations(m_token));
        QCOMPARE(reservations.reservations.first().streamer->username, QStringLiteral("source"));

        const LiveGoLiveInfo info = ok(HostingAPI::fetchGoLiveInfo(m_token, QStringLiteral("res-1")));
        QCOMPARE(info.connection->port, qint64(8000));
        QCOMPARE(info.connection->format, QStringLiteral("aac"));

        auto cancel = HostingAPI::cancelLiveReservation(m_token, QStringLiteral("res-1"));
        QVERIFY(waitFor(cancel));
        QVERIFY(!testsupport::hasFailed(cancel));
        QVERIFY(m_service.reservations.isEmpty());
    }

    void answersThatDoNotDecodeFail()
    {
        m_service.broadcaster = QJsonObject{{QStringLiteral("displayName"), QStringLiteral("x")}};
        auto slots = HostingAPI::fetchLiveSlots(m_token);
        QVERIFY(waitFor(slots));
        QCOMPARE(failureOf<DecodingError>(slots)->key(), QStringLiteral("status"));

        m_service.server().route("GET", "/api/v1/live/reservations/r1", Response::json(200, "{}"));
        const LiveGoLiveInfo empty = ok(HostingAPI::fetchGoLiveInfo(m_token, QStringLiteral("r1")));
        QVERIFY(!empty.connection);
        QVERIFY(!empty.openingJingleURL);

        m_service.server().route("POST", "/api/v1/live/onboarding", Response::json(200, R"({"profile":{}})"));
        auto submit = HostingAPI::submitLiveOnboarding(m_token, QStringLiteral("x"));
        QVERIFY(waitFor(submit));
        QCOMPARE(failureOf<DecodingError>(submit)->key(), QStringLiteral("broadcaster"));

        m_service.server().route("GET", "/api/v1/live/onboarding", Response::json(401, R"({"message":"no"})"));
        auto onboarding = HostingAPI::fetchLiveOnboarding(m_token);
        QVERIFY(waitFor(onboarding));
        QCOMPARE(failureOf<HostingAPIError>(onboarding)->status(), 401);
    }
};

QUILTRA_TEST_MAIN(TestLiveCalls)
#include "tst_LiveCalls.moc"
