#include "design/CaptionMotion.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kBandRevealSeconds = 0.32;
constexpr double kOvershoot = 1.70158;
} // namespace

double captionFadeOutFactor(bool animated, double t, double duration)
{
    if (!animated || duration <= 0)
        return 1.0;
    const double fade = 0.5 * duration < 0.3 ? 0.5 * duration : 0.3;
    if (fade > 0 && t > duration - fade)
        return std::max((duration - t) / fade, 0.0);
    return 1.0;
}

EmphasisMotionTransform emphasisMotionTransform(EmphasisMotion motion, int index, double t)
{
    switch (motion) {
    case EmphasisMotion::Pulse:
        return { 1.0 + 0.09 * std::sin(4.2 * t + 0.6 * index), 0.0 };
    case EmphasisMotion::Bounce:
        return { 1.0, -0.16 * std::abs(std::sin(3.2 * t + 0.6 * index)) };
    case EmphasisMotion::None:
        break;
    }
    return {};
}

double backEaseOut(double q)
{
    const double x = q - 1.0;
    return 1.0 + (kOvershoot + 1.0) * x * x * x + kOvershoot * x * x;
}

BandRevealState bandRevealProgress(BandReveal reveal, double elapsed)
{
    if (elapsed <= 0)
        return { 0.0, 0.0, 0.0, -1.0 };
    const double p = std::max(elapsed / kBandRevealSeconds, 0.0);
    const double q = std::min(p, 1.0);
    const double a = p < 1.0 ? 1.0 - p : 0.0;
    switch (reveal) {
    case BandReveal::Wipe:
        return { 1.0, 1.0 - a * a, 1.0, 0.0 };
    case BandReveal::Grow: {
        const double x = p < 1.0 ? p - 1.0 : 0.0;
        return { std::min(2.0 * q, 1.0), 1.0, 1.0 + 2.70158 * x * x * x + 1.70158 * x * x, 0.0 };
    }
    case BandReveal::SlideIn:
        return { 1.0, 1.0, 1.0, (1.0 - a * a) - 1.0 };
    case BandReveal::WithText:
    case BandReveal::Fade:
        break;
    }
    return { q, 1.0, 1.0, 0.0 };
}
