#include "hosting/HostingRecords.h"
#include "hosting/LiveRecords.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"

#include <QJsonDocument>

namespace {

QJsonObject obj(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The key a decoding failure names, or "ok".
template <typename T>
QString decodeOutcome(const char* text)
{
    try {
        (void)T::fromJson(obj(text));
        return QStringLiteral("ok");
    } catch (const DecodingError& e) {
        return e.key();
    }
}

QStringList keys(const QJsonObject& o)
{
    QStringList k = o.keys();
    k.sort();
    return k;
}

const char* kDetailStart = R"({"slug":"s","title":"T","description":"d","author":"a","category":"c","language":"ja","explicit":false,"lumvikPodcastId":)";
const char* kEpisodeStart = R"({"id":"e1","title":"T","pubDate":"x","durationSec":61.5,"bytes":1024)";

const char* kSummary = R"({"slug":"s","title":"T","episodeCount":3,"radioZorvaiOptIn":true, "feedURL":"https://f/x.xml"})";

} // namespace

class TestHostingRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showSummaryIsStrict_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failingKey"); // "ok" when it decodes
        QTest::newRow("required only") << QByteArray(kSummary) << QStringLiteral("ok");
        QTest::newRow("unknown keys ignored")
            << QByteArray(R"({"slug":"s","title":"T","episodeCount":3,"radioZorvaiOptIn":false, "feedURL":"f","extra":{"x":1}})")
            << QStringLiteral("ok");
        QTest::newRow("opt-in missing")
            << QByteArray(R"({"slug":"s","title":"T","episodeCount":3,"feedURL":"f"})")
            << QStringLiteral("radioZorvaiOptIn");
        QTest::newRow("opt-in as text")
            << QByteArray(R"({"slug":"s","title":"T","episodeCount":3,"radioZorvaiOptIn":"true", "feedURL":"f"})")
            << QStringLiteral("radioZorvaiOptIn");
        QTest::newRow("feed null")
            << QByteArray(R"({"slug":"s","title":"T","episodeCount":3,"radioZorvaiOptIn":true, "feedURL":null})")
            << QStringLiteral("feedURL");
        QTest::newRow("count fractional")
            << QByteArray(R"({"slug":"s","title":"T","episodeCount":2.5,"radioZorvaiOptIn":true, "feedURL":"f"})")
            << QStringLiteral("episodeCount");
        QTest::newRow("role null is none")
            << QByteArray(R"({"slug":"s","title":"T","episodeCount":3,"radioZorvaiOptIn":true, "feedURL":"f","role":null})")
            << QStringLiteral("ok");
        QTest::newRow("role of another type")
            << QByteArray(R"({"slug":"s","title":"T","episodeCount":3,"radioZorvaiOptIn":true, "feedURL":"f","role":1})")
            << QStringLiteral("role");
        QTest::newRow("artwork of another type")
            << QByteArray(R"({"slug":"s","title":"T","episodeCount":3,"radioZorvaiOptIn":true, "feedURL":"f","artworkURL":false})")
            << QStringLiteral("artworkURL");
    }
    void showSummaryIsStrict()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failingKey);
        QCOMPARE(decodeOutcome<RemoteShowSummary>(json.constData()), failingKey);
    }

    void optionalKeysAreLeftOutWhenWriting()
    {
        const RemoteShowSummary s = RemoteShowSummary::fromJson(obj(kSummary));
        QCOMPARE(s.role, std::nullopt);
        QCOMPARE(s.lumvikRssURL, std::nullopt);
        QCOMPARE(keys(s.toJson()), QStringList({QStringLiteral("episodeCount"),
                                                QStringLiteral("feedURL"),
                                                QStringLiteral("radioZorvaiOptIn"),
                                                QStringLiteral("slug"), QStringLiteral("title")}));
        QCOMPARE(s.toJson(), obj(kSummary));

        RemoteShowSummary full = s;
        full.role = QStringLiteral("owner");
        full.artworkURL = QStringLiteral("https://a/p.png");
        full.lumvikListenURL = QStringLiteral("https://l/s");
        full.lumvikRssURL = QStringLiteral("https://l/s.xml");
        QCOMPARE(RemoteShowSummary::fromJson(full.toJson()), full);
        QCOMPARE(full.toJson().size(), 9);
    }

    void summariesCompareOverEveryField()
    {
        const RemoteShowSummary a = RemoteShowSummary::fromJson(obj(kSummary));
        RemoteShowSummary b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.episodeCount = 4;
        QVERIFY(a != b);
        b = a;
        b.role = QString();
        QVERIFY(a != b); // an empty role is not no role
    }

    void showDetailPodcastId_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<qint64>("value");
        QTest::newRow("integer") << QByteArray("12") << QStringLiteral("ok") << qint64(12);
        QTest::newRow("text") << QByteArray(R"("12")") << QStringLiteral("lumvikPodcastId")
                              << qint64(0);
        QTest::newRow("null") << QByteArray("null") << QStringLiteral("ok") << qint64(-1);
    }
    void showDetailPodcastId()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, outcome);
        QFETCH(qint64, value);
        const QByteArray text = QByteArray(kDetailStart) + id + '}';
        QCOMPARE(decodeOutcome<RemoteShowDetail>(text.constData()), outcome);
        if (outcome != QLatin1String("ok"))
            return;
        const RemoteShowDetail d = RemoteShowDetail::fromJson(obj(text.constData()));
        QCOMPARE(d.lumvikPodcastId, value < 0 ? std::nullopt : std::optional<qint64>(value));
        QCOMPARE(RemoteShowDetail::fromJson(d.toJson()).toJson(), d.toJson());
        QCOMPARE(d.toJson().contains(QStringLiteral("lumvikPodcastId")), value >= 0);
        QCOMPARE(d.toJson().value(QStringLiteral("explicit")), QJsonValue(false));
    }

    void episodeExternalFlag_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("external"); // -1 none, 0 false, 1 true
        QTest::newRow("false is kept") << QByteArray(R"(,"external":false)") << 0;
        QTest::newRow("true") << QByteArray(R"(,"external":true)") << 1;
        QTest::newRow("absent") << QByteArray() << -1;
        QTest::newRow("null") << QByteArray(R"(,"external":null)") << -1;
    }
    void episodeExternalFlag()
    {
        QFETCH(QByteArray, extra);
        QFETCH(int, external);
        const QByteArray text = QByteArray(kEpisodeStart) + extra + '}';
        const RemoteEpisode e = RemoteEpisode::fromJson(obj(text.constData()));
        QCOMPARE(e.external, external < 0 ? std::nullopt : std::optional<bool>(external == 1));
        QCOMPARE(e.durationSec, 61.5);
        QCOMPARE(RemoteEpisode::fromJson(e.toJson()), e);
        QCOMPARE(e.toJson().contains(QStringLiteral("external")), external >= 0);
    }

    void episodeRequiresItsKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failingKey");
        QTest::newRow("duration as text")
            << QByteArray(R"({"id":"e","title":"T","pubDate":"x","durationSec":"61","bytes":1})")
            << QStringLiteral("durationSec");
        QTest::newRow("bytes missing")
            << QByteArray(R"({"id":"e","title":"T","pubDate":"x","durationSec":61})")
            << QStringLiteral("bytes");
        QTest::newRow("id numeric")
            << QByteArray(R"({"id":7,"title":"T","pubDate":"x","durationSec":61,"bytes":1})")
            << QStringLiteral("id");
        QTest::newRow("notes of another type")
            << QByteArray(R"({"id":"e","title":"T","pubDate":"x","durationSec":61,"bytes":1, "notes":[]})")
            << QStringLiteral("notes");
    }
    void episodeRequiresItsKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failingKey);
        QCOMPARE(decodeOutcome<RemoteEpisode>(json.constData()), failingKey);
    }

    void userInfo()
    {
        const RemoteUserInfo u = RemoteUserInfo::fromJson(
            obj(R"({"sub":"u1","storageUsed":5000000000,"storageLimit":10000000000})"));
        QCOMPARE(u.storageUsed, qint64(5000000000));
        QCOMPARE(decodeOutcome<RemoteUserInfo>(R"({"sub":"u1","storageUsed":1})"),
                 QStringLiteral("storageLimit"));
    }

    void cloudTranscription_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failingKey");
        QTest::newRow("segments null, words absent")
            << QByteArray(R"({"text":"t","segments":null, "usage":{"usedSeconds":1,"limitSeconds":2,"remainingSeconds":1}})")
            << QStringLiteral("ok");
        QTest::newRow("usage missing") << QByteArray(R"({"text":"t"})") << QStringLiteral("usage");
        QTest::newRow("usage incomplete")
            << QByteArray(R"({"text":"t","usage":{"usedSeconds":1,"limitSeconds":2}})")
            << QStringLiteral("remainingSeconds");
        QTest::newRow("one bad word fails all")
            << QByteArray(R"({"text":"t","words":[{"word":"a","start":0,"end":1}, {"word":"b","start":"1","end":2}], "usage":{"usedSeconds":1,"limitSeconds":2,"remainingSeconds":1}})")
            << QStringLiteral("start");
        QTest::newRow("segment not an object")
            << QByteArray(R"({"text":"t","segments":[1], "usage":{"usedSeconds":1,"limitSeconds":2,"remainingSeconds":1}})")
            << QStringLiteral("segments");
    }
    void cloudTranscription()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failingKey);
        QCOMPARE(decodeOutcome<CloudTranscription>(json.constData()), failingKey);
        if (failingKey != QLatin1String("ok"))
            return;
        const CloudTranscription t = CloudTranscription::fromJson(obj(json.constData()));
        QVERIFY(!t.segments);
        QVERIFY(!t.words);
        QCOMPARE(keys(t.toJson()), QStringList({QStringLiteral("text"), QStringLiteral("usage")}));
    }

    void cloudTranscriptionRoundTrip()
    {
        const QJsonObject full = obj(R"({"text":"こんにちは 世界", "segments":[{"start":0,"end":1.25,"text":"こんにちは"}], "words":[{"word":"世界","start":1.25,"end":2}], "usage":{"usedSeconds":60,"limitSeconds":3600,"remainingSeconds":3540}})");
        const CloudTranscription t = CloudTranscription::fromJson(full);
        QCOMPARE(t.segments->first().end, 1.25);
        QCOMPARE(t.words->first().word, QStringLiteral("世界"));
        QCOMPARE(t.toJson(), full);
    }

    void chapterZeroesAreEqual()
    {
        const HostingChapter a{0.0, QStringLiteral("始まり")};
        const HostingChapter b{-0.0, QStringLiteral("始まり")};
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(keys(a.toJson()), QStringList({QStringLiteral("start"), QStringLiteral("title")}));
        QCOMPARE(HostingChapter::fromJson(HostingChapter{12.5, QStringLiteral("x")}.toJson()).start,
                 12.5);
    }

    void writersRefuseNonFiniteSeconds()
    {
        const HostingChapter c{std::nan(""), QStringLiteral("x")};
        QVERIFY_THROWS_EXCEPTION(EncodingError, c.toJson());
    }

    void liveRecordsAreStrict_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failingKey");
        QTest::newRow("slots: broadcaster without status")
            << QStringLiteral("slots")
            << QByteArray(R"({"broadcaster":{"displayName":"x"},"slotMinutes":30,"weeklyLimit":2, "slots":[]})")
            << QStringLiteral("status");
        QTest::newRow("slots: one bad slot")
            << QStringLiteral("slots")
            << QByteArray(R"({"broadcaster":{"status":"approved"},"slotMinutes":30,"weeklyLimit":2, "slots":[{"startUTC":"a","labelJst":"l","durationMin":30}]})")
            << QStringLiteral("available");
        QTest::newRow("go-live: empty") << QStringLiteral("golive") << QByteArray("{}")
                                        << QStringLiteral("ok");
        QTest::newRow("go-live: connection without host")
            << QStringLiteral("golive")
            << QByteArray(R"({"connection":{"port":8000,"mount":"/m","username":"u","password":"p", "tls":true,"format":"aac"}})")
            << QStringLiteral("ok");
        QTest::newRow("go-live: connection without port")
            << QStringLiteral("golive")
            << QByteArray(R"({"connection":{"host":"h","mount":"/m","username":"u","password":"p", "tls":true,"format":"aac"}})")
            << QStringLiteral("port");
        QTest::newRow("go-live: connection not an object")
            << QStringLiteral("golive") << QByteArray(R"({"connection":"h:8000"})")
            << QStringLiteral("connection");
        QTest::newRow("reservations: without streamer")
            << QStringLiteral("reservations")
            << QByteArray(R"({"broadcaster":{"status":"approved"},"reservations":[{"id":"r", "slotStart":"s","labelJst":"l","durationMin":30,"status":"pending"}]})")
            << QStringLiteral("ok");
        QTest::newRow("reservations: streamer without password")
            << QStringLiteral("reservations")
            << QByteArray(R"({"broadcaster":{"status":"approved"},"reservations":[{"id":"r", "slotStart":"s","labelJst":"l","durationMin":30,"status":"live", "streamer":{"username":"u"}}]})")
            << QStringLiteral("password");
        QTest::newRow("onboarding: guidelines missing")
            << QStringLiteral("onboarding") << QByteArray(R"({"broadcaster":{"status":"none"}})")
            << QStringLiteral("guidelines");
    }
    void liveRecordsAreStrict()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, failingKey);
        const char* text = json.constData();
        QString got;
        if (record == QLatin1String("slots"))
            got = decodeOutcome<LiveSlotsResponse>(text);
        else if (record == QLatin1String("golive"))
            got = decodeOutcome<LiveGoLiveInfo>(text);
        else if (record == QLatin1String("reservations"))
            got = decodeOutcome<LiveReservationsResponse>(text);
        else
            got = decodeOutcome<LiveOnboardingResponse>(text);
        QCOMPARE(got, failingKey);
    }

    void liveRecordsRoundTrip()
    {
        const QJsonObject reservations = obj(R"({"broadcaster":{"status":"approved", "displayName":"やまだ","reviewNote":"ok"}, "reservations":[{"id":"r1","slotStart":"2024-05-01T11:00:00Z","labelJst":"5/1 20:00", "durationMin":30,"status":"approved","showSlug":"s","title":"t","note":"n", "streamer":{"username":"u","password":"p"}}, {"id":"r2","slotStart":"2024-05-02T11:00:00Z","labelJst":"5/2 20:00", "durationMin":30,"status":"cancelled"}]})");
        const LiveReservationsResponse r = LiveReservationsResponse::fromJson(reservations);
        QCOMPARE(r.toJson(), reservations);
        QVERIFY(r.reservations[0].isActive());
        QVERIFY(!r.reservations[1].isActive());
        QCOMPARE(r.reservations[0].streamer->password, QStringLiteral("p"));
        QVERIFY(!r.reservations[1].streamer);
        QCOMPARE(LiveReservation::fromJson(r.reservations[0].toJson()), r.reservations[0]);
        const LiveReservation other = LiveReservation::fromJson(
            obj(R"({"id":"r1","slotStart":"2024-05-01T11:00:00Z","labelJst":"5/1 20:00","durationMin":30,"status":"approved","showSlug":"s","title":"t","note":"n","streamer":{"username":"u","password":"q"}})"));
        QVERIFY(other != r.reservations[0]); // credentials take part in equality

        const QJsonObject goLive = obj(R"({"connection":{"host":"h","port":8443,"mount":"/m", "username":"u","password":"p","tls":true,"format":"aac"}, "openingJingleURL":"jingle.mp3"})");
        QCOMPARE(LiveGoLiveInfo::fromJson(goLive).toJson(), goLive);
        QCOMPARE(LiveGoLiveInfo::fromJson(QJsonObject()).toJson(), QJsonObject());
    }
};

QUILTRA_TEST_MAIN(TestHostingRecords)
#include "tst_HostingRecords.moc"
