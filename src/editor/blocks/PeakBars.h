#pragma once

#include <QList>
#include <QPainterPath>
#include <QRectF>

#include <limits>
#include <optional>
#include <utility>

// The bars every waveform draws from its peaks, as filled paths: bar i stands at
// x = i × w / n, (w / n − gap) wide but at least minWidth, max(1, min(cap, scale ×
// peak) × h) high and centred. With a kept range (x from, x to, within rect), the
// bars whose x lies in it go to kept, the others to context. Any thread.
struct PeakBars {
    QPainterPath context;
    QPainterPath kept;

    static PeakBars build(const QList<float>& peaks, const QRectF& rect, double gap,
        double minWidth, double scale = 1.0, double cap = std::numeric_limits<double>::infinity(),
        std::optional<std::pair<double, double>> keptRange = std::nullopt);
};
