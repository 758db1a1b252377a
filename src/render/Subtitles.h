#pragma once

#include "model/TranscriptBlock.h"

#include <QList>
#include <QString>

// The transcript of the edited show as subtitles: one cue per kept speech block with
// text, timed on the output timeline (deleted blocks take no time, silences and
// sounds do). Plain functions, callable from any thread.

struct SubtitleCue {
    double start = 0; // seconds on the output timeline
    double end = 0;
    QString text; // one or two lines
};

inline constexpr int kCaptionLineLimit = 22;

QList<SubtitleCue> subtitleCues(const TranscriptBlockList& blocks);
// Empty when there is no cue.
QString subtitleCuesSRT(const TranscriptBlockList& blocks);
// "WEBVTT\n" alone when there is no cue.
QString subtitleCuesVTT(const TranscriptBlockList& blocks);

// At most one line break added, counting user-perceived characters: after the first
// break character ("、。!?！") from the seventh character on, else in the middle.
// Text without Japanese or Chinese characters breaks at a space only (never inside a
// word, no space left at either end of a line).
QString wrapCaptionLine(const QString& text, int limit);

QString srtTimestamp(double seconds); // 00:00:01,063
QString vttTimestamp(double seconds); // 00:00:01.063

// Writes the SRT text as "<name>.srt" (the project's export name, "OrvantaStudio" when
// empty) straight into the program's private temporary folder, replacing an earlier
// file only once the new one is complete, and returns its path. Throws QuiltraError
// domain "Subtitle" code 1 for text that cannot be UTF-8, or the file error.
QString writeSRTFile(const TranscriptBlockList& blocks, const QString& projectName);
