#include "model/EditTimeline.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kShortest = 0.01; // seconds

} // namespace

qint64 framesAt(double seconds, double rate)
{
    // Records hold times within a day; anything else is clamped, never wrapped.
    const double limit = TranscriptBlock::kMaxSeconds * 2;
    if (!std::isfinite(seconds) || !std::isfinite(rate) || rate <= 0)
        return 0;
    return std::llround(std::clamp(seconds, -limit, limit) * rate);
}

QList<EditSpan> editTimeline(const TranscriptBlockList& blocks, double rate)
{
    QList<EditSpan> spans;
    qint64 cursor = 0;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const TranscriptBlock& block = blocks.at(i);
        if (block.isDeleted || !(block.end - block.start > kShortest))
            continue;
        const qint64 first = framesAt(block.start, rate);
        const qint64 frames = framesAt(block.end, rate) - first;
        if (frames < 1)
            continue;
        spans.append({ i, first, cursor, frames });
        cursor += frames;
    }
    return spans;
}
