/*
 * Draws a dashed outline and a name pill for each region it has been given. The setters store a
 * value and schedule a repaint, and paintEvent() reads them all afresh, so they may be called in
 * any order. fittedBox() gives the area that the regions' fractional rects are mapped into.
 */
#include "design_editor/FocusReferenceOverlay.h"

#include "design_editor/CanvasBox.h"
#include "ui/ThemeColors.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

FocusReferenceOverlay::FocusReferenceOverlay(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FocusReferenceOverlay::setAspect(VideoExportOptions::Aspect aspect)
{
    m_aspect = aspect;
    update();
}

void FocusReferenceOverlay::setContentRatio(std::optional<double> ratio)
{
    m_contentRatio = ratio;
    update();
}

void FocusReferenceOverlay::setRegions(const QList<FocusRegion>& regions)
{
    m_regions = regions;
    update();
}

QRectF FocusReferenceOverlay::fittedBox() const
{
    // A content ratio, once set, wins over the ratio of the aspect; passing nullopt brings the
    // aspect back.
    return canvasbox::centred(size(), m_contentRatio.value_or(canvasbox::ratio(m_aspect)));
}

void FocusReferenceOverlay::paintEvent(QPaintEvent*)
{
    const QRectF box = fittedBox();
    if (box.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor line = colors::themeAccentLight();
    // Multiplies the alpha the theme colour already has instead of replacing it.
    line.setAlphaF(line.alphaF() * 0.55);
    QColor tag = colors::themeAccentLight();
    tag.setAlphaF(tag.alphaF() * 0.7);
    QFont font = painter.font();
    font.setPixelSize(9);
    font.setBold(true);
    const QFontMetricsF metrics(font);
    for (const FocusRegion& region : m_regions) {
        const NormRect& n = region.rect;
        // Region rects are fractions of the box: in a box 400 wide at x 10, n.x 0.25 and n.w 0.5
        // give x 110 and width 200.
        const QRectF r(box.x() + n.x * box.width(), box.y() + n.y * box.height(),
            n.w * box.width(), n.h * box.height());
        QPen pen(line, 1.5);
        // Qt counts dash lengths in pen widths, so dividing by the 1.5 pen gives 5 pixels drawn
        // and 4 left open.
        pen.setDashPattern({ 5 / 1.5, 4 / 1.5 });
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The inset is half the pen width, which keeps the whole stroke inside r.
        painter.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 3.25, 3.25);

        const QSizeF pillSize(metrics.horizontalAdvance(region.name) + 8, metrics.height() + 2);
        const QRectF pill(r.topLeft() + QPointF(3, 3), pillSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tag);
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter.setFont(font);
        painter.setPen(colors::themeBgBottom());
        painter.drawText(pill, Qt::AlignCenter, region.name);
    }
}
