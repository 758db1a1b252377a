#include "app/SerialQueue.h"

#include <QThread>

#include <exception>
#include <future>

SerialQueue::SerialQueue(const QString& label)
{
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(label);
    m_thread->start();
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread->wait();
}

void SerialQueue::dispatch(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void SerialQueue::dispatchSync(const std::function<void()>& task)
{
    if (isCurrentThread()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    dispatch([&] {
        try {
            task();
        } catch (...) {
        }
        done.set_value();
    });
    finished.wait();
}

bool SerialQueue::isCurrentThread() const
{
    return QThread::currentThread() == m_thread.get();
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return; // stopping, and everything submitted has run
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        try {
            task();
        } catch (...) {
            // A failing task must not end the queue; tasks report their own failures.
        }
    }
}
