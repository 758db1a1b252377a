#include "hosting/HostingTransport.h"

#include "hosting/HostingAPI.h"
#include "hosting/HostingFileUpload.h"

#include "platform/QuiltraError.h"
#include "platform/ServiceErrors.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace HostingAPI::transport
{

namespace
{

const QString kDomain = QStringLiteral("HostingAPI");

// One manager for the whole process, on the main thread, gone with the application.
QNetworkAccessManager* manager()
{
    static QNetworkAccessManager* nam = [] {
        auto* m = new QNetworkAccessManager;
        m->moveToThread(QCoreApplication::instance()->thread());
        m->setParent(QCoreApplication::instance());
        return m;
    }();
    return nam;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Everything one exchange keeps alive until its reply finishes.
struct Exchange {
    QPromise<Incoming> promise;
    Outgoing outgoing;
    std::unique_ptr<QFile> download;
    QByteArray memory; // the body, when it is not written to a file
    qint64 received = 0;
    std::exception_ptr abortReason; // why we aborted the reply ourselves
};

std::exception_ptr saveFailure()
{
    return std::make_exception_ptr(QuiltraError(
        kDomain, 2, QStringLiteral("ダウンロードしたファイルを保存できませんでした。")));
}

void abortWith(Exchange& ex, QNetworkReply* reply, std::exception_ptr reason)
{
    ex.abortReason = reason;
    reply->abort();
}

void fail(Exchange& ex, std::exception_ptr error)
{
    if (ex.download) {
        ex.download->close();
        ex.download->remove();
    }
    ex.promise.setException(error);
    ex.promise.finish();
}

qint64 capOf(const Exchange& ex)
{
    if (ex.outgoing.maxDownloadBytes > 0)
        return ex.outgoing.maxDownloadBytes;
    return ex.download ? 0 : kMaxJsonBytes;
}

std::exception_ptr tooLarge()
{
    return std::make_exception_ptr(HostingAPIError::invalidResponse());
}

// Takes what arrived, into the download file or the body; aborts the reply past the cap.
void drain(Exchange& ex, QNetworkReply* reply)
{
    if (ex.abortReason)
        return;
    const QByteArray chunk = reply->readAll();
    ex.received += chunk.size();
    const qint64 cap = capOf(ex);
    if (cap > 0 && ex.received > cap)
        return abortWith(ex, reply, tooLarge());
    if (!ex.download) {
        ex.memory.append(chunk);
        return;
    }
    if (ex.download->write(chunk) != chunk.size())
        return abortWith(ex, reply, saveFailure());
}

// An announced length past the cap ends the exchange before any of the body is read.
void checkAnnouncedLength(Exchange& ex, QNetworkReply* reply)
{
    const qint64 cap = capOf(ex);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (cap > 0 && length.isValid() && length.toLongLong() > cap && !ex.abortReason)
        abortWith(ex, reply, tooLarge());
}

// Every hop of an exchange without its own rule: https (http on loopback), and the
// same origin for a request that carries a token.
bool isAllowedHop(const Outgoing& out, const QUrl& to)
{
    if (!isAllowedScheme(to))
        return false;
    if (!out.request.hasRawHeader("Authorization"))
        return true;
    const QUrl from = out.request.url();
    return from.scheme() == to.scheme() && from.host() == to.host() && from.port(-1) == to.port(-1);
}

void finish(const std::shared_ptr<Exchange>& ex, QNetworkReply* reply)
{
    reply->deleteLater();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (ex->abortReason)
        return fail(*ex, ex->abortReason);
    // Codes below 200 are failures of the connection itself, even after a status line
    // arrived (a body cut off, a refused redirect, the time-out).
    const bool isHttpAnswer
        = statusAttribute.isValid() && (error == QNetworkReply::NoError || error >= 200);
    if (!isHttpAnswer && error != QNetworkReply::NoError) {
        if (error == QNetworkReply::OperationCanceledError)
            return fail(*ex,
                std::make_exception_ptr(TransportError(QNetworkReply::TimeoutError,
                    QStringLiteral("サーバーから応答がありませんでした。"))));
        return fail(*ex, std::make_exception_ptr(TransportError(error, reply->errorString())));
    }
    Incoming in;
    in.isHttp = statusAttribute.isValid();
    in.status = statusAttribute.toInt();
    drain(*ex, reply);
    if (ex->abortReason)
        return fail(*ex, ex->abortReason);
    if (ex->download) {
        if (!ex->download->flush())
            return fail(*ex, saveFailure());
        ex->download->close();
    } else {
        in.body = std::move(ex->memory);
    }
    ex->promise.addResult(in);
    ex->promise.finish();
}

void start(const std::shared_ptr<Exchange>& ex)
{
    Outgoing& out = ex->outgoing;
    QNetworkAccessManager* nam = manager();

    if (out.allowRedirect) {
        out.request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    } else if (out.request.hasRawHeader("Authorization")) {
        // A bearer token never travels to another origin.
        out.request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    }
    // Answers read into memory have each hop checked here (uploads from disk check theirs).
    const bool checkHops = !out.allowRedirect && out.uploadFilePath.isEmpty();

    QIODevice* upload = nullptr;
    if (!out.uploadFilePath.isEmpty()) {
        auto file = std::make_unique<QFile>(out.uploadFilePath);
        if (!file->open(QIODevice::ReadOnly)) {
            return fail(*ex,
                std::make_exception_ptr(QuiltraError(kDomain, 1,
                    QStringLiteral("アップロードするファイルを読み込めませんでした: ")
                        + file->fileName())));
        }
        if (canSendFile(out)) {
            // The manager moves a device's upload in 16 KiB round trips between threads.
            if (!out.request.attribute(QNetworkRequest::RedirectPolicyAttribute).isValid())
                out.request.setAttribute(
                    QNetworkRequest::RedirectPolicyAttribute, nam->redirectPolicy());
            return sendFile(std::move(out), std::move(file),
                [ex](const Incoming& in, std::exception_ptr error) {
                    if (error)
                        return fail(*ex, error);
                    ex->promise.addResult(in);
                    ex->promise.finish();
                });
        }
        upload = file.release();
    }
    if (!out.downloadFilePath.isEmpty()) {
        ex->download = std::make_unique<QFile>(out.downloadFilePath);
        if (!ex->download->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ex->download.reset();
            delete upload;
            return fail(*ex, saveFailure());
        }
    }

    if (checkHops)
        out.request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = nullptr;
    if (upload)
        reply = nam->sendCustomRequest(out.request, out.method, upload);
    else if (!out.body.isNull())
        reply = nam->sendCustomRequest(out.request, out.method, out.body);
    else
        reply = nam->sendCustomRequest(out.request, out.method);
    if (upload)
        upload->setParent(reply);

    if (out.allowRedirect || checkHops) {
        QObject::connect(reply, &QNetworkReply::redirected, reply, [ex, reply](const QUrl& url) {
            const Outgoing& o = ex->outgoing;
            if (o.allowRedirect ? o.allowRedirect(url) : isAllowedHop(o, url))
                Q_EMIT reply->redirectAllowed();
            else
                abortWith(*ex, reply,
                    std::make_exception_ptr(TransportError(QNetworkReply::InsecureRedirectError,
                        QStringLiteral("安全でない転送先を拒否しました。"))));
        });
    }
    if (out.onUploadProgress) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
            [ex](qint64 sent, qint64 total) { ex->outgoing.onUploadProgress(sent, total); });
    }
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
        [ex, reply] { checkAnnouncedLength(*ex, reply); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [ex, reply] { drain(*ex, reply); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [ex, reply] { finish(ex, reply); });
}

} // namespace

QNetworkRequest newRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(HostingAPI::kTimeoutMs);
    return request;
}

QFuture<Incoming> send(Outgoing outgoing)
{
    auto ex = std::make_shared<Exchange>();
    ex->outgoing = std::move(outgoing);
    QFuture<Incoming> future = ex->promise.future();
    ex->promise.start();
    QMetaObject::invokeMethod(manager(), [ex] { start(ex); });
    return future;
}

bool isAllowedScheme(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

} // namespace HostingAPI::transport
