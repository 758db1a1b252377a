#include "design_editor/PlacedLayer.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>

PlacedLayer PlacedLayer::of(const QSizeF& box, const LayerPlacement& placement, double rotation)
{
    return PlacedLayer { box, placement.crop, placement.dest, placement.cornerRadius,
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

layergeometry::Placement PlacedLayer::placement(const QSizeF& natural) const
{
    return layergeometry::place(natural, crop, dest, contain, cornerFraction, box);
}

QRectF PlacedLayer::contentRect(const QSizeF& natural) const
{
    return placement(natural).contentRect(natural);
}

void PlacedLayer::paint(
    QPainter& painter, const QSizeF& natural, const std::function<void(QPainter&)>& draw) const
{
    const layergeometry::Placement p = placement(natural);
    if (p.isEmpty())
        return;
    // Nothing of the layer falls inside the clip (a part of the canvas painted on its
    // own): its clip and pictures are not set up at all. Two points of margin cover the
    // smoothing of its edges.
    if (painter.hasClipping()) {
        const QPointF c = p.dest.center();
        const QRectF reach = QTransform()
                                 .translate(c.x(), c.y())
                                 .rotate(rotation)
                                 .translate(-c.x(), -c.y())
                                 .mapRect(p.visible)
                                 .adjusted(-2, -2, 2, 2);
        if (!painter.clipBoundingRect().intersects(reach))
            return;
    }
    painter.save();
    layergeometry::prepare(painter, p, rotation, 1);
    draw(painter);
    painter.restore();
}
