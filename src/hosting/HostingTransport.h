#pragma once

#include <QByteArray>
#include <QFuture>
#include <QNetworkRequest>
#include <QPromise>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>

// The one place that talks to QNetworkAccessManager for the hosting client. Every
// exchange is started on the manager's (main) thread and its future finishes there.
namespace HostingAPI::transport
{

struct Outgoing {
    QNetworkRequest request;
    QByteArray method = "GET";
    QByteArray body; // sent when not null
    QString uploadFilePath; // sent from disk, in place of body (HostingFileUpload.h)
    // Told of sent body bytes (sent, total) on the main thread.
    std::function<void(qint64, qint64)> onUploadProgress;
    QString downloadFilePath; // the answer's body is written here when set
    // The largest answer body, on disk or in memory; 0 means kMaxJsonBytes in memory
    // and no cap on disk.
    qint64 maxDownloadBytes = 0;
    // Each redirect hop is asked; refused hops end the exchange with a transport error.
    // Without it, every hop must be https (http on loopback), and requests with an
    // Authorization header follow same-origin hops only.
    std::function<bool(const QUrl&)> allowRedirect;
};

struct Incoming {
    bool isHttp = false; // false: the answer carried no HTTP status
    int status = 0;
    QByteArray body; // empty when written to downloadFilePath
};

// The cap of an answer read into memory when the caller sets none (JSON answers).
inline constexpr qint64 kMaxJsonBytes = 8 * 1024 * 1024;

// A request with the default cache policy and the 60 s time-out.
QNetworkRequest newRequest(const QUrl& url);

// Sends once. Fails with TransportError for connection, TLS and time-out failures,
// QuiltraError when the upload file cannot be read or the download file written, and
// HostingAPIError::invalidResponse when an answer's body grows beyond its cap (it is
// never held whole: the exchange ends as soon as the cap is passed).
QFuture<Incoming> send(Outgoing outgoing);

// https, or http to a loopback host (tests and local development).
bool isAllowedScheme(const QUrl& url);

// A future that has already failed with the given exception.
template <typename T> QFuture<T> failed(std::exception_ptr error)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(error);
    promise.finish();
    return future;
}

} // namespace HostingAPI::transport
