#pragma once

#include "model/PodProject.h"
#include "model/TranscriptBlock.h"

#include <QList>
#include <QString>
#include <QStringList>

// Filler removal and silence tightening: pure edits of a block list along the word
// timings (the recording itself never changes). Any thread.

// The 18 hesitation words, in their fixed order.
const QStringList& fillerWords();
// The text trimmed, then without "ー", "〜", "、" and "。" anywhere.
QString normalizedWord(const QString& word);
// The normalised form of each word, in order.
QStringList normalizeFillerWords(const QStringList& words);
// Its normalised form is not empty and is one of the fillers' (a set made once).
bool isFillerWord(const QString& word);

// Silence blocks that are kept and last longer than maxSilence + 0.05 s.
bool isLongSilence(const TranscriptBlock& block, double maxSilence);
qsizetype countLongSilences(const TranscriptBlockList& blocks, double maxSilence);
// Filler words in the word timings of kept speech blocks, repeats included; words
// outside a block's span (trimmed away) are not heard and do not count.
qsizetype countFillerWords(const TranscriptBlockList& blocks);
// Any speech block (deleted ones too) has a word timing.
bool hasWordTimings(const TranscriptBlockList& blocks);

// The pieces of a block left when its filler words are cut out, each a new block over
// one run of kept words (at least 0.05 s long, the words cut to the block's span) whose text
// is the run's words joined as the language joins them; empty when every word is a
// filler. Words outside the span are not heard and are left out.
TranscriptBlockList splitBlockAroundFillers(const TranscriptBlock& block, const QString& language);

// Both edits over a list, in order: long silences end maxSilence after their start,
// speech blocks with fillers become their pieces (or are deleted when nothing is
// left). Deleted and sound blocks stay as they are.
TranscriptBlockList applyEditShortcuts(const TranscriptBlockList& blocks, bool removeFillers,
    bool trimSilence, double maxSilence, const QString& language);
// The same on a project, in its transcription language; a topic group that listed a block now in
// pieces lists the pieces instead, so topics and chapters keep their blocks.
void applyEditShortcuts(
    PodProject& project, bool removeFillers, bool trimSilence, double maxSilence);
