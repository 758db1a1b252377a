#include "live/IcecastStreamer.h"

#include "hosting/HostingAPI.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "support/AudioDeviceFixtures.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/IcecastListener.h"
#include "support/IcecastServer.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "support/ToneAnalysis.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

using Kind = IcecastStreamer::State::Kind;

namespace
{

QString probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_name,profile,channels,sample_rate"), QStringLiteral("-of"),
            QStringLiteral("default=nw=1"), path });
    ffprobe.waitForFinished(60000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

} // namespace

class TestLiveBroadcast : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    IcecastServer m_server;

    LiveConnection connection() const
    {
        LiveConnection c;
        c.host = QStringLiteral("127.0.0.1");
        c.port = m_server.port();
        c.mount = m_server.mount();
        c.username = m_server.user();
        c.password = m_server.password();
        c.format = QStringLiteral("aac");
        return c;
    }

    // Goes live on the test server. icecast2 frees a mount a moment after its source
    // left, so a start right after an earlier test's broadcast may be refused as the
    // slot being taken; that refusal is retried for a while.
    bool goLive(IcecastStreamer& streamer)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            streamer.start(connection());
            if (!QTest::qWaitFor(
                    [&] {
                        return streamer.state().kind == Kind::live
                            || streamer.state().kind == Kind::failed;
                    },
                    20000))
                return false;
            if (streamer.state().kind == Kind::live)
                return true;
            const bool taken = streamer.state().message == QStringLiteral("放送枠の時間外です");
            streamer.stop();
            if (!taken)
                return false;
            QTest::qWait(500);
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString raw = m_dir.filePath(QStringLiteral("mic.raw"));
        // The test device has no clock: the broadcast takes it at real time.
        QVERIFY(fixtures::multichannelRaw(raw, 300));
        fixtures::useTestAudioDevices(raw);
        QVERIFY2(m_server.start(), qPrintable(m_server.errorLog()));
    }
    void cleanupTestCase() { m_server.kill(); }

    // The stream a listener gets is mono AAC LC at the capture rate, decodes cleanly,
    // carries the microphone's tone, and the opening jingle once.
    void listenerHearsTheBroadcast()
    {
        Defaults defaults;
        FakeHostingService service;
        service.configure(defaults);
        const QString jinglePath = m_dir.filePath(QStringLiteral("jingle.mp3"));
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=2000:duration=1:sample_rate=44100"),
                QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                QStringLiteral("libmp3lame"), jinglePath }));
        QFile jingle(jinglePath);
        QVERIFY(jingle.open(QIODevice::ReadOnly));
        service.files.insert(QStringLiteral("opening.mp3"), jingle.readAll());

        IcecastStreamer streamer;
        QVERIFY2(goLive(streamer), qPrintable(streamer.state().message));
        const double rate = streamer.sampleRate();
        QVERIFY(rate > 0);
        IcecastListener listener(m_server.port(), m_server.mount());
        QTRY_VERIFY_WITH_TIMEOUT(listener.seconds(rate) > 1.0, 20000);
        QCOMPARE(listener.status(), QByteArray("HTTP/1.0 200 OK"));

        QFuture<void> opening = streamer.playOpeningJingle(
            service.server().baseUrl() + QStringLiteral("/files/opening.mp3"));
        QVERIFY(testsupport::waitFor(opening));
        QTRY_VERIFY_WITH_TIMEOUT(listener.seconds(rate) > 6.0, 60000);
        QVERIFY(!streamer.levels().isEmpty());
        QVERIFY(streamer.levels().size() <= IcecastStreamer::kMaxLevels);
        streamer.stop();
        QVERIFY(QDir(AppPaths::temporaryFolder())
                    .entryList({ QStringLiteral("openingjingle-*.mp3") })
                    .size()
            == 1);

        // The server hands a listener its stream from a point of its own choosing, so
        // the listener starts at the first whole frame, as players do.
        const QByteArray body = listener.frames();
        QVERIFY(listener.firstFrame() >= 0 && listener.firstFrame() < 8192);
        const QString capture = m_dir.filePath(QStringLiteral("capture.aac"));
        QFile out(capture);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(body);
        out.close();
        QCOMPARE(body.left(3).toHex(' '),
            QByteArray(rate == 48000 ? "ff f1 4c"
                    : rate == 44100  ? "ff f1 50"
                                     : "?"));
        QCOMPARE(probe(capture),
            QStringLiteral("codec_name=aac\nprofile=LC\nsample_rate=%1\nchannels=1").arg(rate));
        const testsupport::DecodedAudio decoded = testsupport::decodeAudio(capture, rate);
        QCOMPARE(decoded.exitCode, 0);
        QCOMPARE(decoded.errors, QByteArray());
        QVERIFY(decoded.samples.size() > size_t(5 * rate));

        const testsupport::Heard heard = testsupport::listen(decoded.samples, rate);
        QVERIFY2(heard.toneWindows >= heard.windows - 2,
            qPrintable(QStringLiteral("%1 of %2").arg(heard.toneWindows).arg(heard.windows)));
        QCOMPARE(heard.jingleRuns, 1);
        QVERIFY2(heard.jingleWindows >= 18 && heard.jingleWindows <= 22,
            qPrintable(QString::number(heard.jingleWindows)));
    }

    // A pad pressed twice plays its sound twice in a row, from one decoding: the file is
    // gone before the second press.
    void samePadTwicePlaysTwice()
    {
        const QString pad = m_dir.filePath(QStringLiteral("pad.wav"));
        QVERIFY(fixtures::tone(pad, 1.0, 2000, 44100, 2, 0.2));
        IcecastStreamer streamer;
        QVERIFY2(goLive(streamer), qPrintable(streamer.state().message));
        const double rate = streamer.sampleRate();
        IcecastListener listener(m_server.port(), m_server.mount());
        QTRY_VERIFY_WITH_TIMEOUT(listener.seconds(rate) > 1.0, 20000);
        streamer.playJingle(pad);
        QVERIFY(QFile::remove(pad));
        streamer.playJingle(pad);
        QTRY_VERIFY_WITH_TIMEOUT(listener.seconds(rate) > 5.0, 60000);
        streamer.stop();
        const QString capture = m_dir.filePath(QStringLiteral("pads.aac"));
        QFile out(capture);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(listener.frames());
        out.close();
        const testsupport::Heard heard
            = testsupport::listen(testsupport::decodeAudio(capture, rate).samples, rate);
        QCOMPARE(heard.jingleRuns, 1);
        QVERIFY2(heard.jingleWindows >= 38 && heard.jingleWindows <= 42,
            qPrintable(QString::number(heard.jingleWindows)));
    }

    void refusalsOfTheServer()
    {
        LiveConnection wrong = connection();
        wrong.password = QStringLiteral("not-the-password");
        IcecastStreamer streamer;
        streamer.start(wrong);
        QTRY_VERIFY_WITH_TIMEOUT(streamer.state().kind == Kind::failed, 20000);
        QCOMPARE(
            streamer.state().message, QStringLiteral("認証に失敗しました(枠の資格情報が無効)"));

        IcecastStreamer first;
        QVERIFY2(goLive(first), qPrintable(first.state().message));
        IcecastStreamer second;
        second.start(connection());
        QTRY_VERIFY_WITH_TIMEOUT(second.state().kind == Kind::failed, 20000);
        QCOMPARE(second.state().message, QStringLiteral("放送枠の時間外です"));
        first.stop();
    }

    // A mount with a space goes out percent-encoded, which icecast2 takes, and a
    // listener finds the stream under the same encoded path.
    void mountWithASpaceGoesLive()
    {
        LiveConnection c = connection();
        c.mount = QStringLiteral("/朝の 番組");
        c.username = QStringLiteral("source");
        c.password = m_server.sourcePassword();
        IcecastStreamer streamer;
        streamer.start(c);
        QTRY_VERIFY2_WITH_TIMEOUT(streamer.state().kind == Kind::live,
            qPrintable(streamer.state().message + m_server.errorLog()), 20000);
        QTcpSocket listener;
        listener.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(listener.waitForConnected(5000));
        listener.write("GET /%E6%9C%9D%E3%81%AE%20%E7%95%AA%E7%B5%84 HTTP/1.0\r\n\r\n");
        QByteArray answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += listener.readAll();
                return answer.contains("\r\n\r\n");
            },
            10000));
        QVERIFY2(answer.startsWith("HTTP/1.0 200"), answer.left(200).constData());
        streamer.stop();
    }

    void noServerIsAWaitingError()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        LiveConnection c = connection();
        c.port = closed.serverPort();
        closed.close();
        IcecastStreamer streamer;
        streamer.start(c);
        QTRY_VERIFY_WITH_TIMEOUT(streamer.state().kind == Kind::failed, 20000);
        QVERIFY2(streamer.state().message.startsWith(QStringLiteral("接続待機エラー: ")),
            qPrintable(streamer.state().message));
    }

    // A server that dies on air ends the broadcast; after stop a new start goes live.
    void serverKilledOnAir()
    {
        IcecastStreamer streamer;
        QVERIFY2(goLive(streamer), qPrintable(streamer.state().message));
        QTRY_VERIFY_WITH_TIMEOUT(streamer.level() > 0, 20000);
        m_server.kill();
        QTRY_VERIFY_WITH_TIMEOUT(streamer.state().kind == Kind::failed, 30000);
        QVERIFY2(streamer.state().message.startsWith(QStringLiteral("接続に失敗しました: ")),
            qPrintable(streamer.state().message));
        QCOMPARE(streamer.level(), 0.0f);
        QVERIFY(streamer.levels().isEmpty());
        QCOMPARE(streamer.elapsed(), 0.0);
        QCOMPARE(streamer.sampleRate(), 0.0);

        QVERIFY(m_server.start());
        streamer.start(connection()); // failed: ignored until stop
        QCOMPARE(streamer.state().kind, Kind::failed);
        streamer.stop();
        streamer.start(connection());
        QTRY_VERIFY2_WITH_TIMEOUT(
            streamer.state().kind == Kind::live, qPrintable(streamer.state().message), 20000);
        streamer.stop();
        QCOMPARE(streamer.state().kind, Kind::idle);
    }

    // A server that stops reading fails the broadcast once audio waits too long to be
    // sent; stop returns at once.
    void pausedServerFails()
    {
        IcecastStreamer streamer;
        QVERIFY2(goLive(streamer), qPrintable(streamer.state().message + m_server.errorLog()));
        QTest::qWait(3000); // the server's receive window grows while it reads
        QElapsedTimer paused;
        paused.start();
        m_server.pause();
        // Long before the stopped server's receive window is full (minutes of audio on
        // loopback), the window it advertises has only shrunk for seconds.
        QTRY_VERIFY_WITH_TIMEOUT(streamer.state().kind == Kind::failed, 60000);
        QVERIFY2(paused.elapsed() < 10000, qPrintable(QString::number(paused.elapsed())));
        QVERIFY2(streamer.state().message.startsWith(QStringLiteral("接続に失敗しました: ")),
            qPrintable(streamer.state().message));
        streamer.stop();
        QCOMPARE(streamer.state().kind, Kind::idle);
        m_server.resume();

        // Stopping while the server does not read returns at once as well.
        QVERIFY(m_server.start());
        streamer.start(connection());
        QTRY_VERIFY2_WITH_TIMEOUT(streamer.state().kind == Kind::live,
            qPrintable(streamer.state().message + m_server.errorLog()), 20000);
        m_server.pause();
        QTest::qWait(500);
        streamer.stop();
        QCOMPARE(streamer.state().kind, Kind::idle);
        m_server.resume();
    }
};

QUILTRA_TEST_MAIN(TestLiveBroadcast)
#include "tst_LiveBroadcast.moc"
