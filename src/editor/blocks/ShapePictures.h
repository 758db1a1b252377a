#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// A rounded shape filled, then bordered inside its edge; where it lands on whole
// pixels, copied from a kept picture of the same size and look. Main thread.
void drawShape(QPainter& p, const QRectF& rect, double radius, const QColor& fill,
    const QColor& border, double lineWidth, Qt::PenStyle style = Qt::SolidLine);
