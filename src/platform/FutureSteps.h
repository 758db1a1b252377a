#pragma once

#include "platform/FinishedOn.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QUnhandledException>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

// Chaining steps on QFuture: each step runs on its owner's thread when the call
// before it ends, with the value or the failure, and dies with its owner.
namespace futuresteps
{

// Runs handler(QFuture<T>) on context's thread once future has finished, failed or not;
// never once context is gone. Call it on context's thread.
template <typename T, typename Handler>
void whenDone(QObject* context, QFuture<T> future, Handler handler)
{
    whenFinishedOn(context, future,
        [handler = std::move(handler)](QFuture<T> done) mutable { handler(done); });
}

// The failure a finished future holds; null when it succeeded. A cancelled future
// counts as a failure.
template <typename T> std::exception_ptr failureOf(const QFuture<T>& future)
{
    try {
        QFuture<T> f = future;
        f.waitForFinished();
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            return wrapped.exception();
        return std::current_exception();
    } catch (...) {
        return std::current_exception();
    }
    if (future.isCanceled())
        return std::make_exception_ptr(std::runtime_error("cancelled"));
    return nullptr;
}

// A promise kept alive by the steps that finish it.
template <typename T> std::shared_ptr<QPromise<T>> startPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

template <typename T> void finish(QPromise<T>& promise, T value)
{
    promise.addResult(std::move(value));
    promise.finish();
}

inline void finish(QPromise<void>& promise)
{
    promise.finish();
}

template <typename T> QFuture<T> ready(T value)
{
    auto promise = startPromise<T>();
    finish(*promise, std::move(value));
    return promise->future();
}

inline QFuture<void> ready()
{
    auto promise = startPromise<void>();
    promise->finish();
    return promise->future();
}
} // namespace futuresteps
