#pragma once

#include "design/CaptionEmphasis.h"
#include "design/CaptionLayers.h"
#include "design/KaraokeLayout.h"
#include "design/KaraokeWordInput.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct TelopStyle;

// The caption renderer as the caption view reaches it: the renderer lives in a
// higher layer, so whoever creates the view passes these in. A null band picture
// means none; font size and box width are pixels.
struct CaptionRasterizer {
    std::function<std::optional<CaptionLayers>(const QString& text, const TelopStyle& style,
        const std::optional<CaptionEmphasis>& emphasis, const QImage& bandPicture, double fontSize,
        double boxWidth)>
        renderLayers;
    std::function<std::optional<KaraokeLayout>(const QString& text, const TelopStyle& style,
        const QImage& bandPicture, const QList<KaraokeWordInput>& words, double fontSize,
        double boxWidth)>
        renderKaraoke;
};
