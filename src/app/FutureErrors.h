#pragma once

#include "model/ProjectPackage.h"
#include "platform/QuiltraError.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QUnhandledException>

#include <exception>
#include <optional>

// Worker threads hand their QuiltraError back inside a QUnhandledException;
// these helpers unwrap it where the failure is shown.
namespace futureerrors {

// The QuiltraError behind a failure, or one with a Japanese sentence for any other
// exception: a project that does not decode reads as a damaged package, and the
// details of a foreign exception are not for users.
inline QuiltraError unwrap(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            return unwrap(wrapped.exception());
    } catch (const QuiltraError& e) {
        return e;
    } catch (const DecodingError&) {
        return projectpackage::corruptPackageError();
    } catch (...) {
    }
    return QuiltraError(0, QStringLiteral("不明なエラーが発生しました。"));
}

// Waits for future, running the event loop so that continuations attached to
// this thread can finish; its failure, if any.
template <typename T>
std::optional<QuiltraError> failureOf(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    try {
        future.waitForFinished();
    } catch (...) {
        return unwrap(std::current_exception());
    }
    return std::nullopt;
}

} // namespace futureerrors
