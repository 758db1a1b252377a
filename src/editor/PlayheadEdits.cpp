#include "editor/PlayheadEdits.h"

#include "model/Marker.h"

#include <algorithm>
#include <cmath>

std::optional<std::pair<TranscriptBlock, double>> playbackStart(
    const TranscriptBlockList& blocks, double t)
{
    for (const TranscriptBlock& b : blocks) {
        if (b.isDeleted || b.kind == BlockKind::Sound || !(b.end > t))
            continue;
        return std::make_pair(b, std::max(0.0, t - b.start));
    }
    return std::nullopt;
}

std::optional<TranscriptBlock> splittableBlockAt(const TranscriptBlockList& blocks, double t)
{
    for (const TranscriptBlock& b : blocks) {
        if (b.isDeleted || b.kind == BlockKind::Sound)
            continue;
        if (b.start + kSplitPlayheadMargin < t && t < b.end - kSplitPlayheadMargin)
            return b;
    }
    return std::nullopt;
}

void addManualMarker(PodProject& project, double t)
{
    Marker marker;
    marker.time = t;
    marker.label = kManualMarkerLabel;
    marker.kind = MarkerKind::Manual;
    project.markers.append(marker);
    sortMarkersByTime(project.markers);
}

double playheadLimit(const TranscriptBlockList& blocks)
{
    double limit = 0;
    for (const TranscriptBlock& b : blocks)
        limit = std::max(limit, b.end);
    return limit;
}

double nudgeTarget(const PodProject& project, double t, double delta)
{
    double target = t + delta;
    if (target <= 0)
        target = 0;
    target = std::min(target, playheadLimit(project.blocks));
    const Marker* nearest = nullptr;
    for (const Marker& m : project.markers) {
        if (!nearest || std::abs(m.time - target) < std::abs(nearest->time - target))
            nearest = &m;
    }
    if (nearest && std::abs(nearest->time - target) < kMarkerSnapSeconds)
        target = nearest->time;
    return target;
}

std::optional<QString> currentBlockAt(const TranscriptBlockList& blocks, double t)
{
    const auto covers
        = [t](const TranscriptBlock& b) { return !b.isDeleted && b.start <= t && t < b.end; };
    for (const TranscriptBlock& b : blocks) {
        if (covers(b) && b.kind != BlockKind::Silence)
            return b.id;
    }
    for (const TranscriptBlock& b : blocks) {
        if (covers(b))
            return b.id;
    }
    return std::nullopt;
}

double blocksDuration(const TranscriptBlockList& blocks, const QSet<QString>& ids)
{
    double total = 0;
    for (const TranscriptBlock& b : blocks) {
        if (ids.contains(b.id))
            total += std::max(0.0, b.end - b.start);
    }
    return total;
}

void markBlocksDeleted(PodProject& project, const QSet<QString>& ids)
{
    for (qsizetype i = 0; i < project.blocks.size(); ++i) {
        const TranscriptBlock& b = project.blocks.at(i);
        if (!b.isDeleted && ids.contains(b.id))
            project.blocks[i].isDeleted = true;
    }
}

double roundedTenths(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    return std::round(seconds * 10.0) / 10.0;
}
