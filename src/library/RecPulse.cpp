#include "library/RecPulse.h"

#include "ui/ThemeColors.h"

#include <QPainter>
#include <QVariantAnimation>

namespace
{
constexpr int kHalfPeriodMs = 600;
constexpr double kDimmed = 0.25;
} // namespace

RecPulse::RecPulse(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(10, 10);
    // Down and back up in one run: autoreverse, forever.
    m_animation->setDuration(2 * kHalfPeriodMs);
    m_animation->setStartValue(1.0);
    m_animation->setKeyValueAt(0.5, kDimmed);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Ease in and out within each half, as the dot turns at both ends.
        const double raw = value.toDouble();
        const double t = (1.0 - raw) / (1.0 - kDimmed);
        const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
        m_opacity = 1.0 - eased * (1.0 - kDimmed);
        update();
    });
}

bool RecPulse::isPulsing() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void RecPulse::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void RecPulse::hideEvent(QHideEvent* event)
{
    m_animation->stop();
    m_opacity = 1.0;
    QWidget::hideEvent(event);
}

void RecPulse::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::brandCoral());
    painter.drawEllipse(QRectF(rect()));
}
