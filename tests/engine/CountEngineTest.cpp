/*
 * Checks how CountController starts, counts, publishes, saves, stops and restores work-times,
 * driving it through a fixture that is rebuilt for each test and data row. Tests usually set user
 * defaults and create timelines and finished records first, then ask the fixture for the engine.
 * From there time moves through env().advance(), after which the engine, the records or the stored
 * data are compared with Clock::now() or with fixed numbers. Where persistence matters, the
 * fixture is restarted and the record is looked up again by its buid, so that what reached the
 * store is what gets compared.
 */
#include "engine/CountController.h"
#include "model/AdditionContextMO.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineLocationMO.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "services/CurrencyController.h"
#include "services/DateExtended.h"
#include "services/DefaultsKeys.h"
#include "store/CoreDataController.h"
#include "support/EngineTestFixture.h"
#include "support/ModelFakeHooks.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using StopMode = TimeRecordMO::StopMode;
using State = TimeRecordMO::WorkTimeState;
// QTest::addColumn and QFETCH carry values in a QVariant, which needs the enum registered as a
// metatype. This has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(State)

namespace {
// Names the engine action that a row of undoStopsAtTheEnginesWork performs. The order has no
// meaning, but each value needs its own case in that test's switch.
enum class EngineWork { Start, Stop, Continue, IdleContinued, IdleStopped, IdleRestarted };
}
Q_DECLARE_METATYPE(EngineWork)

class CountEngineTest : public QObject {
    Q_OBJECT

private:
    // Owned per test: init() fills it and cleanup() empties it. Pointers obtained from it must not
    // be kept from one test or row to the next.
    std::unique_ptr<EngineTestFixture> f;
    UserDefaults *defaults() { return UserDefaults::standardUserDefaults(); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so rows cannot
    // see each other's records or engine.
    void init() { f = std::make_unique<EngineTestFixture>(); }
    // Runs even when a QVERIFY or QCOMPARE has left the test early, so the old fixture is gone
    // before the next one is built.
    void cleanup() { f.reset(); }

    void countingBeginsAndEndsWithTheRunningList()
    {
        TimelineMO *a = f->timeline(QStringLiteral("A"));
        TimelineMO *b = f->timeline(QStringLiteral("B"), 2);
        // A finished record on B serves later as the item to start from, which is how the second
        // start lands on B and not on A.
        TimeRecordMO *earlierOnB = f->finished(b, Clock::now().addSecs(-3600), 600);
        CountController *engine = f->engine();
        QVERIFY(!engine->counting());
        QCOMPARE(engine->refreshInterval(), CountController::IdleRefreshSeconds);

        TimeRecordMO *first = engine->startWithItem(nullptr);
        QCOMPARE(first->timeline(), a);
        QVERIFY(engine->counting());
        QCOMPARE(engine->refreshInterval(), CountController::CountingRefreshSeconds);
        // Read right after the start, without advancing, so it is also the time of the first
        // publish. The next one is due 60 s later: at 59 s the date is unchanged, at 60 s it has
        // moved.
        const QDateTime began = Clock::now();
        f->env().advance(59);
        QCOMPARE(engine->lastPublishDate(), began);
        QVERIFY(f->context()->hasChanges());
        f->env().advance(1);
        QCOMPARE(engine->lastPublishDate(), began.addSecs(60));
        // The periodic save follows shortly after the publish, not in the same instant. A tenth of
        // a second lets it run, yet ends before the next one-second rewrite of the live duration
        // would dirty the context again.
        f->env().advance(0.1);
        QVERIFY2(!f->context()->hasChanges(), "the periodic save has run");

        // A second timeline counts in parallel; the newest leads and is followed by the counter.
        TimeRecordMO *second = engine->startWithItem(earlierOnB);
        QCOMPARE(second->timeline(), b);
        // The list is ordered newest start first, so its head is the record that
        // lastStartedTimeRecord() returns.
        QCOMPARE(engine->currentCountingTimeRecords(), (QList<TimeRecordMO *> { second, first }));
        QCOMPARE(engine->lastStartedTimeRecord(), second);
        QCOMPARE(engine->countingCount(), 2);

        // Stopping the leader hands the lead to the work-time still running, and counting goes on.
        // Only when the second stop empties the list does the engine fall back to the idle refresh
        // interval.
        QVERIFY(engine->stopTimeRecord(second, StopMode::User));
        QCOMPARE(engine->lastStartedTimeRecord(), first);
        QVERIFY(engine->counting());
        f->env().advance(30);
        QVERIFY(engine->stopTimeRecord(first, StopMode::User));
        QVERIFY(!engine->counting());
        QVERIFY(!engine->lastStartedTimeRecord());
        QCOMPARE(engine->refreshInterval(), CountController::IdleRefreshSeconds);
        QCOMPARE(engine->countingStopTime(), Clock::now());
    }

    void stopModes_data()
    {
        // Held as a plain int so that a row can pass 7, which the engine must refuse without
        // touching the record.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("subText");
        QTest::addColumn<float>("duration");
        // 120 s have passed; 30 s is what was stored last.
        QTest::newRow("user: up to now") << 0 << true << State::Stopped << QStringLiteral("Recent") << 120.0f;
        QTest::newRow("idle: up to now") << 1 << true << State::Idle << QStringLiteral("Idle") << 120.0f;
        QTest::newRow("idle resolved: kept") << 2 << true << State::Stopped << QStringLiteral("Recent") << 30.0f;
        QTest::newRow("launch: kept") << 3 << true << State::Idle << QStringLiteral("Idle") << 30.0f;
        // A refused stop leaves the record counting, so its duration reads as the 120 s elapsed
        // and not as the 30 s set before.
        QTest::newRow("unknown: nothing") << 7 << false << State::Counting << QString() << 120.0f;
    }

    void stopModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, answer);
        QFETCH(State, state);
        QFETCH(QString, subText);
        QFETCH(float, duration);
        f->timeline(QStringLiteral("A"));
        CountController *engine = f->engine();
        TimeRecordMO *record = engine->startWithItem(nullptr);
        f->env().advance(120);
        // Set after the advance so that the stored value and the elapsed time differ. A mode that
        // stops at now must give 120, one that keeps the stored value must give 30.
        record->setCDuration(30);

        QCOMPARE(engine->stopTimeRecord(record, static_cast<StopMode>(mode)), answer);
        QCOMPARE(record->cState(), state);
        QCOMPARE(record->subText1(), subText);
        QCOMPARE(record->cDuration(), duration);
        QCOMPARE(engine->counting(), state == State::Counting);
    }

    void dayEndIsTheLatestEndOfTheStartDay()
    {
        TimelineMO *a = f->timeline(QStringLiteral("A"));
        const QDateTime today = DateExtended::dayStartOfDateCalendar(Clock::now());
        const QDateTime yesterday = today.addDays(-1);
        const QDateTime dayBefore = today.addDays(-2);
        TimeRecordMO *longOne = f->finished(a, yesterday.addSecs(8 * 3600), 10 * 3600); // ends 18:00
        TimeRecordMO *lastStarted = f->finished(a, yesterday.addSecs(12 * 3600), 3600); // ends 13:00
        // Starts at 23:30 two days ago and ends at 00:30 yesterday, which is yesterday plus 1800
        // s.
        TimeRecordMO *overMidnight = f->finished(a, dayBefore.addSecs(23 * 3600 + 1800), 3600);
        TimeRecordMO *current = f->finished(a, today.addSecs(3600), 60);
        QVERIFY(f->save());
        CountController *engine = f->engine();

        // For a record that started today the day is not over, so the answer is the present time
        // and not the end of its 60 s.
        QCOMPARE(engine->lastWorkingTimeOfDayForTimeRecord(current), Clock::now());
        // Asked for the record that ended at 13:00, the engine answers 18:00, because the longer
        // one begun earlier that day ended later.
        QCOMPARE(engine->lastWorkingTimeOfDayForTimeRecord(lastStarted), yesterday.addSecs(18 * 3600));
        // Its own start day decides, not the day it ended on.
        QCOMPARE(engine->lastWorkingTimeOfDayForTimeRecord(overMidnight), yesterday.addSecs(1800));

        // Cached until the inspector says the day changed.
        longOne->setCDuration(11 * 3600);
        // The longer record now ends at 08:00 plus 11 h, so 19:00, but the answer worked out
        // before is still given.
        QCOMPARE(engine->lastWorkingTimeOfDayForTimeRecord(lastStarted), yesterday.addSecs(18 * 3600));
        // The changed record is the long one, while the one passed here is another of the same
        // day. Invalidating through either drops the end kept for the whole day.
        engine->invalidateLastWorkingTimeOfDayForTimeRecord(lastStarted);
        QCOMPARE(engine->lastWorkingTimeOfDayForTimeRecord(lastStarted), yesterday.addSecs(19 * 3600));

        // A day without finished work-times has no end, and is asked again next time.
        TimeRecordMO *gone = f->finished(a, today.addDays(-5).addSecs(3600), 60);
        // A defunct record does not count towards its day's end, and being the only one there it
        // leaves the day without any.
        gone->setDefunct(true);
        QVERIFY(!engine->lastWorkingTimeOfDayForTimeRecord(gone).isValid());
        // Starts at 02:00 and lasts 60 s, so the day now ends at 7200 + 60 = 7260 s. Had the
        // invalid answer been kept, this record would go unnoticed.
        f->finished(a, today.addDays(-5).addSecs(7200), 60);
        QCOMPARE(engine->lastWorkingTimeOfDayForTimeRecord(gone), today.addDays(-5).addSecs(7260));
    }

    // The band and the status item build their text once a second, for time and revenue together.
    // Where neither shows revenue, its seconds are not worked out, yet a read answers it as of now.
    void counterTimeAndRevenueAreToldOnceASecond_data()
    {
        QTest::addColumn<QString>("shownBy"); // the setting that shows revenue, or none
        QTest::newRow("band") << DefaultsKeys::CounterShowRevenue;
        QTest::newRow("status item") << DefaultsKeys::MenuBarDisplayRevenue;
        QTest::newRow("neither") << QString();
    }

    void counterTimeAndRevenueAreToldOnceASecond()
    {
        QFETCH(QString, shownBy);
        if (!shownBy.isEmpty())
            defaults()->setBool(true, shownBy);
        // Counted in the currency it is shown in, so that no rate comes into it.
        defaults()->setObject(u"EUR"_qs, DefaultsKeys::DefaultCurrency);
        // 36 an hour divided by 3600 s is 0.01 a second, which makes the expected revenue easy to
        // read off the seconds.
        f->timeline(QStringLiteral("A"))->setRevenuePerHour(36);
        CountController *engine = f->engine();
        engine->startWithItem(nullptr);
        // Moves half a second off the one-second beat. Advancing 3 s then goes from 0.5 to 3.5 and
        // crosses exactly the beats at 1, 2 and 3. The spies are created afterwards, so signals
        // from the start are not counted.
        f->env().advance(0.5);
        QSignalSpy time(engine, &CountController::counterTimeChanged);
        QSignalSpy revenue(engine, &CountController::counterRevenueChanged);
        QSignalSpy both(engine, &CountController::counterValuesChanged);
        const int told = shownBy.isEmpty() ? 0 : 1;
        QObject listener;
        // Checks the order of the signals: when the combined one arrives, time and, if shown,
        // revenue must already have been told. Qt calls slots in the order they were connected, so
        // the spy named both has counted the current signal by then. Connecting this listener
        // before that spy would leave its count one behind.
        connect(engine, &CountController::counterValuesChanged, &listener, [&] {
            QCOMPARE(time.count(), both.count());
            QCOMPARE(revenue.count(), both.count() * told);
        });
        f->env().advance(3);
        QCOMPARE(time.count(), 3);
        QCOMPARE(revenue.count(), 3 * told);
        QCOMPARE(both.count(), 3);
        // 36 an hour: a hundredth a second, as of the last second.
        QCOMPARE(engine->counterRevenue(), double(0.03f));
        QCOMPARE(engine->lastStartedTimeRecordRevenue(), double(0.03f));
        // Shown from now on, it is told from the next second on.
        disconnect(engine, nullptr, &listener, nullptr);
        // The listener is disconnected first because its expectation uses the old value of told.
        // In the row where neither shows revenue it expects no revenue signals, and the next
        // second brings one.
        defaults()->setBool(true, DefaultsKeys::CounterShowRevenue);
        f->env().advance(1);
        QCOMPARE(revenue.count(), 3 * told + 1);
        QCOMPARE(engine->counterRevenue(), double(0.04f));
        // Set on their own, each value still tells.
        engine->setCounterTime(1);
        // Three beats, one more after the setting changed, and one from setCounterTime() make
        // five.
        QCOMPARE(both.count(), 5);
    }

    // The counter adds the running work-time to a sum in the default currency: its revenue is
    // converted first, at the rate stored either way round.
    void runningRevenueIsCountedInTheDefaultCurrency_data()
    {
        QTest::addColumn<QString>("timelineCurrency");
        QTest::addColumn<QVariantList>("rates");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("factorLater"); // after a USD to EUR rate of 0.5 is entered
        QTest::addColumn<QStringList>("unconverted");
        // Builds a rate entry as the defaults hold it: one unit of the first currency is worth
        // value units of the second.
        const auto rate = [](const QString &from, const QString &to, double value) {
            return QVariantMap { { u"CurrencyCode1"_qs, from }, { u"CurrencyCode2"_qs, to }, { u"Rate"_qs, value } };
        };
        const QVariantList usdToEur { rate(u"USD"_qs, u"EUR"_qs, 0.92) };
        QTest::newRow("direct rate") << u"USD"_qs << usdToEur << 0.92 << 0.5 << QStringList();
        // Only EUR to USD is stored, so USD is converted by 1 / 1.25 = 0.8. Once a direct USD to
        // EUR rate of 0.5 is entered, it takes precedence over the inverse.
        QTest::newRow("inverse rate") << u"USD"_qs << QVariantList { rate(u"EUR"_qs, u"USD"_qs, 1.25) } << 0.8 << 0.5
                                      << QStringList();
        QTest::newRow("default currency") << u"EUR"_qs << usdToEur << 1.0 << 1.0 << QStringList();
        // Without a rate the amount is added as it stands, with factor 1, and its currency is
        // reported as unconverted. The USD rate entered later changes nothing for CHF.
        QTest::newRow("no rate") << u"CHF"_qs << usdToEur << 1.0 << 1.0 << QStringList { u"CHF"_qs };
    }
    void runningRevenueIsCountedInTheDefaultCurrency()
    {
        QFETCH(QString, timelineCurrency);
        QFETCH(QVariantList, rates);
        QFETCH(double, factor);
        QFETCH(double, factorLater);
        QFETCH(QStringList, unconverted);
        defaults()->setObject(rates, u"Currencies"_qs);
        defaults()->setObject(u"EUR"_qs, DefaultsKeys::DefaultCurrency);
        defaults()->setBool(true, DefaultsKeys::MenuBarDisplayRevenue);
        defaults()->setInteger(1, DefaultsKeys::CounterDisplayTimeRange); // the day
        defaults()->setInteger(3, DefaultsKeys::CounterDisplayMode); // the timeline
        TimelineMO *line = f->timeline(QStringLiteral("A"));
        line->setCurrency(timelineCurrency);
        line->setRevenuePerHour(120);
        TimeRecordMO *earlier = f->finished(line, Clock::now().addSecs(-7200), 1800); // 60 in its currency
        earlier->setCurrency(timelineCurrency);
        CountController *engine = f->engine();
        TimeRecordMO *running = engine->startWithItem(nullptr);
        QCOMPARE(running->currency(), timelineCurrency);
        // The last beat was at 18 s, so the counter shows 1800 + 18 = 1818 s. The extra half
        // second keeps the check away from a beat.
        f->env().advance(18.5);
        QCOMPARE(engine->counterTime(), 1818.0);
        // 120 an hour for 18 s is 0.60 of its own currency.
        QVERIFY2(qAbs(engine->counterRevenue() - 60.6 * factor) < 1e-4,
            qPrintable(QString::number(engine->counterRevenue())));
        QCOMPARE(engine->counterUnconvertedCurrencies(), unconverted);

        // A rate entered meanwhile counts from the next turn on, for the sum and the running part.
        CurrencyController::sharedCurrencyController()->appendItem(
            std::make_shared<CurrencyItem>(u"USD"_qs, u"EUR"_qs, 0.5));
        // Runs what is due without moving the clock, so the amount is still 60.6 before
        // conversion. At the new rate of 0.5 a USD timeline gives 30.3.
        f->env().advance(0);
        QVERIFY2(qAbs(engine->counterRevenue() - 60.6 * factorLater) < 1e-4,
            qPrintable(QString::number(engine->counterRevenue())));
    }

    // The kept day of a start belongs to the zone it was worked out in.
    void dayEndFollowsTheTimeZone()
    {
        const QByteArray zone = qgetenv("TZ");
        // Puts the zone back even if a check leaves the test early, since the environment is
        // shared by the whole process. A null value means TZ was not set at all, which is
        // different from set but empty.
        const auto restore = qScopeGuard([zone] { zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone); });
        qputenv("TZ", "UTC");
        const auto utc = [](int day, int hour, int minute) {
            return QDateTime(QDate(2026, 1, day), QTime(hour, minute), Qt::UTC);
        };
        // Moves the clock to a fixed date, because the expected ends below are absolute times and
        // the zone offset depends on the season. Berlin is one hour ahead of UTC in January.
        f->env().advance(double(Clock::now().secsTo(utc(6, 9, 0)))); // Tuesday 2026-01-06, 09:00 UTC
        TimelineMO *a = f->timeline(QStringLiteral("A"));
        f->finished(a, utc(4, 20, 0), 3600);
        TimeRecordMO *lateStart = f->finished(a, utc(4, 23, 30), 600); // Monday 00:30 in Berlin
        f->finished(a, utc(5, 0, 30), 3600);
        QVERIFY(f->save());
        CountController *engine = f->engine();

        // In UTC the record shares 4 January with the one ending at 21:00, so its own end at 23:40
        // is the latest.
        QCOMPARE(engine->lastWorkingTimeOfDayForTimeRecord(lateStart), utc(4, 23, 40));
        qputenv("TZ", "Europe/Berlin");
        // In Berlin the same start falls on 5 January, together with the record that runs until
        // 01:30 UTC. An end kept under the UTC day must not be returned here.
        QCOMPARE(engine->lastWorkingTimeOfDayForTimeRecord(lateStart), utc(5, 1, 30));
        qputenv("TZ", "UTC");
        QCOMPARE(engine->lastWorkingTimeOfDayForTimeRecord(lateStart), utc(4, 23, 40));
        // Today is the zone's today too: 23:30 UTC on Tuesday is Wednesday in Berlin.
        f->env().advance(14.5 * 3600);
        TimeRecordMO *tuesday = f->finished(a, utc(6, 12, 0), 60);
        QCOMPARE(engine->lastWorkingTimeOfDayForTimeRecord(tuesday), Clock::now());
        qputenv("TZ", "Europe/Berlin");
        // Berlin is already at 00:30 on Wednesday, so Tuesday is a past day and gives its real
        // end, 12:00 plus 60 s.
        QCOMPARE(engine->lastWorkingTimeOfDayForTimeRecord(tuesday), utc(6, 12, 1));
    }

    void quitAndCrashLoseNoWork_data()
    {
        QTest::addColumn<bool>("cleanQuit");
        QTest::addColumn<bool>("detectIdle");
        QTest::addColumn<int>("away");
        QTest::addColumn<State>("state");
        QTest::addColumn<float>("least");
        QTest::addColumn<float>("most");
        // Counted for 600 s before the program ended; the idle limit is 15 minutes.
        QTest::newRow("quit, back in 5 minutes") << true << true << 300 << State::Counting << 900.0f << 900.0f;
        QTest::newRow("quit, back in 2 hours") << true << true << 7200 << State::Idle << 600.0f << 600.0f;
        QTest::newRow("quit without idle detection") << true << false << 7200 << State::Idle << 600.0f << 600.0f;
        // No final save happens in a crash. The periodic one runs once a minute, so up to 60 s may
        // be lost and the duration is accepted from 540 to 600.
        QTest::newRow("crash, back in 2 hours") << false << true << 7200 << State::Idle << 540.0f << 600.0f;
    }

    void quitAndCrashLoseNoWork()
    {
        QFETCH(bool, cleanQuit);
        QFETCH(bool, detectIdle);
        QFETCH(int, away);
        QFETCH(State, state);
        QFETCH(float, least);
        QFETCH(float, most);
        defaults()->setInteger(detectIdle ? 1 : 0, DefaultsKeys::DetectIdle);
        f->timeline(QStringLiteral("A"));
        QVERIFY(f->save());
        f->idle.setBackend(IdleTimeSource::Backend::Unavailable);
        // Only the buid is carried over the restart; the record itself is fetched again from the
        // store afterwards.
        const QString buid = f->engine()->startWithItem(nullptr)->buid();
        f->env().advance(600);
        if (cleanQuit)
            f->engine()->applicationWillTerminate();
        f->restart();
        // The time away has to pass before engine() is asked for again, since the engine judges
        // the gap when it takes up the stored record.
        f->env().advance(away);

        CountController *engine = f->engine();
        TimeRecordMO *record = f->recordWithBuid(buid);
        QVERIFY(record);
        QCOMPARE(record->cState(), state);
        QVERIFY2(record->cDuration() >= least && record->cDuration() <= most,
            qPrintable(QString::number(record->cDuration())));
        QCOMPARE(engine->counting(), state == State::Counting);
        // After the restart the shared interface must lead to the new engine. The cast makes both
        // sides the same pointer type for the comparison.
        QCOMPARE(CountingEngineInterface::shared().get(), static_cast<CountingEngineInterface *>(engine));
    }

    // The live duration rewritten every second while counting does not push the autosave back:
    // an edit made meanwhile reaches the store within the autosave delay.
    void anEditWhileCountingIsSavedWithinTheAutosaveDelay()
    {
        f->timeline(QStringLiteral("A"));
        QVERIFY(f->save());
        TimeRecordMO *record = f->engine()->startWithItem(nullptr);
        const QString buid = record->buid();
        f->env().advance(5);
        record->setTitle(QStringLiteral("Edited while counting"));
        // Steps second by second so that live rewrites fall between the edit and its save. Only 8
        // s have been counted by the end, so the save made once a minute cannot be what stores the
        // title.
        for (int second = 0; second < 3; ++second)
            f->env().advance(1);
        f->restart(); // a crash: only what was saved is there
        TimeRecordMO *stored = f->recordWithBuid(buid);
        QVERIFY(stored);
        QCOMPARE(stored->title(), QStringLiteral("Edited while counting"));
    }

    // A full disk while counting: the periodic save tells the user without waiting, the counter
    // and the next publish run on while the message is shown, and once there is room again the
    // next round saves by itself.
    void aFullDiskWhileCountingHoldsNothingUp()
    {
        f->timeline(QStringLiteral("A"));
        QVERIFY(f->save());
        CountController *engine = f->engine();
        TimeRecordMO *record = engine->startWithItem(nullptr);
        const QString buid = record->buid();
        f->env().advance(60.1);
        QVERIFY(!f->context()->hasChanges());

        PersistentStoreCoordinator *store = f->store().controller()->persistentStoreCoordinator();
        QVERIFY(store->checkpoint());
        // Limiting the database to its present number of pages makes SQLite report it as full as
        // soon as a write needs another page. The checkpoint comes first so that the count is
        // taken from a settled file.
        const qint64 pages = store->database().scalar(QStringLiteral("PRAGMA page_count"))->toLongLong();
        QVERIFY(store->database().exec(QStringLiteral("PRAGMA max_page_count = ") + QString::number(pages)));
        // Long enough that storing it needs new pages, so the following saves fail.
        record->setTitle(QString(200000, QLatin1Char('x')));

        RecordingErrorPresenter &presenter = f->store().presenter();
        QList<bool> armedWhileShown;
        // Called while a message is up. It notes whether the next publish is still scheduled at
        // that moment, and a single false in the list fails the test.
        presenter.whileShown = [&] {
            armedWhileShown.append(Scheduler::shared()->isArmed(
                engine, QStringLiteral("schedulePublishReset"), int(CountController::PublishReset::Continue)));
        };
        QSignalSpy refreshed(engine, &CountController::refreshed);
        const QDateTime full = Clock::now();
        // Three minutes cover three periodic rounds, so publishing must outlast repeated failures
        // and not just the first.
        f->env().advance(180);
        QVERIFY(f->context()->hasChanges());
        QVERIFY(!presenter.errors.isEmpty());
        // Equal sizes mean that each error went through the notification that does not wait for
        // the user.
        QCOMPARE(presenter.errors.size(), presenter.notified.size()); // nothing modal
        QVERIFY(!armedWhileShown.contains(false));
        QVERIFY(engine->lastPublishDate() >= full.addSecs(120));
        // About 180 refreshes are due in 180 s. The lower bound leaves some slack while still
        // ruling out a counter that stood still.
        QVERIFY(refreshed.count() >= 150);

        QVERIFY(store->database().exec(QStringLiteral("PRAGMA max_page_count = 1073741823")));
        // Slightly more than one publish period, so a full round is sure to fall into it. Nothing
        // is edited here: the pending title must be saved by that round alone.
        f->env().advance(61);
        f->restart(); // a crash: only what was saved is there
        TimeRecordMO *stored = f->recordWithBuid(buid);
        QVERIFY(stored);
        QCOMPARE(stored->title().size(), 200000);
    }

    void currentTimelineFollowsThePlace()
    {
        TimelineMO *a = f->timeline(QStringLiteral("A"), 1);
        TimelineMO *b = f->timeline(QStringLiteral("B"), 2);
        TimelineMO *c = f->timeline(QStringLiteral("C"), 3);
        // Makes a place that counts as entered and offers the given timelines. The remembered one
        // is stored by buid, and an empty string stands for none.
        auto place = [this](double radius, const QList<TimelineMO *> &timelines, TimelineMO *remembered) {
            auto location = f->context()->insertNewObject<TimelineLocationMO>(TimelineLocationMO::EntityName);
            location->setRadius(radius);
            location->setInsideLocation(1);
            for (TimelineMO *timeline : timelines)
                timeline->addLocationsObject(location);
            location->setCurrentTimeline(remembered ? remembered->buid() : QString());
            return location;
        };
        TimelineLocationMO *office = place(50, { b, c }, b);
        // Both places are entered at once and remember different timelines. The office, with the
        // smaller radius of 50, is the one expected to decide.
        TimelineLocationMO *campus = place(200, { a, c }, c);
        CountController *engine = f->engine();
        const QString stored = defaults()->stringForKey(QStringLiteral("DefaultTimeline"));
        QCOMPARE(stored, a->buid());

        // While location timelines are switched off, the entered places have no say and the stored
        // default is used.
        QCOMPARE(engine->adjustedCurrentTimeline(), a);
        defaults()->setBool(true, DefaultsKeys::ShowLocationTimelines);
        // The setting is in place before the notice of changed regions is posted, and the place's
        // timeline is expected right after it.
        NotificationCenter::defaultCenter()->post(CountController::ChangeOfRegionsNotification);
        QCOMPARE(engine->currentTimeline(), b);

        // The choice is the office's; the stored default is left alone.
        engine->setCurrentTimeline(c);
        QCOMPARE(office->currentTimeline(), c->buid());
        QCOMPARE(campus->currentTimeline(), c->buid());
        QCOMPARE(defaults()->stringForKey(QStringLiteral("DefaultTimeline")), stored);

        // Nothing remembered: the place's own first timeline, still without touching the default.
        office->setCurrentTimeline(QString());
        // The office offers B with number 2 and C with number 3, and C is the one taken.
        QCOMPARE(engine->adjustedCurrentTimeline(), c);
        office->setCurrentTimeline(QStringLiteral("no-such-timeline"));
        // A remembered buid that matches no timeline is treated like nothing remembered.
        QCOMPARE(engine->adjustedCurrentTimeline(), c);
        QCOMPARE(defaults()->stringForKey(QStringLiteral("DefaultTimeline")), stored);

        office->setInsideLocation(0);
        campus->setInsideLocation(0);
        NotificationCenter::defaultCenter()->post(CountController::ChangeOfRegionsNotification);
        // With both places left, the engine returns to the stored default, which is still A
        // because the choices made at the office never overwrote it.
        QCOMPARE(engine->currentTimeline(), a);
    }

    void selectNextTimelineWrapsAndSkipsArchived()
    {
        TimelineMO *low = f->timeline(QStringLiteral("Low"), 1);
        TimelineMO *high = f->timeline(QStringLiteral("High"), 3);
        TimelineMO *middle = f->timeline(QStringLiteral("Middle"), 2);
        TimelineMO *archived = f->timeline(QStringLiteral("Archived"), 4);
        // It has the highest number, so it would be the first stop after the wrap if archived
        // timelines were not skipped.
        archived->setArchived(true);
        CountController *engine = f->engine();
        QCOMPARE(engine->currentTimeline(), low);

        QVERIFY(engine->selectNextTimeline());
        // The numbers are walked downwards: Low with 1 is the last, so the next wraps to High with
        // 3, then comes Middle with 2.
        QCOMPARE(engine->currentTimeline(), high);
        QVERIFY(engine->selectNextTimeline());
        QCOMPARE(engine->currentTimeline(), middle);
        // No place is involved here, so the selection is written to the stored default.
        QCOMPARE(defaults()->stringForKey(QStringLiteral("DefaultTimeline")), middle->buid());

        high->setArchived(true);
        middle->setArchived(true);
        // The current timeline is now archived itself and only Low is left unarchived. That is not
        // enough to move on, and the call says so by returning false.
        QVERIFY(!engine->selectNextTimeline());
    }
    // Start, stop, continue and idle resolution belong to the engine: undo offers none of
    // them, nothing of the user's before them, and never changes a counting work-time.
    void undoStopsAtTheEnginesWork_data()
    {
        QTest::addColumn<EngineWork>("work");
        QTest::newRow("start") << EngineWork::Start;
        QTest::newRow("stop") << EngineWork::Stop;
        QTest::newRow("continue") << EngineWork::Continue;
        QTest::newRow("idle resolved by counting on") << EngineWork::IdleContinued;
        QTest::newRow("idle resolved by stopping") << EngineWork::IdleStopped;
        QTest::newRow("idle resolved by starting anew") << EngineWork::IdleRestarted;
    }
    void undoStopsAtTheEnginesWork()
    {
        QFETCH(EngineWork, work);
        TimelineMO *line = f->timeline(QStringLiteral("A"));
        TimeRecordMO *earlier = f->finished(line, Clock::now().addSecs(-7200), 600);
        CountController *engine = f->engine();
        UndoManager *undo = f->context()->undoManager();
        TimeRecordMO *running = nullptr;
        // The other rows need a work-time that already runs, and the three idle ones need it
        // stopped as idle. This is done before the save, so that only the action under test comes
        // after the user's edit.
        if (work != EngineWork::Start && work != EngineWork::Continue) {
            running = engine->startWithItem(nullptr);
            f->env().advance(60);
            if (work != EngineWork::Stop)
                QVERIFY(engine->stopTimeRecord(running, StopMode::Idle));
        }
        QVERIFY(f->save());
        earlier->setTitle(QStringLiteral("Edited"));
        // Lets pending work run without moving the clock. The edit must be available to undo now,
        // or the later check that nothing can be undone would prove nothing.
        f->env().advance(0);
        QVERIFY(undo->canUndo());

        switch (work) {
        case EngineWork::Start:
            running = engine->startWithItem(nullptr);
            break;
        case EngineWork::Stop:
            QVERIFY(engine->stopTimeRecord(running, StopMode::User));
            break;
        case EngineWork::Continue:
            running = engine->startWithItem(earlier);
            break;
        case EngineWork::IdleContinued:
            engine->resolveIdleMismatchForTimeRecords({ running }, CountController::IdleResolveMode::ContinueCounting);
            break;
        case EngineWork::IdleStopped:
            engine->resolveIdleMismatchForTimeRecords({ running }, CountController::IdleResolveMode::StopAtLastIdle);
            break;
        case EngineWork::IdleRestarted:
            engine->resolveIdleMismatchForTimeRecords({ running }, CountController::IdleResolveMode::RestartCounting);
            running = engine->lastStartedTimeRecord();
            break;
        }
        f->env().advance(3); // the place answer and the autosave come in meanwhile
        // Taken before undo is tried, to show afterwards that the same work-times are counting in
        // the same order.
        const QList<TimeRecordMO *> counting = engine->currentCountingTimeRecords();
        // The engine's action closes off the history before it, so even the title edit, which was
        // undoable a moment ago, can no longer be reverted.
        QVERIFY(!undo->canUndo());
        QVERIFY(!undo->undo());
        QCOMPARE(earlier->title(), QStringLiteral("Edited"));
        QCOMPARE(engine->currentCountingTimeRecords(), counting);

        // A counting work-time is the engine's: the user's edit of it is not undone either.
        if (!counting.isEmpty()) {
            // Reached only where the action leaves something counting. The result of undo() is not
            // looked at, since what matters is that the title stays.
            counting.constFirst()->setTitle(QStringLiteral("Renamed"));
            f->env().advance(0);
            undo->undo();
            QCOMPARE(counting.constFirst()->title(), QStringLiteral("Renamed"));
        }
    }

    // Continuing a work-time without addition links a new context to both; undo leaves that
    // link and the main kinds as they are, while the user's later edit is still undone.
    void undoAfterContinuingLeavesBothWorkTimesAlone()
    {
        f->timeline(QStringLiteral("A"));
        CountController *engine = f->engine();
        UndoManager *undo = f->context()->undoManager();
        ModelFakeCountableItem call(CountableItemInterface::Kind::NewWorkTime, QStringLiteral("Call"));
        TimeRecordMO *first = engine->startWithItem(&call);
        f->env().advance(60);
        QVERIFY(engine->stopTimeRecord(first, StopMode::User));
        f->env().advance(5);
        // The first work-time is fully saved before it is continued, so the changes that follow
        // come from the continuation alone.
        QVERIFY(!f->context()->hasChanges());

        TimeRecordMO *second = engine->startWithItem(first);
        f->env().advance(5);
        QVERIFY(!undo->undo());
        // The cast gives null for any other kind of addition, so it is checked before the context
        // is used.
        const auto context = qobject_cast<AdditionContextMO *>(first->mainAddition());
        QVERIFY(context);
        QCOMPARE(first->mainAdditionType(), int(TimeRecordMO::MainAdditionType::Context));
        QCOMPARE(second->mainAddition(), context);
        QCOMPARE(context->timeRecords().size(), 2);
        QVERIFY(second->counting());
        QCOMPARE(engine->currentCountingTimeRecords(), QList<TimeRecordMO *> { second });

        first->setNote(QStringLiteral("with Bob"));
        f->env().advance(0);
        // The note belongs to a stopped work-time, so it can be undone. It is also the only step
        // there is: the link made by the engine stays, and a second undo finds nothing.
        QVERIFY(undo->undo());
        QVERIFY(first->note().isEmpty());
        QCOMPARE(first->mainAdditionType(), int(TimeRecordMO::MainAdditionType::Context));
        QVERIFY(!undo->undo());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because a Q_OBJECT class defined in a source file needs its generated code in the same
// translation unit.
QTEST_GUILESS_MAIN(CountEngineTest)
#include "CountEngineTest.moc"
