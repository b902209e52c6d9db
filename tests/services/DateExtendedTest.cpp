/*
 * Checks calendar arithmetic and its wording against fixed expectations: where days, weeks, months
 * and years begin and end, how times round, and which titles and colours a date gets. Qt Test
 * calls init, the test function and cleanup for each data row, so a row starts with a new
 * environment whose clock stands at noon on 7 January 2026 in Berlin. Several tables store a
 * function as an int, which the test uses as an index into one of the pointer arrays below. Tests
 * that need another "now" move the clock in m_env before they ask for a title. A second group
 * compares the results with Qt's view of the system zones, with ICU's own rule-based code and with
 * the C library's local time.
 */
#include "services/DateExtended.h"
#include "platform/Clock.h"
#include "platform/ZoneInfo.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
#include "services/IcuCalendar.h"
#include "support/EnvironmentZone.h"
#include "support/LocaleDigits.h"
#include "support/PinnedLocale.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QTest>

#include <unicode/rbtz.h>

#include <ctime>
#include <memory>
#include <optional>

namespace {
using PeriodFunction = QDateTime (*)(const QDateTime &, const DateCalendar &, int);
// The order here must match enum Period, because the rows store an enumerator as an int and
// periodBounds() indexes this array with it. Swapping two entries in one place alone would still
// compile and call the wrong function.
const PeriodFunction periodFunctions[] = {
    &DateExtended::dayStartOfDateCalendar,   &DateExtended::dayEndOfDateCalendar,
    &DateExtended::weekStartOfDateCalendar,  &DateExtended::weekEndOfDateCalendar,
    &DateExtended::monthStartOfDateCalendar, &DateExtended::monthEndOfDateCalendar,
    &DateExtended::yearStartOfDateCalendar,  &DateExtended::yearEndOfDateCalendar,
};
// Positions in periodFunctions: MonthEnd is 5, and entry 5 is monthEndOfDateCalendar.
enum Period { DayStart, DayEnd, WeekStart, WeekEnd, MonthStart, MonthEnd, YearStart, YearEnd };

using TitleFunction = QString (*)(const QDateTime &, const DateCalendar &);
// Indexed by enum Title, so both must keep the same order. The due-day function has the same
// signature as the period titles and therefore shares the table as its last entry.
const TitleFunction titleFunctions[] = {
    &DateExtended::stringForDayCalendar, &DateExtended::stringForWeekCalendar,
    &DateExtended::stringForMonthCalendar, &DateExtended::stringForYearCalendar,
    &DateExtended::stringForDueDayCalendar,
};
// Positions in titleFunctions, with DueDay as 4.
enum Title { DayTitle, WeekTitle, MonthTitle, YearTitle, DueDay };

using AttributedFunction = AttributedTitle (*)(const QDateTime &, const DateCalendar &);
// No enum goes with this table: the rows of attributedTitles_data() write the index as a plain
// number, 0 for day, 1 for week, 2 for month and 3 for year.
const AttributedFunction attributedFunctions[] = {
    &DateExtended::stringForDayDayCalendar, &DateExtended::stringForWeekWeekCalendar,
    &DateExtended::stringForMonthMonthCalendar, &DateExtended::stringForYearYearCalendar,
};

// Parses an ISO time with its offset. The result fixes the instant but carries just that offset
// and no zone rules, so the calendar passed beside it has to supply the zone. Text that does not
// parse gives an invalid QDateTime.
QDateTime at(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODate);
}

// A Berlin wall-clock time.
QDateTime berlin(int year, int month, int day, int hour = 12, int minute = 0)
{
    // The default hour of noon keeps a date clear of both ends of its day. Rows that mean the
    // start of a period pass hour 0 explicitly.
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone("Europe/Berlin"));
}

// German rules put Monday first and need four days of the new year in week 1. That makes 29
// December 2025 the start of week 1 of 2026, which the week titles below rely on.
const DateCalendar german(QStringLiteral("de_DE"), "Europe/Berlin");

// Every zone of the system's zone files, by name; the copies under "posix" and "right" aside.
QList<QByteArray> systemZones()
{
    // Directory iteration has no defined order, so the names are sorted before they become test
    // rows.
    QList<QByteArray> zones;
    const QString folder = ZoneInfo::folder();
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Removing the folder and the slash after it leaves the zone's name:
        // /usr/share/zoneinfo/Europe/Berlin becomes Europe/Berlin.
        const QByteArray name = it.next().mid(folder.size() + 1).toUtf8();
        // A zone folder can also hold files that are no zones, such as zone.tab, hence the name
        // test after the two prefixes.
        if (!name.startsWith("posix/") && !name.startsWith("right/") && ZoneInfo::isZoneName(name))
            zones.append(name);
    }
    std::sort(zones.begin(), zones.end());
    return zones;
}

} // namespace

// Lets the enum travel through a QTest column and QFETCH. The macro has to stand at global scope
// and ahead of the class that uses it.
Q_DECLARE_METATYPE(EnvironmentZone::Variable)

class DateExtendedTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Wednesday 7 January 2026, noon in Berlin.
    void init() { m_env = std::make_unique<TestEnvironment>(berlin(2026, 1, 7)); }
    // Destroys the environment before init() builds the next one. Without this, the assignment in
    // init() would create the new environment while the old one was still alive.
    void cleanup() { m_env.reset(); }

    // Each row names a function, a date and a count of periods to move. An end is exclusive: it
    // equals the start of the following period, so the end of January is written as 1 February,
    // 00:00.
    void periodBounds_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("date");
        // Whole periods to move from the one that holds the date; 0 stays in it and -1 goes one
        // back.
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("expected"); // local time in `zone`, with its UTC offset

        // 11 January 2026 is a Sunday. With en_US it opens a week and is its own week start; with
        // de_DE, in the next row, it closes the week that began on Monday the 5th.
        QTest::newRow("week of a Sunday, Sunday first") << int(WeekStart) << u"en_US"_qs << QByteArray("Europe/Berlin")
                                                        << u"2026-01-11T15:00:00+01:00"_qs << 0
                                                        << u"2026-01-11T00:00:00+01:00"_qs;
        QTest::newRow("week of a Sunday, Monday first") << int(WeekStart) << u"de_DE"_qs << QByteArray("Europe/Berlin")
                                                        << u"2026-01-11T15:00:00+01:00"_qs << 0
                                                        << u"2026-01-05T00:00:00+01:00"_qs;
        QTest::newRow("user calendar from the environment") << int(WeekStart) << QString() << QByteArray()
                                                            << u"2026-01-11T15:00:00+01:00"_qs << 0
                                                            << u"2026-01-11T00:00:00+01:00"_qs;
        QTest::newRow("month end of January") << int(MonthEnd) << u"de_DE"_qs << QByteArray("Europe/Berlin")
                                              << u"2026-01-31T23:59:59+01:00"_qs << 0
                                              << u"2026-02-01T00:00:00+01:00"_qs;
        // One month back from January is December, whose exclusive end is 1 January, not 31
        // December.
        QTest::newRow("month end of January, one back") << int(MonthEnd) << u"de_DE"_qs << QByteArray("Europe/Berlin")
                                                        << u"2026-01-15T10:00:00+01:00"_qs << -1
                                                        << u"2026-01-01T00:00:00+01:00"_qs;
        // Berlin skips from 02:00 to 03:00 on this day. Adding 24 hours to its midnight would give
        // 01:00 on the 30th instead of 00:00.
        QTest::newRow("23-hour day ends at midnight") << int(DayEnd) << u"de_DE"_qs << QByteArray("Europe/Berlin")
                                                      << u"2026-03-29T01:30:00+01:00"_qs << 0
                                                      << u"2026-03-30T00:00:00+02:00"_qs;
        // 02:00 to 03:00 happens twice on this day, so midnight still has offset +02:00 while the
        // given time has +01:00. Taking 23 and a half hours off 23:30 would stop at 01:00.
        QTest::newRow("25-hour day starts at midnight") << int(DayStart) << u"de_DE"_qs << QByteArray("Europe/Berlin")
                                                        << u"2026-10-25T23:30:00+01:00"_qs << 0
                                                        << u"2026-10-25T00:00:00+02:00"_qs;
        // Three days from midnight on 27 March are 71 hours here, because the 29th has 23. A count
        // of 72 hours would end at 01:00 on the 30th.
        QTest::newRow("days counted over a change") << int(DayStart) << u"de_DE"_qs << QByteArray("Europe/Berlin")
                                                    << u"2026-03-27T12:00:00+01:00"_qs << 3
                                                    << u"2026-03-30T00:00:00+02:00"_qs;
        QTest::newRow("next week over a change") << int(WeekStart) << u"de_DE"_qs << QByteArray("Europe/Berlin")
                                                 << u"2026-03-25T08:00:00+01:00"_qs << 1
                                                 << u"2026-03-30T00:00:00+02:00"_qs;
        // On this date clocks in Sao Paulo went from 00:00 straight to 01:00. The day has no
        // midnight, and its first instant is 01:00.
        QTest::newRow("skipped midnight") << int(DayStart) << u"pt_BR"_qs << QByteArray("America/Sao_Paulo")
                                          << u"2018-11-04T12:00:00-02:00"_qs << 0
                                          << u"2018-11-04T01:00:00-02:00"_qs;
        QTest::newRow("year start, one back") << int(YearStart) << u"en_US"_qs << QByteArray("America/New_York")
                                              << u"2026-07-04T12:00:00-04:00"_qs << -1
                                              << u"2025-01-01T00:00:00-05:00"_qs;
        QTest::newRow("year end") << int(YearEnd) << u"en_US"_qs << QByteArray("UTC") << u"2026-12-31T23:59:59Z"_qs
                                  << 0 << u"2027-01-01T00:00:00+00:00"_qs;
        // The count starts on the 31st and passes February, which has no such day, yet has to land
        // on 1 March.
        QTest::newRow("month start, two ahead") << int(MonthStart) << u"en_US"_qs << QByteArray("Europe/Berlin")
                                                << u"2026-01-31T12:00:00+01:00"_qs << 2
                                                << u"2026-03-01T00:00:00+01:00"_qs;
    }

    // Runs one row through the function table and compares local text, not instants, so the offset
    // in force at the result is checked along with the clock time.
    void periodBounds()
    {
        QFETCH(int, function);
        QFETCH(QString, locale);
        QFETCH(QByteArray, zone);
        QFETCH(QString, date);
        QFETCH(int, offset);
        QFETCH(QString, expected);
        // Without a locale and zone of its own, the row means the user's: American English in Berlin.
        std::optional<PinnedLocale> user;
        // The optional lives until the end of the function, so the pinned settings cover both the
        // period call and the systemTimeZone() lookup below. Rows with their own locale and zone
        // leave it empty.
        if (locale.isEmpty())
            user.emplace("en_US.UTF-8", "Europe/Berlin");
        const QDateTime result = periodFunctions[function](at(date), DateCalendar(locale, zone), offset);
        const QTimeZone inZone = zone.isEmpty() ? QTimeZone::systemTimeZone() : QTimeZone(zone);
        QCOMPARE(result.toTimeZone(inZone).toString(Qt::ISODate), expected);
    }

    // A start at 23:59 on the 7th belongs to the bounds of the 7th, even for work that runs on
    // past midnight.
    void workTimeBelongsToTheDayItBegan()
    {
        const QDateTime lateStart = berlin(2026, 1, 7, 23, 59);
        const PeriodBounds first = DateExtended::boundsForDayCalendar(lateStart, german);
        const PeriodBounds second = DateExtended::boundsForDayCalendar(berlin(2026, 1, 8, 0, 30), german);
        QVERIFY(first.contains(lateStart));
        QVERIFY(!second.contains(lateStart));
        // Neighbouring days share one instant, and the next check gives it to the later day.
        // Periods are half-open, so a moment on the boundary is not counted twice and no gap opens
        // between days.
        QCOMPARE(first.end, second.start);
        QVERIFY(!first.contains(second.start));
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(DateExtended::boundsForMonthCalendar(lateStart, german),
                 (PeriodBounds{berlin(2026, 1, 1, 0), berlin(2026, 2, 1, 0)}));
    }

    // The mode numbers are values of RoundingMode, cast in rounding(): 0 leaves the time alone, 1
    // is a minute, 2 five minutes, 3 a quarter, 4 half an hour and 5 an hour.
    void rounding_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("expected");

        // Mode 0 returns the half second untouched even with direction up.
        QTest::newRow("none keeps seconds") << 0 << true << u"2026-01-07T10:59:59.5+01:00"_qs
                                            << u"2026-01-07T10:59:59.5+01:00"_qs;
        QTest::newRow("hour down") << 5 << false << u"2026-01-07T10:59:59+01:00"_qs << u"2026-01-07T10:00:00+01:00"_qs;
        QTest::newRow("hour up") << 5 << true << u"2026-01-07T10:59:59+01:00"_qs << u"2026-01-07T11:00:00+01:00"_qs;
        QTest::newRow("hour up past midnight") << 5 << true << u"2026-01-07T23:40:00+01:00"_qs
                                               << u"2026-01-08T00:00:00+01:00"_qs;
        // Up means the next boundary after the time, not the nearest one at or after it: 10:15 is
        // already a quarter and still moves to 10:30. The minute row below shows the same.
        QTest::newRow("quarter up on a boundary") << 3 << true << u"2026-01-07T10:15:00+01:00"_qs
                                                  << u"2026-01-07T10:30:00+01:00"_qs;
        QTest::newRow("minute up on a boundary") << 1 << true << u"2026-01-07T10:15:00+01:00"_qs
                                                 << u"2026-01-07T10:16:00+01:00"_qs;
        QTest::newRow("minute down") << 1 << false << u"2026-01-07T10:14:59.9+01:00"_qs
                                     << u"2026-01-07T10:14:00+01:00"_qs;
        QTest::newRow("five minutes down") << 2 << false << u"2026-01-07T10:09:30+01:00"_qs
                                           << u"2026-01-07T10:05:00+01:00"_qs;
        QTest::newRow("half hour up") << 4 << true << u"2026-01-07T10:31:00+01:00"_qs
                                      << u"2026-01-07T11:00:00+01:00"_qs;
        // The hour 02:00-03:00 comes twice on 25 October 2026; each occurrence rounds within itself.
        QTest::newRow("repeated hour, first pass") << 5 << false << u"2026-10-25T02:40:00+02:00"_qs
                                                   << u"2026-10-25T02:00:00+02:00"_qs;
        QTest::newRow("repeated hour, second pass") << 5 << false << u"2026-10-25T02:40:00+01:00"_qs
                                                    << u"2026-10-25T02:00:00+01:00"_qs;
        // The next half hour after 01:50 would be 02:00, which does not exist on this day. That
        // instant reads 03:00 with offset +02:00.
        QTest::newRow("up into a skipped hour") << 4 << true << u"2026-03-29T01:50:00+01:00"_qs
                                                << u"2026-03-29T03:00:00+02:00"_qs;
        // The offset +05:30 comes from Asia/Kolkata, which rounding() selects by this row's name.
        QTest::newRow("half-hour zone") << 3 << false << u"2026-01-07T10:07:00+05:30"_qs
                                        << u"2026-01-07T10:00:00+05:30"_qs;
    }

    void rounding()
    {
        QFETCH(int, mode);
        QFETCH(bool, up);
        QFETCH(QString, date);
        QFETCH(QString, expected);
        // The table has no zone column, so the row's tag picks the zone. If that row is renamed,
        // this string must change with it, or the row runs with Berlin's rules instead.
        const QByteArray zone = QTest::currentDataTag() == QByteArrayLiteral("half-hour zone") ? "Asia/Kolkata"
                                                                                                : "Europe/Berlin";
        const QDateTime result = DateExtended::roundedDateForMode(
            at(date), RoundingMode(mode), up ? RoundingDirection::Up : RoundingDirection::Down,
            DateCalendar(u"de_DE"_qs, zone));
        // QDateTime equality compares instants, so a result in a named zone equals an expectation
        // with a bare offset. The two passes of 02:00 on 25 October remain different, since they
        // lie an hour apart.
        QCOMPARE(result, at(expected));
    }

    // A row gives "now" and the date to describe. Relative words such as "Today" are English,
    // while weekday and month names follow the calendar's locale, which is why "Today, Mittwoch"
    // is expected.
    void titles_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("expected");

        const QDateTime wednesday = berlin(2026, 1, 7);
        const QDateTime monday = berlin(2026, 1, 5, 9);
        QTest::newRow("due today") << int(DueDay) << wednesday << berlin(2026, 1, 7, 23, 0) << u"Today"_qs;
        // Days are counted by date, not by elapsed time. Midnight on the 6th is 36 hours before
        // "now" and still yesterday; 23:59 on the 8th is almost 36 hours ahead and still tomorrow.
        QTest::newRow("due yesterday") << int(DueDay) << wednesday << berlin(2026, 1, 6, 0, 0) << u"Yesterday"_qs;
        QTest::newRow("due tomorrow") << int(DueDay) << wednesday << berlin(2026, 1, 8, 23, 59) << u"Tomorrow"_qs;
        // Monday the 5th lies in the same week as Wednesday the 7th, so the distance is given in
        // days.
        QTest::newRow("due two days back") << int(DueDay) << wednesday << berlin(2026, 1, 5) << u"2 days ago"_qs;
        QTest::newRow("due in four days") << int(DueDay) << wednesday << berlin(2026, 1, 11) << u"in 4 days"_qs;
        // Also two days back, but the 3rd is a Saturday and "now" is the Monday after it. A week
        // boundary lies between them, and the wording changes from days to weeks.
        QTest::newRow("due two days back, last week") << int(DueDay) << monday << berlin(2026, 1, 3)
                                                      << u"Last week"_qs;
        // Five days ahead, but the 12th is a Monday and opens a new week. The row above, Sunday
        // the 11th, is still counted in days.
        QTest::newRow("due next week") << int(DueDay) << wednesday << berlin(2026, 1, 12) << u"Next week"_qs;
        QTest::newRow("due in three weeks") << int(DueDay) << wednesday << berlin(2026, 1, 26) << u"in 3 weeks"_qs;
        // Weeks are counted from week start to week start: from Monday 1 December to Monday 5
        // January are 35 days, so 5 weeks.
        QTest::newRow("due five weeks ago") << int(DueDay) << wednesday << berlin(2025, 12, 1) << u"5 weeks ago"_qs;

        QTest::newRow("day today") << int(DayTitle) << wednesday << berlin(2026, 1, 7, 0) << u"Today, Mittwoch"_qs;
        QTest::newRow("day yesterday") << int(DayTitle) << wednesday << berlin(2026, 1, 6, 0)
                                       << u"Yesterday, Dienstag"_qs;
        QTest::newRow("day this week") << int(DayTitle) << wednesday << berlin(2026, 1, 5, 0) << u"Montag"_qs;
        // 1 January is a Thursday in the week that began on 29 December, hence "Last" although it
        // is just six days back.
        QTest::newRow("day last week") << int(DayTitle) << wednesday << berlin(2026, 1, 1, 0)
                                       << u"Last Donnerstag"_qs;
        // The Friday belongs to the week of 8 December, 28 days before the current week's Monday,
        // so 4 weeks.
        QTest::newRow("day weeks ago") << int(DayTitle) << wednesday << berlin(2025, 12, 12, 0)
                                       << u"Freitag, 4 weeks ago"_qs;
        // A day in a later week gets an empty title.
        QTest::newRow("day next week") << int(DayTitle) << wednesday << berlin(2026, 1, 12, 0) << QString();

        QTest::newRow("week this") << int(WeekTitle) << wednesday << berlin(2026, 1, 5, 0) << u"This week"_qs;
        QTest::newRow("week last") << int(WeekTitle) << wednesday << berlin(2025, 12, 29, 0) << u"Last week"_qs;
        QTest::newRow("week earlier") << int(WeekTitle) << wednesday << berlin(2025, 12, 15, 0)
                                      << u"Dezember 2025 (Woche: 51)"_qs;
        // Unlike last week, next week has no words of its own and falls back to month, year and
        // week number. Week 2 holds the 7th, so the 12th begins week 3.
        QTest::newRow("week next") << int(WeekTitle) << wednesday << berlin(2026, 1, 12, 0)
                                   << u"Januar 2026 (Woche: 3)"_qs;

        QTest::newRow("month this") << int(MonthTitle) << wednesday << berlin(2026, 1, 1, 0)
                                    << u"This month, Januar"_qs;
        // December 2025 is both last month and in last year; the month wording takes precedence.
        QTest::newRow("month last") << int(MonthTitle) << wednesday << berlin(2025, 12, 1, 0)
                                    << u"Last month, Dezember"_qs;
        QTest::newRow("month of last year") << int(MonthTitle) << wednesday << berlin(2025, 2, 1, 0)
                                            << u"Februar last year"_qs;
        QTest::newRow("month later this year") << int(MonthTitle) << wednesday << berlin(2026, 3, 1, 0)
                                               << u"März this year"_qs;
        QTest::newRow("month years back") << int(MonthTitle) << wednesday << berlin(2024, 11, 1, 0)
                                          << u"November 2024"_qs;
        // A month in a later year gives an empty title, while one later in the current year, such
        // as March above, still gets words.
        QTest::newRow("month next year") << int(MonthTitle) << wednesday << berlin(2027, 1, 1, 0) << QString();

        QTest::newRow("year this") << int(YearTitle) << wednesday << berlin(2026, 1, 1, 0) << u"This year, 2026"_qs;
        QTest::newRow("year last") << int(YearTitle) << wednesday << berlin(2025, 1, 1, 0) << u"Last year, 2025"_qs;
        QTest::newRow("year before last") << int(YearTitle) << wednesday << berlin(2024, 1, 1, 0)
                                          << u"2024  (2 years ago)"_qs;
        QTest::newRow("year next") << int(YearTitle) << wednesday << berlin(2027, 1, 1, 0)
                                   << u"2027  (-1 years ago)"_qs;
    }

    void titles()
    {
        QFETCH(int, function);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, date);
        QFETCH(QString, expected);
        // The title functions take no "now" argument and read the clock, so it has to be set
        // before the call.
        m_env->clock()->setDateTime(now);
        QCOMPARE(titleFunctions[function](date, german), expected);
    }

    // Period bounds and written times follow the system's zone data, which is often years newer
    // than the data built into ICU (Asia/Almaty left +6 in 2024, America/Ciudad_Juarez is
    // younger than it): each month of 2020 to 2030, 2040 and 2099 starts at the first instant of
    // its first day in every zone, and a time reads as the zone shows it.
    void periodsFollowTheSystemZoneRules_data()
    {
        QTest::addColumn<QByteArray>("zone");
        const QList<QByteArray> zones = systemZones();
        // Without zone files the loop below would add no rows and nothing would be compared, so a
        // plausible minimum is demanded first.
        QVERIFY2(zones.size() > 300, "the system's zone files are missing");
        for (const QByteArray &zone : zones)
            QTest::newRow(zone.constData()) << zone;
    }

    // Uses Qt's reading of the system zone as the reference for two things: the month start the
    // period function finds and the local text ICU writes.
    void periodsFollowTheSystemZoneRules()
    {
        QFETCH(QByteArray, zone);
        const QTimeZone system(zone);
        QVERIFY(system.isValid());
        const DateCalendar calendar(u"en_US"_qs, zone);
        IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
        // These years, and two beyond the last change Qt lists of the system's zone data (2037).
        for (const int year : { 2020, 2021, 2022, 2023, 2024, 2025, 2026, 2027, 2028, 2029, 2030, 2040, 2099 }) {
            for (int month = 1; month <= 12; ++month) {
                // Noon UTC on the 15th falls inside the same month in any zone, whatever its
                // offset.
                const QDateTime mid(QDate(year, month, 15), QTime(12, 0), QTimeZone::utc());
                const QDateTime start = DateExtended::monthStartOfDateCalendar(mid, calendar);
                const QDate first(year, month, 1);
                // Tests the start from both sides: the instant itself is on the 1st, and one
                // millisecond earlier is on an earlier date. This needs no expected clock time, so
                // it also holds where midnight is skipped.
                QVERIFY2(start.toTimeZone(system).date() == first && start.addMSecs(-1).toTimeZone(system).date() < first,
                         qPrintable(u"%1-%2 starts at %3"_qs.arg(year).arg(month).arg(start.toUTC().toString(Qt::ISODate))));
                QCOMPARE(icu.formatPattern(u"yyyy-MM-dd HH:mm"_qs, IcuCalendar::toUDate(mid)),
                         mid.toTimeZone(system).toString(u"yyyy-MM-dd HH:mm"_qs));
            }
        }
    }

    // The zone made from the system's data gives the offsets ICU's rule-based zone gives on the
    // same rules, at and around each transition, in UTC and on the wall clock in each reading of
    // a skipped or repeated time; and so does a copy of it.
    void systemZoneAnswersAsTheRuleBasedZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        // Europe/Berlin has ordinary one-hour changes, Australia/Lord_Howe shifts by half an hour,
        // Pacific/Apia once skipped a whole day, and UTC has no transitions, which leaves just the
        // three fixed instants to compare.
        for (const char *zone : { "Europe/Berlin", "Asia/Almaty", "America/Mexico_City", "Africa/Cairo",
                 "America/Havana", "Europe/Dublin", "Australia/Lord_Howe", "Pacific/Apia", "UTC" })
            QTest::newRow(zone) << QByteArray(zone);
    }

    // Asks the same object twice, once through its own methods and once through ICU's base class,
    // and does the same with a clone, at instants gathered around the transitions.
    void systemZoneAnswersAsTheRuleBasedZone()
    {
        QFETCH(QByteArray, zone);
        const QTimeZone system(zone);
        const std::unique_ptr<icu::BasicTimeZone> made = IcuZone::fromSystemData(system);
        // The zone has to derive from ICU's rule-based class, because the base implementation is
        // called on this very object further down.
        const auto *icu = dynamic_cast<const icu::RuleBasedTimeZone *>(made.get());
        QVERIFY(icu);
        const std::unique_ptr<icu::TimeZone> copy(made->clone());
        // 5e12 milliseconds are about 158 years, so the outer two instants lie near 1811 and 2128,
        // outside the range of transitions collected below.
        std::vector<UDate> instants { -5e12, 0, 5e12 };
        for (const QTimeZone::OffsetData &transition :
            system.transitions(QDateTime(QDate(1890, 1, 1), QTime(0, 0), QTimeZone::utc()),
                QDateTime(QDate(2110, 1, 1), QTime(0, 0), QTimeZone::utc()))) {
            const UDate at = UDate(transition.atUtc.toMSecsSinceEpoch());
            // Thirteen probes per transition, from three hours before to three hours after in
            // half-hour steps. One millisecond on either side is added afterwards to pin the exact
            // switch.
            for (int minutes = -180; minutes <= 180; minutes += 30)
                instants.push_back(at + minutes * 60000.0);
            instants.insert(instants.end(), { at - 1, at + 1 });
        }
        using Option = UTimeZoneLocalOption;
        // The first option of a pair applies to skipped times, the second to repeated ones. For
        // 02:30 on 25 October 2026 in Berlin, FORMER takes the offset before the change, +02:00,
        // and LATTER the one after it, +01:00.
        const std::pair<Option, Option> readings[]
            = { { UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_LATTER }, { UCAL_TZ_LOCAL_LATTER, UCAL_TZ_LOCAL_FORMER },
                  { UCAL_TZ_LOCAL_STANDARD_FORMER, UCAL_TZ_LOCAL_STANDARD_LATTER },
                  { UCAL_TZ_LOCAL_DAYLIGHT_LATTER, UCAL_TZ_LOCAL_DAYLIGHT_FORMER },
                  { UCAL_TZ_LOCAL_STANDARD_LATTER, UCAL_TZ_LOCAL_DAYLIGHT_FORMER },
                  { UCAL_TZ_LOCAL_DAYLIGHT_FORMER, UCAL_TZ_LOCAL_STANDARD_LATTER } };
        // Joins instant, kind of lookup and both offsets into one string, so a failed comparison
        // shows at once which probe and which reading differ.
        const auto text = [](UDate date, const QByteArray &how, int32_t raw, int32_t saving) {
            return u"%1 (%2): %3 + %4"_qs.arg(qint64(date)).arg(QString::fromLatin1(how)).arg(raw).arg(saving);
        };
        for (const UDate date : instants) {
            for (const bool local : { false, true }) {
                // One status serves the three calls: ICU functions leave an earlier error in
                // place, so the single check after them covers each one.
                UErrorCode status = U_ZERO_ERROR;
                int32_t raw = 0, saving = 0, icuRaw = 0, icuSaving = 0, copyRaw = 0, copySaving = 0;
                made->getOffset(date, local, raw, saving, status);
                // The qualified name bypasses virtual dispatch, so ICU's code runs on the same
                // object and rules. A plain call would go to the same function as the line above
                // and compare the answer with itself.
                icu->icu::RuleBasedTimeZone::getOffset(date, local, icuRaw, icuSaving, status);
                copy->getOffset(date, local, copyRaw, copySaving, status);
                QVERIFY(U_SUCCESS(status));
                const QByteArray how = local ? "wall clock" : "UTC";
                QCOMPARE(text(date, how, raw, saving), text(date, how, icuRaw, icuSaving));
                QCOMPARE(text(date, how, copyRaw, copySaving), text(date, how, icuRaw, icuSaving));
            }
            for (const auto &[skipped, repeated] : readings) {
                UErrorCode status = U_ZERO_ERROR;
                int32_t raw = 0, saving = 0, icuRaw = 0, icuSaving = 0;
                made->getOffsetFromLocal(date, skipped, repeated, raw, saving, status);
                // Qualified for the same reason as getOffset above.
                icu->icu::RuleBasedTimeZone::getOffsetFromLocal(date, skipped, repeated, icuRaw, icuSaving, status);
                QVERIFY(U_SUCCESS(status));
                const QByteArray how = "options " + QByteArray::number(skipped) + "/" + QByteArray::number(repeated);
                QCOMPARE(text(date, how, raw, saving), text(date, how, icuRaw, icuSaving));
            }
        }
    }

    // A calendar asks its zone for offsets several times for every date it computes: the offsets
    // of a date take a few steps wherever the date lies, not one per transition between it and
    // the last one (some 140 for a date of the 1920s in Berlin, 10 for the 2030s).
    void zoneOffsetsAreFoundInFewSteps()
    {
        const std::unique_ptr<icu::BasicTimeZone> zone = IcuZone::fromSystemData(QTimeZone("Europe/Berlin"));
        QVERIFY(zone);
        // Processor milliseconds of this thread for 50,000 hours from the start of `year`.
        const auto lookups = [&](int year) {
            // The value is handed over as local time, so it stands for midnight on 1 January on
            // Berlin's clock, not in UTC.
            const UDate from = UDate(QDateTime(QDate(year, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch());
            // Processor time of this thread leaves out waiting and other processes, so a busy
            // machine distorts the comparison less than elapsed time would.
            timespec start {}, end {};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
            // Counting the hours with a saving offset makes use of every lookup's result and lets
            // the caller check that the answers were plausible, not just quick.
            int summerHours = 0;
            for (int hour = 0; hour < 50000; ++hour) {
                UErrorCode status = U_ZERO_ERROR;
                int32_t raw = 0, saving = 0;
                zone->getOffsetFromLocal(
                    from + hour * 3600000.0, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, saving, status);
                summerHours += saving != 0;
            }
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
            // Seconds times 1e3 plus nanoseconds over 1e6, both giving milliseconds. The
            // nanosecond difference may be negative, and the sum still comes out right.
            return std::pair(
                double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6, summerHours);
        };
        const auto [early, earlySummer] = lookups(1921);
        const auto [late, lateSummer] = lookups(2031);
        // 50,000 hours are about 5.7 years. Berlin kept no summer time from 1921 to 1926, so the
        // first count is 0; from 2031 on, some 30,000 of the hours fall in summer.
        QVERIFY2(earlySummer == 0 && lateSummer > 20000 && lateSummer < 35000,
            qPrintable(u"%1 %2"_qs.arg(earlySummer).arg(lateSummer)));
        // About alike; a walk over the transitions takes several times as long for the early ones.
        QVERIFY2(early < 3 * late + 1, qPrintable(u"1920s %1 ms, 2030s %2 ms"_qs.arg(early).arg(late)));
    }

    // TZ in each form the C library takes gives local midnight as the day's start and the local
    // clock in what is written.
    void dayStartsAtLocalMidnightInEveryFormOfTZ_data()
    {
        using Variable = EnvironmentZone::Variable;
        QTest::addColumn<QByteArray>("tz");
        // Keeps an empty TZ apart from a missing one. Both rows carry an empty byte array, but the
        // C library reads an empty value as UTC and an unset variable as the system's default
        // zone.
        QTest::addColumn<Variable>("variable");
        QTest::newRow("IANA name") << QByteArray("Europe/Berlin") << Variable::Set;
        QTest::newRow("with a colon") << QByteArray(":Europe/Berlin") << Variable::Set;
        QTest::newRow("path to a zone file") << QByteArray("/usr/share/zoneinfo/Europe/Berlin") << Variable::Set;
        QTest::newRow("colon and path") << QByteArray(":/usr/share/zoneinfo/Asia/Almaty") << Variable::Set;
        // POSIX signs run opposite to ISO offsets: CET-1 is one hour ahead of UTC. Summer time
        // runs from the last Sunday in March to the last Sunday in October, ending at 03:00.
        QTest::newRow("POSIX rule") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << Variable::Set;
        QTest::newRow("old name") << QByteArray("EST5EDT") << Variable::Set;
        QTest::newRow("empty is UTC") << QByteArray() << Variable::Set;
        QTest::newRow("name without a zone file is UTC") << QByteArray("Nowhere/Zone") << Variable::Set;
        QTest::newRow("path to no file is UTC") << QByteArray("/nowhere/zoneinfo/Zone") << Variable::Set;
        QTest::newRow("unset") << QByteArray() << Variable::Unset;
    }

    // Calls the functions without a calendar, so they have to find the zone from the environment
    // by themselves.
    void dayStartsAtLocalMidnightInEveryFormOfTZ()
    {
        QFETCH(QByteArray, tz);
        QFETCH(EnvironmentZone::Variable, variable);
        // Built before any local time below, since Qt::LocalTime values are resolved under the TZ
        // in force when they are used.
        const EnvironmentZone zone(tz, variable);
        // The C library's local time is the reference: a quarter past midnight and nine o'clock.
        for (const QDate day : { QDate(2026, 1, 7), QDate(2026, 7, 7) }) {
            // So close to midnight, a wrong zone shows up as a wrong date: 00:15 in Berlin is
            // still the previous day in UTC.
            const QDateTime early(day, QTime(0, 15), Qt::LocalTime);
            const QDateTime nine(day, QTime(9, 0), Qt::LocalTime);
            QCOMPARE(DateExtended::dayStartOfDateCalendar(early).toMSecsSinceEpoch(),
                     QDateTime(day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch());
            QCOMPARE(Formatting::stringForDate(nine, { { FormatOptions::TimeFormat, 4 } }), inLocaleDigits(u"9:00"_qs));
        }
    }

    // Distances in days come from calendar dates. Dividing elapsed hours by 24 would be off by one
    // in the cases below.
    void daysCountedOverDaylightSavingChanges()
    {
        // 47 hours from Sunday's midnight to Tuesday's, and a day that begins at 01:00.
        m_env->clock()->setDateTime(berlin(2026, 3, 31));
        // The 47 hours divided by 24 would give 1 and the title "Yesterday".
        QCOMPARE(DateExtended::stringForDueDayCalendar(berlin(2026, 3, 29, 0, 0), DateCalendar(u"en_US"_qs, "Europe/Berlin")),
                 u"2 days ago"_qs);
        const DateCalendar saoPaulo(u"pt_BR"_qs, "America/Sao_Paulo");
        // Takes the day's start from the code under test, 01:00 on the 4th, and feeds it back as
        // the due date with two different clocks.
        const QDateTime skippedMidnightDay = DateExtended::dayStartOfDateCalendar(at(u"2018-11-04T12:00:00-02:00"_qs), saoPaulo);
        m_env->clock()->setDateTime(at(u"2018-11-06T09:00:00-02:00"_qs));
        QCOMPARE(DateExtended::stringForDueDayCalendar(skippedMidnightDay, saoPaulo), u"2 days ago"_qs);
        // From 01:00 on the 4th to midnight on the 5th are 23 hours, not a full 24, yet the date
        // is one day back.
        m_env->clock()->setDateTime(at(u"2018-11-05T09:00:00-02:00"_qs));
        QCOMPARE(DateExtended::stringForDueDayCalendar(skippedMidnightDay, saoPaulo), u"Yesterday"_qs);
    }

    // A week with its year ("Yw" of the week-grouped reports, "wyyyy" alike) reads in the locale's
    // own words, with the week-based year: the days of week 1 in late December read with the new year.
    void weekAndYearReadInTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("skeleton");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en_US") << u"en_US"_qs << u"Yw"_qs << berlin(2026, 3, 17) << u"week 12 of 2026"_qs;
        QTest::newRow("de_DE") << u"de_DE"_qs << u"Yw"_qs << berlin(2026, 3, 17) << u"Woche 12 des Jahres 2026"_qs;
        QTest::newRow("fr_FR") << u"fr_FR"_qs << u"Yw"_qs << berlin(2026, 3, 17) << u"semaine 12 de 2026"_qs;
        QTest::newRow("ja_JP") << u"ja_JP"_qs << u"Yw"_qs << berlin(2026, 3, 17) << u"2026年第12週"_qs;
        // 28 December 2025 is a Sunday, which opens a week in en_US. That week contains 1 January
        // and is therefore week 1 of 2026.
        QTest::newRow("en_US, week 1 in December")
            << u"en_US"_qs << u"Yw"_qs << berlin(2025, 12, 28) << u"week 1 of 2026"_qs;
        // The German week starts a day later, on Monday the 29th, and has four days in 2026,
        // enough to make it week 1 of that year.
        QTest::newRow("de_DE, week 1 in December")
            << u"de_DE"_qs << u"wyyyy"_qs << berlin(2025, 12, 29) << u"Woche 1 des Jahres 2026"_qs;
        QTest::newRow("ja_JP, week 1 in December")
            << u"ja_JP"_qs << u"Yw"_qs << berlin(2025, 12, 28) << u"2026年第1週"_qs;
        // The reverse case: 1 January 2027 is a Friday, and its week has four days in 2026 and
        // three in 2027, so it still counts as week 53 of 2026.
        QTest::newRow("de_DE, last week of the year")
            << u"de_DE"_qs << u"Yw"_qs << berlin(2027, 1, 1) << u"Woche 53 des Jahres 2026"_qs;
        // A locale the data knows only through its parent.
        QTest::newRow("en_GB") << u"en_GB"_qs << u"Yw"_qs << berlin(2026, 3, 17) << u"week 12 of 2026"_qs;
    }
    void weekAndYearReadInTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, skeleton);
        QFETCH(QDateTime, date);
        IcuCalendar calendar(DateCalendar(locale, "Europe/Berlin"));
        // QTEST compares with the row's "expected" column directly, which is why that column is
        // not fetched above.
        QTEST(calendar.formatTemplate(skeleton, IcuCalendar::toUDate(date)), "expected");
        // Other templates still come from the locale's patterns.
        if (locale == u"en_US")
            QCOMPARE(calendar.patternForTemplate(u"yMMMd"_qs), u"MMM d, y"_qs);
    }

    // A title has two runs, a leading part ending in a comma and a second part that begins with
    // its own space. "Now" is 7 January 2026, as init() sets it. The order of day and weekday
    // follows the locale: "7 Wed," but "Do., 8.,".
    void attributedTitles_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");

        QTest::newRow("day today") << 0 << u"en_US"_qs << berlin(2026, 1, 7, 0) << u"7 Wed,"_qs << u" Today"_qs;
        QTest::newRow("day tomorrow") << 0 << u"de_DE"_qs << berlin(2026, 1, 8, 0) << u"Do., 8.,"_qs
                                      << u" Tomorrow"_qs;
        QTest::newRow("day other") << 0 << u"de_DE"_qs << berlin(2025, 12, 24, 0) << u"Mi., 24.,"_qs
                                   << u" Dez. 2025"_qs;
        // Sunday 4 January opens the second US week of 2026, which also holds the 7th. Week
        // numbers are padded to two digits.
        QTest::newRow("week this, US rule") << 1 << u"en_US"_qs << berlin(2026, 1, 4, 0) << u"CW 02,"_qs
                                            << u" This week"_qs;
        // By the German rule, 29 December belongs to week 1 of 2026, so last week is CW 01
        // although the date lies in 2025.
        QTest::newRow("week last, ISO rule") << 1 << u"de_DE"_qs << berlin(2025, 12, 29, 0) << u"CW 01,"_qs
                                             << u" Last week"_qs;
        QTest::newRow("week next") << 1 << u"de_DE"_qs << berlin(2026, 1, 12, 0) << u"CW 03,"_qs
                                   << u" Jan. 2026"_qs;
        QTest::newRow("month next") << 2 << u"en_US"_qs << berlin(2026, 2, 1, 0) << u"February,"_qs
                                    << u" Next month"_qs;
        QTest::newRow("month other") << 2 << u"en_US"_qs << berlin(2025, 11, 1, 0) << u"November,"_qs << u" 2025"_qs;
        QTest::newRow("year last") << 3 << u"en_US"_qs << berlin(2025, 1, 1, 0) << u"2025,"_qs << u" Last Year"_qs;
        QTest::newRow("year next") << 3 << u"en_US"_qs << berlin(2027, 1, 1, 0) << u"2027,"_qs << u" Next Year"_qs;
        // Years further away than the neighbouring ones have no second part, and the comma goes
        // with it.
        QTest::newRow("year alone") << 3 << u"en_US"_qs << berlin(2020, 1, 1, 0) << u"2020"_qs << QString();
    }

    // Builds the expected title run by run and compares the runs, so the colour role of each part
    // is checked as well as its text.
    void attributedTitles()
    {
        QFETCH(int, function);
        QFETCH(QString, locale);
        QFETCH(QDateTime, date);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const AttributedTitle title = attributedFunctions[function](date, DateCalendar(locale, "Europe/Berlin"));
        AttributedTitle expected;
        expected.append(first, AttributedTitle::ColorRole::Primary);
        expected.append(second, AttributedTitle::ColorRole::Secondary);
        QCOMPARE(title.runs(), expected.runs());
    }

    // Relies on init()'s clock at noon on 7 January. Due dates are coloured by day, events by the
    // exact time.
    void rowColours()
    {
        const QColor green = QColor::fromRgbF(0.0f, 0.7f, 0.2f);
        // Asked from the code under test, so the checks do not fix a shade for it.
        const QColor disabled = DateExtended::disabledControlTextColor();
        // Midnight on the 7th is twelve hours past and still green, because the day itself is not
        // over. One minute earlier, in the next check, falls on the 6th and is red.
        QCOMPARE(DateExtended::colorForDueDayCalendar(berlin(2026, 1, 7, 0, 0), german), green);
        QCOMPARE(DateExtended::colorForDueDayCalendar(berlin(2026, 1, 6, 23, 59), german),
                 QColor::fromRgbF(0.7f, 0.0f, 0.2f));
        QCOMPARE(DateExtended::colorForDueDayCalendar(berlin(2026, 1, 8, 0, 0), german), disabled);

        // Against noon, three events: this one starts at 13:00 and is still to come, the second
        // began at 11:00 and is running, and the third ended at 11:00 and gets the disabled
        // colour.
        QCOMPARE(DateExtended::colorForEventWithEnd(berlin(2026, 1, 7, 13), berlin(2026, 1, 7, 14), german),
                 QColor::fromRgbF(0.8f, 0.7f, 0.3f));
        QCOMPARE(DateExtended::colorForEventWithEnd(berlin(2026, 1, 7, 11), berlin(2026, 1, 7, 13), german),
                 green);
        QCOMPARE(DateExtended::colorForEventWithEnd(berlin(2026, 1, 7, 10), berlin(2026, 1, 7, 11), german),
                 disabled);
    }

private:
    // Holds the environment of the current row; tests reach through it to move the clock.
    std::unique_ptr<TestEnvironment> m_env;
};

// The guiless main creates a QCoreApplication, so the tests run without a display; QColor needs no
// GUI application. The moc output is included below because the Q_OBJECT class is declared in a
// source file.
QTEST_GUILESS_MAIN(DateExtendedTest)
#include "DateExtendedTest.moc"
