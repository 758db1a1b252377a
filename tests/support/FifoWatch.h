#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// Watches a FIFO for a reader waiting on it: a writer opens a FIFO without waiting
// only while a reader holds it. The writer closes at once, so a faulty read ends with
// an empty file instead of holding the test.
class FifoReaderWatch
{
public:
    explicit FifoReaderWatch(const QByteArray& fifo)
    {
        m_thread = std::thread([this, fifo] {
            while (!m_done) {
                const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_readerWaited = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~FifoReaderWatch() { stop(); }
    FifoReaderWatch(const FifoReaderWatch&) = delete;
    FifoReaderWatch& operator=(const FifoReaderWatch&) = delete;

    // Ends the watch: whether a reader was found waiting.
    bool readerWaited()
    {
        stop();
        return m_readerWaited;
    }

    // Long enough for the watch to find a reader that waits.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

private:
    void stop()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    std::atomic<bool> m_done { false };
    std::atomic<bool> m_readerWaited { false };
    std::thread m_thread;
};
