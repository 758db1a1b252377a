#include "design_editor/PlacedLayer.h"

#include "design_editor/CanvasBox.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace
{

// Crops thinner than this enlarge the content at most twenty times.
constexpr double kMinCropSide = 0.05;

} // namespace

PlacedLayer PlacedLayer::of(const QSizeF& box, const LayerPlacement& placement, double rotation)
{
    return PlacedLayer { box, placement.crop, placement.dest, cornerRadiusPoints(box, placement),
        placement.contain, rotation };
}

double PlacedLayer::cornerRadiusPoints(const QSizeF& box, const LayerPlacement& placement)
{
    return std::min(placement.dest.w * box.width(), placement.dest.h * box.height())
        * placement.cornerRadius;
}

QSizeF PlacedLayer::frameSize() const
{
    return QSizeF(std::max(1.0, dest.w * box.width()), std::max(1.0, dest.h * box.height()));
}

QPointF PlacedLayer::centre() const
{
    return QPointF((dest.x + dest.w / 2) * box.width(), (dest.y + dest.h / 2) * box.height());
}

QRectF PlacedLayer::contentArea() const
{
    const QSizeF frame = frameSize();
    if (contain)
        return QRectF(QPointF(0, 0), frame);
    const double width = frame.width() / std::max(kMinCropSide, crop.w);
    const double height = frame.height() / std::max(kMinCropSide, crop.h);
    const double dx = (0.5 - (crop.x + crop.w / 2)) * width;
    const double dy = (0.5 - (crop.y + crop.h / 2)) * height;
    return QRectF((frame.width() - width) / 2 + dx, (frame.height() - height) / 2 + dy, width,
        height);
}

QRectF PlacedLayer::contentRect(const QSizeF& natural) const
{
    const QRectF area = contentArea();
    return canvasbox::pictureRect(natural, area.size(), !contain).translated(area.topLeft());
}

void PlacedLayer::paint(QPainter& painter, const std::function<void(QPainter&)>& draw) const
{
    const QSizeF frame = frameSize();
    painter.save();
    painter.translate(centre());
    painter.rotate(rotation);
    painter.translate(-frame.width() / 2, -frame.height() / 2);
    const QRectF bounds(QPointF(0, 0), frame);
    if (cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(bounds, cornerRadius, cornerRadius);
        painter.setClipPath(clip, Qt::IntersectClip);
    } else {
        painter.setClipRect(bounds, Qt::IntersectClip);
    }
    draw(painter);
    painter.restore();
}
