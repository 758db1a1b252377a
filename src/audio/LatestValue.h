#pragma once

#include <atomic>
#include <type_traits>

// A mailbox holding the latest value one thread wrote for another to read (meters,
// the playhead). Lock-free: safe to write from an audio callback.
template <typename T> class LatestValue final
{
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(std::atomic<T>::is_always_lock_free);

public:
    explicit LatestValue(T initial = T())
        : m_value(initial)
    {
    }
    void store(T value) { m_value.store(value, std::memory_order_release); }
    T load() const { return m_value.load(std::memory_order_acquire); }

private:
    std::atomic<T> m_value;
};
