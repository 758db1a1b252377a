#pragma once

#include "model/EnumText.h"

#include <array>

// Enumerations of caption motion and keyword emphasis, stored as their texts.

// Single entrance animation of the older caption format; still read to derive
// the text reveal of styles written before it existed.
enum class CaptionAnimation { None, Fade, SlideUp, Pop };

// How caption text enters. Values after Fade reveal each character on its own.
enum class TextReveal { None, Fade, Typewriter, RiseUp, Pop, Wave, Assemble, Kinetic };

// How the band behind a caption comes in.
enum class BandReveal { WithText, Wipe, Grow, SlideIn, Fade };

// Motion of emphasised keywords in captions.
enum class EmphasisMotion { None, Pulse, Bounce };

inline bool isAnimated(TextReveal reveal)
{
    return reveal != TextReveal::None;
}

template <> struct EnumTexts<CaptionAnimation> {
    using E = CaptionAnimation;
    static constexpr std::array<EnumCase<E>, 4> cases { {
        { E::None, "none" },
        { E::Fade, "fade" },
        { E::SlideUp, "slideUp" },
        { E::Pop, "pop" },
    } };
};

template <> struct EnumTexts<TextReveal> {
    using E = TextReveal;
    static constexpr std::array<EnumCase<E>, 8> cases { {
        { E::None, "none" },
        { E::Fade, "fade" },
        { E::Typewriter, "typewriter" },
        { E::RiseUp, "riseUp" },
        { E::Pop, "pop" },
        { E::Wave, "wave" },
        { E::Assemble, "assemble" },
        { E::Kinetic, "kinetic" },
    } };
};

template <> struct EnumTexts<BandReveal> {
    using E = BandReveal;
    static constexpr std::array<EnumCase<E>, 5> cases { {
        { E::WithText, "withText" },
        { E::Wipe, "wipe" },
        { E::Grow, "grow" },
        { E::SlideIn, "slideIn" },
        { E::Fade, "fade" },
    } };
};

template <> struct EnumTexts<EmphasisMotion> {
    using E = EmphasisMotion;
    static constexpr std::array<EnumCase<E>, 3> cases { {
        { E::None, "none" },
        { E::Pulse, "pulse" },
        { E::Bounce, "bounce" },
    } };
};
