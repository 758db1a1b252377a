#pragma once

#include "model/BlockGroup.h"
#include "model/Marker.h"
#include "model/PodProject.h"
#include "model/TranscriptBlock.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// What the block list shows of a project: its items under topic headers and the
// values each row reads. Pure functions over values; any thread.

// One item of the list: a topic header or a block row.
struct DisplayItem {
    enum class Kind { header, block };
    Kind kind = Kind::block;
    // Copies of one blank record: a fresh record would make a new id per item.
    BlockGroup group = blankGroup(); // header only
    TranscriptBlock block = blankBlock(); // block only
    qsizetype blockIndex = -1; // block only: its position in the project's block array

    static const BlockGroup& blankGroup();
    static const TranscriptBlock& blankBlock();

    // "group-<id>" or "block-<id>".
    QString id() const;
    bool operator==(const DisplayItem&) const = default;
};

// Where an item comes from: its group's index (header) or its block's index (block
// row) in the project's arrays, and the block it stands before or for (a header
// stands before its group's first block).
struct DisplayItemRef {
    DisplayItem::Kind kind = DisplayItem::Kind::block;
    qsizetype index = -1;
    qsizetype at = -1;
};

// Headers before the first block of their group (the first group wins a shared
// first block), then the blocks; folded groups keep only their header.
QList<DisplayItem> displayItems(
    const PodProject& project, const QSet<QString>& collapsedGroups, bool showDeleted);
// The same items as references, written over out (whose storage is kept for reuse).
void displayItemRefs(const PodProject& project, const QSet<QString>& collapsedGroups,
    bool showDeleted, std::vector<DisplayItemRef>& out);
int deletedCount(const PodProject& project);

struct NeighbourTimes {
    std::optional<double> prevEnd;
    std::optional<double> nextStart;
};
// Neighbours in the block array, deleted ones included.
NeighbourTimes neighbourTimes(const PodProject& project, const QString& blockID);
NeighbourTimes neighbourTimesAt(const PodProject& project, qsizetype index);

struct ChannelInfo {
    int index = 0;
    QString name;
    bool operator==(const ChannelInfo&) const = default;
};
// The first track's channel count, 2 without one.
int totalChannels(const PodProject& project);
// The channels a block's gains offer: the mic names, or the candidate channels named
// by the strips (else "CH n"); none below three channels.
QList<ChannelInfo> channelInfo(const PodProject& project);

std::optional<QString> focusLabel(const PodProject& project, const TranscriptBlock& block);
struct FocusOption {
    std::optional<QString> id; // none: automatic focus on the whole picture
    QString name;
    bool operator==(const FocusOption&) const = default;
};
QList<FocusOption> focusOptions(const PodProject& project);
// The first kept speech block: the row the edit tour points at.
std::optional<QString> tourAnchorBlockID(const PodProject& project);
// Markers in [start, end) other than topic markers, in project order.
QList<Marker> rowMarkers(const PodProject& project, const TranscriptBlock& block);
// The file a block's times refer to: its own file beside the primary one, else the
// primary one.
std::optional<QString> blockAudioPath(
    const TranscriptBlock& block, const std::optional<QString>& primaryAudioPath);

// "mm:ss.t", truncated, minutes not capped.
QString rowTimeText(double seconds);
// The palette colour of a speaker: by the numeric value of the name's last character
// (1 → first), else by a hash of the name.
QColor speakerColor(const QString& speaker, const QList<QColor>& palette);
