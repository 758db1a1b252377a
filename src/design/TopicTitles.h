#pragma once

#include "model/BlockGroup.h"
#include "model/EditTimeline.h"
#include "model/TopicTitleStyle.h"
#include "model/TranscriptBlock.h"

#include <QList>
#include <QString>

#include <optional>

// When chapter titles show on the edited show: one rule for the design canvas and the
// exported video. Pure; any thread.
namespace topictitles
{

struct Span {
    QString title;
    double start = 0; // output seconds
    double end = 0;
};

// A chapter's title starts with the first of its blocks, in its own order, that the
// edit keeps (a deleted first block passes the title on); a chapter with no kept block
// or an empty title has none, and of chapters starting on the same block the first
// listed wins. A title lasts holdSeconds, or with alwaysOn up to the next title (the last
// one to showLength), and always ends where the next one starts: titles never overlap.
// None when the style is off.
QList<Span> spans(const TranscriptBlockList& blocks, const QList<EditSpan>& timeline, double rate,
    const QList<BlockGroup>& groups, const TopicTitleStyle& style, double showLength);

// The title on screen at output time t.
std::optional<QString> titleAt(const QList<Span>& spans, double t);

// Where the edited show is at a recording time: inside a kept block its place on the
// output; elsewhere the end of the kept block that ended last before it (0 before all).
double outputTime(const TranscriptBlockList& blocks, const QList<EditSpan>& timeline, double rate,
    double sourceTime);

// The title the canvas shows at a recording time: spans and titleAt of the blocks'
// own timeline; a chapter whose block starts within 1 ms after the time already shows.
std::optional<QString> titleAtSourceTime(const TranscriptBlockList& blocks,
    const QList<BlockGroup>& groups, const TopicTitleStyle& style, double sourceTime);

} // namespace topictitles
