/*
 * Answers the questions the planner asks of a project: which block a group, a time or a marker
 * belongs to, where cut markers form runs, which topics are still open, and what the episode note
 * says. The functions take their input as arguments and keep no state between calls. A coverage
 * check goes through two of them in order: coverageRequest picks the open topics and remembers
 * their ids, and applyCoverage uses those ids to turn the answer back into ticks and new topics.
 * writeEpisodeNote is the one that touches the disk, joining the Markdown and file name built by
 * its neighbours.
 */
#include "assist/TopicPlanning.h"

#include "platform/QuiltraError.h"
#include "model/PhraseBreaker.h"
#include "render/ExportNames.h"

#include <QDir>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace
{

bool isPlannerSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x3000) || c == QLatin1Char('\t');
}

// Walks the project, not the ids, so the result is the earliest match in project order whatever
// order the ids came from. With keptOnly a deleted block is passed over; an empty set, or ids no
// block carries, gives nullopt.
std::optional<TranscriptBlock> firstBlockIn(
    const PodProject& project, const QSet<QString>& ids, bool keptOnly)
{
    for (const TranscriptBlock& b : project.blocks) {
        if (ids.contains(b.id) && !(keptOnly && b.isDeleted))
            return b;
    }
    return std::nullopt;
}

} // namespace

QString plannerClockText(double seconds)
{
    // The cast drops the fraction before the split: 3725.9 becomes 3725, which reads 01:02:05.
    const qint64 whole = qint64(seconds);
    return QString::asprintf("%02lld:%02lld:%02lld", whole / 3600, (whole % 3600) / 60, whole % 60);
}

std::optional<TranscriptBlock> groupAnchorBlock(const PodProject& project, const BlockGroup& group)
{
    // Two passes over the project: a kept block late in the group wins over a deleted one before
    // it, and the deleted one serves when nothing in the group is kept.
    const QSet<QString> ids(group.blockIDs.cbegin(), group.blockIDs.cend());
    if (std::optional<TranscriptBlock> kept = firstBlockIn(project, ids, true))
        return kept;
    return firstBlockIn(project, ids, false);
}

std::optional<TranscriptBlock> blockAtTime(const PodProject& project, double time)
{
    for (const TranscriptBlock& b : project.blocks) {
        // The end is exclusive, so at time 12 a block of 10 to 12 has finished and one starting at
        // 12 is playing.
        if (!b.isDeleted && b.start <= time && time < b.end)
            return b;
    }
    if (project.blocks.isEmpty())
        return std::nullopt;
    // Reached in gaps, before the first block and after the last. Deleted blocks take part in this
    // search, and distance is measured to starts alone. The strict comparison keeps the earlier
    // block on a tie: with starts 0 and 10, time 5 stays with the block at 0. Only a project
    // without blocks gives nullopt.
    const TranscriptBlock* nearest = &project.blocks.first();
    for (const TranscriptBlock& b : project.blocks) {
        if (std::abs(b.start - time) < std::abs(nearest->start - time))
            nearest = &b;
    }
    return *nearest;
}

QList<CutRangeRow> cutRanges(const PodProject& project)
{
    QList<Marker> cuts;
    for (const Marker& m : project.markers) {
        if (m.kind == MarkerKind::Cut)
            cuts.append(m);
    }
    QList<CutRangeRow> ranges;
    CutRangeRow run;
    // Ends the current run. A run without blocks is dropped, so a returned row has at least one
    // block and callers may take its first. Resetting run also clears the phrase, which would
    // otherwise leak into the next range.
    auto close = [&] {
        if (!run.blocks.isEmpty())
            ranges.append(run);
        run = {};
    };
    for (const TranscriptBlock& b : project.blocks) {
        // Finds the first cut marker, in project order, inside this block; a second one in the
        // same block is not looked at for its label.
        const auto hit = std::find_if(cuts.cbegin(), cuts.cend(),
            [&b](const Marker& m) { return b.start <= m.time && m.time < b.end; });
        if (hit == cuts.cend()) {
            close();
            continue;
        }
        run.blocks.append(b);
        // An unlabelled marker leaves the phrase gathered so far, so labels "a", "" and "b" along
        // a run end as "b".
        if (!hit->label.isEmpty())
            run.phrase = hit->label;
    }
    // A run that reaches the last block has met no uncut block to end it, so it is closed here.
    close();
    return ranges;
}

QList<MarkerRow> markerRows(const PodProject& project)
{
    QList<Marker> listed;
    for (const Marker& m : project.markers) {
        if (m.kind == MarkerKind::Clap || m.kind == MarkerKind::Manual || m.kind == MarkerKind::Cue)
            listed.append(m);
    }
    // Stable, so markers at the same time keep the order they have in the project.
    std::stable_sort(listed.begin(), listed.end(),
        [](const Marker& a, const Marker& b) { return a.time < b.time; });
    QList<MarkerRow> rows;
    for (const Marker& m : std::as_const(listed))
        rows.append({ m, blockAtTime(project, m.time) });
    return rows;
}

int completedTopicCount(const QList<PlannedTopic>& topics)
{
    return int(std::count_if(
        topics.cbegin(), topics.cend(), [](const PlannedTopic& t) { return t.isDone; }));
}

QList<PlannedTopic> movedTopics(
    const QList<PlannedTopic>& topics, const QSet<int>& sources, int destination)
{
    QList<PlannedTopic> moved;
    QList<PlannedTopic> before;
    QList<PlannedTopic> after;
    // Splits the list in one pass, comparing original indices with destination. With A B C D,
    // sources 0 and 2 and destination 3, B goes before, A and C move and D comes after: B A C D. A
    // destination equal to the size moves the entries to the end, and indices outside the list
    // match nothing.
    for (int i = 0; i < topics.size(); ++i) {
        if (sources.contains(i))
            moved.append(topics.at(i));
        else if (i < destination)
            before.append(topics.at(i));
        else
            after.append(topics.at(i));
    }
    return before + moved + after;
}

QString trimmedTopicText(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    // Text made up of such spaces stops with from equal to to, and the result is empty.
    while (from < to && isPlannerSpace(text.at(from)))
        ++from;
    while (to > from && isPlannerSpace(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QString suggestionTheme(const PodProject& project)
{
    const QString theme = project.showTheme.trimmed();
    if (!theme.isEmpty())
        return theme;
    return project.name == QStringLiteral("New Project") ? QString() : project.name;
}

QString plannerTranscriptText(const QList<PlannerLine>& lines, qsizetype count)
{
    QStringList out;
    // The clamp covers a count larger than the list: 3 lines with count 5 start at 0, not -2. A
    // count of 0 starts at the end and gives an empty string.
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - count); i < lines.size(); ++i) {
        const PlannerLine& line = lines.at(i);
        out.append(
            line.channelName ? *line.channelName + QStringLiteral(": ") + line.text : line.text);
    }
    return out.join(QLatin1Char('\n'));
}

QString lastCharacters(const QString& text, qsizetype count)
{
    // Cutting by cluster rather than by QChar keeps surrogate pairs and combining marks whole at
    // the start of the result.
    const QStringList clusters = graphemeClusters(text);
    if (clusters.size() <= count)
        return text;
    return clusters.mid(clusters.size() - count).join(QString());
}

CoverageRequest coverageRequest(const QList<PlannedTopic>& topics)
{
    CoverageRequest request;
    for (int i = 0; i < topics.size(); ++i) {
        if (topics.at(i).isDone)
            continue;
        // The index is the place in the full list, so done topics leave gaps: with topic 1 done
        // out of three, positions 0 and 2 are sent.
        request.pending.append({ i, topics.at(i).title });
        request.idAt.insert(i, topics.at(i).id);
    }
    return request;
}

void applyCoverage(
    QList<PlannedTopic>& topics, const QHash<int, QString>& idAt, const CoverageResult& answer)
{
    for (int position : answer.coveredIndices) {
        // A position that was never sent yields an empty id, which the check below refuses to
        // match. A topic removed since the request finds no match either. Topics are ticked here
        // but never unticked.
        const QString id = idAt.value(position);
        for (PlannedTopic& t : topics) {
            if (!id.isEmpty() && t.id == id) {
                t.isDone = true;
                break;
            }
        }
    }
    QSet<QString> known;
    for (const PlannedTopic& t : std::as_const(topics))
        known.insert(t.title);
    for (const QString& title : answer.newTopics) {
        // The size is read again for each title, so a list of 29 takes one more and the rest are
        // passed over.
        if (known.contains(title) || topics.size() >= 30)
            continue;
        PlannedTopic topic;
        topic.title = title;
        topic.isSuggested = true;
        topics.append(topic);
    }
}

// Sections without content are left out whole, heading included. Project text is joined with + and
// not passed through arg, so a "%1" inside a title stays as typed.
QString episodeNoteMarkdown(const PodProject& project)
{
    QString text = QStringLiteral("# ") + project.name + QStringLiteral(" エピソードノート\n\n");
    const QString theme = project.showTheme.trimmed();
    if (!theme.isEmpty())
        text += QStringLiteral("## テーマ\n\n") + theme + QStringLiteral("\n\n");
    if (!project.plannedTopics.isEmpty()) {
        text += QStringLiteral("## トピック消化(%1/%2)\n\n")
                    .arg(completedTopicCount(project.plannedTopics))
                    .arg(project.plannedTopics.size());
        for (const PlannedTopic& t : project.plannedTopics) {
            text += QStringLiteral("- [") + (t.isDone ? QStringLiteral("x") : QStringLiteral(" "))
                + QStringLiteral("] ") + t.title;
            if (t.isSuggested)
                text += QStringLiteral(" ✨");
            if (!t.note.isEmpty())
                text += QStringLiteral(" — ") + t.note;
            text += QLatin1Char('\n');
            for (const QString& phrase : t.keyPhrases)
                text += QStringLiteral("  - 💬 ") + phrase + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    if (!project.groups.isEmpty()) {
        text += QStringLiteral("## チャプター(AIトピック抽出)\n\n");
        for (const BlockGroup& g : project.groups) {
            const QSet<QString> ids(g.blockIDs.cbegin(), g.blockIDs.cend());
            // Takes the group's first block even if it is deleted, unlike groupAnchorBlock. If no
            // block matches, the chapter is listed without a time.
            const std::optional<TranscriptBlock> first = firstBlockIn(project, ids, false);
            text += QStringLiteral("- ")
                + (first ? plannerClockText(first->start) + QLatin1Char(' ') : QString()) + g.title
                + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    QStringList speakers;
    for (const TranscriptBlock& b : project.blocks) {
        if (b.speaker && !speakers.contains(*b.speaker))
            speakers.append(*b.speaker);
    }
    // Sorted by QString's own comparison, that is by code unit and not by the rules of a language.
    std::sort(speakers.begin(), speakers.end());
    if (!speakers.isEmpty())
        text += QStringLiteral("## 話者\n\n") + speakers.join(QStringLiteral(", "))
            + QLatin1Char('\n');
    return text;
}

QString episodeNoteFileName(const QString& projectName)
{
    QString name = projectName;
    // Separators become hyphens so the name cannot point into another folder: "Ep 1/2" gives "Ep
    // 1-2". The suffix is added after the fitting, so it is never cut.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    name.remove(QChar(0));
    return fittingExportName(name) + QStringLiteral(" エピソードノート.md");
}

QString writeEpisodeNote(const PodProject& project, const QString& folder)
{
    const QString path = QDir(folder).filePath(episodeNoteFileName(project.name));
    QSaveFile file(path);
    const QByteArray bytes = episodeNoteMarkdown(project).toUtf8();
    // The order matters: commit runs only after a full write, and it is what puts the new file in
    // place. On a failed open or a short write the QSaveFile goes away uncommitted and an existing
    // note keeps its contents. The folder must already exist, as QSaveFile does not create it.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw QuiltraError(30, QStringLiteral("書き出しに失敗: ") + file.errorString());
    return path;
}
