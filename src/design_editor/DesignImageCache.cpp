#include "design_editor/DesignImageCache.h"

#include "platform/SafeFile.h"

#include <QFileInfo>
#include <QFuture>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace
{

// Costs are counted in KiB so a large budget fits QCache's int.
int costOf(const QImage& image)
{
    return int(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

} // namespace

DesignImageCache::DesignImageCache(qint64 budgetBytes, QObject* parent)
    : QObject(parent)
{
    setBudgetBytes(budgetBytes);
}

void DesignImageCache::setBudgetBytes(qint64 budgetBytes)
{
    m_images.setMaxCost(int(std::max<qint64>(1, budgetBytes / 1024)));
}

qint64 DesignImageCache::budgetBytes() const
{
    return qint64(m_images.maxCost()) * 1024;
}

qint64 DesignImageCache::usedBytes() const
{
    return qint64(m_images.totalCost()) * 1024;
}

std::optional<QImage> DesignImageCache::decode(const QString& path)
{
    // A package's image is read only when it is a regular file of its own.
    const std::unique_ptr<QFile> file = safefile::openDevice(path, safefile::Links::refuse);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get());
    reader.setAllocationLimit(int(kAllocationLimitBytes >> 20));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> DesignImageCache::image(const QString& path)
{
    if (const QImage* hit = m_images.object(path))
        return *hit;
    if (m_pending.contains(path))
        return std::nullopt;
    m_pending.insert(path);
    QtConcurrent::run([path] { return decode(path); })
        .then(this, [this, path](const std::optional<QImage>& decoded) {
            m_pending.remove(path);
            // An undecodable file is not remembered: the next composition tries again.
            if (!decoded)
                return;
            // One larger than the whole budget QCache drops at once; the canvases get
            // it with the signal all the same.
            m_images.insert(path, new QImage(*decoded), costOf(*decoded));
            Q_EMIT imageReady(path, *decoded);
        });
    return std::nullopt;
}

QImage DesignImageCache::scaled(const QString& path, const QImage& image, const QSize& size)
{
    if (image.isNull() || size.isEmpty() || image.size() == size)
        return image;
    const QString key = QStringLiteral("%1\n%2x%3\n%4")
                            .arg(path)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(image.cacheKey());
    if (const QImage* hit = m_images.object(key))
        return *hit;
    const QImage made = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_images.insert(key, new QImage(made), costOf(made));
    return made;
}

DesignImageCache& designImageCache()
{
    static DesignImageCache cache;
    return cache;
}
