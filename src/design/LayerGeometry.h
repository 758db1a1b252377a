#pragma once

#include "model/NormRect.h"
#include "model/VideoDesign.h"
#include "model/VideoExportOptions.h"

#include <QRectF>
#include <QSizeF>

class QImage;
class QPainter;

// Where a layer of a designed video lands: one rule for the design canvas and the
// exported frames, in whatever units the frame is measured (canvas points or output
// pixels). Pure; any thread.
//
// The crop is taken first, in the content's own pixels (each side at least 0.05 of the
// content, about its centre, and at least one pixel); that part is then scaled
// uniformly to fit inside dest (contain) or to cover it (fill), centred on dest. Only
// what falls inside dest shows; with contain that is the cropped part alone, so the
// strips beside it show the layers below. Round corners are cut on the part that
// shows, with the radius a fraction of dest's shorter side, at most half the shown
// part's shorter side.
namespace layergeometry
{

struct Placement {
    QRectF source; // the part of the content shown, in content pixels
    QRectF target; // where that part lands, in frame units
    QRectF dest; // the layer's rectangle, each side at least one unit
    QRectF visible; // what shows: target within dest
    double cornerRadius = 0; // frame units, cut on visible

    bool isEmpty() const { return visible.isEmpty(); }
    // Where the whole content lands when its crop lands on target.
    QRectF contentRect(const QSizeF& content) const;
};

// Empty when the content or the frame has no area.
Placement place(const QSizeF& content, const NormRect& crop, const NormRect& dest, bool contain,
    double cornerFraction, const QSizeF& frame);

// Draws picture (the content at any size; contentSize is the size place() was given)
// placed, turned by rotation degrees clockwise about dest's centre and faded by
// opacity (0.999 and above is opaque, not a number or below 0 draws nothing visible).
void draw(QPainter& painter, const QImage& picture, const QSizeF& contentSize,
    const Placement& placement, double rotation, double opacity);

// Sets up painter so that drawing in frame units is turned about dest's centre,
// faded and cut to the visible part with its round corners. Restore it afterwards.
void prepare(QPainter& painter, const Placement& placement, double rotation, double opacity);

// The main video fits inside its rectangle when the design says so or when the
// export's layout is fit ("フィット(全体表示・黒帯)"); on the canvas and in the file alike.
bool videoContain(const VideoDesign& design, VideoExportOptions::Layout layout);

} // namespace layergeometry
