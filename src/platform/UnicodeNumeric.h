#pragma once

#include <optional>

// The Unicode numeric value of a code point (digits of every script, Han numerals,
// fractions), from ICU. Nothing for a character without one. Any thread.
std::optional<double> unicodeNumericValue(char32_t codePoint);
