/*
 * Checks the code between the inspector's controls and a stored work-time: what a picked date, a
 * typed duration part, an amount text, a currency choice or a swipe comes to. init() lays three
 * work-times A, B and C on one timeline with the clock at 13:00, so that B has a neighbour on each
 * side and a known amount of room. No widgets are made. The currency switch tests add a fake HTTP
 * server and a currency controller, and wait for the fetched rate through the event loop;
 * cleanup() drops these before the store.
 */
#include "inspectors/InspectorBinding.h"
#include "inspectors/RevenueCurrencySwitch.h"
#include "inspectors/editors/DurationParts.h"
#include "inspectors/editors/RevenueAmountFormat.h"
#include "inspectors/editors/SwipeTracker.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/CurrencyController.h"
#include "services/CurrencyItem.h"
#include "support/FakeHttpServer.h"
#include "support/ModelFakeHooks.h"
#include "support/ModelStoreFixture.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using Part = DurationParts::Part;
using Mode = TimeRecordMO::DateEditMode;
// Lets QTest keep a Part in a QVariant, which addColumn() and QFETCH need for the "part" column.
Q_DECLARE_METATYPE(Part)
Q_DECLARE_METATYPE(Mode)

namespace {
// 5 January 2026, UTC.
QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 1, 5), QTime(hour, minute, second), Qt::UTC);
}

// One stored rate in one direction: EUR, USD and 1.1 turn 100 euros into 110 dollars.
QVariantMap storedRate(const QString &from, const QString &to, double rate)
{
    return { { QStringLiteral("CurrencyCode1"), from }, { QStringLiteral("CurrencyCode2"), to },
        { QStringLiteral("Rate"), rate } };
}
} // namespace

// Edits the inspector and its editors make on a stored work-time: times through the model's
// validation, duration parts, amounts in a currency, currency switches and swipes.
class InspectorEditingTest : public QObject {
    Q_OBJECT

private:
    ManagedObjectContext *context() const { return m_store->context(); }

    // Puts the work-time on m_timeline, so init() has to make the timeline before the first call.
    // The object belongs to the store's context; the pointer is good until the store goes.
    TimeRecordMO *record(const QDateTime &start, float seconds)
    {
        auto record = context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setCStartDate(start);
        record->setCDuration(seconds);
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setTimeline(m_timeline);
        return record;
    }

    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<ModelFakeHooks> m_hooks;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<CurrencyController> m_currencies;
    TimelineMO *m_timeline = nullptr;
    TimeRecordMO *m_a = nullptr;
    TimeRecordMO *m_b = nullptr;
    TimeRecordMO *m_c = nullptr;

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_store->env().clock()->setDateTime(at(13, 0));
        m_hooks = std::make_unique<ModelFakeHooks>();
        m_timeline = context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        // A 9:00-10:00, B 10:30-11:00, C 11:30-12:00 on one timeline; the clock at 13:00.
        m_a = record(at(9, 0), 3600);
        m_b = record(at(10, 30), 1800);
        m_c = record(at(11, 30), 1800);
    }

    void cleanup()
    {
        // Taken down so that the currency controller is gone before the server it asks, and the
        // store, which holds the work-times, is the last to go.
        m_currencies.reset();
        m_server.reset();
        m_hooks.reset();
        m_store.reset();
    }

    // The date editor writes a picked date through the record's validation.
    void pickedDatesStayWithinTheNeighbours_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QDateTime>("picked");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<int>("beeps");
        // A ends at 10:00, so 9:45 is cut to 10:00. The end stays at 11:00 and B grows to an hour;
        // the cut is told by one beep.
        QTest::newRow("start before the previous end, end kept")
            << u"startDate"_qs << at(9, 45) << at(10, 0) << at(11, 0) << 1;
        QTest::newRow("start within the room") << u"startDate"_qs << at(10, 15) << at(10, 15) << at(11, 0) << 0;
        // C starts at 11:30, which cuts the picked 12:15. With the start anchor an edited end
        // keeps the length, so the 30 minutes move to 11:00-11:30.
        QTest::newRow("end past the next start") << u"endDate"_qs << at(12, 15) << at(11, 0) << at(11, 30) << 1;
    }

    void pickedDatesStayWithinTheNeighbours()
    {
        QFETCH(QString, key);
        QFETCH(QDateTime, picked);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(int, beeps);
        m_b->setDateEditMode(Mode::Start);
        InspectorBinding::writeValue(m_b, key, picked);
        QCOMPARE(m_b->startDate(), start);
        QCOMPARE(m_b->endDate(), end);
        QCOMPARE(m_hooks->beep->beeps, beeps);
    }

    void countingStartIsNotSetAfterNow()
    {
        // Starts after C's end, so no neighbour is in the way; what cuts 13:30 down is the clock
        // at 13:00.
        TimeRecordMO *running = record(at(12, 30), 0);
        running->setCState(TimeRecordMO::WorkTimeState::Counting);
        InspectorBinding::writeValue(running, u"startDate"_qs, at(13, 30));
        QCOMPARE(running->startDate(), at(13, 0));
    }

    void durationPartsKeepTheLimits_data()
    {
        QTest::addColumn<Part>("part");
        QTest::addColumn<double>("value");
        // A step of 0 means that the value is set; any other step is added to the part and the
        // value column is ignored.
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("seconds");
        // B has 30 minutes of room after it (C starts at 11:30).
        QTest::newRow("hours run into the next work-time") << Part::Hours << 2.0 << 0 << 3600.0;
        QTest::newRow("minutes within the room") << Part::Minutes << 45.0 << 0 << 2700.0;
        // 75 is cut to 59 rather than carried into an hour: 59 * 60 = 3540, still inside the 3600
        // seconds up to C.
        QTest::newRow("minutes over 59 are 59") << Part::Minutes << 75.0 << 0 << 3540.0;
        QTest::newRow("negative seconds are 0") << Part::Seconds << -5.0 << 0 << 1800.0;
        // An hour less than 30 minutes would be negative, so the length ends at 0 and does not
        // stay at the old 1800.
        QTest::newRow("step down below zero stops at zero") << Part::Hours << 0.0 << -1 << 0.0;
        QTest::newRow("step up runs into the next work-time") << Part::Hours << 0.0 << 1 << 3600.0;
        // One second less than 30:00 borrows from the minutes: 29:59 is 1799 seconds.
        QTest::newRow("seconds step carries") << Part::Seconds << 0.0 << -1 << 1799.0;
    }

    void durationPartsKeepTheLimits()
    {
        QFETCH(Part, part);
        QFETCH(double, value);
        QFETCH(int, step);
        QFETCH(double, seconds);
        if (step == 0)
            DurationParts::setPart(m_b, part, value);
        else
            DurationParts::stepPart(m_b, part, step);
        QCOMPARE(double(m_b->cDuration()), seconds);
        // Whatever the anchor, the editor keeps the start.
        QCOMPARE(m_b->startDate(), at(10, 30));
    }

    void durationMinutesCarryIntoHoursAndHoursStopAt999()
    {
        // C is the last work-time: the room runs to now, so move it far back first.
        m_c->setCStartDate(at(11, 30).addDays(-100));
        m_c->setCDuration(59 * 60);
        DurationParts::stepPart(m_c, Part::Minutes, 1);
        QCOMPARE(m_c->durationHours(), 1);
        QCOMPARE(m_c->durationMinutes(), 0);
        // 999 hours are less than 42 days, so with about 100 days of room it is the editor's own
        // limit that stops the value, not the clock.
        DurationParts::setPart(m_c, Part::Hours, 1500);
        QCOMPARE(m_c->durationHours(), 999);
        DurationParts::stepPart(m_c, Part::Hours, 5);
        QCOMPARE(m_c->durationHours(), 999);
        QVERIFY(m_c->endDate() <= at(13, 0));
    }

    void countingDurationIsNotEdited()
    {
        m_c->setCState(TimeRecordMO::WorkTimeState::Counting);
        const QDateTime start = m_c->startDate();
        // Setting 5 minutes on a counting work-time has to leave start, state and stored length
        // alone; 1800 is what init() gave C.
        DurationParts::setPart(m_c, Part::Minutes, 5);
        QCOMPARE(m_c->startDate(), start);
        QCOMPARE(m_c->cState(), TimeRecordMO::WorkTimeState::Counting);
        QCOMPARE(m_c->storedDuration(), 1800.0f);
    }

    void amountsFormatInTheWorkTimesCurrency_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("German euros") << u"de_DE"_qs << u"EUR"_qs << 1234.5 << u"1.234,50 €"_qs;
        QTest::newRow("US euros") << u"en_US"_qs << u"EUR"_qs << 1234.5 << u"€1,234.50"_qs;
        QTest::newRow("US dollars") << u"en_US"_qs << u"USD"_qs << 250.0 << u"$250.00"_qs;
        QTest::newRow("a million") << u"de_DE"_qs << u"EUR"_qs << 1e6 << u"1.000.000,00 €"_qs;
    }

    void amountsFormatInTheWorkTimesCurrency()
    {
        QFETCH(QString, locale);
        QFETCH(QString, currency);
        QFETCH(double, amount);
        QFETCH(QString, text);
        const RevenueAmountFormat format(currency, locale);
        QCOMPARE(format.format(amount), text);
        // The formatted text has to read back as the same number, so the parser must take the
        // group signs and the symbol that the formatter writes.
        QCOMPARE(format.parse(text), std::optional<double>(amount));
    }

    void amountTextIsChecked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("amount"); // negative: refused
        QTest::newRow("plain number in the locale's form") << u"1234,5"_qs << 1234.5;
        QTest::newRow("with the symbol") << u"12,00 €"_qs << 12.0;
        // The point groups thousands in German, yet a text that makes no proper group is read as a
        // decimal: 99.5, not 995.
        QTest::newRow("point decimal") << u"99.5"_qs << 99.5;
        QTest::newRow("words") << u"a lot"_qs << -1.0;
        QTest::newRow("negative") << u"-5"_qs << -1.0;
        QTest::newRow("empty") << QString() << -1.0;
        QTest::newRow("not finite") << u"inf"_qs << -1.0;
    }

    void amountTextIsChecked()
    {
        QFETCH(QString, text);
        QFETCH(double, amount);
        const RevenueAmountFormat format(u"EUR"_qs, u"de_DE"_qs);
        const std::optional<double> parsed = format.parse(text);
        if (amount < 0)
            QVERIFY(!parsed);
        else
            QCOMPARE(parsed, std::optional<double>(amount));
    }

    void currencySwitchConverts_data()
    {
        QTest::addColumn<bool>("knownRate");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("editMeanwhile");
        QTest::addColumn<float>("amount");
        QTest::addColumn<bool>("notConverted");
        // 100 euros at the stored rate of 1.1 are 110. The next row asks for pounds, for which no
        // rate is stored, and gets 1.2 from the server.
        QTest::newRow("known rate") << true << 200 << false << 110.0f << false;
        QTest::newRow("fetched rate") << false << 200 << false << 120.0f << false;
        QTest::newRow("failed fetch keeps the amount") << false << 503 << false << 100.0f << true;
        // The record moved on to francs while the rate was on its way, so the answer is dropped:
        // the amount stays 100, and this is not reported as a failure.
        QTest::newRow("late answer after another currency") << false << 200 << true << 100.0f << false;
    }

    void currencySwitchConverts()
    {
        QFETCH(bool, knownRate);
        QFETCH(int, status);
        QFETCH(bool, editMeanwhile);
        QFETCH(float, amount);
        QFETCH(bool, notConverted);
        m_server = std::make_unique<FakeHttpServer>();
        UserDefaults *defaults = UserDefaults::standardUserDefaults();
        defaults->setObject(m_server->url().toString(), CurrencyKeys::ExchangeRateServiceURL);
        defaults->setObject(QVariantList { storedRate(u"EUR"_qs, u"USD"_qs, 1.1) }, CurrencyKeys::Currencies);
        m_server->setResponse({ status,
            "<query><rate><Name>EUR/GBP</Name><Rate>1.2</Rate></rate>"
            "<rate><Name>GBP/EUR</Name><Rate>0.833</Rate></rate></query>" });
        // Made after the service address and the rates are stored, so that both are in place when
        // it starts.
        m_currencies = std::make_unique<CurrencyController>();
        m_b->setCurrency(u"EUR"_qs);
        m_b->setRevenueBase(100);

        RevenueCurrencySwitch currencySwitch(m_b, m_currencies.get());
        QSignalSpy busy(&currencySwitch, &RevenueCurrencySwitch::busyChanged);
        QSignalSpy refused(&currencySwitch, &RevenueCurrencySwitch::notConverted);
        QVERIFY(currencySwitch.changeCurrency(knownRate ? u"USD"_qs : u"GBP"_qs));
        QCOMPARE(m_b->currency(), knownRate ? u"USD"_qs : u"GBP"_qs);
        if (!knownRate) {
            QVERIFY(currencySwitch.isBusy());
            // One switch at a time: the pop-up is disabled meanwhile.
            QVERIFY(!currencySwitch.changeCurrency(u"CHF"_qs));
        }
        if (editMeanwhile)
            m_b->setCurrency(u"CHF"_qs);
        m_store->env().advance(0);
        QTRY_VERIFY(!currencySwitch.isBusy());
        QCOMPARE(m_b->revenueBase(), amount);
        QCOMPARE(refused.count(), notConverted ? 1 : 0);
        if (notConverted)
            QCOMPARE(refused.first().first().toString(), u"amount not converted"_qs);
        // Once on and once off, in the row with a known rate too.
        QCOMPARE(busy.count(), 2);
    }

    // One switch is one step of undo, also when the amount follows in a later turn with the
    // rate that a query fetched: one undo gives the old currency and the old amount.
    void currencySwitchIsOneUndoStep()
    {
        m_server = std::make_unique<FakeHttpServer>();
        UserDefaults::standardUserDefaults()->setObject(
            m_server->url().toString(), CurrencyKeys::ExchangeRateServiceURL);
        m_server->setResponse({ 200,
            "<query><rate><Name>EUR/USD</Name><Rate>1.1</Rate></rate>"
            "<rate><Name>USD/EUR</Name><Rate>0.9</Rate></rate></query>" });
        // No euro and dollar pair either way, so that the rate is fetched (the first start's
        // list has dollars to euros, which converts back through its inverse).
        UserDefaults::standardUserDefaults()->setObject(
            QVariantList { QVariantMap { { u"CurrencyCode1"_qs, u"GBP"_qs }, { u"CurrencyCode2"_qs, u"CHF"_qs },
                { u"Rate"_qs, 1.1 } } },
            CurrencyKeys::Currencies);
        m_currencies = std::make_unique<CurrencyController>();
        m_b->setCurrency(u"EUR"_qs);
        m_b->setRevenueBase(100);
        QVERIFY(context()->save());
        m_store->env().advance(0);
        UndoManager *undo = context()->undoManager();
        // Forgets the steps of the set-up; otherwise canUndo() at the end would see them and could
        // not show that the switch was a single step.
        undo->removeAllActions();

        RevenueCurrencySwitch currencySwitch(m_b, m_currencies.get());
        QVERIFY(currencySwitch.changeCurrency(u"USD"_qs));
        m_store->env().advance(0); // the turn of the switch ends before the rate arrives
        QTRY_VERIFY(!currencySwitch.isBusy());
        QCOMPARE(m_b->revenueBase(), 110.0f);
        m_store->env().advance(0);
        QVERIFY(undo->undo());
        QCOMPARE(m_b->currency(), u"EUR"_qs);
        QCOMPARE(m_b->revenueBase(), 100.0f);
        QVERIFY(!undo->canUndo());
    }

    void swipesMoveInWholeMinutes()
    {
        // The fraction shows that a swipe counts from the whole seconds of the starting value. Two
        // pixels make a minute.
        double value = 1800.4;
        bool allowed = true;
        SwipeTracker tracker([&value] { return value; }, [&value](double seconds) { value = seconds; });
        tracker.setCondition([&allowed] { return allowed; });

        // X11 gives pixel deltas without a phase.
        QVERIFY(tracker.handleWheel(QPoint(1, 0), {}, Qt::NoScrollPhase));
        QCOMPARE(value, 1800.4); // half a minute of travel changes nothing yet
        // Travel adds up over the gesture: 1 + 19 pixels are 20, thus 10 minutes on top of 1800.
        QVERIFY(tracker.handleWheel(QPoint(19, 2), {}, Qt::NoScrollPhase));
        QCOMPARE(value, 1800.0 + 10 * 60); // whole seconds of the start plus whole minutes
        // The total is now 20 - 30 = -10 pixels, 5 minutes below the value at the gesture's start.
        QVERIFY(tracker.handleWheel(QPoint(-30, 0), {}, Qt::NoScrollPhase));
        QCOMPARE(value, 1800.0 - 5 * 60);
        // A pause ends the gesture; the next one starts from the new value.
        m_store->env().advance(SwipeTracker::PauseSeconds + 0.01);
        QVERIFY(!tracker.isSwiping());
        // 4 pixels are 2 minutes on the new base of 1500, which gives 1620.
        QVERIFY(tracker.handleWheel(QPoint(4, 0), {}, Qt::NoScrollPhase));
        QCOMPARE(value, 1500.0 + 2 * 60);
        QVERIFY(tracker.handleWheel({}, {}, Qt::ScrollEnd));

        // Vertical scrolling and mouse wheels are left to the list.
        QVERIFY(!tracker.handleWheel(QPoint(1, 8), {}, Qt::NoScrollPhase));
        // Here only the angle is set, as a mouse wheel without pixel travel gives it; false tells
        // the caller that the event was not used.
        QVERIFY(!tracker.handleWheel({}, QPoint(120, 0), Qt::NoScrollPhase));
        QCOMPARE(value, 1620.0);

        // A refused gesture (a counting work-time, a closed popover) changes nothing.
        allowed = false;
        QVERIFY(!tracker.handleWheel(QPoint(40, 0), {}, Qt::ScrollUpdate));
        QCOMPARE(value, 1620.0);
    }
};

// No widget is made here, so a core application is enough; its event loop still carries the HTTP
// answers.
QTEST_GUILESS_MAIN(InspectorEditingTest)
#include "InspectorEditingTest.moc"
