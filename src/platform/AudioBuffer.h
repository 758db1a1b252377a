#pragma once

#include <QtGlobal>

#include <memory>

// Deinterleaved 32-bit float audio: one contiguous block per channel, a fixed
// capacity chosen up front and a frame length that says how much is valid.
// Owned by one thread at a time; nothing here allocates after construction.
class AudioBuffer final {
public:
    AudioBuffer() = default;
    AudioBuffer(int channelCount, qint64 frameCapacity, double sampleRate = 0.0);

    AudioBuffer(AudioBuffer&&) noexcept = default;
    AudioBuffer& operator=(AudioBuffer&&) noexcept = default;
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    int channelCount() const { return m_channels; }
    qint64 frameCapacity() const { return m_capacity; }
    double sampleRate() const { return m_sampleRate; }
    bool isEmpty() const { return m_channels == 0 || m_capacity == 0; }

    qint64 frameLength() const { return m_length; }
    // Clamped to [0, capacity].
    void setFrameLength(qint64 frames);

    float* channel(int index) { return m_data.get() + index * m_capacity; }
    const float* channel(int index) const { return m_data.get() + index * m_capacity; }
    float* const* channels() { return m_pointers.get(); }
    const float* const* channels() const { return m_pointers.get(); }

    // Zeroes the first frames of every channel.
    void clear(qint64 frames);

private:
    int m_channels = 0;
    qint64 m_capacity = 0;
    qint64 m_length = 0;
    double m_sampleRate = 0.0;
    std::unique_ptr<float[]> m_data;
    std::unique_ptr<float*[]> m_pointers;
};
