#pragma once

#include "services/AttributedTitle.h"
#include "services/DateCalendar.h"
#include "platform/objectstore/Predicate.h"
#include "services/PeriodBounds.h"

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QString>

// The "Rounding" values of the format options.
enum class RoundingMode { None = 0, Minute = 1, FiveMinutes = 2, FifteenMinutes = 3, ThirtyMinutes = 4, Hour = 5 };
enum class RoundingDirection { Down, Up };

// All calendar arithmetic of the program: period bounds, rounding of clock times, the due and
// event colours and texts of addition rows, and the titles of report periods. Every operation
// works in the given calendar's time zone and locale (default: the user's); "now" is Clock::now().
// Periods are half-open and always begin at local midnight, so a day may last 23 or 25 hours.
class DateExtended
{
    Q_DECLARE_TR_FUNCTIONS(DateExtended)

public:
    // Start of the period containing `date`, moved by `offset` periods; the end is the start
    // of the next period (exclusive).
    static QDateTime dayStartOfDateCalendar(const QDateTime &date, const DateCalendar &calendar = {},
                                                  int offset = 0);
    static QDateTime dayEndOfDateCalendar(const QDateTime &date, const DateCalendar &calendar = {},
                                                int offset = 0);
    static QDateTime weekStartOfDateCalendar(const QDateTime &date, const DateCalendar &calendar = {},
                                                   int offset = 0);
    static QDateTime weekEndOfDateCalendar(const QDateTime &date, const DateCalendar &calendar = {},
                                                 int offset = 0);
    static QDateTime monthStartOfDateCalendar(const QDateTime &date, const DateCalendar &calendar = {},
                                                    int offset = 0);
    static QDateTime monthEndOfDateCalendar(const QDateTime &date, const DateCalendar &calendar = {},
                                                  int offset = 0);
    static QDateTime yearStartOfDateCalendar(const QDateTime &date, const DateCalendar &calendar = {},
                                                   int offset = 0);
    static QDateTime yearEndOfDateCalendar(const QDateTime &date, const DateCalendar &calendar = {},
                                                 int offset = 0);

    // The calendar's first day of the week, and the week of the year that `day` lies in by the
    // calendar's week rules: the weeks that the period bounds, the week titles and the date strip
    // count, for the calendars that views draw (Qt's own count ISO weeks).
    static Qt::DayOfWeek firstWeekdayOfCalendar(const DateCalendar &calendar = {});
    static int weekOfYearForDayCalendar(const QDate &day, const DateCalendar &calendar = {});

    // The day, week, month or year containing `date`: the range a work-time's start must fall
    // in to belong to that period, whatever its length.
    static PeriodBounds boundsForDayCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static PeriodBounds boundsForWeekCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static PeriodBounds boundsForMonthCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static PeriodBounds boundsForYearCalendar(const QDateTime &date, const DateCalendar &calendar = {});

    // Work-times that began in the day, week, month or year of `date`, whatever their length:
    // cStartDate >= the period's start and < its exclusive end.
    static Predicate predicateForDayCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static Predicate predicateForWeekCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static Predicate predicateForMonthCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static Predicate predicateForYearCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static Predicate predicateForPeriod(const PeriodBounds &bounds);

    // Seconds are always dropped; rounding up adds a step even on a boundary (10:15 -> 10:30
    // in quarter hours). Steps are taken in elapsed time, so a time in the hour that a
    // daylight-saving change repeats rounds within its own occurrence.
    static QDateTime roundedDateForMode(const QDateTime &date, RoundingMode mode,
                                                  RoundingDirection direction, const DateCalendar &calendar = {});

    // `start` has not begun: amber; `end` has passed: the disabled text colour; else green.
    static QColor colorForEventWithEnd(const QDateTime &start, const QDateTime &end,
                                               const DateCalendar &calendar = {});
    // Due today: green; overdue: red; due later: the disabled text colour.
    static QColor colorForDueDayCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static QString stringForDueDayCalendar(const QDateTime &date, const DateCalendar &calendar = {});

    // Titles of a report period; `date` is the period's start.
    static QString stringForDayCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static QString stringForWeekCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static QString stringForMonthCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static QString stringForYearCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static AttributedTitle stringForDayDayCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static AttributedTitle stringForWeekWeekCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static AttributedTitle stringForMonthMonthCalendar(const QDateTime &date, const DateCalendar &calendar = {});
    static AttributedTitle stringForYearYearCalendar(const QDateTime &date, const DateCalendar &calendar = {});

    // The platform's text colour of disabled controls (the palette's, when a GUI application runs).
    static QColor disabledControlTextColor();
};
