#include "hosting/HostingTransport.h"
#include "platform/PeerIdentity.h"
#include "platform/QuiltraError.h"
#include "platform/ServiceErrors.h"
#include "support/FakeHttpServer.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QNetworkReply>
#include <QSslServer>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <optional>

using testsupport::failureOf;
using testsupport::waitFor;
using Response = FakeHttpServer::Response;
using HostingAPI::transport::Incoming;
using HostingAPI::transport::Outgoing;

namespace
{

// Reads one request with a Content-Length body, answers it with fixed bytes, then closes
// (or keeps silent when the answer is empty). Keeps what it received.
class ScriptedServer final : public QObject
{
public:
    // With a TLS configuration, the server speaks https.
    explicit ScriptedServer(QByteArray answer, std::optional<QSslConfiguration> tls = {})
        : m_answer(std::move(answer))
        , m_scheme(tls ? QStringLiteral("https") : QStringLiteral("http"))
    {
        if (tls) {
            auto* server = new QSslServer(this);
            server->setSslConfiguration(*tls);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        m_server->listen(QHostAddress::LocalHost);
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            QTcpSocket* socket = m_server->nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { take(socket); });
        });
    }
    QUrl url() const
    {
        return QUrl(
            QStringLiteral("%1://127.0.0.1:%2/put").arg(m_scheme).arg(m_server->serverPort()));
    }
    QByteArray body;
    bool answered = false;
    // After the answer, this is sent over and over until the client goes: at once
    // while the socket takes it, or once each interval.
    QByteArray filler;
    int fillerEveryMs = 0;
    qint64 fillerSent = 0;

private:
    void keepTalking(QTcpSocket* socket)
    {
        if (fillerEveryMs > 0) {
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket] {
                if (socket->state() == QAbstractSocket::ConnectedState) {
                    socket->write(filler);
                    fillerSent += filler.size();
                }
            });
            timer->start(fillerEveryMs);
            return;
        }
        const auto more = [this, socket] {
            while (socket->state() == QAbstractSocket::ConnectedState
                && socket->bytesToWrite() < 256 * 1024) {
                socket->write(filler);
                fillerSent += filler.size();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, this, more);
        more();
    }

    void take(QTcpSocket* socket)
    {
        m_received += socket->readAll();
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        if (end < 0 || answered)
            return;
        const QByteArray head = m_received.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qint64 length
            = at < 0 ? 0 : head.mid(at + 15).split('\r').first().trimmed().toLongLong();
        if (m_received.size() - end - 4 < length)
            return;
        body = m_received.mid(end + 4, length);
        answered = true;
        if (m_answer.isEmpty())
            return;
        socket->write(m_answer);
        if (!filler.isEmpty())
            return keepTalking(socket);
        socket->disconnectFromHost();
    }

    QTcpServer* m_server = nullptr;
    QByteArray m_answer;
    QString m_scheme;
    QByteArray m_received;
};

} // namespace

class TestHostingFileUpload : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString file(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("body.bin"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        return path;
    }

    static Outgoing put(const QUrl& url, const QString& path)
    {
        Outgoing out;
        out.request = HostingAPI::transport::newRequest(url);
        out.method = "PUT";
        out.uploadFilePath = path;
        return out;
    }

    // Bytes that differ from piece to piece, so that a lost or repeated piece shows.
    static QByteArray pattern(qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + i / 4099) & 0xff);
        return bytes;
    }

private Q_SLOTS:
    void largeFileArrivesWholeWithProgress()
    {
        FakeHttpServer server;
        server.route("PUT", "/put", Response::json(201, R"({"ok":true})"));
        const QByteArray bytes = pattern((5 << 20) + 123); // crosses several pieces
        Outgoing out = put(QUrl(server.baseUrl() + QStringLiteral("/put?x=a%2Fb")), file(bytes));
        out.request.setRawHeader("Authorization", "Bearer t");
        QList<QPair<qint64, qint64>> progress;
        out.onUploadProgress = [&](qint64 sent, qint64 total) { progress.append({ sent, total }); };
        auto f = HostingAPI::transport::send(out);
        QVERIFY(waitFor(f));
        QCOMPARE(f.result().status, 201);
        QCOMPARE(f.result().body, QByteArray(R"({"ok":true})"));
        const FakeHttpServer::Request got = server.requests().value(0);
        QCOMPARE(got.method, QByteArray("PUT"));
        QCOMPARE(got.query, QByteArray("x=a%2Fb"));
        QCOMPARE(got.header("authorization"), QByteArray("Bearer t"));
        QCOMPARE(got.header("content-length"), QByteArray::number(bytes.size()));
        QVERIFY(got.body == bytes);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), qMakePair(qint64(bytes.size()), qint64(bytes.size())));
        for (qsizetype i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i].first >= progress[i - 1].first);
    }

    void emptyFileSendsAnEmptyBody()
    {
        FakeHttpServer server;
        server.route("PUT", "/put", Response::json(200, "{}"));
        auto f = HostingAPI::transport::send(
            put(QUrl(server.baseUrl() + QStringLiteral("/put")), file(QByteArray())));
        QVERIFY(waitFor(f));
        QCOMPARE(f.result().status, 200);
        QCOMPARE(server.requests().value(0).header("content-length"), QByteArray("0"));
    }

    void answerFraming_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("networkError"); // 0: an HTTP answer
        QTest::newRow("content length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << 200
            << QByteArray("hello") << 0;
        QTest::newRow("chunked with extension and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "3;x=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n")
            << 200 << QByteArray("abc0123456789") << 0;
        QTest::newRow("ended by the close")
            << QByteArray("HTTP/1.0 413 Too Large\r\n\r\nnope") << 413 << QByteArray("nope") << 0;
        QTest::newRow("interim answer first") << QByteArray(
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok")
                                              << 201 << QByteArray("ok") << 0;
        QTest::newRow("no content")
            << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 204 << QByteArray() << 0;
        QTest::newRow("body cut off")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << 0 << QByteArray()
            << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("chunk cut off")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc") << 0
            << QByteArray() << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-x\r\n\r\n") << 0 << QByteArray()
                                  << int(QNetworkReply::ProtocolFailure);
        QTest::newRow("bad chunk size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << 0
            << QByteArray() << int(QNetworkReply::ProtocolFailure);
    }
    void answerFraming()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, networkError);
        ScriptedServer server(answer);
        const QByteArray bytes = pattern(70000);
        auto f = HostingAPI::transport::send(put(server.url(), file(bytes)));
        QVERIFY(waitFor(f));
        QVERIFY(server.body == bytes);
        if (networkError == 0) {
            QCOMPARE(f.result().isHttp, true);
            QCOMPARE(f.result().status, status);
            QCOMPARE(f.result().body, body);
        } else {
            const auto error = failureOf<TransportError>(f);
            QVERIFY(error);
            QCOMPARE(error->networkError(), networkError);
        }
    }

    // A server's answer is read within bounds: the head's lines and bytes, chunk sizes
    // and the body, however long the server goes on.
    void answerBounds_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("filler"); // sent on and on after the answer
        const QByteArray chunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        QTest::newRow("endless header lines")
            << QByteArray("HTTP/1.1 200 OK\r\n") << QByteArray("X-Filler: aaaaaaaa\r\n");
        QTest::newRow("endless header line")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Filler: ") << QByteArray(4096, 'a');
        QTest::newRow("endless status line")
            << QByteArray("HTTP/1.1 200 ") << QByteArray(4096, 'b');
        QTest::newRow("endless chunks")
            << chunked << QByteArray("1000\r\n") + QByteArray(4096, 'c') + "\r\n";
        QTest::newRow("endless chunk") << chunked + "FFFFF\r\n" << QByteArray(4096, 'd');
        QTest::newRow("chunk size 7fffffffffffffff") << chunked + "7fffffffffffffff\r\n"
                                                     << QByteArray(4096, 'e');
        QTest::newRow("endless chunk-size line") << chunked << QByteArray(4096, 'f');
        QTest::newRow("endless body until the close")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << QByteArray(4096, 'g');
        QTest::newRow("announced body over the bound")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n")
            << QByteArray(4096, 'h');
    }
    void answerBounds()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, filler);
        ScriptedServer server(answer);
        server.filler = filler;
        auto f = HostingAPI::transport::send(put(server.url(), file(pattern(1000))));
        QVERIFY(waitFor(f, 30000));
        const auto error = failureOf<TransportError>(f);
        QVERIFY(error);
        QCOMPARE(error->networkError(), int(QNetworkReply::ProtocolFailure));
        // Given up long before the endless part could have been taken in.
        QVERIFY2(
            server.fillerSent < 64 * 1024 * 1024, qPrintable(QString::number(server.fillerSent)));
    }

    // A server that trickles its answer, a byte now and then, still meets the deadline.
    void tricklingAnswerMeetsItsDeadline()
    {
        ScriptedServer server(QByteArray("HTTP/1.1 200 OK\r\n"));
        server.filler = "X";
        server.fillerEveryMs = 50;
        Outgoing out = put(server.url(), file(pattern(1000)));
        out.request.setTransferTimeout(1000);
        auto f = HostingAPI::transport::send(out);
        QVERIFY(waitFor(f, 30000));
        const auto error = failureOf<TransportError>(f);
        QVERIFY(error);
        QCOMPARE(error->networkError(), int(QNetworkReply::TimeoutError));
    }

    void redirects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameOrigin");
        QTest::addColumn<QByteArray>("nextMethod"); // empty: refused
        QTest::newRow("same origin 307 sends the file again") << 307 << true << QByteArray("PUT");
        QTest::newRow("same origin 308") << 308 << true << QByteArray("PUT");
        QTest::newRow("303 turns into GET") << 303 << true << QByteArray("GET");
        QTest::newRow("token never goes to another origin") << 307 << false << QByteArray();
    }
    void redirects()
    {
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        QFETCH(QByteArray, nextMethod);
        FakeHttpServer server;
        FakeHttpServer elsewhere;
        const auto done = [](const FakeHttpServer::Request&) { return Response::json(200, "{}"); };
        server.fallback(done);
        elsewhere.fallback(done);
        Response moved;
        moved.status = status;
        moved.headers.append({ "Location",
            ((sameOrigin ? server.baseUrl() : elsewhere.baseUrl()) + QStringLiteral("/next"))
                .toUtf8() });
        server.route("PUT", "/put", moved);
        const QByteArray bytes = pattern(3000);
        Outgoing out = put(QUrl(server.baseUrl() + QStringLiteral("/put")), file(bytes));
        out.request.setRawHeader("Authorization", "Bearer secret");
        auto f = HostingAPI::transport::send(out);
        QVERIFY(waitFor(f));
        if (nextMethod.isEmpty()) {
            const auto error = failureOf<TransportError>(f);
            QVERIFY(error);
            QCOMPARE(error->networkError(), int(QNetworkReply::InsecureRedirectError));
            QVERIFY(elsewhere.requests().isEmpty());
            return;
        }
        QCOMPARE(f.result().status, 200);
        const FakeHttpServer::Request next = server.requestsTo("/next").value(0);
        QCOMPARE(next.method, nextMethod);
        QCOMPARE(next.header("authorization"), QByteArray("Bearer secret"));
        QVERIFY(next.body == (nextMethod == "PUT" ? bytes : QByteArray()));
    }

    void tlsUploadChecksTheServer_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("trusted certificate") << true;
        QTest::newRow("unknown certificate") << false;
    }
    void tlsUploadChecksTheServer()
    {
        QFETCH(bool, trusted);
        const PeerIdentity identity = PeerIdentity::create(QStringLiteral("127.0.0.1"));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(identity.certificate());
        tls.setPrivateKey(identity.privateKey());
        ScriptedServer server(
            QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ntls-ok"), tls);
        const QByteArray bytes = pattern((2 << 20) + 7);
        Outgoing out = put(server.url(), file(bytes));
        if (trusted) {
            QSslConfiguration client = QSslConfiguration::defaultConfiguration();
            client.addCaCertificate(identity.certificate());
            out.request.setSslConfiguration(client);
        }
        auto f = HostingAPI::transport::send(out);
        QVERIFY(waitFor(f));
        if (!trusted) {
            const auto error = failureOf<TransportError>(f);
            QVERIFY(error);
            QCOMPARE(error->networkError(), int(QNetworkReply::SslHandshakeFailedError));
            QVERIFY(!server.answered);
            return;
        }
        QCOMPARE(f.result().body, QByteArray("tls-ok"));
        QVERIFY(server.body == bytes);
    }

    void silentServerTimesOut()
    {
        ScriptedServer server { QByteArray() };
        Outgoing out = put(server.url(), file(pattern(1000)));
        out.request.setTransferTimeout(300);
        auto f = HostingAPI::transport::send(out);
        QVERIFY(waitFor(f));
        QTRY_VERIFY(server.answered);
        const auto error = failureOf<TransportError>(f);
        QVERIFY(error);
        QCOMPARE(error->networkError(), int(QNetworkReply::TimeoutError));
        QVERIFY(error->isConnectivityLoss());
    }

    void refusedConnection()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/put").arg(closed.serverPort()));
        closed.close();
        auto f = HostingAPI::transport::send(put(url, file("abc")));
        QVERIFY(waitFor(f));
        const auto error = failureOf<TransportError>(f);
        QVERIFY(error);
        QCOMPARE(error->networkError(), int(QNetworkReply::ConnectionRefusedError));
    }

    // A value from a server (such as an upload token) must not add header lines.
    void lineBreakInAHeaderIsNotSent()
    {
        FakeHttpServer server;
        server.fallback([](const FakeHttpServer::Request&) { return Response::json(200, "{}"); });
        Outgoing out = put(QUrl(server.baseUrl() + QStringLiteral("/put")), file("abc"));
        out.request.setRawHeader("Authorization", "Bearer t\r\nX-Injected: 1");
        auto f = HostingAPI::transport::send(out);
        QVERIFY(waitFor(f));
        QVERIFY(failureOf<QuiltraError>(f));
        QVERIFY(server.requests().isEmpty()); // refused before connecting
    }
};

QUILTRA_TEST_MAIN(TestHostingFileUpload)
#include "tst_HostingFileUpload.moc"
