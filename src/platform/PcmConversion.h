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

// What a PCM file of the given width gives back for each sample: the integer
// interleaveToInt32 writes, read as a 32-bit integer scaled by 2^-31. In place is fine.
void quantise(const float* in, qint64 frames, int bits, float* out);

// The same rounding and clipping to 24 bits, packed as little-endian 3-byte samples,
// interleaved, as a 24-bit WAV stores them. out holds frames · channelCount · 3 bytes
// plus one spare byte, which may be overwritten.
void interleaveToPcm24(const float* const* channels, int channelCount, qint64 offset, qint64 frames,
    unsigned char* out);

// Little-endian interleaved integer PCM of bytesPerSample (2 or 3) bytes into
// deinterleaved floats at [offset, offset + frames): each sample left-aligned in 32
// bits and scaled by 2^-31, exactly as a sample read as a 32-bit integer and scaled.
// in holds frames · channelCount · bytesPerSample bytes plus two readable spare bytes.
void deinterleaveFromPcm(const unsigned char* in, int bytesPerSample, int channelCount,
    qint64 frames, float* const* channels, qint64 offset);

} // namespace pcm
