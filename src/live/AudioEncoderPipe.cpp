#include "live/AudioEncoderPipe.h"

#include "live/AdtsHeader.h"

#include "platform/AacStreamEncoder.h"

#include <algorithm>
#include <cmath>

AudioEncoderPipe::AudioEncoderPipe(double sampleRate)
    : m_encoder(std::make_unique<AacStreamEncoder>(sampleRate, kBitRate))
    , m_sampleRate(sampleRate)
    , m_sampleRateIndex(adtsSampleRateIndex(sampleRate))
{
}

AudioEncoderPipe::~AudioEncoderPipe() = default;

float AudioEncoderPipe::level(const float* samples, qint64 frames)
{
    if (frames <= 0)
        return 0.0f;
    double sum = 0.0;
    for (qint64 i = 0; i < frames; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return float(std::min(1.0, 6.0 * std::sqrt(sum / double(frames))));
}

void AudioEncoderPipe::encode(const float* samples, qint64 frames, QByteArray& out)
{
    out.clear();
    const bool ok = m_encoder->encode(samples, frames, [&](const char* data, int size) {
        const AdtsHeaderBytes header = adtsHeader(size, m_sampleRateIndex, kChannels);
        out.append(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
        out.append(data, size);
    });
    if (!ok)
        out.clear();
}
