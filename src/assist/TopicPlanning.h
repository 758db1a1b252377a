#pragma once

#include "assist/PlannerGenerators.h"
#include "model/PodProject.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// What the topic planner panel shows and does, as plain functions of the project so the
// panel stays a thin view. Main thread or any; nothing here edits a document.

// "%02d:%02d:%02d" of the whole seconds (fraction dropped); hours not limited to two digits.
QString plannerClockText(double seconds);

// The first kept block of the group in project order, else its first block at all.
std::optional<TranscriptBlock> groupAnchorBlock(const PodProject& project, const BlockGroup& group);
// The kept block playing at time, else the block whose start is nearest (earlier wins a tie).
std::optional<TranscriptBlock> blockAtTime(const PodProject& project, double time);

// A run of consecutive blocks holding cut markers, with the last non-empty label in it.
struct CutRangeRow {
    TranscriptBlockList blocks;
    QString phrase;
};
QList<CutRangeRow> cutRanges(const PodProject& project);

// Clap, manual and cue markers by time (stable), each with the block it falls into.
struct MarkerRow {
    Marker marker;
    std::optional<TranscriptBlock> block;
};
QList<MarkerRow> markerRows(const PodProject& project);

int completedTopicCount(const QList<PlannedTopic>& topics);
// The entries at sources moved before destination (a position in the list before the
// move); the moved entries keep their order.
QList<PlannedTopic> movedTopics(
    const QList<PlannedTopic>& topics, const QSet<int>& sources, int destination);
// The add field's text without spaces (U+0020, U+3000) and tabs at either end; line
// breaks stay.
QString trimmedTopicText(const QString& text);

// The theme a suggestion run sends: the trimmed theme, else the project's name unless it
// is the default one.
QString suggestionTheme(const PodProject& project);

// One live transcript line as the planner reads it.
struct PlannerLine {
    std::optional<QString> channelName;
    QString text;
};
// The last count lines, "name: text" when a channel name is set, joined with "\n".
QString plannerTranscriptText(const QList<PlannerLine>& lines, qsizetype count);
// The last characters (grapheme clusters) of text.
QString lastCharacters(const QString& text, qsizetype count);

// The open topics of a coverage check, and the id of each position sent.
struct CoverageRequest {
    QList<PendingTopic> pending;
    QHash<int, QString> idAt;
};
CoverageRequest coverageRequest(const QList<PlannedTopic>& topics);
// Ticks the topics answered as covered (by the id they had when sent, so a reorder in
// the meantime ticks the right ones) and appends new titles not yet planned while the
// list holds fewer than 30.
void applyCoverage(
    QList<PlannedTopic>& topics, const QHash<int, QString>& idAt, const CoverageResult& answer);

// The episode note in Markdown and the name of its file.
QString episodeNoteMarkdown(const PodProject& project);
QString episodeNoteFileName(const QString& projectName);
// Writes the note atomically into folder; the file's path. Throws QuiltraError
// "書き出しに失敗: …" when it cannot be written.
QString writeEpisodeNote(const PodProject& project, const QString& folder);
