#include "render/CaptionLayout.h"
#include "render/CaptionRenderer.h"

#include "model/ColorString.h"
#include "model/TextRules.h"

#include <QTextBoundaryFinder>
#include <QTextCharFormat>

#include <cmath>

namespace CaptionRenderer
{

namespace
{

QTextLayout::FormatRange fontRange(const TextRange& range, const QFont& font)
{
    QTextLayout::FormatRange out;
    out.start = range.location;
    out.length = range.length;
    out.format.setFont(font, QTextCharFormat::FontPropertiesAll);
    return out;
}

bool emphasisChangesFonts(const std::optional<CaptionEmphasis>& emphasis, bool styleBold)
{
    return emphasis && !emphasis->words.isEmpty()
        && (emphasis->scale != 1.0 || emphasis->bold != styleBold);
}

QFont emphasisFont(const CaptionEmphasis& emphasis, bool styleBold, double fontSize)
{
    return captionFont(std::max(0.5, emphasis.scale) * fontSize, emphasis.bold || styleBold);
}

// Grapheme clusters made only of spaces, controls or format characters (break
// hints, joiners) draw nothing and get no rectangle.
bool isVisible(QStringView cluster)
{
    for (const QChar ch : cluster) {
        const auto category = ch.category();
        if (!ch.isSpace() && category != QChar::Other_Format && category != QChar::Other_Control)
            return true;
    }
    return false;
}

QRectF wholePixels(const QRectF& r)
{
    return QRectF(r.toAlignedRect());
}

} // namespace

StyledText withEmphasisFonts(StyledText styled, const TelopStyle& style,
    const std::optional<CaptionEmphasis>& emphasis, double fontSize)
{
    if (!emphasisChangesFonts(emphasis, style.bold))
        return styled;
    const QFont font = emphasisFont(*emphasis, style.bold, fontSize);
    for (const TextRange& r : emphasisRanges(styled.text, emphasis->words))
        styled.formats.append(fontRange(r, font));
    return styled;
}

QFont captionFont(double fontSize, bool heavy)
{
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSizeF(std::max(fontSize, 0.01));
    font.setWeight(heavy ? QFont::Black : QFont::DemiBold);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QList<TextRange> emphasisRanges(const QString& text, const QStringList& words)
{
    QList<TextRange> out;
    for (const QString& word : words) {
        if (word.isEmpty())
            continue;
        qsizetype from = 0;
        while (from < text.size()) {
            const qsizetype hit = text.indexOf(word, from, Qt::CaseInsensitive);
            if (hit < 0)
                break;
            out.append({ int(hit), int(word.size()) });
            from = hit + std::max<qsizetype>(1, word.size());
        }
    }
    return out;
}

StyledText fillAttributes(const QString& text, const TelopStyle& style, double fontSize)
{
    StyledText out;
    out.text = text;
    out.font = captionFont(fontSize, style.bold);
    out.color = colorFromHex(style.textColorHex).value_or(QColor(Qt::white));
    // Phrase breaks in Japanese; spaces in text written with spaces.
    out.wrapByWords = text.contains(QChar(0x200B)) || breaksLinesAtSpaces(text);
    return out;
}

StyledText applyEmphasis(const StyledText& attributed, const QString& plain,
    const std::optional<CaptionEmphasis>& emphasis, bool styleBold, double fontSize)
{
    if (!emphasis || emphasis->words.isEmpty())
        return attributed;
    StyledText out = attributed;
    const QColor color = colorFromHex(emphasis->colorHex).value_or(QColor(Qt::yellow));
    const QColor marker = colorFromHex(emphasis->markerHex).value_or(QColor(Qt::red));
    const QFont font = emphasisFont(*emphasis, styleBold, fontSize);
    for (const TextRange& r : emphasisRanges(plain, emphasis->words)) {
        QTextLayout::FormatRange range = fontRange(r, font);
        range.format.setForeground(color);
        if (emphasis->marker && !emphasis->markerGradient)
            range.format.setBackground(marker);
        out.formats.append(range);
    }
    return out;
}

StyledText outlineString(const QString& colorHex, const QString& text, const TelopStyle& style,
    const std::optional<CaptionEmphasis>& emphasis, double strokeWidth, double fontSize)
{
    StyledText out
        = withEmphasisFonts(fillAttributes(text, style, fontSize), style, emphasis, fontSize);
    out.color = Qt::transparent;
    out.strokeColor = colorFromHex(colorHex).value_or(QColor(Qt::black));
    out.strokeWidth = strokeWidth;
    return out;
}

StyledText fillString(double strokeWidth, const QString& text, const TelopStyle& style,
    const std::optional<CaptionEmphasis>& emphasis, double fontSize)
{
    StyledText out = fillAttributes(text, style, fontSize);
    out.strokeColor = colorFromHex(style.strokeColorHex).value_or(QColor(Qt::black));
    out.strokeWidth = strokeWidth;
    return applyEmphasis(out, text, emphasis, style.bold, fontSize);
}

std::optional<Measured> measure(const QString& text, const TelopStyle& style,
    const std::optional<CaptionEmphasis>& emphasis, double fontSize, double boxWidth)
{
    const QString trimmed = text.trimmed();
    if (!(fontSize > 1.0) || !(boxWidth > 1.0) || trimmed.isEmpty())
        return std::nullopt;
    const double padH = style.bandPadH * fontSize;
    const double padV = style.bandPadV * fontSize;
    StyledText attributed
        = withEmphasisFonts(fillAttributes(trimmed, style, fontSize), style, emphasis, fontSize);

    double layoutWidth = 0.0;
    if (style.vertical) {
        const double k = emphasis ? std::max(1.0, emphasis->scale) : 1.0;
        layoutWidth = 1.2 * fontSize * k;
    } else {
        layoutWidth = std::max(1.0, boxWidth - 2 * padH);
    }
    const CaptionLayout layout(attributed, layoutWidth);
    const double textW = std::min(layoutWidth, std::ceil(layout.naturalWidth()));
    const double textH = std::ceil(layout.height());

    double width = 0.0;
    if (style.vertical)
        width = 2 * padH + textW;
    else if (style.bandFullWidth)
        width = boxWidth;
    else
        width = std::min(2 * padH + textW, boxWidth);
    const QSizeF size(std::max(2.0, width), std::max(2.0, 2 * padV + textH));
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return std::nullopt;
    return Measured { trimmed, size, QRectF((size.width() - textW) / 2, padV, textW, textH),
        std::move(attributed) };
}

QList<QList<QRectF>> rectsForRanges(
    const StyledText& attributed, const QList<TextRange>& ranges, const QRectF& textRect)
{
    QList<QList<QRectF>> out(ranges.size());
    if (textRect.width() < 1 || attributed.text.isEmpty())
        return out;
    const CaptionLayout layout(attributed, textRect.width());
    for (int l = 0; l < layout.lineCount(); ++l) {
        const QTextLine line = layout.layout().lineAt(l);
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        const double top = textRect.top() + line.y();
        const double h = std::max(1.0, line.ascent() + line.descent() + line.leading());
        for (qsizetype k = 0; k < ranges.size(); ++k) {
            const int s = ranges[k].location;
            const int e = s + ranges[k].length;
            if (ranges[k].length <= 0 || e <= lineStart || s >= lineEnd)
                continue;
            const double x1 = line.cursorToX(std::max(s, lineStart)) + textRect.left();
            const double x2 = line.cursorToX(std::min(e, lineEnd)) + textRect.left();
            out[k].append(wholePixels(QRectF(std::min(x1, x2), top, std::abs(x2 - x1), h)));
        }
    }
    return out;
}

QList<QRectF> characterRects(const StyledText& attributed, const QRectF& textRect)
{
    QList<QRectF> out;
    if (textRect.width() < 1 || textRect.height() < 1 || attributed.text.isEmpty())
        return out;
    const CaptionLayout layout(attributed, textRect.width());
    const QString& text = attributed.text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int l = 0; l < layout.lineCount(); ++l) {
        const QTextLine line = layout.layout().lineAt(l);
        const int lineEnd = line.textStart() + line.textLength();
        const double top = textRect.top() + line.y();
        const double h = std::max(1.0, line.ascent() + line.descent() + line.leading());
        int start = line.textStart();
        finder.setPosition(start);
        while (start < lineEnd) {
            int end = int(finder.toNextBoundary());
            if (end < 0 || end > lineEnd)
                end = lineEnd;
            if (isVisible(QStringView(text).mid(start, end - start))) {
                const double x0 = line.cursorToX(start) + textRect.left();
                const double x1 = line.cursorToX(end) + textRect.left();
                out.append(wholePixels(QRectF(x0, top, std::max(1.0, x1 - x0), h)));
            }
            start = end;
        }
    }
    return out;
}

} // namespace CaptionRenderer
