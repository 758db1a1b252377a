#pragma once

#include <QEasingCurve>

#include <cmath>

// The editor's spring (response 0.5 s, damping fraction 0.85) as an easing curve
// over kSpringMs, the time it takes to settle within a thousandth.
namespace spring
{

inline constexpr int kSpringMs = 650;

inline qreal progress(qreal t)
{
    constexpr double response = 0.5;
    constexpr double damping = 0.85;
    const double omega = 2 * M_PI / response;
    const double decay = damping * omega;
    const double omegaD = omega * std::sqrt(1 - damping * damping);
    const double seconds = t * kSpringMs / 1000.0;
    if (t >= 1)
        return 1;
    return 1
        - std::exp(-decay * seconds)
        * (std::cos(omegaD * seconds) + decay / omegaD * std::sin(omegaD * seconds));
}

inline QEasingCurve curve()
{
    QEasingCurve easing;
    easing.setCustomType(&progress);
    return easing;
}

} // namespace spring
