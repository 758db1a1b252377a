#pragma once

#include <QString>

// Phrases that recognisers invent over silence or music ("thanks for watching").
// A text is an artefact when, trimmed of whitespace and then of the punctuation
// "。、!！?？♪…・" at both ends, it equals one of them exactly. Thread-safe.
namespace hallucination {

bool isArtefact(const QString& text);
QString normalized(const QString& text);

} // namespace hallucination
