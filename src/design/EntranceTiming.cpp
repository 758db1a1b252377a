#include "design/EntranceTiming.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// The ease-out curve cubic-bezier(0, 0, 0.58, 1): x(s) and y(s) of the parameter s.
double bezier(double s, double p1, double p2)
{
    const double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

double easeOutCurve(double x)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    // x(s) is increasing; bisection is exact enough and never diverges.
    double lo = 0;
    double hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(mid, 0.0, 0.58) < x ? lo : hi) = mid;
    }
    return bezier((lo + hi) / 2, 0.0, 1.0);
}

// Settling time of the spring: the envelope has fallen below 0.1 %.
double springSettle(double response, double damping)
{
    const double omega = 2 * std::numbers::pi / std::max(response, 0.01);
    return std::log(1000.0) / (std::clamp(damping, 0.01, 1.0) * omega);
}

} // namespace

EntranceTiming EntranceTiming::easeOut(double duration, double delay)
{
    EntranceTiming t;
    t.kind = Kind::EaseOut;
    t.duration = duration;
    t.delay = delay;
    return t;
}

EntranceTiming EntranceTiming::spring(double response, double dampingFraction, double delay)
{
    EntranceTiming t;
    t.kind = Kind::Spring;
    t.response = response;
    t.dampingFraction = dampingFraction;
    t.delay = delay;
    return t;
}

double EntranceTiming::progress(double elapsed) const
{
    const double t = elapsed - std::max(0.0, delay);
    if (t <= 0)
        return 0;
    if (kind == Kind::EaseOut)
        return duration > 0 ? easeOutCurve(t / duration) : 1.0;
    if (finished(elapsed))
        return 1;
    // Under-damped spring released from rest at 0 towards 1.
    const double omega = 2 * std::numbers::pi / std::max(response, 0.01);
    const double zeta = std::clamp(dampingFraction, 0.01, 0.999);
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    return 1
        - std::exp(-zeta * omega * t)
        * (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
}

bool EntranceTiming::finished(double elapsed) const
{
    const double t = elapsed - std::max(0.0, delay);
    if (kind == Kind::EaseOut)
        return t >= duration;
    return t >= springSettle(response, dampingFraction);
}
