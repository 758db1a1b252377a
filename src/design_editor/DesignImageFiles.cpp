#include "design_editor/DesignImageFiles.h"

#include "design_editor/DesignImageCache.h"
#include "platform/SafeFile.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QList>
#include <QSize>
#include <QStringList>

#include <memory>

namespace designimagefiles
{

QString nameFilter()
{
    // Without its plugin a kind (WebP, TIFF, HEIC) would be copied in and never shown.
    static const QList<QByteArray> kinds { "png", "jpg", "jpeg", "gif", "bmp", "webp", "tif",
        "tiff", "heic" };
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList patterns;
    for (const QByteArray& kind : kinds) {
        if (readable.contains(kind))
            patterns.append(QStringLiteral("*.") + QString::fromLatin1(kind));
    }
    return QStringLiteral("画像 (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

std::optional<QString> refusal(const QString& path)
{
    const QString unreadable = QStringLiteral("画像を読み込めませんでした。");
    const std::unique_ptr<QFile> file = safefile::openDevice(path, safefile::Links::follow);
    if (!file)
        return unreadable;
    QImageReader reader(file.get());
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        return unreadable;
    // Four bytes a pixel, as the canvas and the export decode it.
    if (qint64(size.width()) * size.height() * 4 > DesignImageCache::kAllocationLimitBytes)
        return QStringLiteral("画像が大きすぎて読み込めません。");
    return std::nullopt;
}

} // namespace designimagefiles
