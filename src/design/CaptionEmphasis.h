#pragma once

#include <QString>
#include <QStringList>

// Keyword emphasis handed to the caption renderer: every occurrence of each word
// (letter case ignored) gets its own colour, size, weight and an optional marker.
struct CaptionEmphasis {
    QStringList words;
    QString colorHex;
    bool marker = false;
    QString markerHex;
    double scale = 1.0; // font-size factor, used as at least 0.5
    bool bold = false;
    bool markerGradient = false;
    QString markerHex2;
};
