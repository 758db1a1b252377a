#include "camera/RemoteCameraProtocol.h"

#include "support/TestMain.h"

#include <QJsonDocument>

using RemoteCameraProtocol::Command;

namespace
{

const char* const kClip
    = R"({"id":"6f1c2a9e-1b2c-4d3e-8f90-0a1b2c3d4e5f","fileName":"c.mov",)"
      R"("displayName":"カメラ 1","createdAt":0,"duration":3.5,"transferred":true})";

QByteArray clipListWith(const QByteArray& clip)
{
    return R"({"kind":"clipList","hostTime":1,"clips":[)" + clip + "]}";
}

QByteArray clipWithout(const char* key)
{
    QJsonObject clip = QJsonDocument::fromJson(kClip).object();
    clip.remove(QString::fromLatin1(key));
    return QJsonDocument(clip).toJson(QJsonDocument::Compact);
}

} // namespace

class TestRemoteCameraProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("valid");

        QTest::newRow("ping") << QByteArray(R"({"kind":"ping","hostTime":1.5})") << true;
        QTest::newRow("pong with peer time")
            << QByteArray(R"({"kind":"pong","hostTime":1,"peerTime":2})") << true;
        QTest::newRow("clip list") << clipListWith(kClip) << true;
        QTest::newRow("null optionals are absent") << QByteArray(
            R"({"kind":"clipList","hostTime":1,"clips":null,"serviceName":null,"peerTime":null})")
                                                   << true;
        QTest::newRow("unknown keys ignored")
            << QByteArray(R"({"kind":"stop","hostTime":1,"extra":[1]})") << true;

        QTest::newRow("empty message") << QByteArray() << false;
        QTest::newRow("not JSON") << QByteArray("ping") << false;
        QTest::newRow("an array") << QByteArray(R"([{"kind":"ping","hostTime":1}])") << false;
        QTest::newRow("no kind") << QByteArray(R"({"hostTime":1})") << false;
        QTest::newRow("no host time") << QByteArray(R"({"kind":"ping"})") << false;
        QTest::newRow("null host time")
            << QByteArray(R"({"kind":"ping","hostTime":null})") << false;
        QTest::newRow("host time as text")
            << QByteArray(R"({"kind":"ping","hostTime":"1"})") << false;
        QTest::newRow("unknown kind") << QByteArray(R"({"kind":"zoom","hostTime":1})") << false;
        QTest::newRow("kind in other case")
            << QByteArray(R"({"kind":"Ping","hostTime":1})") << false;
        QTest::newRow("clip ID not a UUID")
            << QByteArray(R"({"kind":"clipTransferred","hostTime":1,"clipID":"x"})") << false;
        for (const char* key :
            { "id", "fileName", "displayName", "createdAt", "duration", "transferred" }) {
            QTest::addRow("clip without %s", key) << clipListWith(clipWithout(key)) << false;
        }
    }
    void decoding()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, valid);
        QCOMPARE(Command::decode(message).has_value(), valid);
    }

    void clipListReadsEveryField()
    {
        const auto command = Command::decode(clipListWith(kClip));
        QVERIFY(command && command->clips);
        QCOMPARE(command->kind, Command::Kind::ClipList);
        QVERIFY(!command->serviceName);
        const CameraClip clip = command->clips->first();
        QCOMPARE(clip.id, QStringLiteral("6F1C2A9E-1B2C-4D3E-8F90-0A1B2C3D4E5F"));
        QCOMPARE(clip.displayName, QStringLiteral("カメラ 1"));
        QCOMPARE(clip.duration, 3.5);
        QVERIFY(clip.transferred);
        // The clip's own epoch is 2001, not 1970.
        QCOMPARE(clip.createdAtUnix(), 978307200.0);
    }

    void writingIsCompactWithoutAbsentKeys()
    {
        const QByteArray ping = Command { .kind = Command::Kind::Ping, .hostTime = 12.5 }.encoded();
        QCOMPARE(ping.count(' '), 0);
        const QJsonObject obj = QJsonDocument::fromJson(ping).object();
        QCOMPARE(obj.keys(), QStringList({ "hostTime", "kind" }));
        QCOMPARE(obj.value(QStringLiteral("kind")).toString(), QStringLiteral("ping"));

        const QByteArray done = Command { .kind = Command::Kind::ClipTransferred,
            .hostTime = 1,
            .clipID = QStringLiteral("6f1c2a9e-1b2c-4d3e-8f90-0a1b2c3d4e5f") }
                                    .encoded();
        QVERIFY(done.contains(R"("clipID":"6F1C2A9E-1B2C-4D3E-8F90-0A1B2C3D4E5F")"));

        // A time that JSON cannot carry is not sent at all.
        const Command notANumber { .kind = Command::Kind::Ping, .hostTime = qQNaN() };
        QVERIFY(notANumber.encoded().isEmpty());
    }

    void roundTrip()
    {
        CameraClip clip { .id = QStringLiteral("6F1C2A9E-1B2C-4D3E-8F90-0A1B2C3D4E5F"),
            .fileName = QStringLiteral("a|b.mov"),
            .displayName = QStringLiteral("テイク"),
            .createdAt = 789.25,
            .duration = 61,
            .transferred = false };
        const Command sent { .kind = Command::Kind::ClipList,
            .hostTime = 1700000000.125,
            .peerTime = 3,
            .clips = QList<CameraClip> { clip },
            .serviceName = QStringLiteral("iPhone (2)") };
        const auto read = Command::decode(sent.encoded());
        QVERIFY(read);
        QCOMPARE(read->hostTime, sent.hostTime);
        QCOMPARE(read->peerTime, sent.peerTime);
        QCOMPARE(read->clips, sent.clips);
        QCOMPARE(read->serviceName, sent.serviceName);
        QVERIFY(!read->clipID);
    }

    void firstByte_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("preview");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("JSON") << QByteArray("{\"kind\":\"ping\"}") << false;
        QTest::newRow("JPEG start") << QByteArray("\xFF\xD8\xFF\xE0", 4) << true;
        QTest::newRow("0xFF alone") << QByteArray("\xFF", 1) << true;
        QTest::newRow("0xFE") << QByteArray("\xFE\xD8", 2) << false;
    }
    void firstByte()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, preview);
        QCOMPARE(RemoteCameraProtocol::isPreviewFrame(message), preview);
    }

    void resourceNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("fileName");

        QTest::newRow("bar inside the file name")
            << QStringLiteral("ovcam|12.5|take|1.mov") << true << 12.5 << QStringLiteral("take|1");
        QTest::newRow("without .mov") << QStringLiteral("ovcam|1700000000|clip.mp4") << true
                                      << 1700000000.0 << QStringLiteral("clip.mp4");
        QTest::newRow("exponent and sign")
            << QStringLiteral("ovcam|-1e3|x.mov") << true << -1000.0 << QStringLiteral("x");
        QTest::newRow("only .mov stripped once")
            << QStringLiteral("ovcam|1|a.mov.mov") << true << 1.0 << QStringLiteral("a.mov");

        QTest::newRow("seconds not a number")
            << QStringLiteral("ovcam|abc|x.mov") << false << 0.0 << QString();
        QTest::newRow("empty middle dropped")
            << QStringLiteral("ovcam||x.mov") << false << 0.0 << QString();
        QTest::newRow("other prefix")
            << QStringLiteral("other|12.5|x.mov") << false << 0.0 << QString();
        QTest::newRow("nan") << QStringLiteral("ovcam|nan|x.mov") << false << 0.0 << QString();
        QTest::newRow("infinity") << QStringLiteral("ovcam|inf|x.mov") << false << 0.0 << QString();
        QTest::newRow("too large for a double")
            << QStringLiteral("ovcam|1e999|x.mov") << false << 0.0 << QString();
        QTest::newRow("space before seconds")
            << QStringLiteral("ovcam| 12|x.mov") << false << 0.0 << QString();
        QTest::newRow("two parts") << QStringLiteral("ovcam|12.5") << false << 0.0 << QString();
        QTest::newRow("empty file name")
            << QStringLiteral("ovcam|12.5|") << false << 0.0 << QString();
    }
    void resourceNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, matches);
        const auto parsed = RemoteCameraProtocol::parseResourceName(name);
        QCOMPARE(parsed.has_value(), matches);
        if (!matches)
            return;
        QTEST(parsed->seconds, "seconds");
        QTEST(parsed->fileName, "fileName");
    }

    void clockOffsetIsPeerTimeMinusTheMiddleOfTheRoundTrip()
    {
        // Sent at 100, answered at 104: the camera read its clock at our 102.
        QCOMPARE(RemoteCameraProtocol::clockOffset(502, 100, 104), 400.0);
        QCOMPARE(RemoteCameraProtocol::clockOffset(100, 100, 100), 0.0);
    }

    void clipRequestIs37Bytes()
    {
        const QByteArray request = RemoteCameraProtocol::clipRequest(
            QStringLiteral("6f1c2a9e-1b2c-4d3e-8f90-0a1b2c3d4e5f"));
        QCOMPARE(request.size(), 37);
        QCOMPARE(request, QByteArray("6F1C2A9E-1B2C-4D3E-8F90-0A1B2C3D4E5F\n"));
    }
};

QUILTRA_TEST_MAIN(TestRemoteCameraProtocol)
#include "tst_RemoteCameraProtocol.moc"
