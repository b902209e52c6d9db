/*
 * Checks the starts a recurrence rule gives in three ways: against libical's own walk, in windows
 * far from the series' start, and with budgets too small for the work. Rules and times are written
 * as iCalendar text, parsed by RecurrenceRule::fromText and walked by the starts helper, which
 * first works out the series' last start and then expands the window. Both of those steps draw on
 * one ExpansionBudget, so a test's budget has to cover them together. Results are compared as
 * text, which makes a failed comparison readable.
 */
#include "platform/calendar/RecurrenceRule.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <libical/ical.h>

namespace {

using WallTime = RecurrenceRule::WallTime;

WallTime wall(const QString &text)
{
    // Only the date and time fields are taken from the parsed value; no zone is carried into the
    // wall time.
    const QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HHmmss"));
    return RecurrenceRule::wallTime(
        time.date().year(), time.date().month(), time.date().day(), time.time().msecsSinceStartOfDay() / 1000);
}

QString text(WallTime time)
{
    // A wall time counts seconds from 1970 as if the clock ran on UTC, so showing it in UTC gives
    // back the same digits on any machine.
    const QDateTime shown = QDateTime::fromSecsSinceEpoch(time, QTimeZone::utc());
    return shown.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

// The starts of a rule as the iCalendar library walks them from the series' start.
QStringList libicalStarts(const QString &rule, const QString &first, int limit)
{
    QStringList starts;
    const QByteArray ruleText = rule.toUtf8();
    const QByteArray firstText = first.toUtf8();
    icalrecur_iterator *iterator = icalrecur_iterator_new(
        icalrecurrencetype_from_string(ruleText.constData()), icaltime_from_string(firstText.constData()));
    // A null time ends a rule that runs out, and the limit ends one that does not. The size is
    // tested before the append, so at most limit starts are returned.
    for (icaltimetype next = icalrecur_iterator_next(iterator); !icaltime_is_null_time(next) && starts.size() < limit;
         next = icalrecur_iterator_next(iterator))
        starts.append(text(RecurrenceRule::wallTime(
            next.year, next.month, next.day, next.hour * 3600 + next.minute * 60 + next.second)));
    icalrecur_iterator_free(iterator);
    return starts;
}

// Collects the starts of one window as text, the way a caller has to: find the last start from
// UNTIL or COUNT, then expand up to it.
QStringList starts(const RecurrenceRule &rule, WallTime from, WallTime to, ExpansionBudget &budget, int limit,
    RecurrenceRule::Outcome *outcome = nullptr)
{
    QStringList found;
    // Stands for a series without an end. A quarter of the range leaves room to add to it without
    // overflow.
    WallTime last = std::numeric_limits<WallTime>::max() / 4;
    // An UNTIL that is only a date takes in that whole day: 86399 seconds after midnight is
    // 23:59:59.
    if (const std::optional<RecurrenceRule::Until> until = rule.until())
        last = until->date ? until->wall + 86399 : until->wall;
    // When the count cannot be followed to its end, the bound stays where it was and the expansion
    // goes on with whatever budget is left.
    if (rule.count() > 0)
        last = rule.countedLast(last, budget).value_or(last);
    const RecurrenceRule::Outcome result = rule.expand(from, to, last, budget, [&](WallTime start) {
        found.append(text(start));
        // Returning false stops the walk as soon as the list holds limit starts.
        return found.size() < limit;
    });
    if (outcome)
        *outcome = result;
    return found;
}

} // namespace

// Qt Test calls the private slots by itself and runs a test once for each row of the slot with the
// same name and the ending _data.
class RecurrenceRuleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rules calendars write, walked from their start: the same starts as the iCalendar
    // library gives.
    void ordinaryRulesMakeTheLibrarysStarts_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("first");
        const QString monday = u"20260105T093000"_qs;
        QTest::newRow("daily") << u"FREQ=DAILY"_qs << monday;
        QTest::newRow("every third day, ten times") << u"FREQ=DAILY;INTERVAL=3;COUNT=10"_qs << monday;
        QTest::newRow("weekdays until") << u"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;UNTIL=20260301T000000"_qs << monday;
        QTest::newRow("weekly") << u"FREQ=WEEKLY;COUNT=10"_qs << monday;
        QTest::newRow("fortnightly on two days") << u"FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH"_qs << monday;
        // WKST changes the result here. Weeks from Sunday put 18 and 19 January after the first
        // Monday, the 5th; weeks from Monday would give 11 January and then the 19th.
        QTest::newRow("weekly from sunday weeks") << u"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,SU;WKST=SU"_qs << monday;
        // Months without a 31st are left out, not shortened: after 31 January comes 31 March.
        QTest::newRow("monthly on the 31st") << u"FREQ=MONTHLY"_qs << u"20260131T080000"_qs;
        QTest::newRow("monthly on the last day") << u"FREQ=MONTHLY;BYMONTHDAY=-1"_qs << monday;
        QTest::newRow("monthly second last friday") << u"FREQ=MONTHLY;BYDAY=-2FR"_qs << monday;
        QTest::newRow("monthly first and third monday") << u"FREQ=MONTHLY;BYDAY=1MO,3MO;COUNT=12"_qs << monday;
        // BYSETPOS picks from the whole month's set: the last weekday of January 2026 is Friday
        // the 30th.
        QTest::newRow("monthly last weekday") << u"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"_qs << monday;
        QTest::newRow("monthly friday the 13th") << u"FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13"_qs << monday;
        QTest::newRow("yearly") << u"FREQ=YEARLY;COUNT=5"_qs << monday;
        QTest::newRow("yearly on 29 february") << u"FREQ=YEARLY"_qs << u"20240229T120000"_qs;
        QTest::newRow("yearly in two months") << u"FREQ=YEARLY;BYMONTH=1,7"_qs << monday;
        QTest::newRow("yearly fourth thursday of november") << u"FREQ=YEARLY;BYMONTH=11;BYDAY=4TH"_qs << monday;
        QTest::newRow("yearly 100th day") << u"FREQ=YEARLY;BYYEARDAY=100,-1"_qs << monday;
        QTest::newRow("hourly in office hours") << u"FREQ=HOURLY;INTERVAL=2;BYHOUR=9,11,13,15"_qs << monday;
        QTest::newRow("every 20 minutes, 9 to 10") << u"FREQ=MINUTELY;INTERVAL=20;BYHOUR=9,10"_qs << monday;
        // The 09:00 of the first day lies before the 09:30 start, so that day begins at 09:30 and
        // goes on with 17:00 and 17:30.
        QTest::newRow("daily at two times") << u"FREQ=DAILY;BYHOUR=9,17;BYMINUTE=0,30"_qs << monday;
        QTest::newRow("start not on the rule") << u"FREQ=WEEKLY;BYDAY=TU;COUNT=3"_qs << monday;
    }

    void ordinaryRulesMakeTheLibrarysStarts()
    {
        QFETCH(QString, rule);
        QFETCH(QString, first);
        const std::optional<RecurrenceRule> parsed = RecurrenceRule::fromText(rule, wall(first));
        QVERIFY(parsed);
        ExpansionBudget budget(1000000, 10000);
        const QStringList expected = libicalStarts(rule, first, 80);
        // Two empty lists would compare equal, so a rule the library rejects must fail here.
        QVERIFY(!expected.isEmpty());
        // The window has to reach past the 80th start of the sparsest rule. Leap days from 2024
        // skip 2100, 2200 and 2300, which puts the 80th in 2352.
        QCOMPARE(starts(*parsed, parsed->first(), wall(u"25000101T000000"_qs), budget, 80), expected);
    }

    // A window far from the start costs the window, not the years before it: what the library
    // walks for minutes (a rule that never matches) or cuts short (after 50,000 starts) is
    // answered within a small budget.
    void windowsAreWalkedWhereTheyAre_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("inADay");
        QTest::newRow("never matches") << u"FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30"_qs << u"20260101T000000"_qs << 0;
        // 52,704 hourly starts lie before the window, far more than the 2,000 steps the test
        // allows.
        QTest::newRow("hourly since 2020") << u"FREQ=HOURLY"_qs << u"20200101T003000"_qs << 24;
        QTest::newRow("hourly since 2020, counted")
            << u"FREQ=HOURLY;COUNT=2000000000"_qs << u"20200101T003000"_qs << 24;
        QTest::newRow("daily since 1970") << u"FREQ=DAILY"_qs << u"19700101T090000"_qs << 1;
        QTest::newRow("weekdays since 1970") << u"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"_qs << u"19700101T090000"_qs << 1;
        QTest::newRow("minutely on mondays since 2000")
            << u"FREQ=MINUTELY;INTERVAL=30;BYDAY=MO"_qs << u"20000103T000000"_qs << 48;
        QTest::newRow("leap days by the second")
            << u"FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=29"_qs << u"20260101T000000"_qs << 0;
    }

    void windowsAreWalkedWhereTheyAre()
    {
        QFETCH(QString, rule);
        QFETCH(QString, first);
        QFETCH(int, inADay);
        const std::optional<RecurrenceRule> parsed = RecurrenceRule::fromText(rule, wall(first));
        QVERIFY(parsed);
        ExpansionBudget budget(2000, 60000);
        // Begins as the failing value, so the check below passes only if the expansion reported
        // completion.
        RecurrenceRule::Outcome outcome = RecurrenceRule::Outcome::OutOfBudget;
        const QStringList today
            = starts(*parsed, wall(u"20260105T000000"_qs), wall(u"20260105T235959"_qs), budget, 100000, &outcome);
        QCOMPARE(outcome, RecurrenceRule::Outcome::Complete);
        QCOMPARE(today.size(), inADay);
        if (inADay > 0)
            QVERIFY(today.first().startsWith(u"20260105"_qs));
    }

    // What no budget would reach is stopped by it: by steps, and by time however few steps.
    void budgetsStopWhatWouldNotEnd()
    {
        // Starts every 30 seconds take some 1,900 years to reach two billion, so the 100,000 steps
        // run out first and no last start is returned.
        const std::optional<RecurrenceRule> counted
            = RecurrenceRule::fromText(u"FREQ=SECONDLY;BYSECOND=0,30;COUNT=2000000000"_qs, wall(u"20200101T000000"_qs));
        QVERIFY(counted);
        ExpansionBudget steps(100000, 60000);
        QVERIFY(!counted->countedLast(std::numeric_limits<WallTime>::max() / 4, steps));
        QVERIFY(steps.exhausted);

        const std::optional<RecurrenceRule> secondly
            = RecurrenceRule::fromText(u"FREQ=SECONDLY"_qs, wall(u"20200101T000000"_qs));
        // Steps are unlimited and the time is zero, so only the clock can end this walk; the
        // callback always asks for more.
        ExpansionBudget time(std::numeric_limits<qint64>::max(), 0);
        int taken = 0;
        const RecurrenceRule::Outcome outcome = secondly->expand(wall(u"20260101T000000"_qs),
            wall(u"20270101T000000"_qs), std::numeric_limits<WallTime>::max() / 4, time, [&](WallTime) {
                ++taken;
                return true;
            });
        QCOMPARE(outcome, RecurrenceRule::Outcome::OutOfBudget);
        // The clock need not be read at each start, but it must be noticed within 1,024 of the
        // year's 31,536,000 seconds.
        QVERIFY(taken <= 1024);
    }
};

QTEST_GUILESS_MAIN(RecurrenceRuleTest)
#include "RecurrenceRuleTest.moc"
