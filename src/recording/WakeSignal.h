#pragma once

#include <atomic>
#include <cstdint>

// Lets one thread sleep until another made progress (frames put into or taken out
// of a ring) without a lock: wait() returns once notify() ran after the matching
// ticket() was taken.
class WakeSignal final
{
public:
    std::uint32_t ticket() const { return m_count.load(std::memory_order_acquire); }
    void wait(std::uint32_t ticket) const { m_count.wait(ticket, std::memory_order_acquire); }
    void notify()
    {
        m_count.fetch_add(1, std::memory_order_release);
        m_count.notify_all();
    }

private:
    std::atomic<std::uint32_t> m_count { 0 };
};
