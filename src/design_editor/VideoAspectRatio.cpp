/*
 * Finds the displayed ratio by turning the stored frame's rectangle and measuring the box around
 * it. The probe takes size and rotation from the file, and the future runs that same probe on
 * another thread, with a standard exception turned into an empty result on the way.
 */
#include "design_editor/VideoAspectRatio.h"

#include "platform/media/Asset.h"

#include <QRectF>
#include <QTransform>
#include <QtConcurrentRun>

#include <cmath>
#include <exception>

std::optional<double> displayAspectRatio(QSize stored, double rotationDegrees)
{
    if (!std::isfinite(rotationDegrees))
        rotationDegrees = 0;
    // Quarter turns are snapped so that 1920×1080 turned by 90° is exactly 1080×1920.
    const double quarters = rotationDegrees / 90.0;
    QTransform turn;
    if (std::abs(quarters - std::round(quarters)) < 1e-9) {
        // 270° is 3 quarters, an odd count, so the sides swap; 180° is even and needs no turn.
        if (std::lround(quarters) % 2 != 0)
            turn = QTransform(0, 1, -1, 0, 0, 0);
    } else {
        turn.rotate(rotationDegrees);
    }
    const QRectF shown = turn.mapRect(QRectF(QPointF(0, 0), QSizeF(stored)));
    const double w = std::abs(shown.width());
    const double h = std::abs(shown.height());
    if (w > 1 && h > 1)
        return w / h;
    return std::nullopt;
}

std::optional<double> probeVideoAspectRatio(const QString& path)
{
    try {
        const media::Asset asset = media::Asset::probe(path);
        if (!asset.videoSize() || asset.isStillPicture())
            return std::nullopt;
        return displayAspectRatio(*asset.videoSize(), asset.videoRotationDegrees());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QFuture<std::optional<double>> videoAspectRatio(const QString& path)
{
    // The path is captured by value, since the caller's string may be gone before the worker runs.
    return QtConcurrent::run([path] { return probeVideoAspectRatio(path); });
}
