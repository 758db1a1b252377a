#pragma once

#include "design/EntranceTiming.h"
#include "model/CaptionEnums.h"

// The entrance of one character slice on the design canvas in the manner of the
// caption's text reveal: hidden (transparent, scaled, offset) until shown, then
// animated to rest after index × stagger + delay. Interface thread.
struct CharEntrance {
    TextReveal reveal = TextReveal::Typewriter;
    int index = 0;
    double delay = 0.0;
    double stagger = 0.0;
    double fontSize = 0.0; // points; unit of the offsets
    bool shown = false;

    struct State {
        double opacity = 1.0;
        double scale = 1.0; // about the slice's centre
        double dx = 0.0; // points
        double dy = 0.0; // points, positive downwards
    };

    // The slice elapsed seconds after shown became true.
    State state(double elapsed) const;
    bool finished(double elapsed) const;
    EntranceTiming timing() const;
    // The hidden state of the table; the same index always scatters to the same place.
    State hidden() const;
};

// A fixed pseudo-random number in [0, 1) for index i and key k.
double entranceNoise(int i, double k);
