#include "hosting/HostingFileUpload.h"

#include "hosting/HttpAnswerReader.h"

#include "platform/QuiltraError.h"
#include "platform/ServiceErrors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <set>

namespace HostingAPI::transport
{

namespace
{

constexpr qint64 kPieceBytes = 1 << 20; // read from the file and handed to the socket at once
constexpr qint64 kQueuedBytes = 4 << 20; // the most left waiting in the socket's buffer
constexpr int kSliceMs = 200; // waits are cut into slices so that a stop is noticed
constexpr int kProgressEveryMs = 50;
constexpr int kMaxRedirects = 50; // as many as QNetworkAccessManager follows
constexpr int kAnswerDeadlineMs = 60000; // the whole answer, once the body is sent

const QString kDomain = QStringLiteral("HostingAPI");

// Thrown inside a worker when the application goes: the outcome is dropped.
struct Stopped {
};

struct Job {
    Outgoing outgoing;
    std::unique_ptr<QFile> file;
    qint64 size = 0;
    QNetworkRequest::RedirectPolicy redirectPolicy = QNetworkRequest::NoLessSafeRedirectPolicy;
    std::function<void(const Incoming&, std::exception_ptr)> done;
    std::atomic<bool> stop { false };
    std::atomic<qint64> sent { 0 };
    std::atomic<bool> progressQueued { false };
    QElapsedTimer progressClock; // worker only
    QThread* thread = nullptr;
};

// The running uploads, on the main thread. Going with the application, it stops and
// joins their workers so that none outlives the objects it reports to.
class Uploads final : public QObject
{
public:
    using QObject::QObject;
    ~Uploads() override
    {
        for (const auto& job : m_running)
            job->stop = true;
        for (const auto& job : m_running)
            release(*job);
    }
    void add(const std::shared_ptr<Job>& job) { m_running.insert(job); }
    void remove(const std::shared_ptr<Job>& job)
    {
        if (m_running.erase(job))
            release(*job);
    }

private:
    static void release(Job& job)
    {
        job.thread->wait();
        delete job.thread;
        job.thread = nullptr;
    }

    std::set<std::shared_ptr<Job>> m_running;
};

Uploads* uploads()
{
    static Uploads* running = [] {
        auto* u = new Uploads;
        u->moveToThread(QCoreApplication::instance()->thread());
        u->setParent(QCoreApplication::instance());
        return u;
    }();
    return running;
}

std::exception_ptr timeoutFailure()
{
    return std::make_exception_ptr(TransportError(
        QNetworkReply::TimeoutError, QStringLiteral("サーバーから応答がありませんでした。")));
}

// The codes QNetworkAccessManager reports for the same socket failures.
int networkErrorOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// One connection of a worker, used with blocking waits cut into slices. The time-out is
// the request's transfer time-out: that long without a byte moving either way.
class Connection final : public ByteSource
{
public:
    explicit Connection(const Job& job)
        : m_job(job)
    {
        m_idle.start();
    }

    void open(const QUrl& url)
    {
        const bool secure = url.scheme() == QLatin1String("https");
        const quint16 port = static_cast<quint16>(url.port(secure ? 443 : 80));
        if (secure) {
            auto ssl = std::make_unique<QSslSocket>();
            ssl->setSslConfiguration(m_job.outgoing.request.sslConfiguration());
            m_ssl = ssl.get();
            m_socket = std::move(ssl);
        } else {
            m_socket = std::make_unique<QTcpSocket>();
        }
        // Connecting (host lookup, TLS handshake) runs on a local event loop, which a
        // slice timer ends on a stop or the time-out.
        const auto ready = [this] {
            return m_ssl ? m_ssl->isEncrypted()
                         : m_socket->state() == QAbstractSocket::ConnectedState;
        };
        QEventLoop loop;
        const auto check = [&] {
            if (ready() || m_socket->state() == QAbstractSocket::UnconnectedState || m_job.stop
                || timedOut())
                loop.quit();
        };
        if (m_ssl)
            QObject::connect(m_ssl, &QSslSocket::encrypted, &loop, check);
        else
            QObject::connect(m_socket.get(), &QAbstractSocket::connected, &loop, check);
        QObject::connect(m_socket.get(), &QAbstractSocket::errorOccurred, &loop, check);
        QTimer slice;
        QObject::connect(&slice, &QTimer::timeout, &loop, check);
        slice.start(kSliceMs);
        if (m_ssl)
            m_ssl->connectToHostEncrypted(url.host(), port);
        else
            m_socket->connectToHost(url.host(), port);
        if (!ready() && m_socket->state() != QAbstractSocket::UnconnectedState)
            loop.exec();
        if (m_job.stop)
            throw Stopped {};
        if (ready()) {
            m_idle.restart();
            return;
        }
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            std::rethrow_exception(timeoutFailure());
        throw socketFailure();
    }

    qint64 pending() const
    {
        return m_socket->bytesToWrite() + (m_ssl ? m_ssl->encryptedBytesToWrite() : 0);
    }

    // Queues bytes, first waiting while too many wait to be written.
    void write(const char* data, qint64 size)
    {
        while (pending() > kQueuedBytes)
            awaitWritten();
        if (m_socket->write(data, size) != size)
            throw socketFailure();
    }

    void flush()
    {
        while (pending() > 0)
            awaitWritten();
    }

    // From now on the whole answer must have arrived within `ms`, however slowly
    // the server trickles it.
    void setAnswerDeadline(int ms) { m_deadline.setRemainingTime(ms); }

    // Appends what arrives; false once the server has closed and all was read.
    bool read(QByteArray& into) override
    {
        for (;;) {
            if (m_deadline.hasExpired())
                std::rethrow_exception(timeoutFailure());
            if (m_socket->bytesAvailable() > 0) {
                into += m_socket->readAll();
                m_idle.restart();
                return true;
            }
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                return false;
            if (m_job.stop)
                throw Stopped {};
            if (m_socket->waitForReadyRead(kSliceMs))
                continue;
            const QAbstractSocket::SocketError error = m_socket->error();
            if (error == QAbstractSocket::RemoteHostClosedError)
                continue; // what was read before the close is still there
            if (error != QAbstractSocket::SocketTimeoutError)
                throw socketFailure();
            if (timedOut())
                std::rethrow_exception(timeoutFailure());
        }
    }

private:
    bool timedOut() const
    {
        const int limit = m_job.outgoing.request.transferTimeout();
        return limit > 0 && m_idle.hasExpired(limit);
    }

    TransportError socketFailure() const
    {
        QAbstractSocket::SocketError error = m_socket->error();
        if (error == QAbstractSocket::SocketTimeoutError)
            error = QAbstractSocket::RemoteHostClosedError; // an old slice's time-out
        return TransportError(networkErrorOf(error), m_socket->errorString());
    }

    void awaitWritten()
    {
        if (m_job.stop)
            throw Stopped {};
        if (m_socket->waitForBytesWritten(kSliceMs)) {
            m_idle.restart();
            return;
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState
            || m_socket->error() != QAbstractSocket::SocketTimeoutError)
            throw socketFailure();
        if (timedOut())
            std::rethrow_exception(timeoutFailure());
    }

    const Job& m_job;
    std::unique_ptr<QTcpSocket> m_socket;
    QSslSocket* m_ssl = nullptr;
    QElapsedTimer m_idle;
    QDeadlineTimer m_deadline { QDeadlineTimer::Forever };
};

bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c <= ' ' || c >= 127 || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    }
    return true;
}

bool isHeaderValue(const QByteArray& text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

QByteArray requestHead(const Job& job, const QUrl& url, const QByteArray& method, bool withBody)
{
    QByteArray target
        = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());

    const auto refuse = [] {
        return QuiltraError(
            kDomain, 3, QStringLiteral("送信できない文字がリクエストに含まれています。"));
    };
    if (!isToken(method) || !isHeaderValue(target))
        throw refuse();
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    const QNetworkRequest& request = job.outgoing.request;
    for (const QByteArray& name : request.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "content-length" || lower == "connection"
            || lower == "transfer-encoding" || lower == "expect" || lower == "keep-alive")
            continue; // framing is ours
        const QByteArray value = request.rawHeader(name);
        if (!isToken(name) || !isHeaderValue(value))
            throw refuse();
        head += name + ": " + value + "\r\n";
    }
    if (!request.hasRawHeader("User-Agent"))
        head += "User-Agent: Mozilla/5.0\r\n"; // what the manager sends
    if (withBody)
        head += "Content-Length: " + QByteArray::number(job.size) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const auto defaultPort
        = [](const QUrl& url) { return url.scheme() == QLatin1String("https") ? 443 : 80; };
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

bool redirectAllowed(const Job& job, const QUrl& from, const QUrl& to)
{
    if (to.scheme() != QLatin1String("http") && to.scheme() != QLatin1String("https"))
        return false;
    if (job.redirectPolicy == QNetworkRequest::SameOriginRedirectPolicy)
        return sameOrigin(from, to);
    return !(from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http"));
}

// Runs `call` on the main thread, unless the application has gone by then.
void post(std::function<void()> call)
{
    QMetaObject::invokeMethod(uploads(), std::move(call), Qt::QueuedConnection);
}

// Tells the main thread how far the body got, at most one notice queued and one each
// few milliseconds; the last one always goes.
void reportProgress(const std::shared_ptr<Job>& job, qint64 sent, bool last)
{
    job->sent = sent;
    if (!last && job->progressClock.isValid() && !job->progressClock.hasExpired(kProgressEveryMs))
        return;
    job->progressClock.restart();
    if (job->progressQueued.exchange(true) || !job->outgoing.onUploadProgress)
        return;
    post([job] {
        job->progressQueued = false;
        job->outgoing.onUploadProgress(job->sent, job->size);
    });
}

void sendBody(const std::shared_ptr<Job>& job, Connection& connection)
{
    const auto unreadable = [&job] {
        return QuiltraError(kDomain, 1,
            QStringLiteral("アップロードするファイルを読み込めませんでした: ")
                + job->file->fileName());
    };
    if (!job->file->seek(0))
        throw unreadable();
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    qint64 queued = 0;
    while (queued < job->size) {
        const qint64 got = job->file->read(piece.data(), qMin(kPieceBytes, job->size - queued));
        if (got <= 0)
            throw unreadable(); // also a file that shrank while it was sent
        connection.write(piece.constData(), got);
        queued += got;
        reportProgress(job, queued - connection.pending(), false);
    }
    connection.flush();
    reportProgress(job, job->size, true);
}

Incoming exchange(const std::shared_ptr<Job>& job)
{
    QUrl url = job->outgoing.request.url();
    QByteArray method = job->outgoing.method;
    bool withBody = true;
    for (int hop = 0;; ++hop) {
        const QByteArray head = requestHead(*job, url, method, withBody);
        Connection connection(*job);
        connection.open(url);
        connection.write(head.constData(), head.size());
        if (withBody)
            sendBody(job, connection);
        connection.flush();
        const int limit = job->outgoing.request.transferTimeout();
        connection.setAnswerDeadline(limit > 0 ? limit : kAnswerDeadlineMs);
        const HttpAnswer answer = readHttpAnswer(connection, method);

        if (job->redirectPolicy == QNetworkRequest::ManualRedirectPolicy
            || !isRedirect(answer.status) || answer.location.isEmpty()) {
            Incoming in;
            in.isHttp = true;
            in.status = answer.status;
            in.body = answer.body;
            return in;
        }
        if (hop == kMaxRedirects)
            throw TransportError(
                QNetworkReply::TooManyRedirectsError, QStringLiteral("転送が多すぎます。"));
        const QUrl target = url.resolved(QUrl::fromEncoded(answer.location));
        if (!target.isValid() || !redirectAllowed(*job, url, target))
            throw TransportError(QNetworkReply::InsecureRedirectError,
                QStringLiteral("安全でない転送先を拒否しました。"));
        if (answer.status == 303 && method != "HEAD") {
            method = "GET";
            withBody = false;
        }
        url = target;
    }
}

void work(const std::shared_ptr<Job>& job)
{
    Incoming in;
    std::exception_ptr error;
    try {
        in = exchange(job);
    } catch (const Stopped&) {
        return;
    } catch (...) {
        error = std::current_exception();
    }
    post([job, in, error] {
        uploads()->remove(job);
        job->done(in, error);
    });
}

} // namespace

bool canSendFile(const Outgoing& outgoing)
{
    const QString scheme = outgoing.request.url().scheme();
    return !outgoing.uploadFilePath.isEmpty() && outgoing.downloadFilePath.isEmpty()
        && !outgoing.allowRedirect
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void sendFile(Outgoing outgoing, std::unique_ptr<QFile> file,
    std::function<void(const Incoming&, std::exception_ptr)> done)
{
    auto job = std::make_shared<Job>();
    job->size = file->size();
    job->file = std::move(file);
    const QVariant policy = outgoing.request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    if (policy.isValid())
        job->redirectPolicy = static_cast<QNetworkRequest::RedirectPolicy>(policy.toInt());
    job->outgoing = std::move(outgoing);
    job->done = std::move(done);
    job->thread = QThread::create([job] { work(job); });
    uploads()->add(job);
    job->thread->start();
}

} // namespace HostingAPI::transport
