#pragma once

#include <QtGlobal>

#include <cstdint>

namespace pcm
{

// Interleaves frames [offset, offset + frames) of deinterleaved float channels as
// integers of the given width (16, 24 or 32 bits) left-aligned in 32 bits, as PCM
// writers take them: x · 2^(bits−1) rounded to nearest even and clipped to the
// width (never wrapped); NaN gives 0. Written so the compiler vectorises it.
void interleaveToInt32(const float* const* channels, int channelCount, qint64 offset, qint64 frames,
    int bits, std::int32_t* out);

} // namespace pcm
