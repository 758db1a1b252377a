#include "platform/PcmConversion.h"

#include <cmath>
#include <cstring>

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

void quantise(const float* in, qint64 frames, int bits, float* out)
{
    const double scale = std::ldexp(1.0, bits - 1);
    const Converter convert { scale, -scale, scale - 1.0, 32 - bits };
    for (qint64 i = 0; i < frames; ++i)
        out[i] = float(convert(in[i])) * (1.0f / 2147483648.0f);
}

void interleaveToPcm24(const float* const* channels, int channelCount, qint64 offset, qint64 frames,
    unsigned char* out)
{
    const Converter convert { 8388608.0, -8388608.0, 8388607.0, 0 };
    // Each sample is stored as four bytes whose last the next sample overwrites.
    auto put = [out](qint64 sample, std::int32_t value) {
        const std::uint32_t bits = std::uint32_t(value);
        std::memcpy(out + 3 * sample, &bits, 4);
    };
    if (channelCount == 2) {
        const float* left = channels[0] + offset;
        const float* right = channels[1] + offset;
        for (qint64 i = 0; i < frames; ++i) {
            put(2 * i, convert(left[i]));
            put(2 * i + 1, convert(right[i]));
        }
        return;
    }
    for (qint64 i = 0; i < frames; ++i)
        for (int c = 0; c < channelCount; ++c)
            put(i * channelCount + c, convert(channels[c][offset + i]));
}

void deinterleaveFromPcm(const unsigned char* in, int bytesPerSample, int channelCount,
    qint64 frames, float* const* channels, qint64 offset)
{
    constexpr float kScale = 1.0f / 2147483648.0f;
    // A sample's bytes and the next one's first, shifted so the sample fills the top.
    const int shift = 8 * (4 - bytesPerSample);
    auto get = [in, bytesPerSample, shift](qint64 sample) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, in + bytesPerSample * sample, 4);
        return float(std::int32_t(bits << shift)) * kScale;
    };
    if (channelCount == 2 && bytesPerSample == 3) {
        float* __restrict left = channels[0] + offset;
        float* __restrict right = channels[1] + offset;
        for (qint64 i = 0; i < frames; ++i) {
            std::uint32_t l = 0;
            std::uint32_t r = 0;
            std::memcpy(&l, in + 6 * i, 4);
            std::memcpy(&r, in + 6 * i + 3, 4);
            left[i] = float(std::int32_t(l << 8)) * kScale;
            right[i] = float(std::int32_t(r << 8)) * kScale;
        }
        return;
    }
    for (int c = 0; c < channelCount; ++c) {
        float* __restrict dst = channels[c] + offset;
        for (qint64 i = 0; i < frames; ++i)
            dst[i] = get(i * channelCount + c);
    }
}

} // namespace pcm
