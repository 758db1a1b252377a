#pragma once

#include <QColor>

namespace colors {

// The accent for text and small symbols on cards and the window: accentDeep where the
// theme is light; on the dark theme accentDeep is the card's own colour, so accentLight.
QColor themeAccentText();

} // namespace colors
