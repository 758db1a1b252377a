#include "platform/AudioBuffer.h"

#include <algorithm>
#include <cstring>

AudioBuffer::AudioBuffer(int channelCount, qint64 frameCapacity, double sampleRate)
    : m_channels(std::max(0, channelCount))
    , m_capacity(std::max<qint64>(0, frameCapacity))
    , m_sampleRate(sampleRate)
{
    const qint64 total = m_channels * m_capacity;
    m_data = std::make_unique<float[]>(std::max<qint64>(total, 1));
    m_pointers = std::make_unique<float*[]>(std::max(m_channels, 1));
    for (int c = 0; c < m_channels; ++c)
        m_pointers[c] = m_data.get() + c * m_capacity;
}

void AudioBuffer::setFrameLength(qint64 frames)
{
    m_length = std::clamp<qint64>(frames, 0, m_capacity);
}

void AudioBuffer::clear(qint64 frames)
{
    const qint64 n = std::clamp<qint64>(frames, 0, m_capacity);
    for (int c = 0; c < m_channels; ++c)
        std::memset(channel(c), 0, size_t(n) * sizeof(float));
}
