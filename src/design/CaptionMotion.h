#pragma once

#include "model/CaptionEnums.h"

// Time curves of the caption animations that are computed per frame: the fade at a
// caption's end, the motion of emphasised keywords and the reveal of the band.
// Pure and allocation-free; any thread.

// Opacity factor 0…1 at elapsed seconds t of a caption lasting duration seconds:
// falls linearly to 0 over the last 0.3 s (or half of a shorter caption).
double captionFadeOutFactor(bool animated, double t, double duration);

struct EmphasisMotionTransform {
    double scale = 1.0;
    double verticalOffset = 0.0; // a fraction, negative upwards
};

// Motion of the emphasised piece at index at time t (seconds); neighbouring
// pieces move out of step.
EmphasisMotionTransform emphasisMotionTransform(EmphasisMotion motion, int index, double t);

struct BandRevealState {
    double opacity = 1.0;
    double widthFraction = 1.0; // kept from the leading edge
    double horizontalScale = 1.0; // about the band's centre
    double horizontalOffsetFraction = 0.0; // of the box width, negative to the left
};

// The band's state elapsed seconds into its 0.32 s reveal.
BandRevealState bandRevealProgress(BandReveal reveal, double elapsed);

// The back ease-out with overshoot 1.70158: 0 at 0, 1 at 1, about 1.09 at 0.5.
double backEaseOut(double q);
