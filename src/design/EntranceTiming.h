#pragma once

// How an entrance moves from its hidden state to its shown state once triggered:
// a CSS-style ease-out over a fixed time, or a spring given by its response and
// damping fraction, after a start delay. Pure; any thread.
struct EntranceTiming {
    enum class Kind { EaseOut, Spring };

    Kind kind = Kind::EaseOut;
    double delay = 0.0; // seconds before the movement starts
    double duration = 0.3; // ease-out only
    double response = 0.4; // spring only: seconds of one undamped period
    double dampingFraction = 0.5; // spring only

    static EntranceTiming easeOut(double duration, double delay = 0.0);
    static EntranceTiming spring(double response, double dampingFraction, double delay = 0.0);

    // 0 before the start, 1 once settled; a spring passes 1 on its way.
    double progress(double elapsed) const;
    // Whether the value no longer moves at elapsed seconds after the trigger.
    bool finished(double elapsed) const;
};
