#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Where the bars of one timeline lane go: the last window of waveform points,
// right-aligned against the playhead, one bar per point around the centre line.
// Pure geometry, any thread.
struct RecordingTimelineBars {
    QList<QRectF> bars;
    std::optional<QRectF> playhead; // absent while the lane has no points

    static constexpr double kAmplitudeBoost = 2.2;
    static constexpr double kPlayheadWidth = 1.5;

    static int visibleCount(double pointsPerSecond, double windowSeconds);
    static RecordingTimelineBars layout(const QList<float>& points, double pointsPerSecond,
        double windowSeconds, const QSizeF& size);
};
