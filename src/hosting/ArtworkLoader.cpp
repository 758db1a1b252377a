#include "hosting/ArtworkLoader.h"

#include "hosting/HostingTransport.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QPointer>
#include <QUrl>

namespace artwork
{

namespace
{

QCache<QString, QImage>& cache()
{
    static QCache<QString, QImage> images(48);
    return images;
}

} // namespace

QImage decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's size is checked before anything is allocated for the pixels.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide)
        return {};
    // Decoded straight at the kept size: full-size pictures of a few shows took
    // hundreds of megabytes in the cache.
    if (size.width() > kMaxKeptSide || size.height() > kMaxKeptSide) {
        const QSize kept = size.scaled(kMaxKeptSide, kMaxKeptSide, Qt::KeepAspectRatio);
        reader.setScaledSize(kept.expandedTo(QSize(1, 1)));
    }
    return reader.read();
}

void load(const QString& url, QObject* context, std::function<void(const QImage&)> done)
{
    if (QImage* cached = cache().object(url)) {
        done(*cached);
        return;
    }
    const QUrl address(url, QUrl::StrictMode);
    if (url.isEmpty() || !address.isValid() || !HostingAPI::transport::isAllowedScheme(address))
        return;
    HostingAPI::transport::Outgoing out;
    out.request = HostingAPI::transport::newRequest(address);
    out.maxDownloadBytes = kMaxDownloadBytes;
    QPointer<QObject> target(context);
    // Decoded on a worker: a large picture would stall the screen for its whole decode.
    HostingAPI::transport::send(std::move(out))
        .then(QtFuture::Launch::Async,
            [](const HostingAPI::transport::Incoming& in) {
                return in.status == 200 ? decode(in.body) : QImage();
            })
        .then(context,
            [target, url, done](const QImage& image) {
                if (image.isNull())
                    return;
                cache().insert(url, new QImage(image));
                if (target)
                    done(image);
            })
        .onFailed(context, [] {});
}

} // namespace artwork
