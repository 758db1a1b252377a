/*
 * Applies block edits directly to the project passed in, and converts values for the gains editor
 * and the usage event. The single-block edits look up the first block with the id and leave the
 * blocks alone when there is none. Channel gains make a round trip: fillChannelGains() picks the
 * listed channels for the editor, channelGainsReport() spreads them over the full channel count
 * again, and setBlockChannelGains() stores the result. No value there stands for every gain being
 * 1.
 */
#include "editor/blocks/BlockEdits.h"

#include "transcription/TranscriptionService.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Searches through at() and takes mutable access only for the block it found. The pointer holds
// only until the block list is changed.
TranscriptBlock* findBlock(PodProject& project, const QString& blockID, qsizetype* index = nullptr)
{
    for (qsizetype i = 0; i < project.blocks.size(); ++i) {
        if (project.blocks.at(i).id == blockID) {
            if (index)
                *index = i;
            return &project.blocks[i];
        }
    }
    return nullptr;
}

} // namespace

void trimBlock(PodProject& project, const QString& blockID, std::optional<double> newStart,
    std::optional<double> newEnd)
{
    qsizetype i = -1;
    TranscriptBlock* found = findBlock(project, blockID, &i);
    if (!found)
        return;
    // Both edges are worked out on a copy and written back once. The end is limited against
    // b.start, which by then already holds the new start.
    TranscriptBlock b = *found;
    if (b.kind == BlockKind::Sound) {
        if (newStart)
            b.start = std::min(b.end - kMinimumBlockSeconds, std::max(0.0, *newStart));
        if (newEnd)
            b.end = std::max(b.start + kMinimumBlockSeconds, *newEnd);
    } else {
        const qsizetype count = project.blocks.size();
        if (newStart) {
            // The limit is the previous block's start, not its end, so a block may overlap its
            // neighbour but must leave it 0.05 s. With a neighbour starting at 1.0, a proposed
            // start of 0.5 becomes 1.05. The neighbour is the one next in the list, deleted or
            // not.
            const double lower
                = i >= 1 ? project.blocks.at(i - 1).start + kMinimumBlockSeconds : 0.0;
            b.start = std::min(b.end - kMinimumBlockSeconds, std::max(lower, *newStart));
        }
        if (newEnd) {
            // The mirror case: a next block ending at 8.0 stops this end at 7.95, and the last
            // block has no upper limit.
            const double upper = i < count - 1 ? project.blocks.at(i + 1).end - kMinimumBlockSeconds
                                               : std::numeric_limits<double>::max();
            // The minimum length is applied last, so it wins where it conflicts with the
            // neighbour's limit.
            b.end = std::max(b.start + kMinimumBlockSeconds, std::min(upper, *newEnd));
        }
    }
    project.blocks[i] = b;
}

void setBlockFocusRegion(
    PodProject& project, const QString& blockID, const std::optional<QString>& regionID)
{
    if (TranscriptBlock* b = findBlock(project, blockID))
        b->focusRegionID = regionID;
    // Works in one direction only: clearing a block's region leaves the project's focus mode as it
    // is.
    if (regionID && project.videoDesign.focusMode == FocusMode::Off)
        project.videoDesign.focusMode = FocusMode::Auto;
}

// Changes every block whose id is in the set, and takes mutable access only to those whose state
// really differs.
void setBlocksDeleted(PodProject& project, const QSet<QString>& ids, bool deleted)
{
    for (qsizetype i = 0; i < project.blocks.size(); ++i) {
        const TranscriptBlock& b = project.blocks.at(i);
        if (b.isDeleted != deleted && ids.contains(b.id))
            project.blocks[i].isDeleted = deleted;
    }
}

void toggleBlockDeleted(PodProject& project, const QString& blockID)
{
    if (TranscriptBlock* b = findBlock(project, blockID))
        b->isDeleted = !b->isDeleted;
}

void setBlockText(PodProject& project, const QString& blockID, const QString& text)
{
    if (TranscriptBlock* b = findBlock(project, blockID))
        b->text = text;
}

void setBlockChannelGains(
    PodProject& project, const QString& blockID, const std::optional<QList<double>>& gains)
{
    if (TranscriptBlock* b = findBlock(project, blockID))
        b->channelGains = gains;
}

QJsonObject blockDeleteEvent(
    bool restore, BlockKind kind, double seconds, const QString& method, int count)
{
    // JSON has no NaN or infinity, so such a length is sent as 0, as is the negative one of a
    // block that ends before it starts.
    const double rounded
        = seconds >= 0 && std::isfinite(seconds) ? TranscriptionService::roundToTenth(seconds) : 0;
    return QJsonObject { { QStringLiteral("action"),
                             restore ? QStringLiteral("restore") : QStringLiteral("delete") },
        { QStringLiteral("kind"), enumText(kind) }, { QStringLiteral("duration_s"), rounded },
        { QStringLiteral("method"), method }, { QStringLiteral("count"), count } };
}

// The channel's index picks the value, not its place in the list: channels 2 and 3 with initial
// gains 1, 1, 0.5, 0.8 give 0.5, 0.8.
QList<double> fillChannelGains(
    const QList<ChannelInfo>& channels, const std::optional<QList<double>>& initial)
{
    QList<double> gains;
    for (const ChannelInfo& c : channels)
        gains.append(
            initial && c.index >= 0 && c.index < initial->size() ? initial->at(c.index) : 1.0);
    return gains;
}

std::optional<QList<double>> channelGainsReport(
    const QList<ChannelInfo>& channels, int totalChannels, const QList<double>& gains)
{
    if (std::all_of(gains.cbegin(), gains.cend(), [](double g) { return g == 1.0; }))
        return std::nullopt;
    // Continuing that example, 0.5 and 0.8 for channels 2 and 3 of four become 1, 1, 0.5, 0.8. A
    // negative total counts as 0, and an index outside the list is skipped below.
    QList<double> full(std::max(totalChannels, 0), 1.0);
    for (qsizetype j = 0; j < channels.size() && j < gains.size(); ++j) {
        const int index = channels.at(j).index;
        if (index >= 0 && index < full.size())
            full[index] = gains.at(j);
    }
    return full;
}

QString gainPercentText(double gain)
{
    // Checked for being finite after the multiplication, since a very large gain can overflow to
    // infinity only here; the label then reads 0%.
    const double percent = gain * 100;
    // Stored values are not bounded: keep the cast inside the integer's range.
    const double bounded = std::isfinite(percent) ? std::clamp(percent, -1e15, 1e15) : 0.0;
    return QStringLiteral("%1%").arg(qint64(bounded));
}

bool hasActiveChannelGains(const std::optional<QList<double>>& gains)
{
    return gains && std::any_of(gains->cbegin(), gains->cend(), [](double g) { return g != 1.0; });
}

QString savedCaptionText(const QString& text)
{
    return text.trimmed();
}
