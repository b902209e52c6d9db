/*
 * Tests which scheduled calls run, in what order and at what time. Nearly everything happens in
 * simulated time: advance() of the TestEnvironment moves the clock and runs what falls due, so the
 * tests need not wait. A call is known by its target, operation and argument, which is how
 * cancel(), isArmed() and rearm() find it again. One test uses a TimerScheduler with real timers
 * instead, because it is about nested event loops.
 */
#include "platform/Scheduler.h"
#include "platform/Clock.h"
#include "support/TestEnvironment.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <memory>

class SchedulerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() before and cleanup() after each test function, so no test starts with an
    // environment that another has used.
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void runsDueCallsInOrderAtTheirOwnTime()
    {
        QObject target;
        QStringList log;
        auto *s = Scheduler::shared();
        const QDateTime start = Clock::now();
        s->arm(&target, QStringLiteral("b"), {}, 2.0,
            [&] { log << QStringLiteral("b@%1").arg(start.secsTo(Clock::now())); });
        s->arm(&target, QStringLiteral("a"), {}, 1.0,
            [&] { log << QStringLiteral("a@%1").arg(start.secsTo(Clock::now())); });
        s->arm(&target, QStringLiteral("c"), {}, 2.0,
            [&] { log << QStringLiteral("c@%1").arg(start.secsTo(Clock::now())); });
        // advance() returns the number of calls it ran: only a is due by 1.5 s, b and c follow in
        // the second step. Each call sees the clock at its own due time, so b logs 2 although that
        // step ends at 11.5 s. Calls due at the same moment run in the order they were armed.
        QCOMPARE(m_env->advance(1.5), 1);
        QCOMPARE(m_env->advance(10), 2);
        QCOMPARE(log, (QStringList { u"a@1"_qs, u"b@2"_qs, u"c@2"_qs }));
        QCOMPARE(start.secsTo(Clock::now()), 11);
    }

    void cancelMatchesTargetOperationAndArgument()
    {
        QObject target;
        int one = 0;
        int two = 0;
        auto *s = Scheduler::shared();
        s->arm(&target, QStringLiteral("op"), 1, 1.0, [&] { ++one; });
        s->arm(&target, QStringLiteral("op"), 2, 1.0, [&] { ++two; });
        s->cancel(&target, QStringLiteral("op"), 1);
        QVERIFY(!s->isArmed(&target, QStringLiteral("op"), 1));
        QVERIFY(s->isArmed(&target, QStringLiteral("op"), 2));
        m_env->advance(2);
        QCOMPARE(one, 0);
        QCOMPARE(two, 1);
    }

    void rearmDebounces()
    {
        QObject target;
        int runs = 0;
        auto *s = Scheduler::shared();
        // Each rearm() replaces the waiting call. The last one comes at 4 s and is due at 6 s; the
        // loop ends at 5 s, so nothing has run and one second is left.
        for (int i = 0; i < 5; ++i) {
            s->rearm(&target, QStringLiteral("save"), {}, 2.0, [&] { ++runs; });
            m_env->advance(1);
        }
        QCOMPARE(runs, 0);
        QCOMPARE(s->secondsUntil(&target, QStringLiteral("save")), 1.0);
        m_env->advance(1);
        QCOMPARE(runs, 1);
    }

    void repeatingTimerRunsUntilCancelledFromItsOwnCall()
    {
        QObject target;
        int ticks = 0;
        auto *s = Scheduler::shared();
        // The third tick cancels the timer from within its own call. The scheduler must not put
        // the call back afterwards, or the rest of the 60 seconds would bring more ticks.
        s->startRepeating(&target, QStringLiteral("tick"), {}, 1.0, [&] {
            if (++ticks == 3)
                s->cancel(&target, QStringLiteral("tick"));
        });
        m_env->advance(60);
        QCOMPARE(ticks, 3);
        QCOMPARE(s->pendingCount(), 0);
    }

    void aRestartedRepeatingCallWaitsAWholeInterval()
    {
        QObject target;
        int ticks = 0;
        auto *s = Scheduler::shared();
        // restartRepeating() answers false for a call that is not there, and below also for one
        // that is armed but does not repeat.
        QVERIFY(!s->restartRepeating(&target, QStringLiteral("tick")));
        s->arm(&target, QStringLiteral("once"), {}, 0.5, [] {});
        QVERIFY(!s->restartRepeating(&target, QStringLiteral("once")));
        s->startRepeating(&target, QStringLiteral("tick"), {}, 1.0, [&] { ++ticks; });
        m_env->advance(0.6);
        // Restarted at 0.6 s, the tick moves from 1.0 s to 1.6 s: none by 1.5 s, one at 1.6 s and
        // the next at 2.6 s. By then "once" has run, so a single call is pending.
        QVERIFY(s->restartRepeating(&target, QStringLiteral("tick")));
        m_env->advance(0.9);
        QCOMPARE(ticks, 0);
        m_env->advance(0.1);
        QCOMPARE(ticks, 1);
        m_env->advance(1);
        QCOMPARE(ticks, 2);
        QCOMPARE(s->pendingCount(), 1);
    }

    void callsOfDestroyedTargetsAreDropped()
    {
        int runs = 0;
        {
            QObject target;
            // The target is destroyed before the call falls due. The counter lives outside the
            // block, so a call made by mistake would still be counted.
            Scheduler::shared()->arm(&target, QStringLiteral("op"), {}, 1.0, [&] { ++runs; });
        }
        m_env->advance(5);
        QCOMPARE(runs, 0);
    }

    // A call that waits in a nested event loop (an alert on screen) holds nothing else up.
    void realTimersRunWhileACallWaits()
    {
        m_env.reset(); // the real clock
        TimerScheduler scheduler;
        QObject target;
        int ticks = 0;
        int ticksWhileWaiting = -1;
        bool waited = false;
        scheduler.startRepeating(&target, u"tick"_qs, {}, 0.02, [&ticks] { ++ticks; });
        scheduler.arm(&target, u"alert"_qs, {}, 0.0, [&] {
            QEventLoop loop;
            // 300 ms leave room for about 15 ticks of 20 ms. Only three are asked for, so that a
            // slow machine still passes.
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
            loop.exec();
            ticksWhileWaiting = ticks;
            waited = true;
        });
        // QTRY_VERIFY keeps the event loop running while it waits, without which the real timers
        // would not fire.
        QTRY_VERIFY(waited);
        QVERIFY2(ticksWhileWaiting >= 3, qPrintable(QString::number(ticksWhileWaiting)));
        scheduler.cancelAll(&target);
        m_env = std::make_unique<TestEnvironment>();
    }

    void zeroDelayRearmWaitsForNextPass()
    {
        QObject target;
        int runs = 0;
        auto *s = Scheduler::shared();
        std::function<void()> again = [&] {
            if (++runs < 3)
                s->arm(&target, QStringLiteral("again"), {}, 0, again);
        };
        s->arm(&target, QStringLiteral("again"), {}, 0, again);
        // The cast holds only while the shared scheduler is the manual one of the test
        // environment.
        auto *manual = static_cast<ManualScheduler *>(s);
        // A pass runs just what was waiting when it began. The call arms itself again with no
        // delay, so if the new one ran in the same pass, the first runPending() would return more
        // than 1.
        QCOMPARE(manual->runPending(), 1);
        QCOMPARE(manual->runPending(), 1);
        QCOMPARE(runs, 2);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
};

QTEST_GUILESS_MAIN(SchedulerTest)
#include "SchedulerTest.moc"
