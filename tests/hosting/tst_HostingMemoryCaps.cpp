#include "hosting/ArtworkLoader.h"
#include "hosting/HostingAPI.h"
#include "hosting/HostingTransport.h"
#include "platform/Defaults.h"
#include "platform/ServiceErrors.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

using testsupport::awaitFailure;

namespace
{

// The peak resident memory of this process so far, in bytes.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Answers every request with a head, then body bytes for as long as the client reads
// (up to a limit of its own, so a client without a cap ends the test instead of the
// machine). Keeps nothing of what it sends.
class EndlessServer final : public QObject
{
public:
    explicit EndlessServer(QByteArray head)
        : m_head(std::move(head))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    qint64 sent = 0;

private:
    void answer(QTcpSocket* socket)
    {
        socket->readAll();
        if (socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        socket->write(m_head);
        const QByteArray piece(64 * 1024, '7');
        const auto more = [this, socket, piece] {
            while (socket->state() == QAbstractSocket::ConnectedState
                && socket->bytesToWrite() < 512 * 1024 && sent < kLimit) {
                socket->write(piece);
                sent += piece.size();
            }
            if (sent >= kLimit)
                socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::bytesWritten, this, more);
        more();
    }

    static constexpr qint64 kLimit = 512LL * 1024 * 1024;
    QTcpServer m_server;
    QByteArray m_head;
};

} // namespace

// Answers read into memory are capped: an endless body, a 30 MB picture or a 20 MiB
// JSON answer fail with the Japanese error long before they could fill memory.
class TestHostingMemoryCaps : public QObject
{
    Q_OBJECT
    FakeHostingService m_service;
    Defaults m_defaults;

private Q_SLOTS:
    void initTestCase() { m_service.configure(m_defaults); }

    void answersAreCapped_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("cap"); // 0: the JSON default
        QTest::newRow("endless JSON body") << QByteArray(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
            "Connection: close\r\n\r\n") << qint64(0);
        QTest::newRow("endless chunked body") << QByteArray(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
            "7FFFFFFF\r\n") << qint64(0);
        QTest::newRow("JSON answer of 20 MiB") << QByteArray(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
            "Content-Length: 20971520\r\n\r\n") << qint64(0);
        QTest::newRow("artwork of 30 MB")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                          "Content-Length: 30000000\r\n\r\n")
            << artwork::kMaxDownloadBytes;
        QTest::newRow("artwork of 30 MB, length unsaid")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n")
            << artwork::kMaxDownloadBytes;
    }
    void answersAreCapped()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, cap);
        EndlessServer server(head);
        const qint64 before = peakResidentBytes();
        HostingAPI::transport::Outgoing out;
        out.request = HostingAPI::transport::newRequest(QUrl(server.url(QStringLiteral("/x"))));
        out.maxDownloadBytes = cap;
        const auto error = awaitFailure<HostingAPIError>(HostingAPI::transport::send(out), 60000);
        QVERIFY(error);
        QCOMPARE(QString::fromUtf8(error->what()),
            QStringLiteral("サーバーの応答を解釈できませんでした"));
        QVERIFY2(peakResidentBytes() - before < 64LL * 1024 * 1024,
            qPrintable(QString::number((peakResidentBytes() - before) >> 20)));
    }

    // The calls of the client fail the same way: a JSON answer of 20 MiB, and artwork
    // of 30 MB that is never shown.
    void callsFailOnOversizeAnswers()
    {
        const qint64 before = peakResidentBytes();
        EndlessServer json(QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                      "Connection: close\r\n\r\n"));
        m_service.server().fallback([&](const FakeHttpServer::Request&) {
            FakeHttpServer::Response r;
            r.status = 307;
            r.headers = { { "Location", json.url(QStringLiteral("/api/v1/me")).toUtf8() } };
            return r;
        });
        const auto error = awaitFailure<HostingAPIError>(
            HostingAPI::request(QStringLiteral("me"), "GET"), 60000);
        QVERIFY(error);

        EndlessServer picture(QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                         "Connection: close\r\n\r\n"));
        QObject context;
        bool shown = false;
        artwork::load(picture.url(QStringLiteral("/art.png")), &context,
            [&](const QImage&) { shown = true; });
        QVERIFY(QTest::qWaitFor([&] { return picture.sent > artwork::kMaxDownloadBytes; }, 30000));
        QTest::qWait(500);
        QVERIFY(!shown);
        QVERIFY(peakResidentBytes() - before < 64LL * 1024 * 1024);
    }

    // Each hop of a redirect is checked: no hop to a plain-http address off this machine.
    // Artwork is kept no larger than it is shown, whatever size the service sends.
    void artworkIsKeptSmall_data()
    {
        QTest::addColumn<QSize>("sent");
        QTest::addColumn<QSize>("kept");
        QTest::newRow("3000 px square")
            << QSize(3000, 3000) << QSize(artwork::kMaxKeptSide, artwork::kMaxKeptSide);
        QTest::newRow("wide strip") << QSize(4096, 4) << QSize(artwork::kMaxKeptSide, 1);
        QTest::newRow("small") << QSize(300, 200) << QSize(300, 200);
    }
    void artworkIsKeptSmall()
    {
        QFETCH(QSize, sent);
        QFETCH(QSize, kept);
        QImage picture(sent, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(picture.save(&buffer, "PNG"));
        QCOMPARE(artwork::decode(png).size(), kept);
    }

    void redirectHopsAreChecked()
    {
        m_service.server().fallback([&](const FakeHttpServer::Request&) {
            FakeHttpServer::Response r;
            r.status = 302;
            r.headers = { { "Location", "http://198.51.100.7/art.png" } };
            return r;
        });
        HostingAPI::transport::Outgoing out;
        out.request = HostingAPI::transport::newRequest(
            QUrl(m_service.server().baseUrl() + QStringLiteral("/art.png")));
        const auto error = awaitFailure<TransportError>(HostingAPI::transport::send(out), 30000);
        QVERIFY(error);
        QCOMPARE(error->networkError(), int(QNetworkReply::InsecureRedirectError));
    }
};

QUILTRA_TEST_MAIN(TestHostingMemoryCaps)
#include "tst_HostingMemoryCaps.moc"
