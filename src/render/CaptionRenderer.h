#pragma once

#include "design/CaptionEmphasis.h"
#include "design/CaptionLayers.h"
#include "design/CaptionRasterizer.h"
#include "design/KaraokeLayout.h"
#include "design/KaraokeWordInput.h"
#include "model/TelopStyle.h"
#include "model/WordTimestamp.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <optional>

class QPainter;

// Turns one caption (text in a TelopStyle, optional keyword emphasis) into images:
// one finished picture, the pieces for animation, or a karaoke layout. Every
// function is pure; any thread, several captions at once. Lengths are pixels of the
// target picture; every rectangle has its origin at the image's top-left corner.
namespace CaptionRenderer
{

// A range of UTF-16 units of the caption text.
struct TextRange {
    int location = 0;
    int length = 0;
};

// Text with its character formats (fonts, fill colours, marker backgrounds) and one
// stroke for the whole text. strokeWidth is a percentage of each run's font size:
// positive draws only the outline, negative the fill and the outline.
struct StyledText {
    QString text;
    QFont font;
    QColor color;
    QList<QTextLayout::FormatRange> formats;
    bool wrapByWords = false;
    QColor strokeColor;
    double strokeWidth = 0.0;
};

struct Measured {
    QString text; // trimmed
    QSizeF size; // band included, each side at least 2
    QRectF textRect;
    StyledText fillAttr; // fill recipe with emphasis fonts; all geometry is measured on it
};

using Layers = CaptionLayers;

// The caption font ("Noto Sans CJK JP") at a pixel size, heavy or semibold.
QFont captionFont(double fontSize, bool heavy);

// Occurrences of every non-empty word, word by word in list order, case ignored.
QList<TextRange> emphasisRanges(const QString& text, const QStringList& words);

std::optional<Measured> measure(const QString& text, const TelopStyle& style,
    const std::optional<CaptionEmphasis>& emphasis, double fontSize, double boxWidth);

// The band over (0, 0, size): the picture aspect-filled when given (not null),
// otherwise the style's solid or gradient band.
void drawBand(QPainter& painter, const TelopStyle& style, const QImage& bandPicture,
    const QSizeF& bandSize, double fontSize);

StyledText fillAttributes(const QString& text, const TelopStyle& style, double fontSize);
StyledText applyEmphasis(const StyledText& attributed, const QString& plain,
    const std::optional<CaptionEmphasis>& emphasis, bool styleBold, double fontSize);
StyledText outlineString(const QString& colorHex, const QString& text, const TelopStyle& style,
    const std::optional<CaptionEmphasis>& emphasis, double strokeWidth, double fontSize);
StyledText fillString(double strokeWidth, const QString& text, const TelopStyle& style,
    const std::optional<CaptionEmphasis>& emphasis, double fontSize);

void drawGradientMarker(QPainter& painter, const TelopStyle& style, const QString& text,
    const CaptionEmphasis& emphasis, const QRectF& textRect, double fontSize);
// Every text layer (outlines, stroke, fill, markers) into textRect.
void drawText(QPainter& painter, const TelopStyle& style, const QString& text,
    const std::optional<CaptionEmphasis>& emphasis, const QRectF& textRect, double fontSize);

// One list of whole-pixel rectangles per range, one rectangle per line it touches.
QList<QList<QRectF>> rectsForRanges(
    const StyledText& attributed, const QList<TextRange>& ranges, const QRectF& textRect);
// One whole-pixel rectangle per visible character (grapheme cluster), in text order.
QList<QRectF> characterRects(const StyledText& attributed, const QRectF& textRect);

// Band and text in one picture; a null image when the caption cannot be drawn.
QImage renderImage(const QString& text, const TelopStyle& style,
    const std::optional<CaptionEmphasis>& emphasis, const QImage& bandPicture, double fontSize,
    double boxWidth);
std::optional<Layers> renderLayers(const QString& text, const TelopStyle& style,
    const std::optional<CaptionEmphasis>& emphasis, const QImage& bandPicture, double fontSize,
    double boxWidth);
std::optional<KaraokeLayout> renderKaraoke(const QString& text, const TelopStyle& style,
    const QImage& bandPicture, const QList<KaraokeWordInput>& words, double fontSize,
    double boxWidth);
// The measured caption's text without emphasis, in a picture of width × height.
QImage renderTextImage(const TelopStyle& style, const Measured& measured, double width,
    double height, double fontSize);

// These renderers, for the caption view of the design canvas.
CaptionRasterizer rasterizer();

} // namespace CaptionRenderer

// Each word's characters share its time evenly; times keep the words' time base.
QList<KaraokeWordInput> karaokeInputsFromWords(const QList<WordTimestamp>& words);
// The words' characters when there are words, otherwise the trimmed text's
// characters spread evenly over duration (nothing for 0.05 s or less).
QList<KaraokeWordInput> karaokeWordInputs(
    const QString& text, const QList<WordTimestamp>& words, double duration);
