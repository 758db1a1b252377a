#pragma once

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QPainter;

// The laid-out timing of one karaoke word on the canvas: rectangles in points from
// the caption's top-left corner, one per line the word occupies.
struct KaraokeSpan {
    double start = 0.0;
    double end = 0.0;
    QList<QRectF> rects;
};

// The sung area as a shape: every rectangle larger than half a point each way.
struct KaraokeMask {
    QList<QRectF> rects;

    QPainterPath path() const;
};

// Lays the highlight-coloured text over the base text of a karaoke caption and lets
// only the sung part show. Without a playback time it plays a demonstration sweep
// that restarts every demoDuration seconds in step for every caption. Interface thread.
struct KaraokeHighlight {
    QImage highlight;
    QSizeF sizePts;
    double scale = 1.0; // pixels per point of the image
    QList<KaraokeSpan> words;
    std::optional<double> syncedTime;
    double demoDuration = 0.0;

    // Words ended by t whole, the word being sung wiped from the left, later ones not.
    QList<QRectF> sungRects(double t) const;
    // Draws at the painter's origin; wallClock (seconds) drives the demonstration.
    void paint(QPainter& painter, double wallClock) const;
    // True when the picture changes from frame to frame (the demonstration).
    bool isContinuous() const;
};
