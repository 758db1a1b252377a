#pragma once

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>

// A bounded first-in first-out hand-over between two threads of one file job (a
// render stage and the next): push waits while it is full, pop while it is empty,
// and cancel() wakes both for good. Items are small (an index into a pool of
// preallocated chunks plus a few numbers), so nothing here allocates. Not for audio
// callbacks: it locks.
template <typename T, int Capacity> class ChunkQueue final
{
public:
    ChunkQueue() = default;
    ChunkQueue(const ChunkQueue&) = delete;
    ChunkQueue& operator=(const ChunkQueue&) = delete;

    // False once cancelled; the item is then dropped.
    bool push(const T& item)
    {
        std::unique_lock lock(m_mutex);
        m_notFull.wait(lock, [this] { return m_count < Capacity || m_cancelled; });
        if (m_cancelled)
            return false;
        m_items[size_t((m_head + m_count) % Capacity)] = item;
        ++m_count;
        lock.unlock();
        m_notEmpty.notify_one();
        return true;
    }

    // Empty once cancelled.
    std::optional<T> pop()
    {
        std::unique_lock lock(m_mutex);
        m_notEmpty.wait(lock, [this] { return m_count > 0 || m_cancelled; });
        if (m_cancelled)
            return std::nullopt;
        const T item = m_items[size_t(m_head)];
        m_head = (m_head + 1) % Capacity;
        --m_count;
        lock.unlock();
        m_notFull.notify_one();
        return item;
    }

    void cancel()
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_notFull.notify_all();
        m_notEmpty.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::array<T, Capacity> m_items {};
    int m_head = 0;
    int m_count = 0;
    bool m_cancelled = false;
};
