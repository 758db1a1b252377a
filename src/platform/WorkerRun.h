#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrentRun>

#include <exception>

// Runs work on a worker of the global pool. Unlike a bare QtConcurrent::run, what the
// work throws reaches the future as it was thrown (not wrapped), so callers can catch
// a QuiltraError and read its message.
template <typename T, typename Work> QFuture<T> runOnWorker(Work work)
{
    return QtConcurrent::run([work = std::move(work)](QPromise<T>& promise) {
        try {
            promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

// The same on a pool of its own, for work that mostly waits (requests to a server), so
// it never holds the global pool's threads that waveforms and exports need.
template <typename T, typename Work> QFuture<T> runOnWorker(QThreadPool* pool, Work work)
{
    return QtConcurrent::run(pool, [work = std::move(work)](QPromise<T>& promise) {
        try {
            promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}
