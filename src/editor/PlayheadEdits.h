#pragma once

#include "model/PodProject.h"
#include "model/TranscriptBlock.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

// The editor's rules at the playhead: where playback starts for a source time,
// which block a split cuts, where a step of the playhead lands and which block is then
// current, the manual marker and the deletion of cut candidates. Plain functions
// over values; callers run the edits inside QuiltraDocument::updateProject. Any thread.

// A block under the playhead qualifies for a split only this far from its ends.
inline constexpr double kSplitPlayheadMargin = 0.1;
inline constexpr double kMarkerSnapSeconds = 0.12;
inline const QString kManualMarkerLabel = QStringLiteral("マーカー");

// The first block that plays from source time t: kept, not a sound block, ending
// after t; with the offset into it (0 when t lies before it).
std::optional<std::pair<TranscriptBlock, double>> playbackStart(
    const TranscriptBlockList& blocks, double t);

// The block a split at the playhead cuts: kept, not a sound block, with t well inside.
std::optional<TranscriptBlock> splittableBlockAt(const TranscriptBlockList& blocks, double t);

// Appends a manual marker at t and sorts the markers by time.
void addManualMarker(PodProject& project, double t);

// The last block end (deleted blocks too): the farthest a step of the playhead goes.
double playheadLimit(const TranscriptBlockList& blocks);
// The source time a step of delta from t lands on: within 0…playheadLimit,
// snapped to a marker nearer than kMarkerSnapSeconds.
double nudgeTarget(const PodProject& project, double t, double delta);
// The block current at t: a kept non-silence block covering t, else any kept one.
std::optional<QString> currentBlockAt(const TranscriptBlockList& blocks, double t);

// Seconds of the blocks with these ids (deleted or not).
double blocksDuration(const TranscriptBlockList& blocks, const QSet<QString>& ids);
void markBlocksDeleted(PodProject& project, const QSet<QString>& ids);
// Rounds half away from zero to one decimal; 0 when not finite.
double roundedTenths(double seconds);
