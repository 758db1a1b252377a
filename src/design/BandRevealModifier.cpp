#include "design/BandRevealModifier.h"

BandRevealState BandRevealModifier::state(double elapsed) const
{
    const double p = shown ? EntranceTiming::easeOut(0.32, delay).progress(elapsed) : 0.0;
    switch (reveal) {
    case BandReveal::Wipe:
        return { 1.0, p, 1.0, 0.0 };
    case BandReveal::Grow:
        return { 1.0, 1.0, 0.001 + (1.0 - 0.001) * p, 0.0 };
    case BandReveal::SlideIn:
        return { 1.0, 1.0, 1.0, -1.0 + p };
    case BandReveal::WithText:
    case BandReveal::Fade:
        break;
    }
    const double hiddenOpacity = animatedCaption ? 0.0 : 1.0;
    return { hiddenOpacity + (1.0 - hiddenOpacity) * p, 1.0, 1.0, 0.0 };
}

bool BandRevealModifier::finished(double elapsed) const
{
    return !shown || EntranceTiming::easeOut(0.32, delay).finished(elapsed);
}
