/*
 * Paints the scrub time and a close-up of the peaks around it. setState() stores the peaks, the
 * window they cover and the time, and each paint works from these alone. The view starts hidden
 * and leaves showing and placing to its owner.
 */
#include "editor/lanes/ScrubZoomView.h"

#include "editor/blocks/PeakBars.h"
#include "editor/lanes/WaveformPeaks.h"
#include "ui/AppTheme.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace
{

constexpr int kSpacing = 2;

QFont labelFont()
{
    return textFont(TextStyle::caption, QFont::DemiBold);
}

int labelHeight()
{
    return QFontMetrics(labelFont()).height() + 6;
}

} // namespace

ScrubZoomView::ScrubZoomView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scrubZoom"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // paintEvent() finds the canvas top from the same label height and spacing, so these must
    // change together.
    setFixedHeight(labelHeight() + kSpacing + kCanvasHeight);
    hide();
}

void ScrubZoomView::setState(
    const QList<float>& peaks, double windowStart, double windowEnd, double time)
{
    m_peaks = peaks;
    m_start = windowStart;
    m_end = windowEnd;
    m_time = time;
    update();
}

QString ScrubZoomView::timeText() const
{
    return scrubTimeText(m_time);
}

void ScrubZoomView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString text = timeText();
    const QFont font = labelFont();
    const int textWidth = QFontMetrics(font).horizontalAdvance(text) + 16;
    const QRectF capsule((width() - textWidth) / 2.0, 0, textWidth, labelHeight());
    QPainterPath pill;
    pill.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.fillPath(pill, QColor(0, 0, 0, 191));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(capsule, Qt::AlignCenter, text);

    // The half-pixel offset keeps the 1-pixel frame sharp and inside the widget.
    const QRectF canvas(0.5, labelHeight() + kSpacing + 0.5, width() - 1, kCanvasHeight - 1);
    QPainterPath frame;
    frame.addRoundedRect(canvas, 6, 6);
    p.fillPath(frame, withOpacity(colors::themeCardFill(), 95));
    p.setPen(QPen(QColor(128, 128, 128, 102), 1));
    p.drawPath(frame);
    if (m_peaks.isEmpty())
        return;
    const double cw = canvas.width();
    const double ch = canvas.height();
    const PeakBars bars = PeakBars::build(m_peaks, canvas, 0.5, 0.5, 2.2, 1.0);
    // The clip keeps bars and line within the rounded corners.
    p.save();
    p.setClipPath(frame);
    p.fillPath(bars.context, colors::themeAccentLight());
    // For a window from 90 to 110 s, a time of 95 s and a canvas 400 wide, x is 99, so the 2-wide
    // line is centred on 100. The 0.001 keeps an empty window from dividing by zero.
    const double x = (m_time - m_start) / std::max(0.001, m_end - m_start) * cw - 1;
    p.fillRect(QRectF(canvas.left() + x, canvas.top(), 2, ch), colors::brandCoral());
    p.restore();
}
