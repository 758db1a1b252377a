#include "platform/PcmConversion.h"

#include <cmath>

namespace
{

// Clips before rounding (the same result, as the limits are integers) so the
// 1.5 · 2^52 trick rounds every value in the default mode without a branch.
struct Converter {
    double scale;
    double lo;
    double hi;
    int shift;

    std::int32_t operator()(float x) const
    {
        constexpr double kShift = 6755399441055744.0; // 1.5 · 2^52
        double v = double(x) * scale;
        v = v < lo ? lo : v;
        v = v > hi ? hi : v;
        v = v == v ? v : 0.0;
        // Within the width, so the 32-bit conversion and the shift are exact.
        return std::int32_t((v + kShift) - kShift) << shift;
    }
};

} // namespace

namespace pcm
{

void interleaveToInt32(const float* const* channels, int channelCount, qint64 offset, qint64 frames,
    int bits, std::int32_t* out)
{
    const double scale = std::ldexp(1.0, bits - 1);
    const Converter convert { scale, -scale, scale - 1.0, 32 - bits };
    if (channelCount == 1) {
        const float* __restrict src = channels[0] + offset;
        std::int32_t* __restrict dst = out;
        for (qint64 i = 0; i < frames; ++i)
            dst[i] = convert(src[i]);
        return;
    }
    if (channelCount == 2) {
        const float* __restrict left = channels[0] + offset;
        const float* __restrict right = channels[1] + offset;
        std::int32_t* __restrict dst = out;
        for (qint64 i = 0; i < frames; ++i) {
            dst[2 * i] = convert(left[i]);
            dst[2 * i + 1] = convert(right[i]);
        }
        return;
    }
    for (int c = 0; c < channelCount; ++c) {
        const float* __restrict src = channels[c] + offset;
        std::int32_t* __restrict dst = out + c;
        for (qint64 i = 0; i < frames; ++i)
            dst[i * channelCount] = convert(src[i]);
    }
}

} // namespace pcm
