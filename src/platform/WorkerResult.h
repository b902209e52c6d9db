#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

// Hands a worker's result to `receiver` on its thread, always through the event loop, and only
// while the receiver lives. A plain `QFuture::then(context, …)` runs the continuation at once in
// the caller when the work is already done, so a result could be handled (and signalled) before
// the caller has finished setting up; and it asserts when the context has gone before the work
// ends. The watcher is the receiver's child, so it goes with it and nothing is delivered then;
// a watcher posts its finished notice even for work that is already done.
template <typename T, typename Handler>
void deliverWorkerResult(const QFuture<T> &future, QObject *receiver, Handler handler)
{
    auto *watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
        [watcher, handler = std::move(handler)]() mutable {
            watcher->deleteLater();
            const QFuture<T> done = watcher->future();
            if (!done.isCanceled() && done.resultCount() > 0)
                handler(done.result());
        });
    watcher->setFuture(future);
}
