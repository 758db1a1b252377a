#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>

// Splits Japanese text (captions, wrapped labels) into phrases with a BudouX-style
// model so that a line may wrap only between phrases. Pure functions over an immutable model and a
// bounded, locked cache: callable from any thread.

// The feature weights the scorer reads, in the order UW1–UW6, BW1–BW3, TW1–TW4, and
// the base score (−0.5 × every weight of every group, other groups included).
struct PhraseModel {
    static constexpr int kGroupCount = 13;
    std::array<QHash<QString, qint64>, kGroupCount> groups;
    double baseScore = 0.0;

    // Decodes {group: {feature: integer weight}}; a malformed document gives the
    // empty model with base score 0, which splits nothing.
    static PhraseModel fromJson(const QByteArray& json);
};

// The model in the file at path (the compiled resource by default), or the empty
// model when it cannot be read or decoded.
PhraseModel loadPhraseModel(const QString& path = QStringLiteral(":/budoux-ja.json"));

// True when text holds a kana or a CJK ideograph.
bool containsJapanese(const QString& text);

// The text's user-perceived characters (grapheme clusters), in order.
QStringList graphemeClusters(const QString& text);

// The phrases of text, in order; their concatenation is text. Characters are
// grapheme clusters. The first form uses the process-wide model, loaded once.
QStringList splitIntoPhrases(const QString& text);
QStringList splitIntoPhrases(const QString& text, const PhraseModel& model);

// text with U+2060 between the characters of a phrase and U+200B between phrases;
// text without Japanese or shorter than two characters comes back unchanged. The
// first form uses the process-wide model and cache; the second caches nothing.
QString insertPhraseBreaks(const QString& text);
QString insertPhraseBreaks(const QString& text, const PhraseModel& model);

// Entries in the process-wide cache (it is emptied once it grows past 500).
int phraseBreakCacheCount();
