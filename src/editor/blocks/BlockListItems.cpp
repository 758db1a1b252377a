/*
 * Derives what the block list displays from a project value, keeping no state between calls apart
 * from two blank records. The list is first worked out as index references, which can then be
 * expanded into full items. The remaining functions look up what a single row needs, such as
 * neighbours, markers, channels, focus, audio path, time text and colour, and answer with an empty
 * value or a default when the project has nothing to offer.
 */
#include "editor/blocks/BlockListItems.h"

#include "model/ChannelStrip.h"
#include "platform/UnicodeNumeric.h"
#include "recording/RecordingSettings.h"

#include <QHash>

#include <cmath>
#include <cstdlib>

// The record is built on the first call and shared from then on, so blank items compare equal in
// their unused half.
const BlockGroup& DisplayItem::blankGroup()
{
    static const BlockGroup blank;
    return blank;
}

const TranscriptBlock& DisplayItem::blankBlock()
{
    static const TranscriptBlock blank;
    return blank;
}

QString DisplayItem::id() const
{
    return kind == Kind::header ? QStringLiteral("group-") + group.id.toUpper()
                                : QStringLiteral("block-") + block.id.toUpper();
}

// Walks the blocks once, so references come out ordered by block position with a header just
// before its group's first block. With blocks A, B, C, a group starting at B and that group
// folded, the result is A and the header. Code that searches the references by position relies on
// this order.
void displayItemRefs(const PodProject& project, const QSet<QString>& collapsedGroups,
    bool showDeleted, std::vector<DisplayItemRef>& out)
{
    QHash<QString, qsizetype> groupAt;
    for (qsizetype g = 0; g < project.groups.size(); ++g) {
        const BlockGroup& group = project.groups.at(g);
        // Groups are keyed by their first block's id; a group with no blocks, or whose first block
        // is not in the project, gets no header.
        if (!group.blockIDs.isEmpty() && !groupAt.contains(group.blockIDs.first()))
            groupAt.insert(group.blockIDs.first(), g);
    }
    out.clear();
    out.reserve(size_t(project.blocks.size() + groupAt.size()));
    bool folded = false;
    for (qsizetype i = 0; i < project.blocks.size(); ++i) {
        const TranscriptBlock& block = project.blocks.at(i);
        // The header is added before the deleted check, so a group whose first block is deleted
        // and hidden still shows its header. The folded state holds until the next header,
        // whatever block ids the group lists.
        if (const auto g = groupAt.constFind(block.id); g != groupAt.cend()) {
            folded = collapsedGroups.contains(project.groups.at(*g).id);
            out.push_back({ DisplayItem::Kind::header, *g, i });
        }
        if (folded)
            continue;
        if (showDeleted || !block.isDeleted)
            out.push_back({ DisplayItem::Kind::block, i, i });
    }
}

QList<DisplayItem> displayItems(
    const PodProject& project, const QSet<QString>& collapsedGroups, bool showDeleted)
{
    std::vector<DisplayItemRef> refs;
    displayItemRefs(project, collapsedGroups, showDeleted, refs);
    QList<DisplayItem> items;
    items.reserve(qsizetype(refs.size()));
    for (const DisplayItemRef& ref : refs) {
        if (ref.kind == DisplayItem::Kind::header)
            items.append(DisplayItem { DisplayItem::Kind::header, project.groups.at(ref.index) });
        else
            items.append(DisplayItem { DisplayItem::Kind::block, DisplayItem::blankGroup(),
                project.blocks.at(ref.index), ref.index });
    }
    return items;
}

int deletedCount(const PodProject& project)
{
    return int(std::count_if(project.blocks.cbegin(), project.blocks.cend(),
        [](const TranscriptBlock& b) { return b.isDeleted; }));
}

// An index outside the array gives no neighbours; the first block lacks a previous end and the
// last a next start.
NeighbourTimes neighbourTimesAt(const PodProject& project, qsizetype i)
{
    NeighbourTimes n;
    if (i < 0 || i >= project.blocks.size())
        return n;
    if (i >= 1)
        n.prevEnd = project.blocks.at(i - 1).end;
    if (i < project.blocks.size() - 1)
        n.nextStart = project.blocks.at(i + 1).start;
    return n;
}

// An unknown id gives no neighbours. The search is linear, so callers that know the index use
// neighbourTimesAt.
NeighbourTimes neighbourTimes(const PodProject& project, const QString& blockID)
{
    for (qsizetype i = 0; i < project.blocks.size(); ++i)
        if (project.blocks.at(i).id == blockID)
            return neighbourTimesAt(project, i);
    return {};
}

int totalChannels(const PodProject& project)
{
    if (project.tracks.isEmpty())
        return 2;
    return project.tracks.first().channelCount.value_or(2);
}

// Mic names win when there are at least two, whatever the channel count. Otherwise the candidate
// channels take their strip names, and a channel beyond the strips is named by its number from 1:
// index 3 with three strips becomes "CH 4".
QList<ChannelInfo> channelInfo(const PodProject& project)
{
    QList<ChannelInfo> info;
    if (!project.tracks.isEmpty()) {
        const auto& names = project.tracks.first().micNames;
        if (names && names->size() >= 2) {
            for (qsizetype i = 0; i < names->size(); ++i)
                info.append({ int(i), names->at(i) });
            return info;
        }
    }
    const int n = totalChannels(project);
    if (n < 3)
        return info;
    const QList<ChannelStrip> strips
        = project.mixerStrips ? *project.mixerStrips : ChannelStrip::defaultStrips(n);
    for (int c : micCandidateChannels(n))
        info.append(
            { c, c < strips.size() ? strips.at(c).name : QStringLiteral("CH %1").arg(c + 1) });
    return info;
}

// A block may still name a region that the project no longer has; it then shows no label.
std::optional<QString> focusLabel(const PodProject& project, const TranscriptBlock& block)
{
    if (!block.focusRegionID)
        return std::nullopt;
    for (const FocusRegion& region : project.videoDesign.focusRegions)
        if (region.id == *block.focusRegionID)
            return region.name;
    return std::nullopt;
}

// Without regions the list is empty, not just the automatic entry, so there is nothing to pick.
QList<FocusOption> focusOptions(const PodProject& project)
{
    QList<FocusOption> options;
    if (project.videoDesign.focusRegions.isEmpty())
        return options;
    options.append({ std::nullopt, QStringLiteral("自動/全体") });
    for (const FocusRegion& region : project.videoDesign.focusRegions)
        options.append({ region.id, region.name });
    return options;
}

std::optional<QString> tourAnchorBlockID(const PodProject& project)
{
    for (const TranscriptBlock& b : project.blocks)
        if (b.kind == BlockKind::Speech && !b.isDeleted)
            return b.id;
    return std::nullopt;
}

// The end is exclusive, so a marker on the boundary of two adjoining blocks shows in the later one
// only.
QList<Marker> rowMarkers(const PodProject& project, const TranscriptBlock& block)
{
    QList<Marker> markers;
    for (const Marker& m : project.markers)
        if (m.time >= block.start && m.time < block.end && m.kind != MarkerKind::Topic)
            markers.append(m);
    return markers;
}

// Keeps the primary path up to its last slash and adds the block's file name: "/a/main.wav" with
// "b.wav" gives "/a/b.wav". Without a slash the index is -1, left(0) is empty and the bare file
// name remains.
std::optional<QString> blockAudioPath(
    const TranscriptBlock& block, const std::optional<QString>& primaryAudioPath)
{
    if (!block.sourceFileName || !primaryAudioPath)
        return primaryAudioPath;
    const qsizetype slash = primaryAudioPath->lastIndexOf(QLatin1Char('/'));
    return primaryAudioPath->left(slash + 1) + *block.sourceFileName;
}

// The sign is taken off first so that truncation works on the magnitude: 75.38 gives 75 whole
// seconds and tenth 3, so "01:15.3", and -0.25 gives "-00:00.2". NaN and infinities read as zero.
QString rowTimeText(double seconds)
{
    if (!std::isfinite(seconds))
        seconds = 0;
    // A drag can show a start before 0 until the trim is clamped.
    const bool negative = seconds < 0;
    const double t = std::abs(seconds);
    const qint64 s = qint64(t);
    const int tenth = int((t - double(s)) * 10);
    // As "%s%02lld:%02lld.%d", put together by hand: every painted row formats two of
    // these, and asprintf parses its format each time.
    const qint64 minutes = s / 60;
    const int rest = int(s % 60);
    QString out;
    out.reserve(12);
    if (negative)
        out += u'-';
    if (minutes < 10)
        out += u'0';
    out += QString::number(minutes);
    out += u':';
    out += QChar(u'0' + rest / 10);
    out += QChar(u'0' + rest % 10);
    out += u'.';
    out += QChar(u'0' + tenth);
    return out;
}

// With three colours, a name ending in "4" takes (4 - 1) % 3 = 0, the first colour. An empty
// palette gives an invalid colour.
QColor speakerColor(const QString& speaker, const QList<QColor>& palette)
{
    if (palette.isEmpty())
        return {};
    const qsizetype k = palette.size();
    if (!speaker.isEmpty()) {
        // Read as whole code points, so a last character stored as a surrogate pair is not cut in
        // half. Fractions and values below 1 fall through to the hash, and the upper bound keeps
        // the cast to qint64 in range.
        const QList<uint> codes = speaker.toUcs4();
        if (const auto value = unicodeNumericValue(char32_t(codes.last()));
            value && *value >= 1 && std::floor(*value) == *value && *value < 1e15) {
            return palette.at(qsizetype((qint64(*value) - 1) % k));
        }
    }
    return palette.at(qsizetype(qHash(speaker) % size_t(k)));
}
