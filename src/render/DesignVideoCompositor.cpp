#include "render/DesignVideoCompositor.h"

#include "design/LayerGeometry.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace DesignVideoCompositor
{

void drawLayer(QPainter& painter, const QImage& picture, const NormRect& crop, const NormRect& dest,
    bool contain, double corner, double opacity, double rotation, int width, int height)
{
    const layergeometry::Placement p
        = layergeometry::place(picture.size(), crop, dest, contain, corner, QSizeF(width, height));
    layergeometry::draw(painter, picture, picture.size(), p, rotation, opacity);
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

namespace
{

void drawBackground(
    QPainter& painter, const DesignCompositionInstruction& instruction, int width, int height)
{
    if (instruction.background) {
        const auto& b = *instruction.background;
        drawLayer(painter, b.ci, b.crop, b.dest, b.contain, b.corner, 1, 0, width, height);
    }
}

} // namespace

QImage baseCanvas(const DesignCompositionInstruction& instruction, int width, int height)
{
    if (!instruction.background)
        return {};
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    drawBackground(painter, instruction, width, height);
    painter.end();
    return canvas;
}

QImage composeFrame(const CompositionRequest& request, int width, int height,
    const DesignCompositionInstruction& instruction, const QImage& base)
{
    const double t = request.time;
    auto source = [&request](int track) { return request.sources.value(track); };
    // The background scaled anew for every frame costs more than copying it.
    const bool fromBase = instruction.background && base.size() == QSize(width, height)
        && base.format() == QImage::Format_ARGB32_Premultiplied;
    QImage canvas = fromBase ? base : QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    // A main picture copied over the whole frame covers the black: skip one full-frame
    // write per frame in the common case.
    const QImage first = source(instruction.videoTrackID);
    const bool covered = !instruction.background && instruction.focusSegments.isEmpty()
        && instruction.orientation == 1 && first.size() == canvas.size() && !first.hasAlphaChannel()
        && instruction.staticCrop == NormRect {} && instruction.videoDest == NormRect {}
        && !(instruction.videoCorner > 0);
    if (!covered && !fromBase)
        canvas.fill(Qt::black);
    // Painting detaches the canvas from base.
    QPainter painter(&canvas);
    if (!fromBase)
        drawBackground(painter, instruction, width, height);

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
            instruction.videoContain, instruction.videoCorner, 1, 0, width, height);

    for (const auto& overlay : instruction.videoOverlays) {
        const QImage picture = source(overlay.trackID);
        if (picture.isNull())
            continue;
        drawLayer(painter, oriented(picture, overlay.orientation), overlay.crop, overlay.dest,
            overlay.contain, overlay.corner, overlay.opacity, overlay.rotation, width, height);
    }

    if (instruction.frame) {
        const auto& f = *instruction.frame;
        drawLayer(painter, f.ci, f.crop, f.dest, f.contain, f.corner, 1, 0, width, height);
    }
    for (const auto& item : instruction.foregroundItems)
        drawLayer(painter, item.ci, item.crop, item.dest, item.contain, item.corner, item.opacity,
            item.rotation, width, height);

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
    && instruction.videoDest == NormRect {} && !(instruction.videoCorner > 0);
}

namespace
{

bool revealsPerCharacter(TextReveal reveal)
{
    return int(reveal) >= int(TextReveal::Typewriter);
}

// The part of the frame a caption may paint at any instant: its box and images, widened
// by more than each of its motions can carry them (character entrances: offsets up to
// 1.6 font sizes and scales up to 1.8 of a character; pulses of 1.09; a band growing
// to 1.1 of its width; wiggle). The whole frame when a size it needs is unknown.
QRect captionArea(const DesignCompositionCaption& caption, int width, int height)
{
    const QRect whole(0, 0, width, height);
    const double w = std::max({ caption.boxW, double(caption.textCI.width()),
        double(caption.bandCI.width()), double(caption.highlightCI.width()) });
    const double h = std::max({ caption.boxH, double(caption.textCI.height()),
        double(caption.bandCI.height()), double(caption.highlightCI.height()) });
    const double font = caption.fontSize;
    const bool perCharacter = revealsPerCharacter(caption.textReveal) && !caption.slices.isEmpty();
    if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(caption.originX)
        || !std::isfinite(caption.originY)
        || ((perCharacter || caption.idleWiggle) && !(font > 0 && std::isfinite(font))))
        return whole;
    double margin = 2;
    if (caption.idleWiggle)
        margin += 0.05 * font;
    if (perCharacter) {
        double slice = 0;
        for (const auto& s : caption.slices)
            slice = std::max({ slice, s.w, s.h });
        margin += 1.7 * font + 0.45 * slice;
    }
    // A pulse grows a word by 4.5 % of its size on each side.
    const double emphasis
        = caption.emphasisMotion != EmphasisMotion::None ? 0.05 * std::max(w, h) : 0;
    const double grow = caption.bandReveal == BandReveal::Grow ? 0.06 * w : 0;
    const QRectF area(caption.originX - margin - emphasis - grow,
        caption.originY - margin - emphasis, w + 2 * (margin + emphasis + grow),
        h + 2 * (margin + emphasis));
    if (!std::isfinite(area.width()) || !std::isfinite(area.height()))
        return whole;
    return area.toAlignedRect().intersected(whole);
}

// BT.601 limited range, as libswscale converts RGB to the encoder's 4:2:0.
constexpr float kYr = 0.256788f, kYg = 0.504129f, kYb = 0.097906f;
constexpr float kUr = -0.148223f, kUg = -0.290993f, kUb = 0.439216f;
constexpr float kVr = 0.439216f, kVg = -0.367788f, kVb = -0.071427f;

uchar toByte(float v)
{
    return uchar(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// Lays premultiplied layer (its top-left corner at origin, both even) over the
// picture's planes: out = layer + (1 − alpha) · picture, in each plane; chroma takes
// the mean of each 2 × 2 block. Pixels under full transparency are not written.
void blendLayer(media::VideoPicture& picture, const QImage& layer, const QPoint& origin)
{
    uchar* yPlane = picture.writablePlane(0);
    uchar* uPlane = picture.writablePlane(1);
    uchar* vPlane = picture.writablePlane(2);
    const int yStride = picture.stride(0);
    const int uStride = picture.stride(1);
    const int vStride = picture.stride(2);
    const int width = layer.width();
    const int rows = layer.height();
    const int left = origin.x();
    const int top = origin.y();
    for (int r = 0; r < rows; r += 2) {
        const int pairRows = std::min(2, rows - r);
        const QRgb* lines[2] = { reinterpret_cast<const QRgb*>(layer.constScanLine(r)),
            reinterpret_cast<const QRgb*>(layer.constScanLine(r + pairRows - 1)) };
        for (int k = 0; k < pairRows; ++k) {
            uchar* y = yPlane + qsizetype(top + r + k) * yStride + left;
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
        uchar* u = uPlane + qsizetype((top + r) / 2) * uStride + left / 2;
        uchar* v = vPlane + qsizetype((top + r) / 2) * vStride + left / 2;
        for (int x = 0; x < width; x += 2) {
            const int pairColumns = std::min(2, width - x);
            int alphas = 0;
            for (int k = 0; k < pairRows; ++k)
                for (int d = 0; d < pairColumns; ++d)
                    alphas += qAlpha(lines[k][x + d]);
            if (alphas == 0)
                continue;
            float sr = 0, sg = 0, sb = 0;
            for (int k = 0; k < pairRows; ++k)
                for (int d = 0; d < pairColumns; ++d) {
                    const QRgb p = lines[k][x + d];
                    sr += float(qRed(p));
                    sg += float(qGreen(p));
                    sb += float(qBlue(p));
                }
            const float n = float(pairRows * pairColumns);
            const float alpha = float(alphas) / n / 255.0f;
            const float r_ = sr / n, g_ = sg / n, b_ = sb / n;
            const int c = x / 2;
            u[c] = toByte(
                kUr * r_ + kUg * g_ + kUb * b_ + 128.0f * alpha + (1 - alpha) * float(u[c]));
            v[c] = toByte(
                kVr * r_ + kVg * g_ + kVb * b_ + 128.0f * alpha + (1 - alpha) * float(v[c]));
        }
    }
}

} // namespace

bool drawCaptions(media::VideoPicture& picture,
    const QList<std::shared_ptr<const DesignCompositionCaption>>& captions, double t)
{
    const int width = picture.size().width();
    const int height = picture.size().height();
    QRect area;
    for (const auto& caption : captions)
        if (caption && caption->isActive(t))
            area |= captionArea(*caption, width, height);
    if (area.isEmpty())
        return true;
    if (!picture.isYuv420() || !picture.writablePlane(0))
        return false;
    // Whole chroma samples.
    area.setLeft(area.left() - area.left() % 2);
    area.setTop(area.top() - area.top() % 2);
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return false;
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.translate(-area.topLeft());
    for (const auto& caption : captions)
        if (caption && caption->isActive(t))
            caption->draw(painter, t);
    painter.end();
    blendLayer(picture, layer, area.topLeft());
    return true;
}

} // namespace DesignVideoCompositor
