#pragma once

#include "model/PodProject.h"
#include "model/TranscriptBlock.h"

#include <QString>

#include <optional>

// The one split of a block in two, which the S key, the block menu, the row's
// action bar and the editor bridge all run. Plain functions over values; callers
// apply the halves inside QuiltraDocument::updateProject. Any thread.

// A split lands more than this inside the block on both sides…
inline constexpr double kSplitRangeSeconds = 0.1;
// …and, once snapped to a word, more than this.
inline constexpr double kSplitGuardSeconds = 0.05;

enum class BlockSplitRefusal {
    none,
    outsideBlock, // the time is not more than kSplitRangeSeconds inside
    tooNearBoundary, // the word it snaps to starts within kSplitGuardSeconds of an end
};

// The first half keeps the block's id; the second has a new id. Both keep every
// per-block setting (deletion, speaker, kind, source file, channel gains, focus).
struct BlockHalves {
    TranscriptBlock first;
    TranscriptBlock second;
};

struct BlockSplitResult {
    std::optional<BlockHalves> halves;
    BlockSplitRefusal refusal = BlockSplitRefusal::none;
};

// Splits at the first word starting at or after time (when that is not the first
// word), else at time itself. The texts follow the words when the block's text is
// still what was recognised; text edited since is cut instead at the phrase (or, in a
// language written with spaces, word) boundary that matches the split, so the edit
// stays on both halves. Without words the text is cut by characters in proportion to
// time (at a space in a language written with spaces).
BlockSplitResult splitBlockAt(const TranscriptBlock& block, double time, const QString& language);

// Puts the halves in place of the block with the first half's id; false (and no
// change) when it is gone.
bool applyBlockHalves(PodProject& project, const BlockHalves& halves);
