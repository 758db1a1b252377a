#include "design_editor/DesignThumbnail.h"

#include "platform/SafeFile.h"

#include <QFile>
#include <QImageReader>

std::optional<QImage> loadDesignThumbnail(const std::optional<QString>& path, QSize largest)
{
    if (!path)
        return std::nullopt;
    // Runs on the main thread: a FIFO or a device must never be opened.
    const std::unique_ptr<QFile> file = safefile::openDevice(*path, safefile::Links::refuse);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get());
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid()) {
        if (qint64(stored.width()) * stored.height() > kLargestThumbnailSourcePixels)
            return std::nullopt;
        // A long strip still keeps one row: a side scaled down to nothing reads nothing.
        if (stored.width() > largest.width() || stored.height() > largest.height())
            reader.setScaledSize(
                stored.scaled(largest, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}
