#pragma once

#include "assist/CutDetector.h" // makeCutRange
#include "hosting/CutRange.h"
#include "hosting/CutSuggestion.h"
#include "hosting/HostingAPIAI.h"
#include "model/PodProject.h"
#include "model/TranscriptBlock.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/TranscriptionService.h" // LiveTranscriber.h needs it complete

#include <QList>
#include <QString>

#include <optional>

// The editor window's project edits and the rules that turn transcription and AI
// answers into blocks, groups and markers. Plain functions over values: callers run
// the edits inside QuiltraDocument::updateProject. Any thread.

// New blocks in, topic groups out, clap markers renewed ("Clap 1", "Clap 2"…)
// after the other markers, unsorted.
void applyTranscriptionResult(
    PodProject& project, const TranscriptBlockList& blocks, const QList<double>& clapTimes);

// Clap markers renewed ("Clap 1", "Clap 2"… in the order given) after the other
// markers, unsorted; an empty list just removes them.
void replaceClapMarkers(PodProject& project, const QList<double>& clapTimes);

// One topic marker at the first block of each group, then every marker sorted by time.
void syncTopicMarkers(PodProject& project);

// One cut marker at the start of every block of every range, then sorted by time;
// at most kMaxCutMarkers of them, in the ranges' order. Returns how many were left out.
inline constexpr qsizetype kMaxCutMarkers = 50;
qsizetype applyCutMarkers(PodProject& project, const QList<CutDetector::CutRange>& ranges);
// The note shown when the cap left markers out.
QString cutMarkerCapNote();

// What the cloud AI calls read: the first 500 kept speech blocks with text, each
// with its position in the whole list.
inline constexpr qsizetype kPipelineAILineLimit = 500;
QList<HostingAPI::TranscriptLine> pipelineAILines(const TranscriptBlockList& blocks);

// Topic groups from the cloud's answer in block positions of the list that was sent;
// positions outside it are skipped, entries left without blocks are dropped.
QList<BlockGroup> topicGroupsFromAnswer(
    const QList<HostingAPI::TopicGroup>& answer, const TranscriptBlockList& blocks);

// Moves start, end and every word by offset seconds; everything else is kept.
TranscriptBlockList shiftBlockTimes(TranscriptBlockList blocks, double offset);

// Puts `blocks` in place of the first block with the id; no change when it is gone.
void spliceTranscribedBlocks(
    PodProject& project, const QString& blockID, const TranscriptBlockList& blocks);

// The speech a range transcription found, fitted into [spanStart, spanEnd]: clamped,
// sorted, padded and with silence blocks over the rest of the span, in source time.
// Every block reads from sourceFileName (absent: the primary audio).
TranscriptBlockList fitRangeBlocks(const TranscriptBlockList& speech, double spanStart,
    double spanEnd, const std::optional<QString>& sourceFileName);

// Live transcript lines as speech blocks, each ending where the next line starts
// (the last at the smaller of the file's end and 6 s later), before widening.
// duration is infinite when the file could not be read.
TranscriptBlockList provisionalBlocks(const QList<LiveTranscriber::Line>& lines, double duration);
// The same, widened and with the gaps filled by silence blocks.
TranscriptBlockList liveTranscriptBlocks(
    const QList<LiveTranscriber::Line>& lines, double duration);

// "経過 1:15 ・ 端末内で処理中"; on the cloud route the last part says so.
QString transcriptionElapsedLabel(qint64 elapsedSeconds, bool inCloud);
// "文字起こしが完了しました(N ブロック)"
QString transcriptionToastText(qsizetype blockCount);
