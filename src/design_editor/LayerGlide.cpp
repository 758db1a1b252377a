#include "design_editor/LayerGlide.h"

#include <QEasingCurve>
#include <QPointF>

namespace
{

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// For each new key, the index of the first old entry with that key not yet taken.
QList<int> matchKeys(
    const QList<LayerGlide::Target>& before, const QList<LayerGlide::Target>& after)
{
    QList<bool> taken(before.size(), false);
    QList<int> match;
    match.reserve(after.size());
    for (const LayerGlide::Target& target : after) {
        int found = -1;
        for (int i = 0; i < before.size(); ++i)
            if (!taken[i] && before[i].key == target.key) {
                found = i;
                taken[i] = true;
                break;
            }
        match.append(found);
    }
    return match;
}

} // namespace

LayerGlide::LayerGlide()
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(kDurationMs);
    m_animation.setEasingCurve(easeOut());
}

LayerGlide::Values LayerGlide::values(const Pose& pose)
{
    const LayerPlacement& p = pose.placement;
    return { p.crop.x, p.crop.y, p.crop.w, p.crop.h, p.dest.x, p.dest.y, p.dest.w, p.dest.h,
        p.cornerRadius, pose.opacity, pose.rotation };
}

double LayerGlide::remaining() const
{
    return isGliding() ? 1 - m_animation.currentValue().toDouble() : 0;
}

bool LayerGlide::isMoving(int index) const
{
    return remaining() > 0 && m_offsets[index] != Values {};
}

LayerGlide::Pose LayerGlide::shown(int index) const
{
    const Pose& target = m_targets[index].pose;
    const double left = remaining();
    if (left == 0)
        return target;
    Values v = values(target);
    const Values& offset = m_offsets[index];
    for (size_t i = 0; i < v.size(); ++i)
        v[i] += offset[i] * left;
    Pose pose;
    pose.placement.crop = NormRect { v[0], v[1], v[2], v[3] };
    pose.placement.dest = NormRect { v[4], v[5], v[6], v[7] };
    pose.placement.cornerRadius = v[8];
    pose.placement.contain = target.placement.contain;
    pose.opacity = v[9];
    pose.rotation = v[10];
    return pose;
}

void LayerGlide::retarget(const QList<Target>& targets, bool glide)
{
    const QList<int> match = matchKeys(m_targets, targets);
    QList<Values> offsets(targets.size(), Values {});
    bool moves = false;
    for (int i = 0; i < targets.size(); ++i) {
        if (match[i] < 0)
            continue; // appears at once
        if (!glide) {
            offsets[i] = m_offsets[match[i]];
            continue;
        }
        const Values from = values(shown(match[i]));
        const Values to = values(targets[i].pose);
        for (size_t k = 0; k < to.size(); ++k) {
            offsets[i][k] = from[k] - to[k];
            moves = moves || offsets[i][k] != 0;
        }
    }
    m_targets = targets;
    m_offsets = offsets;
    if (glide) {
        // Restarted from where everything is drawn now.
        m_animation.stop();
        if (moves)
            m_animation.start();
    }
}
