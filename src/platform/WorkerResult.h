#pragma once

#include <QFuture>
#include <QMetaObject>
#include <QObject>

// Hands a worker's result to `receiver` on its thread, always through the event loop. A plain
// `QFuture::then(context, …)` runs the continuation at once in the caller when the work is already
// done, so a result could be handled (and signalled) before the caller has finished setting up.
template <typename T, typename Handler> void deliverWorkerResult(QFuture<T> &future, QObject *receiver, Handler handler)
{
    future.then(receiver, [receiver, handler = std::move(handler)](const T &result) mutable {
        QMetaObject::invokeMethod(
            receiver, [handler = std::move(handler), result]() mutable { handler(result); }, Qt::QueuedConnection);
    });
}
