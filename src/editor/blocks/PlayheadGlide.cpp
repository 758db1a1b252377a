/*
 * Moves a playhead position toward its target with a linear animation and reports each change
 * through onMove.
 */
#include "editor/blocks/PlayheadGlide.h"

#include <QVariantAnimation>

PlayheadGlide::PlayheadGlide(QObject* parent)
    : QObject(parent)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(kGlideMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Values announced while the animation is not running are ignored, so preparing a new
        // glide cannot move the line.
        if (isGliding())
            moveTo(value.toDouble());
    });
    connect(m_animation, &QAbstractAnimation::finished, this, [this] { moveTo(m_target); });
}

PlayheadGlide::~PlayheadGlide() = default;

bool PlayheadGlide::isGliding() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void PlayheadGlide::setTarget(std::optional<double> x)
{
    if (!x || !m_current) {
        jumpTo(x);
        return;
    }
    // A repeated target must not restart a running glide.
    if (x == m_target)
        return;
    m_target = x;
    m_animation->stop();
    // Starts where the line is now, even in mid-glide.
    m_animation->setStartValue(*m_current);
    m_animation->setEndValue(*x);
    m_animation->start();
}

void PlayheadGlide::jumpTo(std::optional<double> x)
{
    m_animation->stop();
    m_target = x;
    moveTo(x);
}

void PlayheadGlide::moveTo(std::optional<double> x)
{
    if (x == m_current)
        return;
    const std::optional<double> from = m_current;
    // Stored before onMove runs, so a callback that reads current() gets the new place.
    m_current = x;
    if (onMove)
        onMove(from, x);
}
