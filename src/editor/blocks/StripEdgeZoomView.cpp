#include "editor/blocks/StripEdgeZoomView.h"

#include "editor/blocks/PeakBars.h"
#include "editor/blocks/StripPeaks.h"
#include "ui/AppTheme.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace
{

constexpr int kPadding = 8;
constexpr int kSpacing = 3;
constexpr int kShadow = 10; // room for the drop shadow around the card

int labelHeight()
{
    return QFontMetrics(textFont(TextStyle::caption2)).height();
}

} // namespace

StripEdgeZoomView::StripEdgeZoomView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stripEdgeZoom"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(kCanvasWidth + 2 * kPadding + 2 * kShadow,
        kCanvasHeight + kSpacing + labelHeight() + 2 * kPadding + 2 * kShadow);
    hide();
}

void StripEdgeZoomView::setState(const QList<float>& peaks, double windowStart, double windowEnd,
    double keptStart, double keptEnd, double edgeTime)
{
    m_peaks = peaks;
    m_windowStart = windowStart;
    m_windowEnd = windowEnd;
    m_keptStart = keptStart;
    m_keptEnd = keptEnd;
    m_edgeTime = edgeTime;
    update();
}

QString StripEdgeZoomView::timeText() const
{
    return stripTimeText(m_edgeTime);
}

void StripEdgeZoomView::showAt(QPoint topCentre)
{
    // Kept inside the window: strips sit at the right edge of the rows.
    int x = topCentre.x() - width() / 2;
    if (const QWidget* p = parentWidget())
        x = std::clamp(x, -kShadow, std::max(-kShadow, p->width() - width() + kShadow));
    move(x, topCentre.y() - kShadow);
    raise();
    show();
}

void StripEdgeZoomView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    QPainterPath shape;
    shape.addRoundedRect(card, 10, 10);
    // A soft shadow 4 below, then the material and its light edge.
    for (int i = 1; i <= 4; ++i) {
        QPainterPath halo;
        halo.addRoundedRect(card.adjusted(-i, -i + 4, i, i + 4), 10 + i, 10 + i);
        p.fillPath(halo, QColor(0, 0, 0, 10));
    }
    // The material: the window's deep background with the card tint over it.
    p.fillPath(shape, withOpacity(colors::themeBgBottom(), 96));
    p.fillPath(shape, colors::themeCardFill());
    p.setPen(QPen(QColor(255, 255, 255, 102), 0.5));
    p.drawPath(shape);

    const QRectF canvas(card.left() + kPadding, card.top() + kPadding, kCanvasWidth, kCanvasHeight);
    if (!m_peaks.isEmpty()) {
        const double zd = std::max(0.001, m_windowEnd - m_windowStart);
        const double W = canvas.width();
        const double H = canvas.height();
        const PeakBars bars = PeakBars::build(m_peaks, canvas, 0.5, 0.5, 2.2, 1.0,
            std::pair {
                (m_keptStart - m_windowStart) / zd * W, (m_keptEnd - m_windowStart) / zd * W });
        p.fillPath(bars.context, colors::themeInk(25));
        p.fillPath(bars.kept, withOpacity(colors::themeAccentLight(), 90));
        const double edge = (m_edgeTime - m_windowStart) / zd * W - 0.75;
        p.fillRect(QRectF(canvas.left() + edge, canvas.top(), 1.5, H), colors::brandCoral());
    }
    p.setFont(textFont(TextStyle::caption2));
    p.setPen(colors::themeInk(60));
    p.drawText(QRectF(card.left(), canvas.bottom() + kSpacing, card.width(), labelHeight()),
        Qt::AlignHCenter | Qt::AlignVCenter, timeText());
}
