#pragma once

#include "design/CaptionMotion.h"
#include "design/EntranceTiming.h"
#include "model/CaptionEnums.h"

// The caption band's entrance on the design canvas: hidden until shown, then an
// ease-out of 0.32 s after the delay. Interface thread.
struct BandRevealModifier {
    BandReveal reveal = BandReveal::WithText;
    bool shown = false;
    double delay = 0.0;
    bool animatedCaption = false; // the style animates at all

    // Opacity, visible width fraction from the leading edge, horizontal scale about
    // the centre and offset in band widths, elapsed seconds after shown became true.
    BandRevealState state(double elapsed) const;
    bool finished(double elapsed) const;
};
