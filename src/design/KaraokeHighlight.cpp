#include "design/KaraokeHighlight.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

QPainterPath KaraokeMask::path() const
{
    QPainterPath out;
    for (const QRectF& r : rects) {
        if (r.width() > 0.5 && r.height() > 0.5)
            out.addRect(r);
    }
    return out;
}

QList<QRectF> KaraokeHighlight::sungRects(double t) const
{
    QList<QRectF> out;
    for (const KaraokeSpan& word : words) {
        if (t >= word.end) {
            out.append(word.rects);
            continue;
        }
        if (t < word.start || word.rects.isEmpty())
            continue;
        const double d = word.end - word.start < 0.01 ? 0.01 : word.end - word.start;
        const double p = std::clamp((t - word.start) / d, 0.0, 1.0);
        if (word.rects.size() == 1) {
            QRectF r = word.rects.first();
            r.setWidth(r.width() * p);
            out.append(r);
            continue;
        }
        double budget = 0.0;
        for (const QRectF& r : word.rects)
            budget += r.width();
        budget *= p;
        for (const QRectF& r : word.rects) {
            if (budget <= 0)
                break;
            QRectF part = r;
            part.setWidth(std::min(budget, r.width()));
            out.append(part);
            budget -= r.width();
        }
    }
    return out;
}

bool KaraokeHighlight::isContinuous() const
{
    return !syncedTime && demoDuration > 0;
}

void KaraokeHighlight::paint(QPainter& painter, double wallClock) const
{
    if (highlight.isNull())
        return;
    const QRectF target(QPointF(0, 0), sizePts);
    std::optional<double> t = syncedTime;
    if (!t && demoDuration > 0)
        t = std::fmod(std::fmod(wallClock, demoDuration) + demoDuration, demoDuration);
    painter.save();
    if (t)
        painter.setClipPath(KaraokeMask { sungRects(*t) }.path(), Qt::IntersectClip);
    painter.drawImage(target, highlight);
    painter.restore();
}
