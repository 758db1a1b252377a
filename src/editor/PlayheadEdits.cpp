#include "editor/PlayheadEdits.h"

#include "model/Marker.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace
{

// Trims spaces and tabs only; line breaks stay.
QString trimSpaces(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

QString joinedWords(const QList<WordTimestamp>& words)
{
    QString text;
    for (const WordTimestamp& w : words)
        text += w.text;
    return trimSpaces(text);
}

// Positions in text where each grapheme cluster starts, then the end.
QList<qsizetype> graphemeBounds(const QString& text)
{
    QList<qsizetype> bounds { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        if (next > bounds.last())
            bounds.append(next);
    }
    if (bounds.last() != text.size())
        bounds.append(text.size());
    return bounds;
}

} // namespace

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

std::optional<SplitPlan> planSplit(const TranscriptBlock& block, double t)
{
    SplitPlan plan;
    const auto at = std::find_if(block.words.cbegin(), block.words.cend(),
        [t](const WordTimestamp& w) { return w.start >= t; });
    const qsizetype i = at - block.words.cbegin();
    if (at != block.words.cend() && i > 0) {
        plan.time = at->start;
        plan.headWords = block.words.mid(0, i);
        plan.tailWords = block.words.mid(i);
        plan.headText = joinedWords(plan.headWords);
        plan.tailText = joinedWords(plan.tailWords);
    } else {
        // Nothing to give either half: refused like a split too near the ends.
        if (block.words.isEmpty() && block.text.isEmpty())
            return std::nullopt;
        plan.time = t;
        const QList<qsizetype> bounds = graphemeBounds(block.text);
        const qsizetype n = bounds.size() - 1;
        const double ratio = (t - block.start) / std::max(block.end - block.start, 0.001);
        qsizetype cut = std::max<qsizetype>(qsizetype(double(n) * ratio), 1);
        cut = std::min<qsizetype>(cut, n < 3 ? 1 : n - 1);
        const qsizetype split = n > 0 ? bounds[std::min(cut, n)] : 0;
        plan.headText = block.text.left(split);
        plan.tailText = block.text.mid(split);
    }
    if (!(plan.time > block.start + kSplitGuardSeconds
            && plan.time < block.end - kSplitGuardSeconds))
        return std::nullopt;
    return plan;
}

std::pair<TranscriptBlock, TranscriptBlock> splitHalves(
    const TranscriptBlock& block, const SplitPlan& plan)
{
    TranscriptBlock head = block;
    head.end = plan.time;
    head.text = plan.headText;
    head.words = plan.headWords;
    TranscriptBlock tail;
    tail.start = plan.time;
    tail.end = block.end;
    tail.text = plan.tailText;
    tail.words = plan.tailWords;
    tail.isDeleted = block.isDeleted;
    tail.speaker = block.speaker;
    tail.kind = BlockKind::Speech;
    tail.sourceFileName = block.sourceFileName;
    tail.channelGains = block.channelGains;
    return { head, tail };
}

void insertSplit(PodProject& project, const QString& blockID,
    const std::pair<TranscriptBlock, TranscriptBlock>& halves)
{
    for (qsizetype i = 0; i < project.blocks.size(); ++i) {
        if (project.blocks.at(i).id != blockID)
            continue;
        project.blocks[i] = halves.first;
        project.blocks.insert(i + 1, halves.second);
        return;
    }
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

double nudgeTarget(const PodProject& project, double t, double delta)
{
    double limit = 0;
    for (const TranscriptBlock& b : project.blocks)
        limit = std::max(limit, b.end);
    double target = t + delta;
    if (target <= 0)
        target = 0;
    target = std::min(target, limit);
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
