/*
 * Paints a rounded bar in theme ink and, from the first show on, a lighter or darker band moving
 * over it. An endless animation writes the phase and asks for a repaint, and paintEvent turns the
 * phase into the band's position.
 */
#include "ui/Skeleton.h"

#include "ui/ThemeColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

OVSkeleton::OVSkeleton(double height, double cornerRadius, QWidget* parent)
    : QWidget(parent), m_cornerRadius(cornerRadius)
{
    setFixedHeight(qRound(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool OVSkeleton::isShimmering() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void OVSkeleton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later show events find the animation already made, so only one ever drives the phase.
    if (m_animation)
        return;
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(1200);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toDouble();
        update();
    });
    m_animation->start();
}

void OVSkeleton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    p.fillPath(shape, colors::themeInk(7));
    if (!m_animation)
        return;
    const double w = width();
    // The band is half as wide as the bar and travels from -0.5 w to w.
    const double x = -0.5 * w + m_phase * 1.5 * w;
    // At width 200 the band starts at -100, spans 50 to 150 at phase 0.5, and ends at 200, out of
    // sight at both ends.
    QLinearGradient band(QPointF(x, 0), QPointF(x + 0.5 * w, 0));
    band.setColorAt(0, Qt::transparent);
    band.setColorAt(0.5, colors::themeInk(10));
    band.setColorAt(1, Qt::transparent);
    // Keeps the band inside the rounded corners.
    p.setClipPath(shape);
    p.fillRect(QRectF(x, 0, 0.5 * w, height()), band);
}
