#include "render/DesignCompositionCaption.h"

#include "design/CaptionMotion.h"

#include <QPainter>

#include <cmath>

namespace
{

constexpr double kOpaque = 0.999;

// Opacities at 0.999 and above are applied as opaque.
void setOpacity(QPainter& painter, double opacity)
{
    painter.setOpacity(opacity < kOpaque ? std::clamp(opacity, 0.0, 1.0) : 1.0);
}

double hashNoise(double x)
{
    const double v = std::sin(x) * 43758.5453;
    return 2.0 * (v - std::floor(v)) - 1.0;
}

bool revealsPerCharacter(TextReveal reveal)
{
    return int(reveal) >= int(TextReveal::Typewriter);
}

} // namespace

CharRevealState charRevealState(TextReveal reveal, int index, double u)
{
    auto progress = [u](double seconds) { return std::clamp(u / seconds, 0.0, 1.0); };
    switch (reveal) {
    case TextReveal::Typewriter:
        return { progress(0.1), 1.0, 0.0, 0.0 };
    case TextReveal::RiseUp: {
        const double q = progress(0.28);
        return { q, 1.0, 0.7 * (1 - q) * (1 - q), 0.0 };
    }
    case TextReveal::Pop: {
        const double q = progress(0.26);
        return { q, 0.4 + 0.6 * backEaseOut(q), 0.0, 0.0 };
    }
    case TextReveal::Wave: {
        const double q = progress(0.3);
        return { q, 1.0, 0.9 * (1 - backEaseOut(q)), 0.0 };
    }
    case TextReveal::Assemble: {
        const double q = progress(0.34);
        const double k = (1 - q) * (1 - q) * 1.6;
        return { q, 1.0, k * hashNoise(12.9898 * index + 7.3), k * hashNoise(12.9898 * index) };
    }
    case TextReveal::Kinetic: {
        const double q = std::max(0.0, u / 0.34);
        return { std::min(2 * q, 1.0), 1.8 - 0.8 * backEaseOut(std::min(q, 1.0)), 0.0, 0.0 };
    }
    case TextReveal::None:
    case TextReveal::Fade:
        break;
    }
    return {};
}

QList<QRectF> karaokeRevealRects(const QList<QRectF>& rects, double start, double end, double e)
{
    if (e >= end)
        return rects;
    if (start > e || rects.isEmpty())
        return {};
    const double p = std::clamp((e - start) / std::max(0.01, end - start), 0.0, 1.0);
    if (rects.size() == 1) {
        QRectF r = rects.first();
        r.setWidth(r.width() * p);
        return { r };
    }
    double budget = 0.0;
    for (const QRectF& r : rects)
        budget += r.width();
    budget *= p;
    QList<QRectF> out;
    for (const QRectF& r : rects) {
        if (budget <= 0)
            break;
        QRectF part = r;
        part.setWidth(std::min(budget, r.width()));
        out.append(part);
        budget -= r.width();
    }
    return out;
}

void DesignCompositionCaption::draw(QPainter& painter, double t) const
{
    const double e = t - start;
    const double duration = std::max(0.01, end - start);
    const double f = captionFadeOutFactor(animated, e, duration);
    double ox = originX;
    double oy = originY;
    if (idleWiggle) {
        const double a = 0.035 * fontSize;
        ox += std::sin(1.7 * t) * a;
        oy += std::sin(1.15 * t + 1) * a;
    }
    const QRectF box(0, 0, boxW, boxH);

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    if (!bandCI.isNull()) {
        const BandRevealState band = !animated && bandReveal == BandReveal::WithText
            ? BandRevealState {}
            : bandRevealProgress(bandReveal, e + bandLeadDelay);
        painter.save();
        painter.translate(ox, oy);
        setOpacity(painter, band.opacity * f);
        QRectF source = box.intersected(QRectF(QPointF(0, 0), bandCI.size()));
        switch (bandReveal) {
        case BandReveal::Wipe:
            source.setWidth(std::min(source.width(), std::max(1.0, band.widthFraction * boxW)));
            break;
        case BandReveal::Grow:
            painter.translate(boxW / 2, 0);
            painter.scale(std::max(0.001, band.horizontalScale), 1.0);
            painter.translate(-boxW / 2, 0);
            break;
        case BandReveal::SlideIn:
            painter.setClipRect(box, Qt::IntersectClip);
            painter.translate(band.horizontalOffsetFraction * boxW, 0);
            break;
        case BandReveal::WithText:
        case BandReveal::Fade:
            break;
        }
        painter.drawImage(source, bandCI, source);
        painter.restore();
    }

    auto drawWhole = [&](const QImage& image, double opacity) {
        painter.save();
        setOpacity(painter, opacity);
        painter.drawImage(QPointF(ox, oy), image);
        painter.restore();
    };
    auto drawPart = [&](const QImage& image, const QRectF& part, double opacity) {
        painter.save();
        setOpacity(painter, opacity);
        painter.drawImage(part.translated(ox, oy), image, part);
        painter.restore();
    };

    if (karaoke) {
        if (!textCI.isNull())
            drawWhole(textCI, std::clamp(e / 0.3, 0.0, 1.0) * f);
        if (!highlightCI.isNull()) {
            for (const KaraokeWord& word : words)
                for (const QRectF& r : karaokeRevealRects(word.rects, word.start, word.end, e))
                    drawPart(highlightCI, r, f);
        }
    } else if (revealsPerCharacter(textReveal) && !slices.isEmpty()) {
        const double stagger = std::max(0.0, charStagger);
        for (int i = 0; i < slices.size(); ++i) {
            const CharSlice& slice = slices[i];
            const CharRevealState s = charRevealState(textReveal, i, e - stagger * i);
            const double opacity = s.opacity * f;
            if (opacity <= 0)
                continue;
            painter.save();
            painter.translate(ox + s.right * fontSize, oy + s.down * fontSize);
            if (s.scale != 1.0) {
                const QPointF c(slice.x + slice.w / 2, slice.y + slice.h / 2);
                painter.translate(c);
                painter.scale(s.scale, s.scale);
                painter.translate(-c);
            }
            setOpacity(painter, opacity);
            painter.drawImage(QRectF(slice.x, slice.y, slice.w, slice.h), slice.ci);
            painter.restore();
        }
    } else if (!textCI.isNull()) {
        drawWhole(textCI, textReveal == TextReveal::Fade ? std::clamp(e / 0.3, 0.0, 1.0) * f : f);
    }

    if (emphasisMotion != EmphasisMotion::None && !textCI.isNull()) {
        for (int i = 0; i < emphasisRects.size(); ++i) {
            const double m = emphasisMotion == EmphasisMotion::Pulse
                ? 1.0 + 0.09 * std::sin(4.2 * t + 0.6 * i)
                : 1.0;
            if (std::abs(m - 1.0) <= 0.001)
                continue;
            const QRectF r = emphasisRects[i];
            painter.save();
            painter.translate(ox + r.center().x(), oy + r.center().y());
            painter.scale(m, m);
            painter.translate(-r.center());
            setOpacity(painter, f);
            painter.drawImage(r, textCI, r);
            painter.restore();
        }
    }
    painter.restore();
}

QImage DesignCompositionCaption::image(const QImage& picture, double t) const
{
    QImage out = picture;
    if (out.isNull())
        return out;
    QPainter painter(&out);
    draw(painter, t);
    return out;
}
