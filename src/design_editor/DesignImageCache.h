#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <optional>

// Decoded design images (foreground items), shared by every canvas of the process,
// keyed by file path and bounded in bytes: the least recently used leave first.
// Files decode on a worker; a miss answers nothing now and imageReady() later, with
// the picture, which a canvas keeps while it shows it: a picture the budget cannot
// hold, or one pushed out by another, is not decoded again at every repaint.
// Also keeps copies scaled to the size a canvas draws them at, so a repaint blits.
// Main thread.
class DesignImageCache final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kDefaultBudgetBytes = 192LL * 1024 * 1024;
    // A design picture larger than this is refused rather than allocated.
    static constexpr qint64 kAllocationLimitBytes = 256LL * 1024 * 1024;

    explicit DesignImageCache(qint64 budgetBytes = kDefaultBudgetBytes, QObject* parent = nullptr);

    // The decoded image, or nothing while it decodes or when it cannot be decoded.
    std::optional<QImage> image(const QString& path);
    // image scaled to size (device pixels), made once per size.
    QImage scaled(const QString& path, const QImage& image, const QSize& size);
    bool isPending(const QString& path) const { return m_pending.contains(path); }
    qint64 budgetBytes() const;
    void setBudgetBytes(qint64 budgetBytes);
    qint64 usedBytes() const;

    // A picture file read with an allocation limit, premultiplied for painting;
    // nothing when it is missing or not a picture. Any thread.
    static std::optional<QImage> decode(const QString& path);

Q_SIGNALS:
    void imageReady(const QString& path, const QImage& image);

private:
    QCache<QString, QImage> m_images;
    QSet<QString> m_pending;
};

// The cache every canvas of the process shares.
DesignImageCache& designImageCache();
