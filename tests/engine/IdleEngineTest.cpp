/*
 * Exercises how CountController marks running work-times as idle and how those are later
 * continued, stopped or restarted. A test prepares user defaults and records, takes the engine
 * from the fixture, then feeds simulated input, sleep or notification events while `advance` moves
 * a simulated clock, so that no test waits in real time. Results are read back from record states
 * and durations, the armed `scheduleIdleObserver` check and the delivered notifications. Order
 * matters: records that the engine should find at launch must exist before the first `f->engine()`
 * call, and defaults are set before the start they should affect.
 */
#include "engine/CountController.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/DefaultsKeys.h"
#include "support/EngineTestFixture.h"
#include "windows/IdleResolveWindowController.h"
#include "windows/IdleSheet.h"

#include <QCheckBox>
#include <QTest>

using StopMode = TimeRecordMO::StopMode;
using State = TimeRecordMO::WorkTimeState;
using Mode = CountController::IdleResolveMode;
// QTest::addColumn and QFETCH need these enums registered as meta types, and the macro has to
// stand at namespace scope, outside the class.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Mode)

class IdleEngineTest : public QObject {
    Q_OBJECT

private:
    // Built anew by init() and dropped by cleanup() around each test function and each data row,
    // so record and engine pointers taken from it must not be kept beyond one run.
    std::unique_ptr<EngineTestFixture> f;
    // Tests write here without restoring anything, and later ones still expect idle detection to
    // be on with a 15 minute limit. They rely on each run starting from fresh values.
    UserDefaults *defaults() { return UserDefaults::standardUserDefaults(); }

    // Lists only what is currently delivered: a notification withdrawn by the engine drops out.
    // Comparing the result with a one-element list therefore checks both the text and that nothing
    // else is showing.
    QStringList deliveredTexts() const
    {
        QStringList texts;
        for (const UserNotification &n : f->notifications.deliveredNotifications())
            texts.append(n.informativeText);
        return texts;
    }

    // Work-times left idle by an earlier run, `minutesAgo` ended, 10 minutes long each.
    TimeRecordMO *idleRecord(int minutesAgo)
    {
        // The start lies the 10 minutes of work plus the time away in the past. For minutesAgo = 5
        // that is 900 seconds ago, and with 600 seconds of work the record ends 300 seconds ago.
        // It has no timeline, which matters for how many restarts can run side by side.
        TimeRecordMO *record = f->finished(nullptr, Clock::now().addSecs(-60 * (minutesAgo + 10)), 600);
        record->setCState(State::Idle);
        return record;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<EngineTestFixture>();
        f->timeline(QStringLiteral("A"));
        // Idle work-times always raise their notification; reminders are not under test here.
        defaults()->setBool(false, DefaultsKeys::CounterNotification);
    }

    void cleanup()
    {
        // Goes before the fixture, because the shared controller may have been handed records of
        // this fixture through setTimeRecord().
        IdleResolveWindowController::resetSharedWindowController();
        f.reset();
    }

    void idleCheckIsArmedForTheTimeLeft_data()
    {
        QTest::addColumn<qint64>("detectIdleTime");
        QTest::addColumn<double>("idleSeconds");
        QTest::addColumn<double>("nextCheck");
        // The limit is in minutes, the check in seconds: 15 * 60 = 900, less the 600 already idle,
        // leaves 300. The next two rows pin the clamping of the setting to between 1 minute (60 s)
        // and 1440 minutes (86400 s).
        QTest::newRow("15 minutes, away for 10") << qint64(15) << 600.0 << 300.0;
        QTest::newRow("no limit below one minute") << qint64(0) << 0.0 << 60.0;
        QTest::newRow("no limit above a day") << qint64(100000) << 0.0 << 86400.0;
    }

    void idleCheckIsArmedForTheTimeLeft()
    {
        QFETCH(qint64, detectIdleTime);
        QFETCH(double, idleSeconds);
        QFETCH(double, nextCheck);
        defaults()->setInteger(detectIdleTime, DefaultsKeys::DetectIdleTime);
        CountController *engine = f->engine();
        const QString check = QStringLiteral("scheduleIdleObserver");
        // Called directly with no running work-time: even an explicit request must not arm a
        // check.
        engine->scheduleIdleObserver();
        QVERIFY2(!Scheduler::shared()->isArmed(engine, check), "no check while nothing counts");

        // Has to be set before the start, since starting is what arms the check with the remaining
        // time.
        f->idle.setSecondsSinceLastInput(idleSeconds);
        TimeRecordMO *record = engine->startWithItem(nullptr);
        QCOMPARE(Scheduler::shared()->secondsUntil(engine, check), nextCheck);
        engine->stopTimeRecord(record, StopMode::User);
        QVERIFY(!Scheduler::shared()->isArmed(engine, check));

        // Changed while the engine already exists, so this also shows that the switch is read
        // again at the next start.
        defaults()->setInteger(0, DefaultsKeys::DetectIdle);
        engine->startWithItem(nullptr);
        QVERIFY(!Scheduler::shared()->isArmed(engine, check));
    }

    void inputIdleEndsTheWorkAtTheLastInput()
    {
        CountController *engine = f->engine();
        TimeRecordMO *record = engine->startWithItem(nullptr);
        // Timeline of the test: start at 0, last input at 300 s, and the clock ends at 1230 s.
        // That is 930 s without input, 30 more than the 900 s limit, so the check has fired by
        // then.
        f->env().advance(5 * 60);
        f->idle.simulateInput(); // last input 5 minutes in
        f->env().advance(15 * 60 + 30);

        QCOMPARE(record->cState(), State::Idle);
        // The work is cut back to the last input at 300 s; the 930 s spent waiting for the limit
        // are not counted.
        QCOMPARE(record->cDuration(), 300.0f);
        QVERIFY(!engine->counting());
        QVERIFY(engine->idleDetected());
        QVERIFY(!Scheduler::shared()->isArmed(engine, QStringLiteral("scheduleIdleObserver")));
        QCOMPARE(deliveredTexts(), QStringList { QStringLiteral("Click to show work-times on idle or resume.") });
        QCOMPARE(f->notifications.deliveredNotifications().constFirst().persistence,
            UserNotification::Persistence::UntilAnswered);

        // Back at the keyboard: counting again clears the idle mark.
        f->idle.simulateInput();
        // Continuing must also withdraw the notification, although it is marked to stay until
        // answered.
        engine->resolveIdleMismatchForTimeRecords({ record }, Mode::ContinueCounting);
        QVERIFY(engine->counting());
        QVERIFY(!engine->idleDetected());
        QVERIFY(f->notifications.deliveredNotifications().isEmpty());
    }

    // Longer than the limit with nothing counting, then a start: the new work-time counts, also
    // when the idle source still tells of the time before the start (it may lag behind the input
    // that started it); the first check reads the idle time anew and counts from the start.
    void aStartAfterALongPauseCounts_data()
    {
        QTest::addColumn<bool>("idleBefore");
        QTest::addColumn<double>("idleAtStart");
        QTest::addColumn<double>("firstCheck");
        // With 0.1 s idle at the start, 899.9 s of the 900 s limit remain. In the lagging row the
        // source reports 1200 s, more than the whole limit, yet the full 900 s must be granted
        // from the start.
        QTest::newRow("nothing counted before") << false << 0.1 << 15 * 60 - 0.1;
        QTest::newRow("the last work-time went idle") << true << 0.1 << 15 * 60 - 0.1;
        QTest::newRow("the source lags behind the start") << false << 20 * 60.0 << 15 * 60.0;
    }

    void aStartAfterALongPauseCounts()
    {
        QFETCH(bool, idleBefore);
        QFETCH(double, idleAtStart);
        CountController *engine = f->engine();
        if (idleBefore) {
            TimeRecordMO *earlier = engine->startWithItem(nullptr);
            f->env().advance(16 * 60);
            QCOMPARE(earlier->cState(), State::Idle);
            // Leaves the earlier work-time stopped, so that nothing counts during the pause that
            // follows.
            engine->resolveIdleMismatchForTimeRecords({ earlier }, Mode::StopAtLastIdle);
        }
        f->env().advance(15 * 60);
        QVERIFY(!engine->counting());

        // Set after the pause, because advancing the clock adds to the idle time.
        f->idle.setSecondsSinceLastInput(idleAtStart);
        TimeRecordMO *record = engine->startWithItem(nullptr);
        // Lets a check that is due at once run without moving the clock. In the lagging row 900 -
        // 1200 leaves no time, so the first check falls due immediately and must arm the next one
        // instead of stopping the work.
        f->env().advance(0);
        QCOMPARE(record->cState(), State::Counting);
        QVERIFY(f->notifications.deliveredNotifications().isEmpty());
        // QTEST fetches the "firstCheck" column itself, which is why there is no QFETCH for it
        // above.
        QTEST(Scheduler::shared()->secondsUntil(engine, QStringLiteral("scheduleIdleObserver")), "firstCheck");
        // The user works on, with an input every ten minutes.
        for (int step = 0; step < 3; ++step) {
            // Each step asserts before the input arrives, so the work-time has to survive ten
            // minutes of silence, below the limit of fifteen.
            f->env().advance(10 * 60);
            QCOMPARE(record->cState(), State::Counting);
            f->idle.simulateInput();
        }
        // Then goes away: the work ends with the last input.
        f->env().advance(16 * 60);
        QCOMPARE(record->cState(), State::Idle);
        // Three steps of ten minutes, the last input coming at the end of the third: 1800 s. The
        // 16 minutes after it are left out.
        QCOMPARE(record->cDuration(), 30 * 60.0f);
    }

    void idleNotificationOnlyWhenSomethingStopped()
    {
        CountController *engine = f->engine();
        TimeRecordMO *record = engine->startWithItem(nullptr);
        record->setDefunct(true); // deleted elsewhere while counting
        // Past the limit, so the idle check has run with the defunct record as its only candidate.
        f->env().advance(16 * 60);
        QVERIFY(!engine->counting());
        // Looks at the log, since the delivered list can become empty again after a withdrawal and
        // would not prove that nothing was raised.
        QVERIFY(f->notifications.deliveryLog().isEmpty());
    }

    void sleepStopsUpToNowWithoutNotification()
    {
        TimelineMO *b = f->timeline(QStringLiteral("B"), 2);
        TimeRecordMO *earlierOnB = f->finished(b, Clock::now().addSecs(-7200), 60);
        CountController *engine = f->engine();
        TimeRecordMO *first = engine->startWithItem(nullptr);
        // Continues a record of timeline B, so it runs beside the first one instead of replacing
        // it.
        TimeRecordMO *second = engine->startWithItem(earlierOnB);
        f->env().advance(120);
        f->session.simulateSleep();

        for (TimeRecordMO *record : { first, second }) {
            QCOMPARE(record->cState(), State::Idle);
            // Sleep ends the work at the moment of sleep, unlike the input check, which goes back
            // to the last input.
            QCOMPARE(record->cDuration(), 120.0f);
        }
        QVERIFY2(!f->context()->hasChanges(), "saved before the machine sleeps");
        QVERIFY(!engine->counting());
        f->env().advance(3600);
        f->session.simulateWake();
        // Time passes after waking too, so that a late resume or a delayed notification would show
        // up here.
        f->env().advance(60);
        QVERIFY(!engine->counting());
        QVERIFY(f->notifications.deliveryLog().isEmpty());
    }

    void sleepWithoutIdleDetectionStopsNothing()
    {
        defaults()->setInteger(0, DefaultsKeys::DetectIdle);
        CountController *engine = f->engine();
        TimeRecordMO *record = engine->startWithItem(nullptr);
        // The three session events are sent one after the other without a check in between, as
        // none of them may touch the running work-time.
        f->session.simulateSleep();
        f->session.simulateScreensSleep();
        f->session.simulateSessionResignActive();
        QCOMPARE(record->cState(), State::Counting);
        QVERIFY(engine->counting());
    }

    void launchResumesRecentIdleWorkTimes()
    {
        TimeRecordMO *older = idleRecord(5);
        TimeRecordMO *newer = idleRecord(2);
        TimeRecordMO *stale = idleRecord(120);
        QVERIFY(f->save());
        // Fetched only after the idle records are in place, because the resume is expected to have
        // happened when this call returns.
        CountController *engine = f->engine();

        // The order is part of the expectation: the most recently ended record comes first and
        // also counts as the last started one.
        QCOMPARE(engine->currentCountingTimeRecords(), (QList<TimeRecordMO *> { newer, older }));
        QCOMPARE(engine->lastStartedTimeRecord(), newer);
        // The minutes away count as work.
        QCOMPARE(newer->cDuration(), 12 * 60.0f);
        QCOMPARE(stale->cState(), State::Idle);
        f->env().advance(1);
        QCOMPARE(deliveredTexts(), QStringList { QStringLiteral("Click to show work-times on idle.") });
    }

    void resolving_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("newWorkTime");
        // Each row gives the state of the original record after resolving and whether a separate
        // new record takes over the counting.
        QTest::newRow("continue counting") << Mode::ContinueCounting << State::Counting << false;
        QTest::newRow("stop at last idle") << Mode::StopAtLastIdle << State::Stopped << false;
        QTest::newRow("restart counting") << Mode::RestartCounting << State::Stopped << true;
    }

    void resolving()
    {
        QFETCH(Mode, mode);
        QFETCH(State, state);
        QFETCH(bool, newWorkTime);
        CountController *engine = f->engine();
        TimeRecordMO *record = engine->startWithItem(nullptr);
        record->setTitle(QStringLiteral("Letters"));
        f->env().advance(300);
        // Marks the record idle at 300 s without waiting for the input limit, which gives the
        // resolve modes an exact point to go back to.
        f->session.simulateScreensSleep();
        QCOMPARE(record->cState(), State::Idle);
        f->env().advance(600);
        f->idle.simulateInput();

        engine->resolveIdleMismatchForTimeRecords({ record }, mode);
        QCOMPARE(record->cState(), state);
        // Continuing adds the 600 s away to the 300 s worked, giving 900. Stopping and restarting
        // both leave the original at 300.
        QCOMPARE(record->cDuration(), state == State::Counting ? 900.0f : 300.0f);
        TimeRecordMO *running = engine->lastStartedTimeRecord();
        QCOMPARE(engine->counting(), state == State::Counting || newWorkTime);
        if (newWorkTime) {
            // QVERIFY leaves the function on failure, so the title is not read through a null
            // pointer.
            QVERIFY(running && running != record);
            QCOMPARE(running->title(), QStringLiteral("Letters"));
        }

        // Resolving the same list again (a stale sheet) changes nothing.
        const float duration = record->storedDuration();
        const int count = engine->countingCount();
        // Restart is the mode that would show most: it could stop a counting record or add another
        // one. Records that are no longer idle have to be skipped whatever mode is given.
        engine->resolveIdleMismatchForTimeRecords({ record }, Mode::RestartCounting);
        QCOMPARE(record->cState(), state);
        QCOMPARE(record->storedDuration(), duration);
        QCOMPARE(engine->countingCount(), count);
    }

    void notificationActionsResolveEveryIdleWorkTime_data()
    {
        // The activation type travels as int, since only State and Mode are registered as meta
        // types here.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("action");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("running");
        using Type = UserNotifications::ActivationType;
        QTest::newRow("Resolve") << int(Type::ActionButtonClicked) << QString() << State::Counting << 2;
        QTest::newRow("CC") << int(Type::AdditionalActionClicked) << QStringLiteral("CC") << State::Counting << 2;
        // The second restart takes the first one's place: both continue work-times without timeline.
        QTest::newRow("RC") << int(Type::AdditionalActionClicked) << QStringLiteral("RC") << State::Stopped << 1;
        QTest::newRow("SLI") << int(Type::AdditionalActionClicked) << QStringLiteral("SLI") << State::Stopped << 0;
        QTest::newRow("unknown action") << int(Type::AdditionalActionClicked) << QStringLiteral("X") << State::Idle
                                        << 0;
        QTest::newRow("clicked") << int(Type::ContentsClicked) << QString() << State::Idle << 0;
    }

    void notificationActionsResolveEveryIdleWorkTime()
    {
        QFETCH(int, type);
        QFETCH(QString, action);
        QFETCH(State, state);
        QFETCH(int, running);
        // Both are old enough to stay idle at launch, unlike the records of 5 and 2 minutes in
        // launchResumesRecentIdleWorkTimes().
        QList<TimeRecordMO *> idle { idleRecord(60), idleRecord(30) };
        CountController *engine = f->engine();
        // Stays -1 unless the handler runs; 0 is the mode expected when the notification's
        // contents are clicked.
        int shownMode = -1;
        engine->setShowWindowModeHandler([&](int mode) { shownMode = mode; });
        // The launch notification appears only once the clock has moved, and it must be there
        // before it can be activated.
        f->env().advance(1);
        f->idle.simulateInput();
        QVERIFY(f->notifications.simulateActivation(
            CountController::ResolveIdleNotificationIdentifier, UserNotifications::ActivationType(type), action));
        for (TimeRecordMO *record : idle)
            QCOMPARE(record->cState(), state);
        QCOMPARE(engine->countingCount(), running);
        QCOMPARE(shownMode, type == int(UserNotifications::ActivationType::ContentsClicked) ? 0 : -1);
    }

    void idleSheet()
    {
        TimeRecordMO *first = idleRecord(60);
        CountController *engine = f->engine();
        IdleResolveWindowController *controller = IdleResolveWindowController::sharedWindowController();
        QWidget mainWindow;
        controller->setTimeRecord(first);
        controller->beginSheetForWindow(&mainWindow);
        IdleSheet *sheet = controller->window();
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        // isHidden() tells the button's own flag, independent of whether its parents are on
        // screen. With a single idle work-time there is nothing else to apply the choice to.
        QVERIFY(sheet->applyToAllButton()->isHidden());

        TimeRecordMO *second = idleRecord(30);
        // Refreshes the open sheet after the set of idle records has changed; the button is
        // expected to show up, but unchecked.
        controller->prepaireForDisplay();
        QVERIFY(!sheet->applyToAllButton()->isHidden());
        QVERIFY(!sheet->applyToAllButton()->isChecked());

        // Row 1 restarts: the work-time ends where it went idle and a new one continues it.
        sheet->setSelectedRow(IdleSheet::RestartRow);
        sheet->clickResolve();
        QCOMPARE(first->cState(), State::Stopped);
        // The choice was not applied to all, so the second record must remain idle.
        QCOMPARE(second->cState(), State::Idle);
        QCOMPARE(engine->countingCount(), 1);
        QVERIFY(!sheet->isVisible());

        // Applied to all, row 2 stops every idle work-time at its last idle.
        controller->setTimeRecord(second);
        controller->beginSheetForWindow(&mainWindow);
        // Created while the engine is already running, so the resume at launch does not pick it
        // up.
        TimeRecordMO *third = idleRecord(10);
        controller->prepaireForDisplay();
        sheet->setSelectedRow(IdleSheet::StopAtLastIdleRow);
        sheet->applyToAllButton()->setChecked(true);
        sheet->clickResolve();
        QCOMPARE(second->cState(), State::Stopped);
        QCOMPARE(third->cState(), State::Stopped);
        // Its original ten minutes of work stay as they were; the ten minutes away are not added.
        QCOMPARE(third->cDuration(), 600.0f);
    }
};

QTEST_MAIN(IdleEngineTest)
#include "IdleEngineTest.moc"
