#include "ui/TextStyle.h"

QFont textFont(TextStyle style, int weight)
{
    int pixels = 14;
    int defaultWeight = QFont::Normal;
    switch (style) {
    case TextStyle::title: pixels = 24; break;
    case TextStyle::title2: pixels = 19; break;
    case TextStyle::title3: pixels = 17; break;
    case TextStyle::headline: pixels = 15; defaultWeight = QFont::DemiBold; break;
    case TextStyle::body: pixels = 14; break;
    case TextStyle::callout: pixels = 14; break;
    case TextStyle::subheadline: pixels = 13; break;
    case TextStyle::footnote: pixels = 12; break;
    case TextStyle::caption: pixels = 12; break;
    case TextStyle::caption2: pixels = 11; break;
    }
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(QFont::Weight(weight >= 0 ? weight : defaultWeight));
    return f;
}
