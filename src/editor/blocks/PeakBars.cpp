/*
 * Turns a list of peaks into two fillable paths of centred bars, split by the kept range.
 */
#include "editor/blocks/PeakBars.h"

#include <algorithm>

PeakBars PeakBars::build(const QList<float>& peaks, const QRectF& rect, double gap, double minWidth,
    double scale, double cap, std::optional<std::pair<double, double>> keptRange)
{
    PeakBars bars;
    const qsizetype n = peaks.size();
    if (n == 0 || rect.width() <= 0)
        return bars;
    const double w = rect.width();
    const double h = rect.height();
    const double step = w / double(n);
    // A width of 100 with 50 peaks and a gap of 0.4 gives bars 1.6 wide; minWidth wins when bars
    // crowd.
    const double barWidth = std::max(minWidth, step - gap);
    for (qsizetype i = 0; i < n; ++i) {
        const double x = double(i) * step;
        const double bh = std::max(1.0, std::min(cap, scale * double(peaks[i])) * h);
        const QRectF bar(rect.left() + x, rect.top() + h / 2 - bh / 2, barWidth, bh);
        // The bar's left edge decides, both ends included.
        const bool kept = keptRange && x >= keptRange->first && x <= keptRange->second;
        (kept ? bars.kept : bars.context).addRect(bar);
    }
    return bars;
}
