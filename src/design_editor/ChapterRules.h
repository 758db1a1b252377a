#pragma once

#include "model/BlockGroup.h"
#include "model/PodProject.h"
#include "model/TranscriptBlock.h"

#include <QMap>
#include <QString>

#include <optional>

// Chapters of the design settings panel: the project's block groups cut into
// consecutive runs of blocks. Plain functions over values; callers run the
// edits inside QuiltraDocument::updateProject. Any thread.

// Block position (index into project.blocks) → the title of the chapter that
// starts there.
using ChapterStartMap = QMap<qsizetype, QString>;

// Where each group starts, by its first listed block; groups without blocks or
// whose first block is gone are skipped, and a later group wins a shared start.
ChapterStartMap chapterStarts(
    const PodProject& project, const std::optional<QString>& leaveOutGroupId = std::nullopt);

// Rewrites project.groups from the start map so that the chapters cover every
// block of `blocks` in order; the first chapter always starts at block 0 and
// every group gets a new id.
void rebuildChapters(
    const ChapterStartMap& starts, const TranscriptBlockList& blocks, PodProject& project);

// Adds a "新しい章" at the block (unless one starts there), rebuilds the groups and
// renews the topic markers.
void addChapterStart(PodProject& project, const TranscriptBlock& block);
// Drops the group's start, rebuilds the groups and renews the topic markers: its
// blocks join the chapter before it.
void removeChapter(PodProject& project, const BlockGroup& group);

// The first block of the project listed by the group, preferring blocks that are
// not deleted; none when the group lists no block of the project.
std::optional<TranscriptBlock> chapterFirstBlock(
    const PodProject& project, const BlockGroup& group);

// "m:ss" of whole seconds, minutes unbounded (3725 → "62:05"); "0:00" for
// negative or non-finite times.
QString minuteSecondText(double seconds);
// The chapter's start in source seconds, or "--:--" without a first block.
QString chapterTimeLabel(const PodProject& project, const BlockGroup& group);
