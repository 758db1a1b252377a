#include "render/CaptionLayout.h"

#include <QGlyphRun>
#include <QImage>
#include <QTextOption>

namespace CaptionRenderer
{

namespace
{

// Fonts are sized in points on a 72 dpi device, so one point is one pixel and sizes
// keep their fractions.
const QImage& pixelDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

// QTextLayout breaks lines only at U+2028; newlines keep their UTF-16 positions.
QString layoutText(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar ch = out.at(i);
        if (ch == QLatin1Char('\r') && i + 1 < out.size() && out.at(i + 1) == QLatin1Char('\n'))
            out[i] = QChar(0x2060);
        else if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QChar(0x2029))
            out[i] = QChar::LineSeparator;
    }
    return out;
}

} // namespace

CaptionLayout::CaptionLayout(const StyledText& styled, double width)
    : m_layout(std::make_unique<QTextLayout>(layoutText(styled.text), styled.font, &pixelDevice()))
{
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(
        styled.wrapByWords ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WrapAnywhere);
    option.setUseDesignMetrics(true);
    m_layout->setTextOption(option);
    m_layout->setFormats(styled.formats);
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, m_height));
        m_height += line.height();
        m_naturalWidth = std::max(m_naturalWidth, line.naturalTextWidth());
    }
    m_layout->endLayout();
}

QList<QGlyphRun> CaptionLayout::glyphRuns(int from, int length) const
{
    if (length <= 0)
        return {};
    return m_layout->glyphRuns(from, length);
}

} // namespace CaptionRenderer
