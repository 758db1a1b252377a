/*
 * Uploads a local file in two steps. The hosting service is first asked, with the session token,
 * for a client token bound to one pathname; the file then goes to the blob store under that token,
 * and the URL in the answer is the result. Both steps must use the same pathname. Artwork and
 * transcripts only choose a pathname and content type before taking this path, and progress covers
 * the second step alone.
 */
#include "hosting/HostingAPIUploads.h"

#include "hosting/HostingAPI.h"
#include "hosting/HostingEnvelope.h"
#include "hosting/HostingTransport.h"

#include "platform/AppPaths.h"
#include "platform/ServiceErrors.h"

#include <QFileInfo>
#include <QJsonObject>

#include <memory>

UploadProgressDelegate::UploadProgressDelegate(std::function<void(double)> callback)
    : onProgress(std::move(callback))
{
}

// The fraction comes from the two totals, so 25 of 100 bytes reports 0.25, and the size of the
// single step is not used. The guard avoids a division by zero and a call to an empty
// std::function, which would throw.
void UploadProgressDelegate::didSendBodyData(
    qint64, qint64 totalBytesSent, qint64 totalBytesExpected) const
{
    if (totalBytesExpected <= 0 || !onProgress)
        return;
    onProgress(static_cast<double>(totalBytesSent) / static_cast<double>(totalBytesExpected));
}

namespace HostingAPI
{

namespace
{

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

QFuture<QString> sendBlob(const QString& clientToken, const QString& filePath,
    const QString& contentType, const QString& pathname, std::function<void(double)> onProgress)
{
    transport::Outgoing out;
    try {
        QUrl url = blobUploadURL();
        // The value is already percent-encoded, so strict mode is used to have it taken as it
        // stands, without the tolerant parser's corrections.
        url.setQuery(
            QStringLiteral("pathname=") + encodePathnameForQuery(pathname), QUrl::StrictMode);
        out.request = transport::newRequest(url);
    } catch (...) {
        return transport::failed<QString>(std::current_exception());
    }
    out.method = "PUT";
    // The client token authorizes this request; the session token is not passed to this function.
    out.request.setRawHeader("Authorization", "Bearer " + clientToken.toUtf8());
    out.request.setRawHeader("x-api-version", "12");
    out.request.setRawHeader("x-vercel-blob-access", "public");
    out.request.setRawHeader("x-content-type", contentType.toUtf8());
    out.request.setRawHeader("Content-Type", contentType.toUtf8());
    // Only the path is handed over, so the file has to stay in place until the returned future
    // finishes.
    out.uploadFilePath = filePath;
    if (onProgress) {
        // Each sent-bytes notification carries the running total; the previous one
        // gives the bytes of this step.
        auto delegate = std::make_shared<UploadProgressDelegate>(std::move(onProgress));
        // Held by shared pointer so that the count survives between notifications and is common to
        // all copies of the callback. Totals of 4096, 4096 and 10240 report steps of 4096 and
        // 6144; the repeat is dropped.
        auto previous = std::make_shared<qint64>(0);
        out.onUploadProgress = [delegate, previous](qint64 sent, qint64 total) {
            if (sent == *previous)
                return;
            delegate->didSendBodyData(sent - *previous, sent, total);
            *previous = sent;
        };
    }
    return transport::send(std::move(out))
        .then(QtFuture::Launch::Sync, [](const transport::Incoming& in) {
            // An answer that did not come over HTTP counts as status 0, which falls outside 200 to
            // 299 and so fails like a refusal.
            const int status = in.isHttp ? in.status : 0;
            if (status < 200 || status > 299)
                throw HostingAPIError::http(status, errorMessage(in.body));
            return envelope::string(envelope::top(in.body), key("url"));
        });
}

} // namespace

// The slash is not among the kept characters, so "artwork/a b.png" becomes "artwork%2Fa%20b.png".
// Encoding & also keeps a pathname from starting another query parameter.
QString encodePathnameForQuery(const QString& pathname)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(pathname, "!$'()*,;:@"));
}

QFuture<QString> uploadBlob(const QString& token, const QString& filePath,
    const QString& contentType, const QString& pathname, std::function<void(double)> onProgress)
{
    QJsonObject body;
    try {
        const QJsonObject payload { { key("pathname"), pathname },
            { key("callbackUrl"), endpoint(QStringLiteral("upload")).toString() },
            { key("clientPayload"), QJsonValue::Null }, { key("multipart"), false } };
        body = QJsonObject { { key("type"), QStringLiteral("blob.generate-client-token") },
            { key("payload"), payload } };
    } catch (...) {
        return transport::failed<QString>(std::current_exception());
    }
    // File path, content type, pathname and callback are copied into the continuation because it
    // outlives this call. unwrap() joins both steps, so a failure in either one reaches the
    // caller.
    return request(QStringLiteral("upload"), "POST", token, body)
        .then(QtFuture::Launch::Sync,
            [filePath, contentType, pathname, onProgress](const QByteArray& answer) {
                const QString clientToken
                    = envelope::string(envelope::top(answer), key("clientToken"));
                return sendBlob(clientToken, filePath, contentType, pathname, onProgress);
            })
        .unwrap();
}

QFuture<QString> uploadArtwork(
    const QString& token, const QString& filePath, const QString& contentType)
{
    // The fresh UUID gives each upload its own pathname, even for the same file. "cover.final.PNG"
    // contributes "PNG", the part after the last dot with its case kept.
    const QString pathname = QStringLiteral("artwork/") + AppPaths::newUuidString()
        + QLatin1Char('.') + QFileInfo(filePath).suffix();
    return uploadBlob(token, filePath, contentType, pathname);
}

QFuture<QString> uploadTranscript(const QString& token, const QString& filePath)
{
    const QString pathname
        = QStringLiteral("transcript/") + AppPaths::newUuidString() + QStringLiteral(".vtt");
    return uploadBlob(token, filePath, QStringLiteral("text/vtt"), pathname);
}

} // namespace HostingAPI
