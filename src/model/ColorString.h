#pragma once

#include <QColor>
#include <QString>

#include <optional>

// Colours of the video design are stored as "#RRGGBB" text. Readers supply
// their own fallback when a string does not parse.

// "#RRGGBB" or "#RRGGBBAA" (opacity last), the number sign optional, either
// case, spaces and tabs around ignored; nothing for anything else.
std::optional<QColor> colorFromHex(const QString& hex);

// "#RRGGBB" in upper case; the opacity is dropped. Components outside the sRGB
// range are clamped so that the text always reads back.
QString hexString(const QColor& color);
