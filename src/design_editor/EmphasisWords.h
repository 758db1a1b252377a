#pragma once

#include "model/VideoDesign.h"

#include <QString>

// Rules of the keyword-emphasis word list. Plain functions; any thread.

// Words are equal under canonical equivalence (a composed and a decomposed "é"
// are one word); case matters.
bool emphasisWordsEqual(const QString& a, const QString& b);

// The entry as the plus button judges it: spaces and tabs trimmed, line breaks
// kept, so an entry of a lone line break still enables the button.
QString emphasisEntryForButton(const QString& entry);
// The entry as it is added: white space and line breaks trimmed.
QString emphasisEntryToAdd(const QString& entry);

// Whether adding the entry would change the list: not empty after trimming and
// not already listed.
bool canAddEmphasisWord(const VideoDesign& design, const QString& entry);
// Appends the trimmed entry unless it is empty or already listed.
void addEmphasisWord(VideoDesign& design, const QString& entry);
// Removes every listed word equal to `word`, keeping the order of the others.
void removeEmphasisWord(VideoDesign& design, const QString& word);
