#include "design/TopicTitles.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace topictitles
{

namespace
{

constexpr double kLeadSeconds = 0.001;
// The canvas measures on a timeline of its own; any rate gives the same titles.
constexpr double kCanvasRate = 48000;

} // namespace

QList<Span> spans(const TranscriptBlockList& blocks, const QList<EditSpan>& timeline, double rate,
    const QList<BlockGroup>& groups, const TopicTitleStyle& style, double showLength)
{
    if (!style.enabled || !(rate > 0))
        return {};
    QHash<QString, qsizetype> kept; // block id → its span
    for (qsizetype i = 0; i < timeline.size(); ++i)
        kept.insert(blocks.at(timeline[i].block).id.toUpper(), i);
    QHash<qsizetype, QString> titles; // span → title
    for (const BlockGroup& group : groups) {
        if (group.title.isEmpty())
            continue;
        for (const QString& id : group.blockIDs) {
            const auto found = kept.constFind(id.toUpper());
            if (found == kept.cend())
                continue;
            if (!titles.contains(*found))
                titles.insert(*found, group.title);
            break;
        }
    }
    QList<qsizetype> starts = titles.keys();
    std::sort(starts.begin(), starts.end());
    QList<Span> result;
    for (qsizetype k = 0; k < starts.size(); ++k) {
        const bool last = k + 1 == starts.size();
        const double start = double(timeline[starts[k]].outputStart) / rate;
        const double next = last ? showLength : double(timeline[starts[k + 1]].outputStart) / rate;
        double end = style.alwaysOn ? next : start + style.holdSeconds;
        if (!last)
            end = std::min(end, next);
        result.append({ titles.value(starts[k]), start, end });
    }
    return result;
}

std::optional<QString> titleAt(const QList<Span>& spans, double t)
{
    for (const Span& span : spans)
        if (span.start <= t && t < span.end)
            return span.title;
    return std::nullopt;
}

double outputTime(const TranscriptBlockList& blocks, const QList<EditSpan>& timeline, double rate,
    double sourceTime)
{
    if (!(rate > 0))
        return 0;
    double endedLast = -std::numeric_limits<double>::infinity();
    double at = 0;
    for (const EditSpan& span : timeline) {
        // An inserted sound runs on its own file's time, not the recording's.
        if (blocks.at(span.block).sourceFileName)
            continue;
        const double start = double(span.sourceFirst) / rate;
        const double end = start + double(span.frames) / rate;
        const double outStart = double(span.outputStart) / rate;
        if (sourceTime >= start && sourceTime < end)
            return outStart + (sourceTime - start);
        if (end <= sourceTime && end > endedLast) {
            endedLast = end;
            at = outStart + double(span.frames) / rate;
        }
    }
    return at;
}

std::optional<QString> titleAtSourceTime(const TranscriptBlockList& blocks,
    const QList<BlockGroup>& groups, const TopicTitleStyle& style, double sourceTime)
{
    if (!style.enabled)
        return std::nullopt;
    const QList<EditSpan> timeline = editTimeline(blocks, kCanvasRate);
    const double length = timeline.isEmpty()
        ? 0
        : double(timeline.last().outputStart + timeline.last().frames) / kCanvasRate;
    const QList<Span> all = spans(blocks, timeline, kCanvasRate, groups, style, length);
    // A chapter starting at a block that begins just after the playhead already shows.
    return titleAt(all, outputTime(blocks, timeline, kCanvasRate, sourceTime + kLeadSeconds));
}

} // namespace topictitles
