#include "platform/WorkerResult.h"

#include <QPromise>
#include <QSemaphore>
#include <QTest>
#include <QtConcurrent>

#include <memory>

class WorkerResultTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Work that is already done is still handed over by the event loop, never inside the call.
    void finishedWorkArrivesThroughTheEventLoop()
    {
        QObject receiver;
        QFuture<int> future = QtConcurrent::run([] { return 7; });
        future.waitForFinished();
        QList<int> delivered;
        deliverWorkerResult(future, &receiver, [&delivered](int value) { delivered.append(value); });
        QVERIFY(delivered.isEmpty());
        QTRY_COMPARE(delivered, QList<int>{ 7 });
        QTest::qWait(20);
        QCOMPARE(delivered, QList<int>{ 7 });
    }

    // A receiver that goes while its worker runs gets nothing, and the worker ends normally.
    void aReceiverThatGoesGetsNothing()
    {
        QSemaphore release;
        bool delivered = false;
        auto receiver = std::make_unique<QObject>();
        QFuture<int> future = QtConcurrent::run([&release] {
            release.acquire();
            return 7;
        });
        deliverWorkerResult(future, receiver.get(), [&delivered](int) { delivered = true; });
        receiver.reset();
        release.release();
        future.waitForFinished();
        QTest::qWait(50);
        QVERIFY(!delivered);
        QCOMPARE(future.result(), 7);
    }

    // Cancelled work hands nothing over.
    void cancelledWorkHandsNothingOver()
    {
        QObject receiver;
        QPromise<int> promise;
        bool delivered = false;
        deliverWorkerResult(promise.future(), &receiver, [&delivered](int) { delivered = true; });
        promise.start();
        promise.future().cancel();
        promise.finish();
        QTest::qWait(50);
        QVERIFY(!delivered);
    }
};

QTEST_GUILESS_MAIN(WorkerResultTest)
#include "WorkerResultTest.moc"
