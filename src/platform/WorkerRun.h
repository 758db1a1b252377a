#pragma once

#include <QFuture>
#include <QPromise>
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
