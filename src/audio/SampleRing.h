#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <vector>

// Single-producer / single-consumer ring of deinterleaved float frames between a
// feed thread and the audio callback. Sized before the stream starts; write and
// read never allocate or lock.
class SampleRing final
{
public:
    SampleRing(int channelCount, qint64 capacityFrames)
        : m_channels(channelCount)
        , m_capacity(capacityFrames)
        , m_data(size_t(channelCount) * size_t(capacityFrames))
    {
    }
    SampleRing(const SampleRing&) = delete;
    SampleRing& operator=(const SampleRing&) = delete;

    int channelCount() const { return m_channels; }
    qint64 capacity() const { return m_capacity; }
    qint64 readable() const
    {
        return m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire);
    }
    qint64 writable() const { return m_capacity - readable(); }

    // Producer: copies up to frames frames; returns how many fitted.
    qint64 write(const float* const* channels, qint64 frames)
    {
        const qint64 w = m_write.load(std::memory_order_relaxed);
        const qint64 n
            = std::min(frames, m_capacity - (w - m_read.load(std::memory_order_acquire)));
        const qint64 start = w % m_capacity;
        const qint64 first = std::min(n, m_capacity - start); // up to the end of the storage
        for (int c = 0; c < m_channels; ++c) {
            float* plane = m_data.data() + size_t(c) * size_t(m_capacity);
            std::copy_n(channels[c], first, plane + start);
            std::copy_n(channels[c] + first, n - first, plane);
        }
        m_write.store(w + n, std::memory_order_release);
        return n;
    }

    // Consumer: copies up to frames frames out; returns how many there were.
    qint64 read(float* const* channels, qint64 frames)
    {
        const qint64 r = m_read.load(std::memory_order_relaxed);
        const qint64 n = std::min(frames, m_write.load(std::memory_order_acquire) - r);
        const qint64 start = r % m_capacity;
        const qint64 first = std::min(n, m_capacity - start);
        for (int c = 0; c < m_channels; ++c) {
            const float* plane = m_data.data() + size_t(c) * size_t(m_capacity);
            std::copy_n(plane + start, first, channels[c]);
            std::copy_n(plane, n - first, channels[c] + first);
        }
        m_read.store(r + n, std::memory_order_release);
        return n;
    }

    // Empties the ring; only while neither side runs.
    void reset()
    {
        m_read.store(0);
        m_write.store(0);
    }

private:
    int m_channels;
    qint64 m_capacity;
    std::vector<float> m_data;
    std::atomic<qint64> m_write { 0 };
    std::atomic<qint64> m_read { 0 };
};
