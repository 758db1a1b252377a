#pragma once

#include "design/LayerGeometry.h"
#include "model/LayerPlacement.h"
#include "model/NormRect.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>

class QPainter;

// One layer of the design canvas placed by its normalised rectangles with the rule the
// exported frames use (layergeometry): the crop taken from the content, fitted or
// filled into dest, rounded and rotated about dest's centre. Geometry is pure; paint()
// draws through a callback. Main thread.
struct PlacedLayer {
    QSizeF box; // the canvas box in points
    NormRect crop;
    NormRect dest;
    double cornerFraction = 0; // of dest's shorter side
    bool contain = false;
    double rotation = 0; // degrees clockwise

    static PlacedLayer of(const QSizeF& box, const LayerPlacement& placement, double rotation = 0);
    // The corner radius in points: a fraction of the shorter side of dest on the box.
    static double cornerRadiusPoints(const QSizeF& box, const LayerPlacement& placement);

    // dest's size on the box, each side at least 1 point.
    QSizeF frameSize() const;
    // dest's centre on the box.
    QPointF centre() const;
    // Where content of a given natural size lands, in box points.
    layergeometry::Placement placement(const QSizeF& natural) const;
    // Where the whole content lands in box points, its crop on the placement's target.
    QRectF contentRect(const QSizeF& natural) const;

    // Sets up rotation, opacity 1 and the round clip of the part of content of the given
    // natural size that shows, then calls draw with the painter in box points.
    void paint(
        QPainter& painter, const QSizeF& natural, const std::function<void(QPainter&)>& draw) const;
};
