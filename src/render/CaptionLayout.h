#pragma once

#include "render/CaptionRenderer.h"

#include <QList>
#include <QTextLayout>

#include <memory>

class QGlyphRun;

namespace CaptionRenderer
{

// A StyledText laid out at one width with centred lines: the one place where caption
// text is broken into lines, so drawing and geometry always agree. Origin at the
// top-left corner of the text block.
class CaptionLayout final
{
public:
    CaptionLayout(const StyledText& styled, double width);
    CaptionLayout(const CaptionLayout&) = delete;
    CaptionLayout& operator=(const CaptionLayout&) = delete;

    const QTextLayout& layout() const { return *m_layout; }
    int lineCount() const { return m_layout->lineCount(); }
    // Widest line's natural width and the sum of line heights (leading included).
    double naturalWidth() const { return m_naturalWidth; }
    double height() const { return m_height; }

    // Glyph runs of the characters in [from, from + length), in layout coordinates.
    QList<QGlyphRun> glyphRuns(int from, int length) const;

private:
    std::unique_ptr<QTextLayout> m_layout;
    double m_naturalWidth = 0.0;
    double m_height = 0.0;
};

// The fill recipe with the emphasised words in their own font (colours untouched),
// when the emphasis changes size or weight.
StyledText withEmphasisFonts(StyledText styled, const TelopStyle& style,
    const std::optional<CaptionEmphasis>& emphasis, double fontSize);

} // namespace CaptionRenderer
