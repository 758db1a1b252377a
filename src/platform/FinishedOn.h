#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// Runs step(done) on context's thread once `future` has finished, failed or not, and
// returns a future of what step returns (or throws). Qt 6.4's QFuture::then(context, …)
// looks at the context from the thread that finished the work, so a context freed on
// its own thread at that moment was posted to after it was gone; a watcher owned by the
// context is taken off the future under the future's own lock instead. When the
// context goes first, step never runs and the returned future is cancelled.
template <typename T, typename Step>
auto whenFinishedOn(QObject* context, const QFuture<T>& future, Step step)
    -> QFuture<std::invoke_result_t<Step&, QFuture<T>>>
{
    using R = std::invoke_result_t<Step&, QFuture<T>>;
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
        [watcher, promise, step = std::move(step)]() mutable {
            watcher->deleteLater();
            try {
                if constexpr (std::is_void_v<R>)
                    step(watcher->future());
                else
                    promise->addResult(step(watcher->future()));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    watcher->setFuture(future);
    return promise->future();
}
