#include "design/StripDrawing.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

namespace
{

// Up to four spans a row (two smoothed edges, the inside, a clip's cut) stay under the
// engine's 96.
constexpr int kStripRows = 20;

} // namespace

void paintInStrips(QPainter& painter, const QRectF& reach, const std::function<void()>& paint)
{
    const QTransform world = painter.worldTransform();
    // A row more on each side for the smoothing of the edges.
    const QRect rows = world.mapRect(reach).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (rows.height() <= kStripRows || world.type() > QTransform::TxScale || !painter.device()
        || painter.device()->devicePixelRatio() != 1) {
        paint();
        return;
    }
    for (int top = rows.top(); top <= rows.bottom(); top += kStripRows) {
        painter.save();
        // The strip in device rows: without a world transform, points are pixels here.
        painter.resetTransform();
        painter.setClipRect(QRect(rows.left(), top, rows.width(), kStripRows), Qt::IntersectClip);
        painter.setWorldTransform(world);
        paint();
        painter.restore();
    }
}

void drawImageInStrips(
    QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source)
{
    paintInStrips(painter, target, [&] {
        if (source.isNull())
            painter.drawImage(target, image);
        else
            painter.drawImage(target, image, source);
    });
}
