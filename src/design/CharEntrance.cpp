#include "design/CharEntrance.h"

#include <algorithm>
#include <cmath>

double entranceNoise(int i, double k)
{
    const double x = std::sin(12.9898 * i + k) * 43758.5453;
    return x - std::floor(x);
}

EntranceTiming CharEntrance::timing() const
{
    const double start = index * stagger + delay;
    switch (reveal) {
    case TextReveal::Typewriter:
        return EntranceTiming::easeOut(0.1, start);
    case TextReveal::RiseUp:
        return EntranceTiming::easeOut(0.28, start);
    case TextReveal::Pop:
        return EntranceTiming::easeOut(0.26, start);
    case TextReveal::Wave:
        return EntranceTiming::spring(0.4, 0.5, start);
    case TextReveal::Assemble:
        return EntranceTiming::easeOut(0.34, start);
    case TextReveal::Kinetic:
        return EntranceTiming::spring(0.35, 0.55, start);
    case TextReveal::None:
    case TextReveal::Fade:
        break;
    }
    return EntranceTiming::easeOut(0.0, start);
}

CharEntrance::State CharEntrance::hidden() const
{
    switch (reveal) {
    case TextReveal::RiseUp:
        return { 0.0, 1.0, 0.0, 0.7 * fontSize };
    case TextReveal::Pop:
        return { 0.0, 0.4, 0.0, 0.0 };
    case TextReveal::Wave:
        return { 0.0, 1.0, 0.0, 0.9 * fontSize };
    case TextReveal::Assemble:
        return { 0.0, 1.0, (2 * entranceNoise(index, 0) - 1) * 1.6 * fontSize,
            (2 * entranceNoise(index, 7.3) - 1) * 1.6 * fontSize };
    case TextReveal::Kinetic:
        return { 0.0, 1.8, 0.0, 0.0 };
    case TextReveal::Typewriter:
    case TextReveal::None:
    case TextReveal::Fade:
        break;
    }
    return { 0.0, 1.0, 0.0, 0.0 };
}

CharEntrance::State CharEntrance::state(double elapsed) const
{
    const State from = hidden();
    if (!shown)
        return from;
    const double p = timing().progress(elapsed);
    auto mix = [p](double a, double b) { return a + (b - a) * p; };
    return { std::clamp(mix(from.opacity, 1.0), 0.0, 1.0), mix(from.scale, 1.0), mix(from.dx, 0.0),
        mix(from.dy, 0.0) };
}

bool CharEntrance::finished(double elapsed) const
{
    return !shown || timing().finished(elapsed);
}
