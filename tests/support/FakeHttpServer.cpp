#include "support/FakeHttpServer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>

namespace
{

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Parses one complete request from the front of buffer; false when more bytes are needed.
// A plain body longer than keepUpTo (when not negative) is left for the caller to skip:
// the head is taken and *skip tells how many body bytes follow.
bool takeRequest(QByteArray& buffer, FakeHttpServer::Request& out, qint64 keepUpTo, qint64* skip)
{
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    FakeHttpServer::Request req;
    req.method = first.value(0);
    const QByteArray target = first.value(1);
    const int q = target.indexOf('?');
    req.path = q < 0 ? target : target.left(q);
    req.query = q < 0 ? QByteArray() : target.mid(q + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    qsizetype pos = headerEnd + 4;
    if (req.header("transfer-encoding").toLower() == "chunked") {
        QByteArray body;
        for (;;) {
            const int lineEnd = buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return false;
            bool ok = false;
            const qsizetype size
                = buffer.mid(pos, lineEnd - pos).split(';').value(0).toLongLong(&ok, 16);
            if (!ok)
                return false;
            pos = lineEnd + 2;
            if (buffer.size() < pos + size + 2)
                return false;
            body += buffer.mid(pos, size);
            pos += size + 2;
            if (size == 0)
                break;
        }
        req.body = body;
        req.bodySize = body.size();
    } else {
        const qsizetype length = req.header("content-length").toLongLong();
        req.bodySize = length;
        if (keepUpTo >= 0 && length > keepUpTo) {
            buffer.remove(0, pos);
            *skip = length;
            out = req;
            return true;
        }
        if (buffer.size() < pos + length)
            return false;
        req.body = buffer.mid(pos, length);
        pos += length;
    }
    buffer.remove(0, pos);
    out = req;
    return true;
}

} // namespace

FakeHttpServer::Response FakeHttpServer::Response::json(int status, const QByteArray& body)
{
    Response r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body = body;
    return r;
}

FakeHttpServer::Response FakeHttpServer::Response::none()
{
    Response r;
    r.silent = true;
    return r;
}

FakeHttpServer::FakeHttpServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
    m_fallback = [](const Request&) { return Response::json(404, R"({"error":"not found"})"); };
}

FakeHttpServer::~FakeHttpServer() = default;

quint16 FakeHttpServer::port() const
{
    return m_port;
}

void FakeHttpServer::stopListening()
{
    closeConnections();
    m_server->close();
}

bool FakeHttpServer::listenAgain()
{
    return m_server->listen(QHostAddress::LocalHost, m_port);
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeHttpServer::route(const QByteArray& method, const QByteArray& path, Response response)
{
    route(method, path, [response](const Request&) { return response; });
}

void FakeHttpServer::route(const QByteArray& method, const QByteArray& path, Handler handler)
{
    m_routes.insert({ method, path }, std::move(handler));
}

void FakeHttpServer::fallback(Handler handler)
{
    m_fallback = std::move(handler);
}

QList<FakeHttpServer::Request> FakeHttpServer::requestsTo(const QByteArray& path) const
{
    QList<Request> out;
    for (const Request& r : m_requests) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

void FakeHttpServer::forgetBodies()
{
    for (Request& r : m_requests)
        r.body.clear();
}

bool FakeHttpServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_requests.size() < count && !deadline.hasExpired())
        QTest::qWait(5);
    return m_requests.size() >= count;
}

void FakeHttpServer::closeConnections()
{
    for (QTcpSocket* socket : m_server->findChildren<QTcpSocket*>())
        socket->abort();
}

void FakeHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Taken from the kernel a piece at a time: a large upload that has piled up in the
        // loopback buffers (tens of MiB) is not copied in at once.
        socket->setReadBufferSize(1 << 20);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_skipping.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const auto skipping = m_skipping.find(socket);
        if (skipping != m_skipping.end()) {
            const qint64 take = qMin<qint64>(skipping->remaining, buffer.size());
            buffer.remove(0, take);
            skipping->remaining -= take;
            if (skipping->remaining > 0)
                return;
            const Request req = skipping->request;
            m_skipping.erase(skipping);
            respond(socket, req);
            continue;
        }
        Request req;
        qint64 skip = 0;
        if (!takeRequest(buffer, req, m_keepBodiesUpTo, &skip))
            return;
        if (skip > 0)
            m_skipping.insert(socket, { req, skip });
        else
            respond(socket, req);
    }
}

void FakeHttpServer::respond(QTcpSocket* socket, const Request& req)
{
    m_requests.append(req);
    const Response res = answer(req);
    if (res.silent) {
        Q_EMIT requestReceived();
        return;
    }
    if (res.trickleMs > 0) {
        socket->write("HTTP/1.1 " + QByteArray::number(res.status) + ' ' + reasonPhrase(res.status)
            + "\r\nContent-Length: 1000000000\r\n\r\n");
        auto* drip = new QTimer(socket);
        connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        drip->start(res.trickleMs);
        Q_EMIT requestReceived();
        return;
    }
    QByteArray out
        = "HTTP/1.1 " + QByteArray::number(res.status) + ' ' + reasonPhrase(res.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : res.headers) {
        out += name + ": " + value + "\r\n";
        hasLength = hasLength || name.toLower() == "content-length";
    }
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(res.body.size()) + "\r\n";
    out += "\r\n" + res.body;
    socket->write(out);
    Q_EMIT requestReceived();
}

FakeHttpServer::Response FakeHttpServer::answer(const Request& request)
{
    const auto it = m_routes.constFind({ request.method, request.path });
    return it != m_routes.constEnd() ? (*it)(request) : m_fallback(request);
}
