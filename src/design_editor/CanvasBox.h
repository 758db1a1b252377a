#pragma once

#include "model/VideoExportOptions.h"

#include <QRectF>
#include <QSizeF>

// The box of a picture of a given aspect inside an area, shared by the canvas, its
// handles and the stage. Pure functions.
namespace canvasbox
{

// Width over height: 16/9, 9/16 or 1.
double ratio(VideoExportOptions::Aspect aspect);
// The largest box of ratio r inside the area, width-limited when the height allows
// (also when equal); 0 × 0 for an empty area or a ratio that is not above 0.
QSizeF fit(const QSizeF& area, double r);
// The same box centred in the area.
QRectF centred(const QSizeF& area, double r);
// Where a picture lands in an area: centred, aspect kept, covering the area (fill) or
// inside it. Empty for an empty picture or area.
QRectF pictureRect(const QSizeF& picture, const QSizeF& area, bool fill);

} // namespace canvasbox
