#pragma once

#include <QRectF>

#include <functional>

class QImage;
class QPainter;

// Painting in strips of whole device rows. The raster engine hands a fill of more than
// about 96 spans to its thread pool in pieces and waits: for the canvas's many small
// pictures and outlines the hand-offs cost more than the drawing, and on a busy machine
// each waits for a core. A strip is small enough to stay on the calling thread. The
// painter works every row out from its own position, so the strips give the pixels one
// paint gives (where the engine would have cut its pieces, a smoothed edge pixel may
// come out one level apart).

// Calls paint once per strip across reach (in the painter's coordinates), the painter
// clipped to the strip; once, unclipped, for a short reach, under a rotation (the
// painter steps slanted edges down from the top of its clip, so strips would move
// them) or on a device with a pixel ratio other than 1.
void paintInStrips(QPainter& painter, const QRectF& reach, const std::function<void()>& paint);

// QPainter::drawImage(target, image, source) in strips; a null source is the whole image.
void drawImageInStrips(
    QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source = QRectF());
