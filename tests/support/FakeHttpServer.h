#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for tests: scripted routes, and a log of
// every request it received. Runs on the thread that owns it (the test's).
class FakeHttpServer final : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path; // without the query
        QByteArray query; // after '?', undecoded
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        qint64 bodySize = 0; // as sent, also when the body was not kept
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };
    struct Response {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool silent = false; // nothing is sent back; the connection stays open
        // When above zero: the status line and headers, then one byte of a body that
        // never ends every this many ms, for as long as the connection lasts.
        int trickleMs = 0;
        static Response json(int status, const QByteArray& body);
        static Response none();
    };
    using Handler = std::function<Response(const Request&)>;

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    // Answers method + exact path (no query) with a fixed response or a handler.
    // A later route for the same method and path replaces the earlier one.
    void route(const QByteArray& method, const QByteArray& path, Response response);
    void route(const QByteArray& method, const QByteArray& path, Handler handler);
    // Forgets every route set with route().
    void clearRoutes() { m_routes.clear(); }
    // Answers every unrouted request (default: 404).
    void fallback(Handler handler);

    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsTo(const QByteArray& path) const;
    void clearLog() { m_requests.clear(); }
    // Keeps the log but frees the bodies kept so far (large uploads).
    void forgetBodies();

    // Bodies longer than this are read and dropped (body left empty) so that large
    // uploads cost no memory; negative keeps every body (the default).
    void keepBodiesUpTo(qint64 bytes) { m_keepBodiesUpTo = bytes; }

    // Drops every open connection: a request held without an answer ends in an error
    // on the client's side.
    void closeConnections();

    // Stops listening (a client then finds nothing there) and starts again on the same
    // port, as a server the user starts later would.
    void stopListening();
    bool listenAgain();

    // Waits (running the event loop) until at least count requests arrived.
    bool waitForRequests(int count, int timeoutMs = 10000);

Q_SIGNALS:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);
    Response answer(const Request& request);

    struct Skipping {
        Request request;
        qint64 remaining = 0;
    };

    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    QMap<QPair<QByteArray, QByteArray>, Handler> m_routes;
    Handler m_fallback;
    QList<Request> m_requests;
    QMap<QTcpSocket*, QByteArray> m_buffers;
    QMap<QTcpSocket*, Skipping> m_skipping;
    qint64 m_keepBodiesUpTo = -1;
};
