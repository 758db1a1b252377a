#include "platform/PcmConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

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

// Samples of one channel to 24-bit integers as Converter { 2^23, -2^23, 2^23 - 1, 0 }
// gives them, four at a time where the processor can: scaling by a power of two and
// the integer limits are exact in float, and the conversion rounds to nearest, ties to
// even, as the double trick does; not-a-number is cleared to 0 before clipping.
void toInt24(const float* __restrict in, qint64 n, std::int32_t* __restrict out)
{
    qint64 i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(8388608.0f);
    const __m128 lo = _mm_set1_ps(-8388608.0f);
    const __m128 hi = _mm_set1_ps(8388607.0f);
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(in + i);
        __m128 v = _mm_and_ps(_mm_mul_ps(x, scale), _mm_cmpord_ps(x, x));
        v = _mm_min_ps(_mm_max_ps(v, lo), hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_cvtps_epi32(v));
    }
#endif
    const Converter convert { 8388608.0, -8388608.0, 8388607.0, 0 };
    for (; i < n; ++i)
        out[i] = convert(in[i]);
}

// Stereo 24-bit frames to two channels of floats, four frames at a time, for as many
// frames as can be read 16 bytes at a time without passing the last one; returns how
// many. Each sample lands in the top three bytes of an integer, as the scalar reading
// puts it, so the floats are the same.
#if defined(__SSE2__)
__attribute__((target("ssse3"))) qint64 stereo24Fast(
    const unsigned char* in, qint64 frames, float* __restrict left, float* __restrict right)
{
    const __m128i spread = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m128 scale = _mm_set1_ps(1.0f / 2147483648.0f);
    qint64 i = 0;
    // The second load reads four bytes past the four frames: a fifth frame holds them.
    for (; i + 5 <= frames; i += 4) {
        const unsigned char* at = in + 6 * i;
        const __m128i a
            = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), spread);
        const __m128i b
            = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 12)), spread);
        const __m128 fa = _mm_mul_ps(_mm_cvtepi32_ps(a), scale); // L0 R0 L1 R1
        const __m128 fb = _mm_mul_ps(_mm_cvtepi32_ps(b), scale); // L2 R2 L3 R3
        _mm_storeu_ps(left + i, _mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(right + i, _mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    return i;
}

bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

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
    if (bits == 24) {
        // Through the four-at-a-time conversion: n · 2^-23 is the same float as
        // (n · 2^8) · 2^-31, both exact.
        constexpr qint64 kSamples = 2048;
        std::int32_t values[kSamples];
        for (qint64 from = 0; from < frames; from += kSamples) {
            const qint64 n = std::min(kSamples, frames - from);
            toInt24(in + from, n, values);
            for (qint64 i = 0; i < n; ++i)
                out[from + i] = float(values[i]) * (1.0f / 8388608.0f);
        }
        return;
    }
    const double scale = std::ldexp(1.0, bits - 1);
    const Converter convert { scale, -scale, scale - 1.0, 32 - bits };
    for (qint64 i = 0; i < frames; ++i)
        out[i] = float(convert(in[i])) * (1.0f / 2147483648.0f);
}

void interleaveToPcm24(const float* const* channels, int channelCount, qint64 offset, qint64 frames,
    unsigned char* out)
{
    // Each sample is stored as four bytes whose last the next sample overwrites.
    auto put = [out](qint64 sample, std::int32_t value) {
        const std::uint32_t bits = std::uint32_t(value);
        std::memcpy(out + 3 * sample, &bits, 4);
    };
    // Converted a stretch at a time, then packed in the order of the file, so every
    // spare byte is overwritten by the sample after it.
    constexpr qint64 kSamples = 2048;
    std::int32_t values[kSamples];
    const qint64 stretch = kSamples / channelCount;
    if (stretch == 0) { // more channels than the stretch holds: one sample at a time
        for (qint64 i = 0; i < frames; ++i)
            for (int c = 0; c < channelCount; ++c) {
                toInt24(channels[c] + offset + i, 1, values);
                put(i * channelCount + c, values[0]);
            }
        return;
    }
    for (qint64 from = 0; from < frames; from += stretch) {
        const qint64 n = std::min(stretch, frames - from);
        for (int c = 0; c < channelCount; ++c)
            toInt24(channels[c] + offset + from, n, values + c * stretch);
        for (qint64 i = 0; i < n; ++i)
            for (int c = 0; c < channelCount; ++c)
                put((from + i) * channelCount + c, values[c * stretch + i]);
    }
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
        qint64 i = 0;
#if defined(__SSE2__)
        if (hasSsse3())
            i = stereo24Fast(in, frames, left, right);
#endif
        for (; i < frames; ++i) {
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
