/*
 * Runs the counting engine on a fixture whose clock moves when a test advances it, and checks when
 * the reminder to count is delivered and which time and labels the counter shows. A test puts its
 * settings into the shared UserDefaults, asks the fixture for the engine, starts, stops or selects
 * work-times, and then advances the clock so that due timers run. Results are read from the
 * fixture's notification log or from the counter's getters. init() gives each test a new fixture
 * with one saved timeline, and work-times started without an item count on it.
 */
#include "engine/CountController.h"
#include "model/ClientMO.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/DateExtended.h"
#include "services/DefaultsKeys.h"
#include "support/EngineTestFixture.h"

#include <QTest>

using StopMode = TimeRecordMO::StopMode;
using Type = UserNotifications::ActivationType;

// The reminder to count and the counter values.
class CounterNotificationTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestFixture> f;
    // Set anew by init() and not owned here; it must not be used once cleanup() has dropped the
    // fixture.
    TimelineMO *m_timeline = nullptr;
    UserDefaults *defaults() { return UserDefaults::standardUserDefaults(); }
    // Counts in the delivery log and not among the notices on show: the log keeps those already
    // answered, so a snoozed reminder and its successor give 2.
    int reminders() const
    {
        int count = 0;
        for (const UserNotification &n : f->notifications.deliveryLog())
            count += n.identifier == CountController::CounterNotificationIdentifier;
        return count;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<EngineTestFixture>();
        m_timeline = f->timeline(QStringLiteral("Website"));
        QVERIFY(f->save());
        // Nobody touches the keyboard in these tests.
        defaults()->setInteger(0, DefaultsKeys::DetectIdle);
    }

    void cleanup() { f.reset(); }

    void reminderComesOnceAfterTheDelay_data()
    {
        QTest::addColumn<qint64>("delay");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("5 minutes") << qint64(5) << 300.0
                                   << QStringLiteral("Click to start a new Vorlo Task or snooze for 5 minutes.");
        QTest::newRow("1 minute") << qint64(1) << 60.0
                                  << QStringLiteral("Click to start a new Vorlo Task or snooze for 1 minute.");
        // The delay has a lower bound of one minute, and the text names the delay in use, not the
        // stored 0.
        QTest::newRow("0 is 1 minute") << qint64(0) << 60.0
                                       << QStringLiteral("Click to start a new Vorlo Task or snooze for 1 minute.");
        // The upper bound is 1440 minutes, 24 * 60 * 60 = 86400 seconds, so 99999 is cut down to
        // that.
        QTest::newRow("at most a day") << qint64(99999) << 86400.0
                                       << QStringLiteral("Click to start a new Vorlo Task or snooze for 1440 minutes.");
    }

    void reminderComesOnceAfterTheDelay()
    {
        QFETCH(qint64, delay);
        QFETCH(double, seconds);
        QFETCH(QString, text);
        defaults()->setInteger(delay, DefaultsKeys::CounterNotificationDelay);
        CountController *engine = f->engine();
        TimeRecordMO *record = engine->startWithItem(nullptr);
        // An hour of counting is longer than the 5 minute delay but must bring nothing: the delay
        // runs from the stop, not from the start.
        f->env().advance(3600);
        QCOMPARE(reminders(), 0);
        engine->stopTimeRecord(record, StopMode::User);

        // The reminder is due one second after the delay has passed: for 300 s nothing has come at
        // 300.5 s, and it is there at 301 s.
        f->env().advance(seconds + 0.5);
        QCOMPARE(reminders(), 0);
        f->env().advance(0.5);
        QCOMPARE(reminders(), 1);
        const UserNotification sent = f->notifications.deliveredNotifications().constFirst();
        QCOMPARE(sent.title, QStringLiteral("What are you working on ?"));
        QCOMPARE(sent.informativeText, text);
        QCOMPARE(sent.actionButtonTitle, QStringLiteral("Snooze"));
        // Never closed as expired: it waits for the user as the idle notice does.
        QCOMPARE(sent.persistence, UserNotification::Persistence::UntilAnswered);
        // Left unanswered, the reminder does not repeat, however many further delays go by.
        f->env().advance(3 * seconds);
        QCOMPARE(reminders(), 1);

        // Snoozed: the delay starts again from the click.
        QVERIFY(f->notifications.simulateActivation(
            CountController::CounterNotificationIdentifier, Type::ActionButtonClicked));
        QVERIFY(f->notifications.deliveredNotifications().isEmpty());
        // The same two steps as after the stop, so a snooze waits the full delay plus one second.
        f->env().advance(seconds + 0.5);
        QCOMPARE(reminders(), 1);
        f->env().advance(0.5);
        QCOMPARE(reminders(), 2);
    }

    void reminderRestartsAtWakeAndOnClick()
    {
        CountController *engine = f->engine();
        // A value that is no expected mode, so a handler that was not called shows up in the
        // comparison with 2.
        int shownMode = -1;
        engine->setShowWindowModeHandler([&](int mode) { shownMode = mode; });
        // Eight idle hours hold many delays of 5 minutes and still give a single reminder.
        f->env().advance(8 * 3600);
        QCOMPARE(reminders(), 1);
        f->session.simulateWake();
        // Counted from the wake, 300 s is just short and 301 s is due; time spent before the wake
        // does not count.
        f->env().advance(300);
        QCOMPARE(reminders(), 1);
        f->env().advance(1);
        QCOMPARE(reminders(), 2);

        QVERIFY(
            f->notifications.simulateActivation(CountController::CounterNotificationIdentifier, Type::ContentsClicked));
        QCOMPARE(shownMode, 2);
        // A click on the notice itself opens the window and starts the delay over too, so the
        // third reminder comes 301 s after it.
        f->env().advance(301);
        QCOMPARE(reminders(), 3);
        // Counting answers it.
        engine->startWithItem(nullptr);
        QVERIFY(f->notifications.deliveredNotifications().isEmpty());
    }

    void reminderStaysQuiet_data()
    {
        QTest::addColumn<bool>("switchedOn");
        QTest::addColumn<bool>("timelineOn");
        // Each row turns off one of the two switches and leaves the other on, which shows that
        // either alone is enough to keep the reminder away.
        QTest::newRow("switched off") << false << true;
        QTest::newRow("timeline without reminders") << true << false;
    }

    void reminderStaysQuiet()
    {
        QFETCH(bool, switchedOn);
        QFETCH(bool, timelineOn);
        defaults()->setBool(switchedOn, DefaultsKeys::CounterNotification);
        m_timeline->setCounterNotifications(timelineOn);
        // Asked for after both switches are set, so the engine starts with them; its result is not
        // needed.
        f->engine();
        f->env().advance(3600);
        QCOMPARE(reminders(), 0);
    }

    void counterValues_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("range");
        QTest::addColumn<float>("goalPerDay");
        QTest::addColumn<float>("goalPerMonth");
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<bool>("billableOnly");
        QTest::addColumn<double>("time");
        QTest::addColumn<QString>("rangeLabel");
        // 5 h finished today (1 h of it billed), 2 h finished weeks ago, 1 h on another timeline, 1 h running.
        QTest::newRow("work-time, today") << 1 << 1 << 0.f << 0.f << false << false << 3600.0 << "Day";
        // 5 h finished plus 1 h running; the hour on the other timeline is left out.
        QTest::newRow("timeline, today") << 3 << 1 << 0.f << 0.f << false << false << 6 * 3600.0 << "Day";
        // The 2 h of weeks ago come on top of the 6 h of today.
        QTest::newRow("timeline, all time") << 3 << 5 << 0.f << 0.f << false << false << 8 * 3600.0 << "";
        // Billed work is taken off: 6 h less the 1 h already billed.
        QTest::newRow("timeline, billable only") << 3 << 1 << 0.f << 0.f << false << true << 5 * 3600.0 << "Day";
        // A goal shows what is left of it: 8 h less the 6 h done today.
        QTest::newRow("goal of the day") << 4 << 1 << 8.f << 0.f << false << false << 2 * 3600.0 << "Day";
        // The week gets a quarter of the month's goal: 160 / 4 = 40 h, less the 6 h of today,
        // leaves 34 h.
        QTest::newRow("goal of the week") << 4 << 2 << 0.f << 160.f << false << false << 34 * 3600.0 << "Week";
        // All time has no length to set a goal against, so the time is 0 and the label a question
        // mark although both goals are set.
        QTest::newRow("goal over all time") << 4 << 5 << 8.f << 160.f << false << false << 0.0 << "?";
        QTest::newRow("goal of 0") << 4 << 1 << 0.f << 0.f << false << false << 0.0 << "?";
        QTest::newRow("client") << 5 << 1 << 0.f << 0.f << true << false << 6 * 3600.0 << "Day";
        // Without a client the time is 0, but the label still names the period.
        QTest::newRow("no client") << 5 << 1 << 0.f << 0.f << false << false << 0.0 << "Day";
        // Both timelines count: 5 h and 1 h finished, and 1 h running.
        QTest::newRow("everything") << 6 << 1 << 0.f << 0.f << false << false << 7 * 3600.0 << "Day";
    }

    void counterValues()
    {
        QFETCH(int, mode);
        QFETCH(int, range);
        QFETCH(float, goalPerDay);
        QFETCH(float, goalPerMonth);
        QFETCH(bool, withClient);
        QFETCH(bool, billableOnly);
        QFETCH(double, time);
        QFETCH(QString, rangeLabel);
        defaults()->setInteger(mode, DefaultsKeys::CounterDisplayMode);
        defaults()->setInteger(range, DefaultsKeys::CounterDisplayTimeRange);
        defaults()->setBool(billableOnly, QStringLiteral("counterDisplayBillableOnly"));
        m_timeline->setGoalPerDay(goalPerDay);
        m_timeline->setGoalPerMonth(goalPerMonth);
        if (withClient) {
            auto client = f->context()->insertNewObject<ClientMO>(ClientMO::EntityName);
            m_timeline->setClient(client);
        }
        TimelineMO *other = f->timeline(QStringLiteral("Other"), 2);
        const QDateTime today = DateExtended::dayStartOfDateCalendar(Clock::now());
        // The work-times of today start at 0:01, 5:00 and 7:00 and do not overlap; the one 40 days
        // back lies outside the day and the week.
        f->finished(m_timeline, today.addSecs(60), 4 * 3600);
        f->finished(m_timeline, today.addSecs(5 * 3600), 3600)->setBilled(today);
        f->finished(m_timeline, today.addDays(-40), 2 * 3600);
        f->finished(other, today.addSecs(7 * 3600), 3600);
        QVERIFY(f->save());

        CountController *engine = f->engine();
        engine->startWithItem(nullptr);
        f->env().advance(3600);
        QCOMPARE(engine->counterTime(), time);
        QCOMPARE(engine->counterLabelRange(), rangeLabel);
        // In goal mode the value is a remainder, so it may fall below zero; the other modes add up
        // times and may not.
        QVERIFY(engine->counterTime() >= 0 || mode == 4);
    }

    // Goal mode for a work-time without a timeline: nothing to count towards, 0 even while counting.
    void goalWithoutATimelineCountsZero()
    {
        defaults()->setInteger(4, DefaultsKeys::CounterDisplayMode);
        defaults()->setInteger(1, DefaultsKeys::CounterDisplayTimeRange);
        // With 8 h set on the timeline, a goal wrongly taken from there would show as a value
        // other than 0.
        m_timeline->setGoalPerDay(8);
        TimeRecordMO *loose
            = f->finished(m_timeline, DateExtended::dayStartOfDateCalendar(Clock::now()).addSecs(60), 600);
        loose->setTimeline(nullptr);
        QVERIFY(f->save());
        CountController *engine = f->engine();
        engine->setSelectedTableItem(loose);
        // Setting the flag only marks the value as out of date; the counter is worked out when the
        // clock is advanced.
        engine->setCounterRecalculate(true);
        f->env().advance(1);
        QCOMPARE(engine->counterTime(), 0.0);
        QCOMPARE(engine->counterLabelScope(), QStringLiteral("Goal"));
        QCOMPARE(engine->counterLabelRange(), QStringLiteral("Day"));
    }

    // At launch, before any row or start, the band names the stored scope and period.
    void labelsAtLaunchNameTheStoredScopeAndPeriod()
    {
        defaults()->setInteger(3, DefaultsKeys::CounterDisplayMode);
        defaults()->setInteger(2, DefaultsKeys::CounterDisplayTimeRange);
        CountController *engine = f->engine();
        f->env().advance(1);
        QCOMPARE(engine->counterTime(), 0.0);
        QCOMPARE(engine->counterLabelScope(), m_timeline->title());
        QCOMPARE(engine->counterLabelRange(), QStringLiteral("Week"));
    }

    void counterWithoutSubjectOrSelection()
    {
        TimeRecordMO *yesterday
            = f->finished(m_timeline, DateExtended::dayStartOfDateCalendar(Clock::now()).addSecs(-7200), 600);
        QVERIFY(f->save());
        CountController *engine = f->engine();
        // A marker text: with nothing running or selected, an update must leave the scope label
        // alone.
        engine->setCounterLabelScope(QStringLiteral("kept"));
        engine->updateCounterValues();
        QCOMPARE(engine->counterTime(), 0.0);
        QCOMPARE(engine->counterLabelScope(), QStringLiteral("kept"));

        // A work-time of yesterday selected, counted over today: nothing.
        engine->setSelectedTableItem(yesterday);
        QVERIFY(engine->counterRecalculate());
        // Advancing by zero seconds runs what is already due, here the recalculation the selection
        // asked for.
        f->env().advance(0);
        QCOMPARE(engine->counterTime(), 0.0);
        defaults()->setInteger(5, DefaultsKeys::CounterDisplayTimeRange);
        engine->setCounterRecalculate(true);
        f->env().advance(0);
        // Over all time the selected work-time counts in full, its 600 s.
        QCOMPARE(engine->counterTime(), 600.0);
    }

    void counterStartsOverOnANewDay()
    {
        const QDateTime today = DateExtended::dayStartOfDateCalendar(Clock::now());
        f->env().clock()->setDateTime(today.addSecs(24 * 3600 - 1800)); // half past eleven at night
        f->finished(m_timeline, today.addSecs(3600), 3600);
        QVERIFY(f->save());
        defaults()->setInteger(3, DefaultsKeys::CounterDisplayMode);
        CountController *engine = f->engine();
        engine->startWithItem(nullptr);
        f->env().advance(1200);
        // At 23:50: the finished hour plus the 20 minutes since 23:30.
        QCOMPARE(engine->counterTime(), 3600.0 + 1200.0);
        // After midnight only today's work counts, the running work-time included.
        f->env().advance(1200);
        // At 0:10 the hour finished before midnight is gone, but the running work-time counts with
        // its full 40 minutes, not just the 10 since midnight.
        QCOMPARE(engine->counterTime(), 2400.0);
    }
};

// The tests open no window, so no GUI application is made. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(CounterNotificationTest)
#include "CounterNotificationTest.moc"
