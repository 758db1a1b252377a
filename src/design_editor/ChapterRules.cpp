/*
 * Chapter edits turn the project's groups into a map of start positions, change that map, and cut
 * the whole block list again from it. Adding and removing both take this path and then renew the
 * topic markers, so the old groups are replaced rather than patched. A chapter's time label takes
 * a separate, read-only path: it finds the block that stands for the chapter and formats its
 * start.
 */
#include "design_editor/ChapterRules.h"

#include "editor/ProjectEdits.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <cmath>

namespace {

const QString kNewChapterTitle = QStringLiteral("新しい章");

QHash<QString, qsizetype> blockPositions(const TranscriptBlockList& blocks)
{
    QHash<QString, qsizetype> positions;
    positions.reserve(blocks.size());
    // The first block with an id wins, as a front-to-back scan would find it.
    for (qsizetype i = blocks.size() - 1; i >= 0; --i)
        positions.insert(blocks.at(i).id, i);
    return positions;
}

} // namespace

ChapterStartMap chapterStarts(const PodProject& project, const std::optional<QString>& leaveOutGroupId)
{
    ChapterStartMap starts;
    const QHash<QString, qsizetype> positions = blockPositions(project.blocks);
    for (const BlockGroup& group : project.groups) {
        if (leaveOutGroupId && group.id == *leaveOutGroupId)
            continue;
        if (group.blockIDs.isEmpty())
            continue;
        const auto found = positions.constFind(group.blockIDs.first());
        if (found == positions.cend())
            continue;
        // The map sorts by position, so groups stored out of order still come back in block order.
        starts.insert(found.value(), group.title);
    }
    return starts;
}

void rebuildChapters(
    const ChapterStartMap& starts, const TranscriptBlockList& blocks, PodProject& project)
{
    // Without any start the groups are cleared, so removing the last chapter leaves the project
    // with none.
    if (blocks.isEmpty() || starts.isEmpty()) {
        project.groups.clear();
        return;
    }
    ChapterStartMap map = starts;
    if (!map.contains(0)) {
        // The earliest chapter takes over the blocks before it.
        const QString title = map.first();
        // The title is copied before its entry is erased. Starts {3: A, 7: B} become {0: A, 7: B}.
        map.erase(map.begin());
        map.insert(0, title);
    }
    QList<BlockGroup> groups;
    groups.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const auto next = std::next(it);
        // A chapter ends where the next one starts, or at the last block: with 10 blocks, starts 0
        // and 7 give blocks 0–6 and 7–9.
        const qsizetype end = next == map.cend() ? blocks.size() : std::min(next.key(), blocks.size());
        BlockGroup group;
        group.title = it.value();
        group.blockIDs.reserve(std::max<qsizetype>(0, end - it.key()));
        for (qsizetype i = it.key(); i < end; ++i)
            group.blockIDs.append(blocks.at(i).id);
        groups.append(std::move(group));
    }
    // Only the groups are written, so `blocks` may be the list inside the same project, as both
    // callers pass it.
    project.groups = std::move(groups);
}

void addChapterStart(PodProject& project, const TranscriptBlock& block)
{
    ChapterStartMap starts = chapterStarts(project);
    const qsizetype position = [&] {
        for (qsizetype i = 0; i < project.blocks.size(); ++i) {
            if (project.blocks.at(i).id == block.id)
                return i;
        }
        // A block that is not in the project adds no start, but the groups are still rebuilt.
        return qsizetype(-1);
    }();
    if (position >= 0 && !starts.contains(position))
        starts.insert(position, kNewChapterTitle);
    rebuildChapters(starts, project.blocks, project);
    syncTopicMarkers(project);
}

void removeChapter(PodProject& project, const BlockGroup& group)
{
    // Removing the first chapter hands its blocks to the next one instead: {0: A, 4: B} without A
    // becomes {4: B}, and the rebuild moves B to 0.
    rebuildChapters(chapterStarts(project, group.id), project.blocks, project);
    syncTopicMarkers(project);
}

std::optional<TranscriptBlock> chapterFirstBlock(const PodProject& project, const BlockGroup& group)
{
    if (group.blockIDs.isEmpty())
        return std::nullopt;
    QSet<QString> listed(group.blockIDs.cbegin(), group.blockIDs.cend());
    const TranscriptBlock* firstDeleted = nullptr;
    // The scan follows the project's order, not the group's, and remembers a deleted block only as
    // a fallback.
    for (const TranscriptBlock& block : project.blocks) {
        if (!listed.contains(block.id))
            continue;
        if (!block.isDeleted)
            return block;
        if (!firstDeleted)
            firstDeleted = &block;
    }
    if (firstDeleted)
        return *firstDeleted;
    return std::nullopt;
}

QString minuteSecondText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("0:00");
    // Clamp before the integer conversion: a stored time is bounded, but a double is not.
    const qint64 whole = static_cast<qint64>(std::floor(std::min(seconds, 1e15)));
    // Seconds are padded to two digits, so 65.9 is floored to 65 and gives "1:05".
    return QStringLiteral("%1:%2")
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString chapterTimeLabel(const PodProject& project, const BlockGroup& group)
{
    const std::optional<TranscriptBlock> first = chapterFirstBlock(project, group);
    if (!first)
        return QStringLiteral("--:--");
    return minuteSecondText(first->start);
}
