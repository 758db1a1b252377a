#include "live/AdtsHeader.h"

#include <cmath>

AdtsHeaderBytes adtsHeader(int payloadBytes, int sampleRateIndex, int channels)
{
    const int length = payloadBytes + 7;
    return { 0xFF, 0xF1, std::uint8_t(64 + (sampleRateIndex & 15) * 4 + ((channels >> 2) & 1)),
        std::uint8_t(((channels & 3) << 6) + ((length >> 11) & 3)),
        std::uint8_t((length >> 3) & 255), std::uint8_t(((length & 7) << 5) + 31), 0xFC };
}

int adtsSampleRateIndex(double sampleRate)
{
    static constexpr double kRates[]
        = { 96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000 };
    int best = 0;
    for (int i = 1; i < int(std::size(kRates)); ++i) {
        if (std::abs(kRates[i] - sampleRate) < std::abs(kRates[best] - sampleRate))
            best = i;
    }
    return best;
}
