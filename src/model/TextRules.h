#pragma once

#include "model/WordTimestamp.h"

#include <QList>
#include <QString>

// How block text is put together and broken into lines for the project's language:
// Japanese and Chinese run words together and may break a line between any two
// characters; languages written with spaces join words with one space and break
// lines only at spaces. Pure functions, any thread.

// False for languages written without spaces between words (Japanese, Chinese,
// Thai and their neighbours) and for an empty code; true for every other code
// ("en", "en-US", "fr"…).
bool isWrittenWithSpaces(const QString& language);

// The words' texts as block text: one space between words for a language written
// with spaces (each word trimmed, empty ones skipped; none between two words of
// Japanese or Chinese script), run together otherwise; spaces and tabs trimmed at
// both ends, never line breaks.
QString joinWordTexts(const QList<WordTimestamp>& words, const QString& language);

// Texts joined as joinWordTexts joins words (for titles made of several blocks).
QString joinTexts(const QStringList& texts, const QString& language);

// True when the text was edited since its words were recognised: it differs from
// the words' texts run together, white space ignored. A block without words has
// nothing to differ from.
bool textDiffersFromWords(const QString& text, const QList<WordTimestamp>& words);

// True when text holds a character of a script written without spaces (kana, CJK
// ideographs, Thai, Lao, Khmer, Myanmar).
bool containsUnspacedScript(const QString& text);

// True when lines of this caption or subtitle text break only at spaces (never
// inside a word): it holds no character of a script written without spaces. Every
// caption path sees only the text, so the text decides; Japanese and Chinese text
// keeps breaking between characters or phrases.
bool breaksLinesAtSpaces(const QString& text);

// Trims spaces (every Zs character, the ideographic space among them) and tabs,
// never line breaks.
QString trimSpaces(const QString& text);
