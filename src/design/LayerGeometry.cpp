#include "design/LayerGeometry.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace layergeometry
{

namespace
{

// Crops thinner than this enlarge the content at most twenty times.
constexpr double kMinCropSide = 0.05;

// One side of the crop in content pixels, kept about its centre.
std::pair<double, double> cropSide(double start, double length, double content)
{
    const double side = std::max(1.0, content * std::max(kMinCropSide, length));
    const double centre = content * (start + length / 2);
    return { centre - side / 2, side };
}

} // namespace

QRectF Placement::contentRect(const QSizeF& content) const
{
    if (source.isEmpty())
        return {};
    const double s = target.width() / source.width();
    return QRectF(target.x() - source.x() * s, target.y() - source.y() * s, content.width() * s,
        content.height() * s);
}

Placement place(const QSizeF& content, const NormRect& crop, const NormRect& dest, bool contain,
    double cornerFraction, const QSizeF& frame)
{
    if (!(content.width() > 0) || !(content.height() > 0) || !(frame.width() > 0)
        || !(frame.height() > 0))
        return {};
    const auto [sx0, sw] = cropSide(crop.x, crop.w, content.width());
    const auto [sy0, sh] = cropSide(crop.y, crop.h, content.height());
    if (!std::isfinite(sx0) || !std::isfinite(sy0) || !std::isfinite(sw) || !std::isfinite(sh))
        return {};
    Placement p;
    p.source = QRectF(sx0, sy0, sw, sh);
    p.dest = QRectF(dest.x * frame.width(), dest.y * frame.height(),
        std::max(1.0, dest.w * frame.width()), std::max(1.0, dest.h * frame.height()));
    const double scaleX = p.dest.width() / sw;
    const double scaleY = p.dest.height() / sh;
    const double s = contain ? std::min(scaleX, scaleY) : std::max(scaleX, scaleY);
    const double w = sw * s;
    const double h = sh * s;
    p.target = QRectF(p.dest.center().x() - w / 2, p.dest.center().y() - h / 2, w, h);
    p.visible = p.target.intersected(p.dest);
    const double radius = std::min(p.dest.width(), p.dest.height())
        * (std::isfinite(cornerFraction) ? std::max(0.0, cornerFraction) : 0.0);
    p.cornerRadius = std::min(radius, std::min(p.visible.width(), p.visible.height()) / 2);
    return p;
}

void prepare(QPainter& painter, const Placement& placement, double rotation, double opacity)
{
    if (rotation != 0 && std::isfinite(rotation)) {
        const QPointF c = placement.dest.center();
        painter.translate(c);
        painter.rotate(rotation);
        painter.translate(-c);
    }
    if (!(opacity >= 0.999))
        painter.setOpacity(
            painter.opacity() * std::clamp(std::isnan(opacity) ? 0.0 : opacity, 0.0, 1.0));
    if (placement.cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(placement.visible, placement.cornerRadius, placement.cornerRadius);
        painter.setClipPath(clip, Qt::IntersectClip);
    } else {
        painter.setClipRect(placement.visible, Qt::IntersectClip);
    }
}

void draw(QPainter& painter, const QImage& picture, const QSizeF& contentSize,
    const Placement& placement, double rotation, double opacity)
{
    if (placement.isEmpty() || picture.isNull() || !(contentSize.width() > 0)
        || !(contentSize.height() > 0))
        return;
    painter.save();
    prepare(painter, placement, rotation, opacity);
    // The picture may be the content at another size (a scaled video frame).
    const double kx = picture.width() / contentSize.width();
    const double ky = picture.height() / contentSize.height();
    const QRectF source(placement.source.x() * kx, placement.source.y() * ky,
        placement.source.width() * kx, placement.source.height() * ky);
    const bool copy = source == QRectF(QPointF(0, 0), picture.size()) && placement.target == source
        && rotation == 0;
    if (copy) {
        painter.drawImage(QPointF(0, 0), picture);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(placement.target, picture, source);
    }
    painter.restore();
}

bool videoContain(const VideoDesign& design, VideoExportOptions::Layout layout)
{
    return design.video.contain || layout == VideoExportOptions::Layout::Fit;
}

} // namespace layergeometry
