#pragma once

#include "model/CaptionEnums.h"

#include <QImage>
#include <QList>
#include <QRectF>

class QPainter;

// One caption of the exported video: its pre-rendered images, placement and the
// animation settings of its style. Drawing its state at an instant (band reveal,
// character entrances, karaoke wipe, pulse, wiggle, fade-out) is pure; the caption
// is immutable and shared by every frame, on whichever thread composes them.
// Positions are pixels with the origin at the top-left corner and y downwards:
// the origin is the caption box's top-left corner in the frame, everything else is
// relative to the box.
struct DesignCompositionCaption {
    struct CharSlice {
        QImage ci; // one character
        double x = 0.0; // top-left corner inside the caption's box
        double y = 0.0;
        double w = 0.0;
        double h = 0.0;
    };
    struct KaraokeWord {
        double start = 0.0; // seconds from the caption's start
        double end = 0.0;
        QList<QRectF> rects; // in the highlight image, reading order
    };

    double start = 0.0; // seconds on the output timeline; drawn while start <= t < end
    double end = 0.0;
    double originX = 0.0;
    double originY = 0.0;
    double boxW = 0.0;
    double boxH = 0.0;
    QImage bandCI; // null when band and text are drawn together
    QImage textCI;
    QList<CharSlice> slices;
    double fontSize = 0.0;
    TextReveal textReveal = TextReveal::None;
    BandReveal bandReveal = BandReveal::WithText;
    double charStagger = 0.0;
    double bandLeadDelay = 0.0; // seconds the band's reveal runs ahead of the text
    bool animated = false;
    bool karaoke = false;
    QImage highlightCI;
    QList<KaraokeWord> words;
    bool idleWiggle = false;
    EmphasisMotion emphasisMotion = EmphasisMotion::None;
    QList<QRectF> emphasisRects;

    bool isActive(double t) const { return start <= t && t < end; }
    // Draws the caption's state at composition time t over what the painter holds.
    void draw(QPainter& painter, double t) const;
    // picture with the caption drawn over it at time t.
    QImage image(const QImage& picture, double t) const;
};

// The entrance of the character at index, u seconds after its own start.
struct CharRevealState {
    double opacity = 1.0;
    double scale = 1.0;
    double down = 0.0; // font sizes
    double right = 0.0; // font sizes
};
CharRevealState charRevealState(TextReveal reveal, int index, double u);

// The parts of a karaoke word's rectangles lit at elapsed seconds e: whole once the
// word has ended, none before it starts, else a left-to-right wipe across its lines.
QList<QRectF> karaokeRevealRects(const QList<QRectF>& rects, double start, double end, double e);
