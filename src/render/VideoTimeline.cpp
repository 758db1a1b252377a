#include "render/VideoTimeline.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kShortest = 0.01; // seconds

} // namespace

double VideoTimeline::duration() const
{
    return segments.isEmpty() ? 0.0 : segments.last().start + segments.last().duration;
}

std::optional<double> VideoTimeline::sourceTime(double t) const
{
    // The last stretch starting at or before t.
    auto after = std::upper_bound(segments.cbegin(), segments.cend(), t,
        [](double time, const Segment& s) { return time < s.start; });
    if (after == segments.cbegin())
        return std::nullopt;
    const Segment& s = *(after - 1);
    if (t >= s.start + s.duration || !s.sourceStart)
        return std::nullopt;
    return *s.sourceStart + (t - s.start);
}

void VideoTimeline::insertEmpty(double start, double duration)
{
    if (duration > 0)
        segments.append({ start, duration, std::nullopt });
}

void VideoTimeline::insertSource(double start, double duration, double sourceStart)
{
    if (duration > 0)
        segments.append({ start, duration, sourceStart });
}

VideoTimeline buildVideoTimeline(const TranscriptBlockList& blocks, const QList<EditSpan>& spans,
    double rate, double offset, double sourceDuration)
{
    VideoTimeline track;
    if (!(rate > 0))
        return track;
    for (const EditSpan& span : spans) {
        const TranscriptBlock& block = blocks.at(span.block);
        const double cursor = double(span.outputStart) / rate;
        const double length = double(span.frames) / rate;
        const double s0 = double(span.sourceFirst) / rate + offset;
        const double e0 = s0 + length;
        if (block.kind == BlockKind::Sound || e0 <= 0 || s0 >= sourceDuration) {
            track.insertEmpty(cursor, length);
            continue;
        }
        const double s = std::max(s0, 0.0);
        const double lead = s - s0;
        if (lead > kShortest)
            track.insertEmpty(cursor, lead);
        const double v = std::min(sourceDuration, e0);
        track.insertSource(cursor + lead, v - s, s);
        const double tail = e0 - v;
        if (tail > kShortest)
            track.insertEmpty(cursor + length - tail, tail);
    }
    return track;
}
