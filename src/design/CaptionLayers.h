#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>

// A caption taken apart for animation: band and text drawn separately, plus the
// pixel rectangle of every visible character and of every emphasised word, all with
// the origin at the images' top-left corner. A null image means "none".
struct CaptionLayers {
    QSize size;
    QImage band;
    QImage text;
    QList<QRectF> charRects;
    QList<QRectF> emphasisRects;
};
