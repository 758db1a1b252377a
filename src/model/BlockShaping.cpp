#include "model/BlockShaping.h"

#include <algorithm>
#include <cmath>

namespace
{

TranscriptBlock silence(double start, double end)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    b.kind = BlockKind::Silence;
    return b;
}

} // namespace

TranscriptBlockList padBlockEdges(
    TranscriptBlockList blocks, double padding, double maxTail, double duration)
{
    double prevEnd = 0;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        TranscriptBlock& block = blocks[i];
        const double end = block.end;
        double newEnd = end;
        if (i + 1 < blocks.size()) {
            // The next block's start as stored: it is widened only on its own turn.
            const double gap = blocks.at(i + 1).start - end;
            if (gap >= 0) {
                const double keep = std::min(gap * 0.5, padding);
                newEnd = end + std::min(maxTail, gap - keep);
            } else if (padding > 0) {
                newEnd = maxTail > 0 ? end : end + maxTail;
            } else {
                newEnd = end + std::min(maxTail, -padding);
            }
        } else {
            double room = duration - end;
            if (std::isnan(room) || room < 0)
                room = 0;
            newEnd = end + std::min(maxTail, room);
        }
        if (newEnd > duration)
            newEnd = duration;

        const double m = prevEnd <= block.start - padding ? block.start - padding : prevEnd;
        const double newStart = m <= 0 ? 0 : m;
        block.start = newStart;
        // A block lying wholly inside its predecessor would start after its own
        // end; keep it (its text stays) as an empty span at that start.
        block.end = std::max(newEnd, newStart);
        prevEnd = block.end;
    }
    return blocks;
}

TranscriptBlockList fillSilenceGaps(
    const TranscriptBlockList& blocks, double minGap, double duration)
{
    if (blocks.isEmpty()) {
        if (std::isfinite(duration) && duration > minGap)
            return { silence(0, duration) };
        return {};
    }

    TranscriptBlockList out;
    out.reserve(blocks.size() * 2 + 1);
    double cursor = 0;
    for (const TranscriptBlock& block : blocks) {
        const double gap = block.start - cursor;
        if (gap >= minGap) {
            out.append(silence(cursor, block.start));
            out.append(block);
        } else if (gap > 0) {
            out.append(block);
            out.last().start = cursor;
        } else {
            out.append(block);
        }
        if (block.end > cursor)
            cursor = block.end;
    }

    if (std::isfinite(duration)) {
        const double tail = duration - cursor;
        if (tail >= minGap)
            out.append(silence(cursor, duration));
        else if (tail > 0)
            out.last().end = duration;
    }
    return out;
}
