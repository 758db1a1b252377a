#include "design_editor/DesignThumbnail.h"

#include <QFileInfo>
#include <QImageReader>

std::optional<QImage> loadDesignThumbnail(const std::optional<QString>& path, QSize largest)
{
    if (!path || !QFileInfo(*path).isFile())
        return std::nullopt;
    QImageReader reader(*path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid()) {
        if (qint64(stored.width()) * stored.height() > kLargestThumbnailSourcePixels)
            return std::nullopt;
        if (stored.width() > largest.width() || stored.height() > largest.height())
            reader.setScaledSize(stored.scaled(largest, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}
