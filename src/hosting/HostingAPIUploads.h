#pragma once

#include <QFuture>
#include <QString>

#include <functional>

// Uploads to the blob store (asynchronous style and failures: see HostingAPI.h). The
// hosting service first issues a client token for one pathname; the file is then
// streamed from disk to the blob store's endpoint with that token. The result is the
// stored file's public URL. The local file is never changed.

// Turns the HTTP client's "body bytes sent" notifications into fractions 0…1. Sizes
// that are not known (0 or less) report nothing; the fraction is not clamped.
class UploadProgressDelegate final
{
public:
    explicit UploadProgressDelegate(std::function<void(double)> onProgress);

    void didSendBodyData(qint64 bytesSent, qint64 totalBytesSent, qint64 totalBytesExpected) const;

    std::function<void(double)> onProgress;
};

namespace HostingAPI
{

// Progress, when given, is called on the main thread while the body is sent.
QFuture<QString> uploadBlob(const QString& token, const QString& filePath,
    const QString& contentType, const QString& pathname,
    std::function<void(double)> onProgress = {});
// "artwork/" + new UUID + "." + the file's extension as written.
QFuture<QString> uploadArtwork(
    const QString& token, const QString& filePath, const QString& contentType);
// "transcript/" + new UUID + ".vtt", content type "text/vtt".
QFuture<QString> uploadTranscript(const QString& token, const QString& filePath);

// The pathname as a query value: letters, digits and - . _ ~ ! $ ' ( ) * , ; : @ stay.
QString encodePathnameForQuery(const QString& pathname);

} // namespace HostingAPI
