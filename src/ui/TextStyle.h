#pragma once

#include <QFont>

// The named text sizes the views use, in device-independent pixels.
enum class TextStyle { title, title2, title3, headline, body, callout, subheadline, footnote,
                       caption, caption2 };

// A font that sets only the style's pixel size and weight (headline is semibold
// unless a weight is given), so the family still follows the window's theme.
QFont textFont(TextStyle style, int weight = -1);
