#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// Runs submitted tasks one at a time, in submission order, on its own thread.
// Tasks come from a private list, not the thread's event queue, so a task that
// waits in a local event loop (the keyring) is never overtaken by the next one.
class SerialQueue final {
public:
    explicit SerialQueue(const QString& label);
    // Runs every task already submitted, then stops the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void dispatch(std::function<void()> task);
    // Runs the task and waits for it; on the queue's own thread it runs at once.
    void dispatchSync(const std::function<void()>& task);
    bool isCurrentThread() const;

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::unique_ptr<QThread> m_thread;
};
