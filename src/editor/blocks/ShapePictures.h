#pragma once

#include <QColor>
#include <QRectF>

class QImage;
class QPainter;
class QPoint;

// A rounded shape filled, then bordered inside its edge; where it lands on whole
// pixels, copied from a kept picture of the same size and look. Main thread.
void drawShape(QPainter& p, const QRectF& rect, double radius, const QColor& fill,
    const QColor& border, double lineWidth, Qt::PenStyle style = Qt::SolidLine);

// An antialiased dot of this colour, as p.drawEllipse(dot) with no pen and this brush
// (left set on the painter); copied from a kept picture of the same size, place within its pixel,
// colour and opacity where the painter draws on whole pixels (rasterising its curve
// costs more than the copy). Same pixels: the dot alone on a clear picture holds each
// pixel's share of the colour, blended onto the row as the fill would.
void drawDot(QPainter& p, const QRectF& dot, const QColor& color);

// Whether a picture copied at a whole point lands on the pixels the painter would fill
// there, blending alike: a plain shift by whole pixels, pixel ratio 1, source-over.
bool copiesOnWholePixels(const QPainter& p);

// Copies a kept picture that already holds the painter's opacity, so at full opacity.
void copyKeptPicture(QPainter& p, const QPoint& at, const QImage& picture);
