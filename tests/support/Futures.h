#pragma once

#include <QFuture>
#include <QTest>

#include <optional>
#include <type_traits>

// Waiting on the program's QFuture-based calls in tests, with the event loop running
// (the network replies are delivered on this thread).
namespace testsupport
{

template <typename T> bool waitFor(const QFuture<T>& future, int timeoutMs = 20000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs);
}

// The exception a finished future holds, when it is an E.
template <typename E, typename T> std::optional<E> failureOf(QFuture<T> future)
{
    try {
        if constexpr (std::is_void_v<T>)
            future.waitForFinished();
        else
            (void)future.result();
    } catch (const E& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// Waits for the future (event loop running), then gives the E it failed with;
// nothing when it succeeded or did not finish in time.
template <typename E, typename T>
std::optional<E> awaitFailure(QFuture<T> future, int timeoutMs = 60000)
{
    if (!waitFor(future, timeoutMs))
        return std::nullopt;
    return failureOf<E>(future);
}

// True when the finished future holds any exception.
template <typename T> bool hasFailed(QFuture<T> future)
{
    try {
        if constexpr (std::is_void_v<T>)
            future.waitForFinished();
        else
            (void)future.result();
    } catch (...) {
        return true;
    }
    return false;
}

} // namespace testsupport
