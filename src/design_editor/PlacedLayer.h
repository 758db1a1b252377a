#pragma once

#include "model/LayerPlacement.h"
#include "model/NormRect.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>

class QPainter;

// One layer of the design canvas placed by its normalised rectangles: a frame of
// dest's size centred on dest's centre, its content laid out whole (contain) or
// enlarged so the crop fills the frame, clipped round and rotated about the frame's
// centre. Geometry is pure; paint() draws through a callback. Main thread.
struct PlacedLayer {
    QSizeF box; // the canvas box in points
    NormRect crop;
    NormRect dest;
    double cornerRadius = 0; // points
    bool contain = false;
    double rotation = 0; // degrees clockwise

    // The layer built for a placement: the corner radius is a fraction of the
    // shorter side of dest on the box.
    static PlacedLayer of(const QSizeF& box, const LayerPlacement& placement, double rotation = 0);
    static double cornerRadiusPoints(const QSizeF& box, const LayerPlacement& placement);

    // w × h, each at least 1 point.
    QSizeF frameSize() const;
    // The frame's centre on the box.
    QPointF centre() const;
    // Where the content is laid out, in the frame's own coordinates (top-left 0, 0).
    QRectF contentArea() const;
    // Where content of a given natural size lands in the frame: its aspect kept,
    // fitted in the area (contain) or covering it.
    QRectF contentRect(const QSizeF& natural) const;

    // Sets up translation, rotation and the rounded clip, then calls draw with the
    // painter in frame coordinates.
    void paint(QPainter& painter, const std::function<void(QPainter&)>& draw) const;
};
