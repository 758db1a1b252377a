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

double mediaTime(double seconds, int timescale)
{
    return std::round(seconds * timescale) / timescale;
}

VideoTimeline buildVideoTimeline(
    const TranscriptBlockList& blocks, double offset, double sourceDuration, int timescale)
{
    VideoTimeline track;
    double cursor = 0;
    for (const TranscriptBlock& block : blocks) {
        if (block.isDeleted)
            continue;
        const double d = block.end - block.start;
        if (!(d > kShortest))
            continue;
        const double length = mediaTime(d, timescale);
        const double s0 = block.start + offset;
        const double e0 = block.end + offset;
        if (block.kind == BlockKind::Sound || e0 <= 0 || s0 >= sourceDuration) {
            track.insertEmpty(cursor, length);
        } else {
            const double s = std::max(s0, 0.0);
            const double lead = s - s0;
            if (lead > kShortest)
                track.insertEmpty(cursor, mediaTime(lead, timescale));
            const double v = std::min(sourceDuration, e0);
            track.insertSource(mediaTime(cursor + lead, timescale), mediaTime(v - s, timescale), s);
            const double tail = e0 - v;
            if (tail > kShortest)
                track.insertEmpty(
                    mediaTime(cursor + length - tail, timescale), mediaTime(tail, timescale));
        }
        cursor = mediaTime(cursor + length, timescale);
    }
    return track;
}
