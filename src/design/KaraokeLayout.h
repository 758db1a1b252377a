#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>

// A karaoke caption: band, base text, the same text in the highlight colour, and the
// rectangles (top-left origin, pixels) that each timed word covers, one per line it
// touches. A null image means "none".
struct KaraokeLayout {
    struct WordSpan {
        double start = 0.0;
        double end = 0.0;
        QList<QRectF> rects;
    };

    QSize size;
    QImage bandCG;
    QImage baseTextCG;
    QImage highlightTextCG;
    QList<WordSpan> wordSpans;
};
