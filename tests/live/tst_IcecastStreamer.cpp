#include "live/IcecastStreamer.h"

#include "platform/AppPaths.h"
#include "support/AudioDeviceFixtures.h"
#include "support/FakeHttpServer.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTimer>

using State = IcecastStreamer::State;
using Kind = IcecastStreamer::State::Kind;

namespace
{

// A server that reads the request up to its empty line, then answers with scripted
// chunks, one per event-loop turn, and closes when told to.
class ScriptedPeer final : public QObject
{
public:
    QList<QByteArray> chunks;
    bool closeAfter = false;
    QByteArray request;
    int connections = 0;

    ScriptedPeer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    const bool complete = request.contains("\r\n\r\n");
                    request += socket->readAll();
                    if (!complete && request.contains("\r\n\r\n"))
                        answer(socket, 0);
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    void answer(QTcpSocket* socket, int index)
    {
        if (index < chunks.size()) {
            socket->write(chunks.at(index));
            socket->flush();
            // The next piece in a later read of the client.
            QTimer::singleShot(100, socket, [this, socket, index] { answer(socket, index + 1); });
            return;
        }
        if (closeAfter)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
};

LiveConnection connectionTo(quint16 port)
{
    LiveConnection c;
    c.host = QStringLiteral("127.0.0.1");
    c.port = port;
    c.mount = QStringLiteral("live");
    c.username = QStringLiteral("u");
    c.password = QStringLiteral("p");
    c.format = QStringLiteral("aac");
    return c;
}

} // namespace

class TestIcecastStreamer : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        const QString raw = m_dir.filePath(QStringLiteral("mic.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 60));
        fixtures::useTestAudioDevices(raw);
    }

    void requestFollowsTheConnection_data()
    {
        QTest::addColumn<QString>("mount");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("requestLine");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("mount without slash, MP3")
            << "live"
            << "MP3" << QByteArray("SOURCE /live HTTP/1.0") << QByteArray("audio/mpeg");
        QTest::newRow("mount with slash, aac")
            << "/a/b"
            << "aac" << QByteArray("SOURCE /a/b HTTP/1.0") << QByteArray("audio/aac");
        QTest::newRow("empty format")
            << "/live"
            << "" << QByteArray("SOURCE /live HTTP/1.0") << QByteArray("audio/aac");
        QTest::newRow("mount with a space and kana")
            << "/朝 の番組"
            << "aac" << QByteArray("SOURCE /%E6%9C%9D%20%E3%81%AE%E7%95%AA%E7%B5%84 HTTP/1.0")
            << QByteArray("audio/aac");
        QTest::newRow("mount with a percent sign")
            << "live%20x"
            << "aac" << QByteArray("SOURCE /live%2520x HTTP/1.0") << QByteArray("audio/aac");
    }
    void requestFollowsTheConnection()
    {
        QFETCH(QString, mount);
        QFETCH(QString, format);
        QFETCH(QByteArray, requestLine);
        QFETCH(QByteArray, contentType);
        LiveConnection c = connectionTo(8000);
        c.mount = mount;
        c.format = format;
        QCOMPARE(IcecastStreamer::sourceRequest(c),
            requestLine
                + "\r\nAuthorization: Basic dTpw\r\nUser-Agent: OrvantaStudio/1.0\r\n"
                  "Content-Type: "
                + contentType + "\r\nice-name: Orvanta Studio Live\r\nice-public: 0\r\n\r\n");
    }

    // What the server answers decides the state; the request goes out as built.
    void answerDecidesTheState_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        const int live = int(Kind::live);
        const int failed = int(Kind::failed);
        QTest::newRow("200 in two reads")
            << QList<QByteArray> { "HTTP/1.0 2", "00 OK\r\n\r\n" } << false << live << QString();
        QTest::newRow("100 continue, lower case")
            << QList<QByteArray> { "HTTP/1.1 100 continue\r\n\r\n" } << false << live << QString();
        QTest::newRow("200 with a 401 in a header")
            << QList<QByteArray> { "HTTP/1.0 200 OK\r\nContent-Length: 401\r\n\r\n" } << false
            << live << QString();
        QTest::newRow("401") << QList<QByteArray> { "HTTP/1.0 401 Authentication Required\r\n\r\n" }
                             << false << failed
                             << QStringLiteral("認証に失敗しました(枠の資格情報が無効)");
        QTest::newRow("403 mount in use")
            << QList<QByteArray> { "HTTP/1.0 403 Mountpoint in use\r\n\r\n" } << false << failed
            << QStringLiteral("放送枠の時間外です");
        QTest::newRow("complete 500")
            << QList<QByteArray> { "HTTP/1.0 500 Internal Server Error\r\n\r\n" } << false << failed
            << QStringLiteral("サーバーが接続を拒否しました");
        QTest::newRow("500 unterminated, then close")
            << QList<QByteArray> { "HTTP/1.0 500 Internal Server Error\r\n" } << true << failed
            << QStringLiteral("ハンドシェイク中に接続が閉じられました");
        QTest::newRow("closed without a word")
            << QList<QByteArray> {} << true << failed
            << QStringLiteral("ハンドシェイク中に接続が閉じられました");
    }
    void answerDecidesTheState()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, closeAfter);
        QFETCH(int, kind);
        QFETCH(QString, message);
        ScriptedPeer peer;
        peer.chunks = chunks;
        peer.closeAfter = closeAfter;
        IcecastStreamer streamer;
        streamer.start(connectionTo(peer.port()));
        QCOMPARE(streamer.state().kind, Kind::connecting);
        streamer.start(connectionTo(peer.port())); // ignored while connecting
        QTRY_VERIFY_WITH_TIMEOUT(streamer.state().kind != Kind::connecting, 20000);
        QCOMPARE(int(streamer.state().kind), kind);
        QCOMPARE(streamer.state().message, message);
        QCOMPARE(peer.connections, 1);
        QVERIFY(peer.request.startsWith("SOURCE /live HTTP/1.0\r\nAuthorization: Basic dTpw\r\n"));
        if (kind == int(Kind::live)) {
            QVERIFY(streamer.sampleRate() > 0);
            QTRY_VERIFY_WITH_TIMEOUT(!streamer.levels().isEmpty(), 20000);
        } else {
            QCOMPARE(streamer.sampleRate(), 0.0);
        }
        streamer.stop();
        QCOMPARE(streamer.state(), State());
        QCOMPARE(streamer.level(), 0.0f);
        QVERIFY(streamer.levels().isEmpty());
        QCOMPARE(streamer.sampleRate(), 0.0);
    }

    // Refusals before anything is opened.
    void unusableConnectionFailsAtOnce_data()
    {
        QTest::addColumn<QString>("host"); // "-": none
        QTest::addColumn<qint64>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("port 70000") << "127.0.0.1" << qint64(70000) << "ポートが不正です";
        QTest::newRow("negative port") << "127.0.0.1" << qint64(-1) << "ポートが不正です";
        QTest::newRow("empty host") << "" << qint64(8000) << "接続先ホストが不明です";
        QTest::newRow("no host, bad port") << "-" << qint64(70000) << "接続先ホストが不明です";
    }

    // A mount or user with a line break or another control character would split the
    // request: refused before anything is opened, with a message that names it.
    void controlCharactersAreRefused_data()
    {
        QTest::addColumn<QString>("mount");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("message");
        const QString mountText
            = QStringLiteral("マウント名に使えない文字(改行などの制御文字)が含まれています");
        const QString userText
            = QStringLiteral("ユーザー名に使えない文字(改行などの制御文字)が含まれています");
        QTest::newRow("mount with CR LF") << "/live\r\nX-Injected: 1"
                                          << "u" << mountText;
        QTest::newRow("mount with a lone LF") << "/live\nx"
                                              << "u" << mountText;
        QTest::newRow("mount with a tab") << "/li\tve"
                                          << "u" << mountText;
        QTest::newRow("user with CR") << "/live"
                                      << "u\rx" << userText;
        QTest::newRow("user with DEL") << "/live"
                                       << "u\x7f" << userText;
    }
    void controlCharactersAreRefused()
    {
        QFETCH(QString, mount);
        QFETCH(QString, user);
        QFETCH(QString, message);
        ScriptedPeer peer;
        LiveConnection c = connectionTo(peer.port());
        c.mount = mount;
        c.username = user;
        IcecastStreamer streamer;
        streamer.start(c);
        QCOMPARE(streamer.state(), State::failed(message));
        QTest::qWait(100);
        QCOMPARE(peer.connections, 0);
    }

    // A server that talks on and on without a verdict is cut off at the bound, at once,
    // rather than read (and searched) without end.
    void endlessAnswerBeforeTheVerdictFails()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        qint64 sent = 0;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            const auto more = [&sent, socket] {
                while (socket->state() == QAbstractSocket::ConnectedState
                    && socket->bytesToWrite() < 64 * 1024 && sent < (64 << 20)) {
                    socket->write(QByteArray(4096, 'x')); // never a line end
                    sent += 4096;
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
        });
        IcecastStreamer streamer;
        streamer.start(connectionTo(server.serverPort()));
        QTRY_VERIFY_WITH_TIMEOUT(streamer.state().kind == Kind::failed, 10000);
        QCOMPARE(streamer.state().message,
            QStringLiteral("サーバーの応答が長すぎるため、接続を中止しました"));
    }
    void unusableConnectionFailsAtOnce()
    {
        QFETCH(QString, host);
        QFETCH(qint64, port);
        QFETCH(QString, message);
        LiveConnection c = connectionTo(0);
        c.host = host == QLatin1String("-") ? std::nullopt : std::optional<QString>(host);
        c.port = port;
        IcecastStreamer streamer;
        QSignalSpy changes(&streamer, &IcecastStreamer::stateChanged);
        streamer.start(c);
        QCOMPARE(streamer.state(), State::failed(message));
        QCOMPARE(changes.size(), 1);
        // A failed streamer ignores start until it is stopped.
        streamer.start(connectionTo(8000));
        QCOMPARE(streamer.state(), State::failed(message));
        streamer.stop();
        QCOMPARE(streamer.state(), State());
        changes.clear();
        streamer.stop(); // idle: nothing at all
        QCOMPARE(changes.size(), 0);
    }

    void unreachableServerIsAWaitingError()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        IcecastStreamer streamer;
        streamer.start(connectionTo(port));
        QTRY_VERIFY_WITH_TIMEOUT(streamer.state().kind == Kind::failed, 20000);
        QVERIFY2(streamer.state().message.startsWith(QStringLiteral("接続待機エラー: ")),
            qPrintable(streamer.state().message));
        QVERIFY(streamer.state().message.size() > 9);
    }

    // A server that never answers is given up after the time-out; stop returns at once.
    void silentServerTimesOut()
    {
        ScriptedPeer peer;
        IcecastStreamer streamer;
        streamer.start(connectionTo(peer.port()));
        QTRY_VERIFY_WITH_TIMEOUT(
            streamer.state().kind == Kind::failed, IcecastStreamer::kVerdictTimeoutMs + 20000);
        QVERIFY2(streamer.state().message.startsWith(QStringLiteral("接続に失敗しました: ")),
            qPrintable(streamer.state().message));
    }

    // The opening jingle is fetched (and kept) even when the broadcast is no longer on
    // air; it lands in the temporary folder under a name of ours.
    void openingJingleDownload_data()
    {
        QTest::addColumn<QString>("path"); // on the loopback server
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("saved"); // file name pattern; empty: none
        QTest::newRow("mp3") << "/files/opening.mp3" << 200 << "openingjingle-*.mp3";
        QTest::newRow("no extension") << "/files/opening" << 200 << "openingjingle-*.mp3";
        QTest::newRow("other extension kept") << "/files/clip.WAV" << 200 << "openingjingle-*.WAV";
        QTest::newRow("extension that is no word") << "/files/a.m%20p3" << 200
                                                   << "openingjingle-*.mp3";
        QTest::newRow("not found") << "/files/gone.mp3" << 404 << "";
    }
    void openingJingleDownload()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, saved);
        QDir temporary(AppPaths::temporaryFolder());
        for (const QString& name : temporary.entryList({ QStringLiteral("openingjingle-*") }))
            temporary.remove(name);
        FakeHttpServer server;
        server.fallback([status](const FakeHttpServer::Request&) {
            FakeHttpServer::Response r;
            r.status = status;
            r.body = "ID3 not really audio";
            return r;
        });
        IcecastStreamer streamer;
        QVERIFY(testsupport::waitFor(streamer.playOpeningJingle(server.baseUrl() + path)));
        QCOMPARE(server.requests().size(), 1);
        const QStringList files = temporary.entryList({ QStringLiteral("openingjingle-*") });
        if (saved.isEmpty()) {
            QVERIFY2(files.isEmpty(), qPrintable(files.join(u' ')));
            return;
        }
        QCOMPARE(files.size(), 1);
        QVERIFY2(QDir::match(saved, files.first()), qPrintable(files.first()));
        QVERIFY(QRegularExpression(QStringLiteral("^openingjingle-[0-9A-F-]{36}\\."))
                    .match(files.first())
                    .hasMatch());
        QCOMPARE(streamer.state().kind, Kind::idle);
    }

    // Plain http to another host and other schemes are never fetched.
    void openingJingleRefusesUnsafeAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("http elsewhere") << "http://jingles.example.com/a.mp3";
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("not an address") << "::";
    }
    void openingJingleRefusesUnsafeAddresses()
    {
        QFETCH(QString, address);
        IcecastStreamer streamer;
        // Given up at once: nothing is sent anywhere.
        QVERIFY(streamer.playOpeningJingle(address).isFinished());
    }

    // Reports of a torn-down connection do not reach the next broadcast.
    void stopDuringConnectDropsLateReports()
    {
        ScriptedPeer peer;
        peer.chunks = { "HTTP/1.0 403 Forbidden\r\n\r\n" };
        IcecastStreamer streamer;
        streamer.start(connectionTo(peer.port()));
        streamer.stop();
        QCOMPARE(streamer.state(), State());
        QTest::qWait(300);
        QCOMPARE(streamer.state(), State());
    }
};

QUILTRA_TEST_MAIN(TestIcecastStreamer)
#include "tst_IcecastStreamer.moc"
