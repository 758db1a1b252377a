#include "render/CaptionLayout.h"
#include "render/CaptionRenderer.h"

#include "model/ColorString.h"

#include <QGlyphRun>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <vector>

namespace CaptionRenderer
{

namespace
{

QPen strokePen(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    pen.setMiterLimit(2.0);
    return pen;
}

// The fill colour of every UTF-16 unit: the base colour unless a later format
// gives another, as attributed text resolves overlapping attributes.
QList<QColor> fillColors(const StyledText& styled)
{
    QList<QColor> colors(styled.text.size(), styled.color);
    for (const auto& range : styled.formats) {
        if (!range.format.hasProperty(QTextFormat::ForegroundBrush))
            continue;
        const QColor c = range.format.foreground().color();
        const qsizetype end = std::min<qsizetype>(range.start + range.length, colors.size());
        for (qsizetype i = std::max(0, range.start); i < end; ++i)
            colors[i] = c;
    }
    return colors;
}

// Opaque colours are painted glyph by glyph: the rasteriser is several times
// faster on many small outlines than on one large one, and overlaps of an opaque
// colour look the same. Translucent colours take the whole run at once so that
// overlapping strokes do not darken.
void paintPaths(
    QPainter& painter, const QList<QPainterPath>& glyphs, const QBrush& fill, const QPen& stroke)
{
    const bool opaque = (fill.style() == Qt::NoBrush || fill.isOpaque())
        && (stroke.style() == Qt::NoPen || stroke.color().alpha() == 255);
    auto paint = [&](const QPainterPath& path) {
        if (fill.style() != Qt::NoBrush)
            painter.fillPath(path, fill);
        if (stroke.style() != Qt::NoPen)
            painter.strokePath(path, stroke);
    };
    if (opaque) {
        for (const QPainterPath& glyph : glyphs)
            paint(glyph);
        return;
    }
    QPainterPath whole;
    for (const QPainterPath& glyph : glyphs)
        whole.addPath(glyph);
    paint(whole);
}

// The outlines of one caption's glyphs. Every layer of an outlined caption draws the
// same glyphs, and FreeType hints an outline again each time one is asked for.
class GlyphPaths
{
public:
    QPainterPath path(const QRawFont& font, quint32 index)
    {
        auto known = std::find_if(
            m_fonts.begin(), m_fonts.end(), [&](const Font& f) { return f.font == font; });
        if (known == m_fonts.end())
            known = m_fonts.insert(m_fonts.end(), Font { font, {} });
        auto found = known->paths.constFind(index);
        if (found == known->paths.constEnd())
            found = known->paths.insert(index, font.pathForGlyph(index));
        return *found;
    }

private:
    struct Font {
        QRawFont font; // held, so that its engine is not another's by the next lookup
        QHash<quint32, QPainterPath> paths;
    };
    std::vector<Font> m_fonts;
};

void paintRuns(QPainter& painter, const CaptionLayout& layout, const StyledText& styled, int from,
    int length, const QColor& fill, GlyphPaths& paths)
{
    for (const QGlyphRun& run : layout.glyphRuns(from, length)) {
        const QRawFont font = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        QList<QPainterPath> glyphs;
        glyphs.reserve(indexes.size());
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
            glyphs.append(paths.path(font, indexes[i]).translated(positions[i]));
        const double strokeWidth = std::abs(styled.strokeWidth) / 100.0 * font.pixelSize();
        const QPen pen = styled.strokeWidth != 0 && styled.strokeColor.alpha() > 0
            ? strokePen(styled.strokeColor, strokeWidth)
            : QPen(Qt::NoPen);
        const QBrush brush
            = styled.strokeWidth > 0 || fill.alpha() == 0 ? QBrush(Qt::NoBrush) : QBrush(fill);
        paintPaths(painter, glyphs, brush, pen);
    }
}

// One text layer: marker backgrounds, then glyphs run by run in their colours.
void paintStyledText(
    QPainter& painter, const StyledText& styled, const QRectF& textRect, GlyphPaths& paths)
{
    if (styled.text.isEmpty() || textRect.width() < 1)
        return;
    const CaptionLayout layout(styled, textRect.width());

    QList<TextRange> markerRanges;
    QList<QColor> markerColors;
    for (const auto& range : styled.formats) {
        if (range.format.hasProperty(QTextFormat::BackgroundBrush)) {
            markerRanges.append({ range.start, range.length });
            markerColors.append(range.format.background().color());
        }
    }
    if (!markerRanges.isEmpty()) {
        const auto rects = rectsForRanges(styled, markerRanges, textRect);
        for (qsizetype k = 0; k < rects.size(); ++k)
            for (const QRectF& r : rects[k])
                painter.fillRect(r, markerColors[k]);
    }

    painter.save();
    painter.translate(textRect.topLeft());
    if (styled.strokeWidth > 0) {
        paintRuns(painter, layout, styled, 0, int(styled.text.size()), Qt::transparent, paths);
    } else {
        const QList<QColor> colors = fillColors(styled);
        int start = 0;
        while (start < colors.size()) {
            int end = start + 1;
            while (end < colors.size() && colors[end] == colors[start])
                ++end;
            paintRuns(painter, layout, styled, start, end - start, colors[start], paths);
            start = end;
        }
    }
    painter.restore();
}

QImage blankImage(const QSizeF& size)
{
    const int w = int(size.width());
    const int h = int(size.height());
    if (w < 1 || h < 1)
        return {};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    return image;
}

void beginPainting(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QImage bandImage(
    const TelopStyle& style, const QImage& bandPicture, const QSizeF& size, double fontSize)
{
    if (style.band == TelopStyle::Band::None && bandPicture.isNull())
        return {};
    QImage image = blankImage(size);
    if (image.isNull())
        return {};
    QPainter painter(&image);
    beginPainting(painter);
    drawBand(painter, style, bandPicture, size, fontSize);
    return image;
}

QImage textImage(const TelopStyle& style, const QString& text,
    const std::optional<CaptionEmphasis>& emphasis, const QSizeF& size, const QRectF& textRect,
    double fontSize)
{
    QImage image = blankImage(size);
    if (image.isNull())
        return {};
    QPainter painter(&image);
    beginPainting(painter);
    drawText(painter, style, text, emphasis, textRect, fontSize);
    return image;
}

} // namespace

void drawBand(QPainter& painter, const TelopStyle& style, const QImage& bandPicture,
    const QSizeF& bandSize, double fontSize)
{
    const double w = bandSize.width();
    const double h = bandSize.height();
    if (!(w > 0) || !(h > 0))
        return;
    const double radius = std::max(0.0, std::min(h / 2, fontSize * style.bandCornerFrac));
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, w, h), radius, radius);

    painter.save();
    if (!bandPicture.isNull() && bandPicture.width() > 0 && bandPicture.height() > 0) {
        painter.setClipPath(outline, Qt::IntersectClip);
        const double scale = std::max(w / bandPicture.width(), h / bandPicture.height());
        const QSizeF drawn(bandPicture.width() * scale, bandPicture.height() * scale);
        const QRectF target(QPointF(w / 2 - drawn.width() / 2, h / 2 - drawn.height() / 2), drawn);
        painter.drawImage(target, bandPicture);
        painter.restore();
        return;
    }
    QColor color = colorFromHex(style.bandColorHex).value_or(QColor(Qt::black));
    color.setAlphaF(float(std::clamp(style.bandOpacity, 0.0, 1.0)));
    switch (style.band) {
    case TelopStyle::Band::None:
        break;
    case TelopStyle::Band::Solid:
        painter.fillPath(outline, color);
        break;
    case TelopStyle::Band::Gradient: {
        // Clear at the bottom edge, the full colour at the top edge.
        QLinearGradient gradient(QPointF(0, h), QPointF(0, 0));
        QColor clear = color;
        clear.setAlphaF(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, color);
        painter.fillPath(outline, gradient);
        break;
    }
    }
    painter.restore();
}

void drawGradientMarker(QPainter& painter, const TelopStyle& style, const QString& text,
    const CaptionEmphasis& emphasis, const QRectF& textRect, double fontSize)
{
    const StyledText attributed = withEmphasisFonts(fillAttributes(text, style, fontSize), style,
        std::optional<CaptionEmphasis>(emphasis), fontSize);
    QList<QRectF> rects;
    for (const QList<QRectF>& list :
        rectsForRanges(attributed, emphasisRanges(text, emphasis.words), textRect))
        rects.append(list);
    if (rects.isEmpty())
        return;
    const QColor first = colorFromHex(emphasis.markerHex).value_or(QColor(Qt::red));
    const QColor second = colorFromHex(emphasis.markerHex2).value_or(QColor(255, 128, 0));
    for (const QRectF& r : rects) {
        const QRectF widened = r.adjusted(-0.06 * fontSize, 0, 0.06 * fontSize, 0);
        QPainterPath shape;
        shape.addRoundedRect(widened, 0.18 * fontSize, 0.18 * fontSize);
        QLinearGradient gradient(QPointF(widened.left(), widened.center().y()),
            QPointF(widened.right(), widened.center().y()));
        gradient.setColorAt(0, first);
        gradient.setColorAt(1, second);
        painter.fillPath(shape, gradient);
    }
}

void drawText(QPainter& painter, const TelopStyle& style, const QString& text,
    const std::optional<CaptionEmphasis>& emphasis, const QRectF& textRect, double fontSize)
{
    const double w = std::max(0.2, style.outlineWidth);
    QList<StyledText> layers;
    if (style.doubleOutline) {
        layers.append(
            outlineString(style.outlineOuterHex, text, style, emphasis, 16 * w, fontSize));
        layers.append(outlineString(style.strokeColorHex, text, style, emphasis, 8 * w, fontSize));
        layers.append(applyEmphasis(
            fillAttributes(text, style, fontSize), text, emphasis, style.bold, fontSize));
    } else if (style.stroke) {
        layers.append(fillString(-8 * w, text, style, emphasis, fontSize));
    } else {
        layers.append(applyEmphasis(
            fillAttributes(text, style, fontSize), text, emphasis, style.bold, fontSize));
    }
    if (emphasis && emphasis->marker && emphasis->markerGradient && !emphasis->words.isEmpty())
        drawGradientMarker(painter, style, text, *emphasis, textRect, fontSize);
    GlyphPaths paths;
    for (const StyledText& layer : layers)
        paintStyledText(painter, layer, textRect, paths);
}

QImage renderImage(const QString& text, const TelopStyle& style,
    const std::optional<CaptionEmphasis>& emphasis, const QImage& bandPicture, double fontSize,
    double boxWidth)
{
    const auto measured = measure(text, style, emphasis, fontSize, boxWidth);
    if (!measured)
        return {};
    QImage image = blankImage(measured->size);
    if (image.isNull())
        return {};
    QPainter painter(&image);
    beginPainting(painter);
    drawBand(painter, style, bandPicture, measured->size, fontSize);
    drawText(painter, style, measured->text, emphasis, measured->textRect, fontSize);
    painter.end();
    return image;
}

std::optional<Layers> renderLayers(const QString& text, const TelopStyle& style,
    const std::optional<CaptionEmphasis>& emphasis, const QImage& bandPicture, double fontSize,
    double boxWidth)
{
    const auto measured = measure(text, style, emphasis, fontSize, boxWidth);
    if (!measured)
        return std::nullopt;
    Layers out;
    out.size = QSize(int(measured->size.width()), int(measured->size.height()));
    out.band = bandImage(style, bandPicture, measured->size, fontSize);
    out.text
        = textImage(style, measured->text, emphasis, measured->size, measured->textRect, fontSize);
    out.charRects = characterRects(measured->fillAttr, measured->textRect);
    if (emphasis && !emphasis->words.isEmpty()) {
        const auto ranges = emphasisRanges(measured->text, emphasis->words);
        for (const QList<QRectF>& list :
            rectsForRanges(measured->fillAttr, ranges, measured->textRect))
            out.emphasisRects.append(list);
    }
    return out;
}

QImage renderTextImage(
    const TelopStyle& style, const Measured& measured, double width, double height, double fontSize)
{
    if (width < 1 || height < 1)
        return {};
    return textImage(
        style, measured.text, std::nullopt, QSizeF(width, height), measured.textRect, fontSize);
}

std::optional<KaraokeLayout> renderKaraoke(const QString& text, const TelopStyle& style,
    const QImage& bandPicture, const QList<KaraokeWordInput>& words, double fontSize,
    double boxWidth)
{
    const auto measured = measure(text, style, std::nullopt, fontSize, boxWidth);
    if (!measured)
        return std::nullopt;
    KaraokeLayout out;
    out.size = QSize(int(measured->size.width()), int(measured->size.height()));
    out.bandCG = bandImage(style, bandPicture, measured->size, fontSize);
    out.baseTextCG = textImage(
        style, measured->text, std::nullopt, measured->size, measured->textRect, fontSize);
    TelopStyle highlight = style;
    highlight.textColorHex = style.karaokeColorHex;
    out.highlightTextCG = renderTextImage(
        highlight, *measured, measured->size.width(), measured->size.height(), fontSize);

    // Words are found in order, each after the previous match, case-sensitively.
    QList<TextRange> ranges;
    QList<const KaraokeWordInput*> found;
    const QString& caption = measured->text;
    qsizetype p = 0;
    for (const KaraokeWordInput& word : words) {
        const QString w = word.text.trimmed();
        if (w.isEmpty() || caption.size() < p)
            continue;
        const qsizetype hit = caption.indexOf(w, p, Qt::CaseSensitive);
        if (hit < 0)
            continue;
        ranges.append({ int(hit), int(w.size()) });
        found.append(&word);
        p = hit + w.size();
    }
    const auto rects = rectsForRanges(measured->fillAttr, ranges, measured->textRect);
    for (qsizetype k = 0; k < found.size(); ++k)
        out.wordSpans.append({ found[k]->start, found[k]->end, rects.value(k) });
    return out;
}

CaptionRasterizer rasterizer()
{
    CaptionRasterizer out;
    out.renderLayers = &renderLayers;
    out.renderKaraoke = &renderKaraoke;
    return out;
}

} // namespace CaptionRenderer
