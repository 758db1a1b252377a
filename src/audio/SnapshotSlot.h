#pragma once

#include <atomic>
#include <memory>

// An immutable value published by the main thread and read by worker threads: the
// pointer is swapped atomically, so a reader keeps a whole, unchanging copy for as
// long as it holds it. Never read from an audio callback (the last reference may
// be released there).
template <typename T> class SnapshotSlot final
{
public:
    SnapshotSlot() = default;
    explicit SnapshotSlot(T initial)
        : m_value(std::make_shared<const T>(std::move(initial)))
    {
    }

    void publish(T value) { m_value.store(std::make_shared<const T>(std::move(value))); }
    std::shared_ptr<const T> load() const { return m_value.load(); }

private:
    std::atomic<std::shared_ptr<const T>> m_value;
};
