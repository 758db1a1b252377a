#include "render/DesignVideoCompositor.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace DesignVideoCompositor
{

Placement place(const QSizeF& pictureSize, const NormRect& crop, const NormRect& dest, bool contain,
    int width, int height)
{
    if (!(pictureSize.width() > 0) || !(pictureSize.height() > 0))
        return {};
    const double pw = pictureSize.width();
    const double ph = pictureSize.height();
    const QRectF source(
        pw * crop.x, ph * crop.y, std::max(1.0, pw * crop.w), std::max(1.0, ph * crop.h));
    const QRectF clip(dest.x * width, dest.y * height, std::max(1.0, dest.w * width),
        std::max(1.0, dest.h * height));
    const double sx = clip.width() / source.width();
    const double sy = clip.height() / source.height();
    const double s = contain ? std::min(sx, sy) : std::max(sx, sy);
    const double w = source.width() * s;
    const double h = source.height() * s;
    const QRectF target(
        clip.x() - (w - clip.width()) / 2, clip.y() - (h - clip.height()) / 2, w, h);
    return { source, target, clip };
}

namespace
{

bool isIdentityBlit(const Placement& p, const QImage& picture)
{
    return p.source == QRectF(QPointF(0, 0), picture.size()) && p.target == p.source;
}

void drawPlaced(QPainter& painter, const QImage& picture, const Placement& p, bool contain)
{
    if (p.target.isEmpty())
        return;
    painter.save();
    if (!contain)
        painter.setClipRect(p.clip, Qt::IntersectClip);
    if (isIdentityBlit(p, picture)) {
        painter.drawImage(QPointF(0, 0), picture);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(p.target, picture, p.source);
    }
    painter.restore();
}

} // namespace

void drawLayer(QPainter& painter, const QImage& picture, const NormRect& crop, const NormRect& dest,
    bool contain, double opacity, double rotation, int width, int height)
{
    const Placement p = place(picture.size(), crop, dest, contain, width, height);
    if (p.target.isEmpty())
        return;
    painter.save();
    if (rotation != 0 || std::isnan(rotation)) {
        const QPointF c((dest.x + dest.w / 2) * width, (dest.y + dest.h / 2) * height);
        painter.translate(c);
        painter.rotate(std::isnan(rotation) ? 0 : rotation);
        painter.translate(-c);
    }
    if (opacity < 0.999)
        painter.setOpacity(std::clamp(std::isnan(opacity) ? 0.0 : opacity, 0.0, 1.0));
    drawPlaced(painter, picture, p, contain);
    painter.restore();
}

QImage oriented(const QImage& picture, int orientation)
{
    switch (orientation) {
    case 6:
        return picture.transformed(QTransform().rotate(90));
    case 8:
        return picture.transformed(QTransform().rotate(270));
    case 3:
        return picture.transformed(QTransform().rotate(180));
    default:
        return picture;
    }
}

QImage composeFrame(const CompositionRequest& request, int width, int height,
    const DesignCompositionInstruction& instruction)
{
    const double t = request.time;
    auto source = [&request](int track) { return request.sources.value(track); };
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    // A main picture copied over the whole frame covers the black: skip one full-frame
    // write per frame in the common case.
    const QImage first = source(instruction.videoTrackID);
    const bool covered = !instruction.background && instruction.focusSegments.isEmpty()
        && instruction.orientation == 1 && first.size() == canvas.size() && !first.hasAlphaChannel()
        && instruction.staticCrop == NormRect {} && instruction.videoDest == NormRect {};
    if (!covered)
        canvas.fill(Qt::black);
    QPainter painter(&canvas);

    if (instruction.background) {
        const auto& b = *instruction.background;
        drawLayer(painter, b.ci, b.crop, b.dest, b.contain, 1, 0, width, height);
    }

    const DesignCompositionInstruction::FocusAt focus = instruction.focus(t);
    const int track = focus.trackID != 0 ? focus.trackID : instruction.videoTrackID;
    QImage main = source(track);
    int orientation
        = track == instruction.videoTrackID ? instruction.orientation : focus.orientation;
    if (main.isNull() && track != instruction.videoTrackID) {
        main = source(instruction.videoTrackID);
        orientation = instruction.orientation;
    }
    if (!main.isNull())
        drawLayer(painter, oriented(main, orientation), focus.crop, instruction.videoDest,
            instruction.videoContain, 1, 0, width, height);

    for (const auto& overlay : instruction.videoOverlays) {
        const QImage picture = source(overlay.trackID);
        if (picture.isNull())
            continue;
        drawLayer(painter, oriented(picture, overlay.orientation), overlay.crop, overlay.dest,
            overlay.contain, overlay.opacity, overlay.rotation, width, height);
    }

    if (instruction.frame) {
        const auto& f = *instruction.frame;
        drawLayer(painter, f.ci, f.crop, f.dest, f.contain, 1, 0, width, height);
    }
    for (const auto& item : instruction.foregroundItems)
        drawLayer(painter, item.ci, item.crop, item.dest, item.contain, item.opacity, item.rotation,
            width, height);

    for (const auto& caption : request.captions)
        if (caption && caption->isActive(t))
            caption->draw(painter, t);
    painter.end();
    return canvas;
}

} // namespace DesignVideoCompositor
