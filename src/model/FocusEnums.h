#pragma once

#include "model/EnumText.h"

#include <array>

// Enumerations of person frames, stored as their texts.

// Proportion of a person frame: 16:9 or 9:16.
enum class FocusShape { Wide, Tall };

// Off: the design's video placement alone frames the picture; Auto: the
// picture follows the focus region of the person speaking.
enum class FocusMode { Off, Auto };

// How the framing moves from one region to the next.
enum class FocusTransition { Smooth, Cut };

template <> struct EnumTexts<FocusShape> {
    using E = FocusShape;
    static constexpr std::array<EnumCase<E>, 2> cases { {
        { E::Wide, "wide" },
        { E::Tall, "tall" },
    } };
};

template <> struct EnumTexts<FocusMode> {
    using E = FocusMode;
    static constexpr std::array<EnumCase<E>, 2> cases { {
        { E::Off, "off" },
        { E::Auto, "auto" },
    } };
};

template <> struct EnumTexts<FocusTransition> {
    using E = FocusTransition;
    static constexpr std::array<EnumCase<E>, 2> cases { {
        { E::Smooth, "smooth" },
        { E::Cut, "cut" },
    } };
};
