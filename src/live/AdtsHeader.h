#pragma once

#include <array>
#include <cstdint>

// The 7-byte ADTS header (MPEG-4, AAC LC, no CRC, variable bit rate) put before each
// raw AAC packet of the broadcast, and the sampling-frequency index it carries.

using AdtsHeaderBytes = std::array<std::uint8_t, 7>;

// payloadBytes is the raw packet's size; the frame length field holds it plus 7.
AdtsHeaderBytes adtsHeader(int payloadBytes, int sampleRateIndex, int channels);

// The index of the table rate equal to sampleRate, else of the nearest one (the
// MPEG-4 table without 7350 Hz; of two equally near rates the higher one wins).
int adtsSampleRateIndex(double sampleRate);
