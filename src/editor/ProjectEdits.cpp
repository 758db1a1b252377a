#include "editor/ProjectEdits.h"

#include "model/BlockShaping.h"
#include "transcription/HallucinationFilter.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{

void removeMarkers(PodProject& project, MarkerKind kind)
{
    project.markers.removeIf([kind](const Marker& m) { return m.kind == kind; });
}

void sortByStart(TranscriptBlockList& blocks)
{
    blocks.stableSort(
        [](const TranscriptBlock& a, const TranscriptBlock& b) { return a.start < b.start; });
}

} // namespace

void applyTranscriptionResult(
    PodProject& project, const TranscriptBlockList& blocks, const QList<double>& clapTimes)
{
    project.blocks = blocks;
    project.groups.clear();
    replaceClapMarkers(project, clapTimes);
}

void replaceClapMarkers(PodProject& project, const QList<double>& clapTimes)
{
    removeMarkers(project, MarkerKind::Clap);
    for (qsizetype i = 0; i < clapTimes.size(); ++i) {
        Marker marker;
        marker.time = clapTimes.at(i);
        marker.label = QStringLiteral("Clap %1").arg(i + 1);
        marker.kind = MarkerKind::Clap;
        project.markers.append(marker);
    }
}

void syncTopicMarkers(PodProject& project)
{
    removeMarkers(project, MarkerKind::Topic);
    for (const BlockGroup& group : std::as_const(project.groups)) {
        if (group.blockIDs.isEmpty())
            continue;
        const QString& first = group.blockIDs.first();
        const auto block = std::find_if(project.blocks.cbegin(), project.blocks.cend(),
            [&](const TranscriptBlock& b) { return b.id == first; });
        if (block == project.blocks.cend())
            continue;
        Marker marker;
        marker.time = block->start;
        marker.label = group.title;
        marker.kind = MarkerKind::Topic;
        project.markers.append(marker);
    }
    sortMarkersByTime(project.markers);
}

qsizetype applyCutMarkers(PodProject& project, const QList<CutDetector::CutRange>& ranges)
{
    removeMarkers(project, MarkerKind::Cut);
    QHash<QString, double> starts;
    for (const TranscriptBlock& block : std::as_const(project.blocks)) {
        if (!starts.contains(block.id))
            starts.insert(block.id, block.start);
    }
    qsizetype made = 0;
    qsizetype leftOut = 0;
    for (const CutDetector::CutRange& range : ranges) {
        for (const QString& id : range.blockIDs) {
            const auto found = starts.constFind(id);
            if (found == starts.cend())
                continue;
            if (made == kMaxCutMarkers) {
                ++leftOut;
                continue;
            }
            Marker marker;
            marker.time = *found;
            marker.label = range.phrase;
            marker.kind = MarkerKind::Cut;
            project.markers.append(marker);
            ++made;
        }
    }
    sortMarkersByTime(project.markers);
    return leftOut;
}

QString cutMarkerCapNote()
{
    return QStringLiteral("カット候補が多いため、最初の%1ブロックだけに印を付けました")
        .arg(kMaxCutMarkers);
}

QList<HostingAPI::TranscriptLine> pipelineAILines(const TranscriptBlockList& blocks)
{
    QList<HostingAPI::TranscriptLine> lines;
    for (qsizetype i = 0; i < blocks.size() && lines.size() < kPipelineAILineLimit; ++i) {
        const TranscriptBlock& block = blocks.at(i);
        if (block.kind == BlockKind::Speech && !block.isDeleted && !block.text.isEmpty())
            lines.append({ i, block.text });
    }
    return lines;
}

QList<BlockGroup> topicGroupsFromAnswer(
    const QList<HostingAPI::TopicGroup>& answer, const TranscriptBlockList& blocks)
{
    QList<BlockGroup> groups;
    for (const HostingAPI::TopicGroup& entry : answer) {
        BlockGroup group;
        group.title = entry.title;
        for (const qint64 position : entry.blockIndexes) {
            if (position >= 0 && position < blocks.size())
                group.blockIDs.append(blocks.at(position).id);
        }
        if (!group.blockIDs.isEmpty())
            groups.append(group);
    }
    return groups;
}

TranscriptBlockList shiftBlockTimes(TranscriptBlockList blocks, double offset)
{
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        TranscriptBlock& block = blocks[i];
        block.start += offset;
        block.end += offset;
        for (WordTimestamp& word : block.words) {
            word.start += offset;
            word.end += offset;
        }
    }
    return blocks;
}

void spliceTranscribedBlocks(
    PodProject& project, const QString& blockID, const TranscriptBlockList& blocks)
{
    const auto at = std::find_if(project.blocks.cbegin(), project.blocks.cend(),
        [&](const TranscriptBlock& b) { return b.id == blockID; });
    if (at == project.blocks.cend())
        return;
    const qsizetype index = at - project.blocks.cbegin();
    project.blocks.remove(index);
    for (qsizetype i = 0; i < blocks.size(); ++i)
        project.blocks.insert(index + i, blocks.at(i));
}

TranscriptBlockList fitRangeBlocks(const TranscriptBlockList& speech, double spanStart,
    double spanEnd, const std::optional<QString>& sourceFileName)
{
    const double d = spanEnd - spanStart;
    TranscriptBlockList blocks = shiftBlockTimes(speech, -spanStart);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        TranscriptBlock& block = blocks[i];
        block.start = std::clamp(block.start, 0.0, d);
        block.end = std::clamp(block.end, 0.0, d);
    }
    sortByStart(blocks);
    blocks = padBlockEdges(blocks, 0.3, 0.6, d);
    blocks = fillSilenceGaps(blocks, 0.35, d);
    blocks = shiftBlockTimes(blocks, spanStart);
    // The span lies in the block's own file, which need not be the primary audio.
    for (qsizetype i = 0; i < blocks.size(); ++i)
        blocks[i].sourceFileName = sourceFileName;
    return blocks;
}

TranscriptBlockList provisionalBlocks(const QList<LiveTranscriber::Line>& lines, double duration)
{
    // Lines sorted by time through their positions; equal times keep their order.
    QList<qsizetype> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return lines.at(a).time < lines.at(b).time; });
    TranscriptBlockList blocks;
    for (qsizetype k = 0; k < order.size(); ++k) {
        const LiveTranscriber::Line& line = lines.at(order.at(k));
        const double next = k + 1 < order.size() ? lines.at(order.at(k + 1)).time
                                                 : std::min(duration, line.time + 6.0);
        const QString text = line.text.trimmed();
        if (text.isEmpty() || hallucination::isArtefact(text))
            continue;
        TranscriptBlock block;
        block.start = line.time;
        block.end = std::max(next, line.time + 0.3);
        block.text = text;
        block.speaker = line.channelName;
        blocks.append(block);
    }
    sortByStart(blocks);
    return blocks;
}

TranscriptBlockList liveTranscriptBlocks(const QList<LiveTranscriber::Line>& lines, double duration)
{
    TranscriptBlockList blocks
        = padBlockEdges(provisionalBlocks(lines, duration), 0.3, 0.6, duration);
    return fillSilenceGaps(blocks, 0.35, duration);
}

QString transcriptionElapsedLabel(qint64 elapsedSeconds, bool inCloud)
{
    const qint64 s = std::max<qint64>(0, elapsedSeconds);
    return QStringLiteral("経過 %1:%2 ・ %3")
        .arg(s / 60)
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(inCloud ? QStringLiteral("クラウドで処理中") : QStringLiteral("端末内で処理中"));
}

QString transcriptionToastText(qsizetype blockCount)
{
    return QStringLiteral("文字起こしが完了しました(%1 ブロック)").arg(blockCount);
}
