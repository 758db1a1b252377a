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

namespace DesignVideoCompositor
{

bool showsMainAlone(const DesignCompositionInstruction& instruction)
{
    return !instruction.background && !instruction.frame && instruction.foregroundItems.isEmpty()
        && instruction.videoOverlays.isEmpty() && instruction.focusSegments.isEmpty()
        && instruction.orientation == 1 && instruction.staticCrop == NormRect {}
        && instruction.videoDest == NormRect {};
}

namespace
{

// Rows [top, bottom) a caption may paint at any instant: its box and images, widened
// by more than its largest motion (character offsets of 1.6 font sizes, entrance
// scales of 1.8, pulses, wiggle). The whole picture when the caption gives no size.
std::pair<int, int> captionRows(const DesignCompositionCaption& caption, int height)
{
    const double boxH = std::max({ caption.boxH, double(caption.textCI.height()),
        double(caption.bandCI.height()), double(caption.highlightCI.height()) });
    if (!(caption.fontSize > 0) || !std::isfinite(caption.fontSize) || !std::isfinite(boxH)
        || !std::isfinite(caption.originY))
        return { 0, height };
    const double margin = 3 * caption.fontSize + 0.1 * boxH + 4;
    const double top = std::clamp(std::floor(caption.originY - margin), 0.0, double(height));
    const double bottom
        = std::clamp(std::ceil(caption.originY + boxH + margin), 0.0, double(height));
    return { int(top), int(bottom) };
}

// BT.601 limited range, as libswscale converts RGB to the encoder's 4:2:0.
constexpr float kYr = 0.256788f, kYg = 0.504129f, kYb = 0.097906f;
constexpr float kUr = -0.148223f, kUg = -0.290993f, kUb = 0.439216f;
constexpr float kVr = 0.439216f, kVg = -0.367788f, kVb = -0.071427f;

uchar toByte(float v)
{
    return uchar(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// Lays premultiplied layer (rows from picture row top, even) over the picture's planes:
// out = layer + (1 − alpha) · picture, in each plane; chroma takes the mean of each
// 2 × 2 block. Pixels under full transparency are not written.
void blendLayer(media::VideoPicture& picture, const QImage& layer, int top)
{
    uchar* yPlane = picture.writablePlane(0);
    uchar* uPlane = picture.writablePlane(1);
    uchar* vPlane = picture.writablePlane(2);
    const int yStride = picture.stride(0);
    const int uStride = picture.stride(1);
    const int vStride = picture.stride(2);
    const int width = layer.width();
    const int rows = layer.height();
    for (int r = 0; r < rows; r += 2) {
        const int pairRows = std::min(2, rows - r);
        const QRgb* lines[2] = { reinterpret_cast<const QRgb*>(layer.constScanLine(r)),
            reinterpret_cast<const QRgb*>(layer.constScanLine(r + pairRows - 1)) };
        for (int k = 0; k < pairRows; ++k) {
            uchar* y = yPlane + qsizetype(top + r + k) * yStride;
            const QRgb* line = lines[k];
            for (int x = 0; x < width; ++x) {
                const QRgb p = line[x];
                const int a = qAlpha(p);
                if (a == 0)
                    continue;
                const float keep = float(255 - a) / 255.0f;
                y[x] = toByte(kYr * float(qRed(p)) + kYg * float(qGreen(p)) + kYb * float(qBlue(p))
                    + 16.0f * float(a) / 255.0f + keep * float(y[x]));
            }
        }
        uchar* u = uPlane + qsizetype((top + r) / 2) * uStride;
        uchar* v = vPlane + qsizetype((top + r) / 2) * vStride;
        for (int x = 0; x < width; x += 2) {
            float sa = 0, sr = 0, sg = 0, sb = 0;
            int count = 0;
            for (int k = 0; k < pairRows; ++k)
                for (int d = 0; d < 2 && x + d < width; ++d) {
                    const QRgb p = lines[k][x + d];
                    sa += float(qAlpha(p));
                    sr += float(qRed(p));
                    sg += float(qGreen(p));
                    sb += float(qBlue(p));
                    ++count;
                }
            if (sa == 0)
                continue;
            const float n = float(count);
            const float alpha = sa / n / 255.0f;
            const float r_ = sr / n, g_ = sg / n, b_ = sb / n;
            const int c = x / 2;
            u[c] = toByte(kUr * r_ + kUg * g_ + kUb * b_ + 128.0f * alpha + (1 - alpha) * float(u[c]));
            v[c] = toByte(kVr * r_ + kVg * g_ + kVb * b_ + 128.0f * alpha + (1 - alpha) * float(v[c]));
        }
    }
}

} // namespace

bool drawCaptions(media::VideoPicture& picture,
    const QList<std::shared_ptr<const DesignCompositionCaption>>& captions, double t)
{
    const int width = picture.size().width();
    const int height = picture.size().height();
    int top = height;
    int bottom = 0;
    for (const auto& caption : captions) {
        if (!caption || !caption->isActive(t))
            continue;
        const auto [from, to] = captionRows(*caption, height);
        top = std::min(top, from);
        bottom = std::max(bottom, to);
    }
    if (top >= bottom)
        return true;
    if (!picture.isYuv420() || !picture.writablePlane(0))
        return false;
    top -= top % 2; // whole chroma rows
    QImage layer(width, bottom - top, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return false;
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.translate(0, -top);
    for (const auto& caption : captions)
        if (caption && caption->isActive(t))
            caption->draw(painter, t);
    painter.end();
    blendLayer(picture, layer, top);
    return true;
}

} // namespace DesignVideoCompositor
