#pragma once

#include "model/TranscriptBlock.h"

#include <QList>

// Turns recogniser output (blocks cut tightly around words, sorted by start) into
// the edit list: pure functions, one walk each.

// Widens every block into the pauses around it; only start and end change.
TranscriptBlockList padBlockEdges(
    TranscriptBlockList blocks, double padding, double maxTail, double duration);

// Covers 0…duration: pauses of at least `minGap` become silence blocks, shorter
// ones are closed by moving the next block's start back (or the last block's end on).
TranscriptBlockList fillSilenceGaps(
    const TranscriptBlockList& blocks, double minGap, double duration);
