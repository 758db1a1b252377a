/*
 * Paints the themed surfaces in layers: a shadow where there is one, then the fill, then a border
 * kept inside the edge. The theme is read afresh on every call, so a repaint is enough to show new
 * colours. GlassCard ties this to layout: cardShadowExtent gives both its contents margins and the
 * rectangle it paints, so children land on the painted card. The margins are stored in the widget
 * and have to be recomputed when the extent changes.
 */
#include "ui/Glass.h"

#include "ui/AppTheme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace glass {

double scaledRadius(double cornerRadius) { return cornerRadius * AppTheme::current().cornerScale; }

namespace {

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    // The radius is capped at half the shorter side: a 100 × 20 rectangle asked for 16 gets 10, a
    // full capsule end.
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2.0);
    path.addRoundedRect(rect, r, r);
    return path;
}

} // namespace

// These numbers follow the blur and offset that paintCard passes to paintShadow, and must change
// with them. Dark has blur 18 and offset 8 down: 18 at the sides, 18 - 8 = 10 above, 18 + 8 = 26
// below.
ShadowExtent cardShadowExtent()
{
    const AppTheme t = AppTheme::current();
    if (t.isDark)
        return {18, 10, 18, 26};
    if (t.id == ThemeID::zorvai)
        return {0, 0, 4, 4};
    return {12, 5, 12, 19};
}

void paintShadow(QPainter& painter, const QRectF& rect, double radius, const QColor& color,
                 double blur, QPointF offset)
{
    if (color.alpha() == 0)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    const QRectF base = rect.translated(offset);
    // Without blur one hard-edged copy is enough; the zorvai card uses this with blur 0.
    if (blur <= 0.5) {
        painter.setBrush(color);
        painter.drawPath(rounded(base, radius));
        painter.restore();
        return;
    }
    // Concentric layers approximate a Gaussian falloff around the shape.
    const int layers = 10;
    QColor layer = color;
    layer.setAlphaF(color.alphaF() / layers * 1.6);
    painter.setBrush(layer);
    for (int i = 0; i < layers; ++i) {
        // Layers run from inside the shape to outside it: with blur 12, grow goes from -4.2 for
        // the first to 6.6 for the last. The shrunken ones keep the given radius.
        const double grow = blur * (double(i) / layers - 0.35);
        painter.drawPath(rounded(base.adjusted(-grow, -grow, grow, grow), radius + std::max(0.0, grow)));
    }
    painter.restore();
}

void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color,
                  double width)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    // A pen is centred on its path, so the path moves in by half the width and the radius shrinks
    // by the same amount: width 2 and radius 16 draw at inset 1 with radius 15.
    const double h = width / 2.0;
    painter.drawPath(rounded(rect.adjusted(h, h, -h, -h), std::max(0.0, radius - h)));
    painter.restore();
}

void paintCard(QPainter& painter, const QRectF& rect, double cornerRadius)
{
    const AppTheme t = AppTheme::current();
    // Callers pass the unscaled radius; a value from scaledRadius would be scaled twice.
    const double r = cornerRadius * t.cornerScale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (t.isDark) {
        paintShadow(painter, rect, r, withOpacity(t.accentDeep, 8), 18, {0, 8});
        painter.setPen(Qt::NoPen);
        // A thin frosted layer stands in for the system material.
        painter.setBrush(QColor(255, 255, 255, 20));
        painter.drawPath(rounded(rect, r));
        strokeInside(painter, rect, r, QColor(255, 255, 255, 115), 1);
    } else if (t.id == ThemeID::zorvai) {
        paintShadow(painter, rect, r, withOpacity(t.ink, 18), 0, {4, 4});
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.cardFill);
        painter.drawPath(rounded(rect, r));
        strokeInside(painter, rect, r, withOpacity(t.ink, 55), 1.5);
    } else {
        paintShadow(painter, rect, r, withOpacity(t.accent, 22), 12, {0, 7});
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.cardFill);
        painter.drawPath(rounded(rect, r));
        strokeInside(painter, rect, r, withOpacity(t.accent, 45), 2);
    }
    painter.restore();
}

void paintPill(QPainter& painter, const QRectF& rect, bool enabled)
{
    if (!enabled)
        return;
    const AppTheme t = AppTheme::current();
    // A pill's ends are half circles, whatever the theme's cornerScale.
    const double r = rect.height() / 2.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (t.isDark) {
        paintShadow(painter, rect, r, withOpacity(t.accentDeep, 8), 10, {0, 4});
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 20));
        painter.drawPath(rounded(rect, r));
        strokeInside(painter, rect, r, QColor(255, 255, 255, 128), 1);
    } else {
        paintShadow(painter, rect, r, withOpacity(t.accentDeep, 10), 8, {0, 3});
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.cardFill);
        painter.drawPath(rounded(rect, r));
        strokeInside(painter, rect, r, t.cardStroke, 1);
    }
    painter.restore();
}

void paintPanel(QPainter& painter, const QRectF& rect, double cornerRadius, double strokeOpacity)
{
    const AppTheme t = AppTheme::current();
    const double r = cornerRadius * t.cornerScale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.cardFill);
    painter.drawPath(rounded(rect, r));
    // strokeOpacity is a fraction, 0.3 becoming 30, and counts in dark themes alone.
    strokeInside(painter, rect, r, t.isDark ? withOpacity(t.ink, strokeOpacity * 100) : t.cardStroke,
                 1);
    painter.restore();
}

} // namespace glass

GlassCard::GlassCard(double cornerRadius, QWidget* parent)
    : QWidget(parent), m_cornerRadius(cornerRadius)
{
    updateMargins();
}

QRectF GlassCard::cardRect() const
{
    const glass::ShadowExtent e = glass::cardShadowExtent();
    return QRectF(rect()).adjusted(e.left, e.top, -e.right, -e.bottom);
}

void GlassCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    glass::paintCard(p, cardRect(), m_cornerRadius);
}

void GlassCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The palette change is the cue to read the extent again.
    if (event->type() == QEvent::PaletteChange)
        updateMargins();
}

void GlassCard::updateMargins()
{
    const glass::ShadowExtent e = glass::cardShadowExtent();
    setContentsMargins(int(std::ceil(e.left)), int(std::ceil(e.top)), int(std::ceil(e.right)),
                       int(std::ceil(e.bottom)));
}
