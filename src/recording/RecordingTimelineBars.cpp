#include "recording/RecordingTimelineBars.h"

#include <algorithm>

int RecordingTimelineBars::visibleCount(double pointsPerSecond, double windowSeconds)
{
    return std::max(1, int(std::max(1.0, pointsPerSecond) * windowSeconds));
}

RecordingTimelineBars RecordingTimelineBars::layout(
    const QList<float>& points, double pointsPerSecond, double windowSeconds, const QSizeF& size)
{
    RecordingTimelineBars result;
    if (points.isEmpty())
        return result;
    const double w = size.width();
    const double h = size.height();
    const int visible = visibleCount(pointsPerSecond, windowSeconds);
    const qsizetype taken = std::min<qsizetype>(visible, points.size());
    const qsizetype first = points.size() - taken;
    const double step = w / visible;
    const double x0 = w - step * double(taken);
    const double barWidth = std::max(0.5, step - 0.5);
    result.bars.reserve(taken);
    for (qsizetype i = 0; i < taken; ++i) {
        const double amplitude = std::min(1.0, double(points[first + i]) * kAmplitudeBoost);
        const double barHeight = std::max(1.0, amplitude * h);
        result.bars.append(
            QRectF(x0 + double(i) * step, h / 2 - barHeight / 2, barWidth, barHeight));
    }
    result.playhead = QRectF(w - kPlayheadWidth, 0, kPlayheadWidth, h);
    return result;
}
