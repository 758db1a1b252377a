#include "render/DesignCompositionInstruction.h"

#include <algorithm>

QPointF DesignCompositionInstruction::Focus::point(double t) const
{
    if (track.isEmpty())
        return { 0.5, 0.5 };
    if (t <= track.first().t)
        return { track.first().x, track.first().y };
    if (t >= track.last().t)
        return { track.last().x, track.last().y };
    qsizetype k = 1;
    while (k < track.size() - 1 && t > track[k].t)
        ++k;
    const FocusTrackPoint& a = track[k - 1];
    const FocusTrackPoint& b = track[k];
    const double f = (t - a.t) / std::max(0.001, b.t - a.t);
    return { a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f };
}

QList<int> DesignCompositionInstruction::requiredSourceTrackIDs() const
{
    QList<int> ids { videoTrackID };
    for (const VideoOverlayLayer& overlay : videoOverlays)
        ids.append(overlay.trackID);
    for (const Focus& segment : focusSegments)
        if (segment.trackID != 0)
            ids.append(segment.trackID);
    return ids;
}

DesignCompositionInstruction::FocusAt DesignCompositionInstruction::focus(double t) const
{
    if (focusSegments.isEmpty())
        return { staticCrop, 0, 1 };
    qsizetype index = -1;
    for (qsizetype i = 0; i < focusSegments.size(); ++i) {
        if (focusSegments[i].start <= t && t < focusSegments[i].end) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        if (t >= focusSegments.last().end) {
            index = focusSegments.size() - 1;
        } else {
            const Focus& first = focusSegments.first();
            return { first.crop, first.trackID, first.orientation };
        }
    }
    const Focus& s = focusSegments[index];
    NormRect crop = s.crop;
    if (!s.track.isEmpty()) {
        const QPointF p = s.point(t);
        crop.x = std::min(1 - crop.w, std::max(0.0, p.x() - crop.w / 2));
        crop.y = std::min(1 - crop.h, std::max(0.0, p.y() - crop.h / 2));
    } else if (index > 0 && transition > 0 && t < s.start + transition) {
        const Focus& previous = focusSegments[index - 1];
        if (previous.trackID == s.trackID && previous.track.isEmpty()) {
            const double p = std::clamp((t - s.start) / transition, 0.0, 1.0);
            const NormRect& a = previous.crop;
            crop = { a.x + (s.crop.x - a.x) * p, a.y + (s.crop.y - a.y) * p,
                a.w + (s.crop.w - a.w) * p, a.h + (s.crop.h - a.h) * p };
        }
    }
    return { crop, s.trackID, s.orientation };
}
