/*
 * Answers the calendar questions of lists and forms: where a day, week, month or year begins and
 * ends, which entries fall into it, and how a date is worded or coloured relative to now. Nearly
 * every method fetches the IcuCalendar for the given DateCalendar, converts the date to ICU's
 * UDate and lets that calendar count, so locale and time zone rules stay in one place. Period ends
 * are exclusive throughout, being the start of the next period. The current time comes from Clock,
 * and the wording methods choose their text by the number of periods between the date and that
 * time.
 */
#include "services/DateExtended.h"

#include "platform/Clock.h"
#include "services/IcuCalendar.h"

#include <QGuiApplication>
#include <QPalette>

namespace {
// The offset counts whole periods from the one that holds the date: 0 is that period, -1 the one
// before, 1 the one after.
QDateTime periodStart(PeriodUnit unit, const QDateTime &date, const DateCalendar &calendar, int offset)
{
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    return icu.toDateTime(icu.periodStart(unit, IcuCalendar::toUDate(date), offset));
}

// Both ends come from the same instant, and the end is the start of the following period, so
// neighbouring periods meet without a gap or an overlap.
PeriodBounds bounds(PeriodUnit unit, const QDateTime &date, const DateCalendar &calendar)
{
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    const UDate at = IcuCalendar::toUDate(date);
    return PeriodBounds{icu.toDateTime(icu.periodStart(unit, at)), icu.toDateTime(icu.periodStart(unit, at, 1))};
}

QColor rgb(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

UDate now()
{
    return IcuCalendar::toUDate(Clock::now());
}
} // namespace

QDateTime DateExtended::dayStartOfDateCalendar(const QDateTime &date, const DateCalendar &calendar, int offset)
{
    return periodStart(PeriodUnit::Day, date, calendar, offset);
}

// The end is midnight of the next day, not the last moment of this one: for 14 March 15:00 and
// offset 0 it is 15 March 00:00. Asking the calendar for it, rather than adding 24 hours, keeps it
// right on days when the clocks change.
QDateTime DateExtended::dayEndOfDateCalendar(const QDateTime &date, const DateCalendar &calendar, int offset)
{
    return periodStart(PeriodUnit::Day, date, calendar, offset + 1);
}

Qt::DayOfWeek DateExtended::firstWeekdayOfCalendar(const DateCalendar &calendar)
{
    // ICU counts from Sunday (1), Qt from Monday (1).
    const int icuDay = IcuCalendar::forCalendar(calendar).firstDayOfWeek();
    // Sunday: (1 + 5) % 7 + 1 = 7. Monday: (2 + 5) % 7 + 1 = 1. Saturday: (7 + 5) % 7 + 1 = 6.
    return Qt::DayOfWeek((icuDay + 5) % 7 + 1);
}

// The number follows the locale's week rules, so the first days of January may belong to the last
// week of the old year: 1 January 2021 is in week 53 by German rules and in week 1 by US rules.
int DateExtended::weekOfYearForDayCalendar(const QDate &day, const DateCalendar &calendar)
{
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    // Noon lies in the day whatever a daylight-saving change does to its midnight.
    const QDateTime noon(day, QTime(12, 0), calendar.timeZone());
    return icu.field(UCAL_WEEK_OF_YEAR, IcuCalendar::toUDate(noon));
}

QDateTime DateExtended::weekStartOfDateCalendar(const QDateTime &date, const DateCalendar &calendar, int offset)
{
    return periodStart(PeriodUnit::Week, date, calendar, offset);
}

// Exclusive like the day's end: the first moment of the week after the one asked for.
QDateTime DateExtended::weekEndOfDateCalendar(const QDateTime &date, const DateCalendar &calendar, int offset)
{
    return periodStart(PeriodUnit::Week, date, calendar, offset + 1);
}

QDateTime DateExtended::monthStartOfDateCalendar(const QDateTime &date, const DateCalendar &calendar,
                                                       int offset)
{
    return periodStart(PeriodUnit::Month, date, calendar, offset);
}

// Months differ in length, so the end is found as the start of the month at offset + 1 and not by
// adding days.
QDateTime DateExtended::monthEndOfDateCalendar(const QDateTime &date, const DateCalendar &calendar, int offset)
{
    return periodStart(PeriodUnit::Month, date, calendar, offset + 1);
}

QDateTime DateExtended::yearStartOfDateCalendar(const QDateTime &date, const DateCalendar &calendar, int offset)
{
    return periodStart(PeriodUnit::Year, date, calendar, offset);
}

QDateTime DateExtended::yearEndOfDateCalendar(const QDateTime &date, const DateCalendar &calendar, int offset)
{
    return periodStart(PeriodUnit::Year, date, calendar, offset + 1);
}

PeriodBounds DateExtended::boundsForDayCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    return bounds(PeriodUnit::Day, date, calendar);
}

PeriodBounds DateExtended::boundsForWeekCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    return bounds(PeriodUnit::Week, date, calendar);
}

PeriodBounds DateExtended::boundsForMonthCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    return bounds(PeriodUnit::Month, date, calendar);
}

PeriodBounds DateExtended::boundsForYearCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    return bounds(PeriodUnit::Year, date, calendar);
}

// Tests the start date alone: an entry that runs past midnight belongs to the day it began in.
// With the start included and the end excluded, an entry that begins exactly at midnight is
// matched by the new day only, never by both.
Predicate DateExtended::predicateForPeriod(const PeriodBounds &bounds)
{
    static const QString startKey = QStringLiteral("cStartDate");
    return Predicate::compare(startKey, Predicate::Operator::GreaterOrEqual, bounds.start)
        && Predicate::compare(startKey, Predicate::Operator::Less, bounds.end);
}

Predicate DateExtended::predicateForDayCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    return predicateForPeriod(boundsForDayCalendar(date, calendar));
}

Predicate DateExtended::predicateForWeekCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    return predicateForPeriod(boundsForWeekCalendar(date, calendar));
}

Predicate DateExtended::predicateForMonthCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    return predicateForPeriod(boundsForMonthCalendar(date, calendar));
}

Predicate DateExtended::predicateForYearCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    return predicateForPeriod(boundsForYearCalendar(date, calendar));
}

// Works by moving the instant back to the last boundary of the step within the hour, and for Up
// one step on from there. Seconds and milliseconds are dropped in every mode but None, which
// returns the date untouched.
QDateTime DateExtended::roundedDateForMode(const QDateTime &date, RoundingMode mode,
                                                     RoundingDirection direction, const DateCalendar &calendar)
{
    int step = 0;
    switch (mode) {
    case RoundingMode::None:
        return date;
    case RoundingMode::Minute:
        step = 1;
        break;
    case RoundingMode::FiveMinutes:
        step = 5;
        break;
    case RoundingMode::FifteenMinutes:
        step = 15;
        break;
    case RoundingMode::ThirtyMinutes:
        step = 30;
        break;
    case RoundingMode::Hour:
        step = 60;
        break;
    }
    // Still 0 only for a mode outside the enumeration; the modulo below would otherwise divide by
    // zero.
    if (step == 0)
        return date;
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    const UDate at = IcuCalendar::toUDate(date);
    // The minute is read in the calendar's zone, since in a zone such as UTC+5:30 full local hours
    // do not fall on full UTC hours.
    const int minute = icu.field(UCAL_MINUTE, at);
    const int second = icu.field(UCAL_SECOND, at);
    const int millisecond = icu.field(UCAL_MILLISECOND, at);
    // For 10:37:20 and a step of 15, 37 % 15 = 7, so the shift is -(420000 + 20000) = -440000 ms,
    // which leads to 10:30:00.
    qint64 shift = -(qint64(minute % step) * 60000 + qint64(second) * 1000 + millisecond);
    // Up then adds 900000 ms and gives 10:45:00. A time already on a boundary moves on as well:
    // 10:30:00 becomes 10:45:00.
    if (direction == RoundingDirection::Up)
        shift += qint64(step) * 60000;
    return icu.toDateTime(at + UDate(shift));
}

// Tells apart events still to come, ended and running. The calendar goes unused because only
// instants are compared.
QColor DateExtended::colorForEventWithEnd(const QDateTime &start, const QDateTime &end,
                                                  const DateCalendar &)
{
    const QDateTime current = Clock::now();
    if (start > current)
        return rgb(0.8, 0.7, 0.3);
    // An event without a valid end counts as running once it has started.
    if (end.isValid() && end < current)
        return disabledControlTextColor();
    return rgb(0.0, 0.7, 0.2);
}

QColor DateExtended::colorForDueDayCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    // With the date first and now second, past dates count positive: 1 is yesterday, -1 tomorrow.
    // Due today is green, overdue red, and anything later takes the disabled text colour.
    const int days = icu.periodsBetween(PeriodUnit::Day, IcuCalendar::toUDate(date), now());
    if (days == 0)
        return rgb(0.0, 0.7, 0.2);
    if (days > 0)
        return rgb(0.7, 0.0, 0.2);
    return disabledControlTextColor();
}

// Goes from the nearest wording to the widest: single days first, then weeks, and a count of days
// for what is left. The order matters, as yesterday may lie in the previous week and must still
// read "Yesterday".
QString DateExtended::stringForDueDayCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    const UDate at = IcuCalendar::toUDate(date);
    const int days = icu.periodsBetween(PeriodUnit::Day, at, now());
    if (days == 0)
        return tr("Today");
    if (days == 1)
        return tr("Yesterday");
    if (days == -1)
        return tr("Tomorrow");
    const int weeks = icu.periodsBetween(PeriodUnit::Week, at, now());
    if (weeks == -1)
        return tr("Next week");
    if (weeks == 1)
        return tr("Last week");
    // Future weeks are negative here, so the sign is turned for the text: -3 reads "in 3 weeks".
    if (weeks < -1)
        return tr("in %1 weeks").arg(-weeks);
    if (weeks > 1)
        return tr("%1 weeks ago").arg(weeks);
    // Reached only when the week count is 0, so these are dates at least two days away that no
    // week wording covered.
    if (days >= 2)
        return tr("%1 days ago").arg(days);
    if (days <= -2)
        return tr("in %1 days").arg(-days);
    return {};
}

// Made for past and current days. Other days with a week count of 0, tomorrow included, show the
// bare weekday, and dates in later weeks give an empty string.
QString DateExtended::stringForDayCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    const UDate at = IcuCalendar::toUDate(date);
    const QString weekday = icu.formatTemplate(QStringLiteral("EEEE"), at);
    const int days = icu.periodsBetween(PeriodUnit::Day, at, now());
    if (days == 0)
        return tr("Today, %1").arg(weekday);
    if (days == 1)
        return tr("Yesterday, %1").arg(weekday);
    const int weeks = icu.periodsBetween(PeriodUnit::Week, at, now());
    if (weeks == 0)
        return weekday;
    if (weeks == 1)
        return tr("Last %1").arg(weekday);
    if (weeks >= 2)
        return tr("%1, %2 weeks ago").arg(weekday).arg(weeks);
    return {};
}

QString DateExtended::stringForWeekCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    const UDate at = IcuCalendar::toUDate(date);
    // Now comes first here, so the sign is the reverse of the day methods above: last week is -1.
    // The month and year methods count this way too.
    const int weeks = icu.periodsBetween(PeriodUnit::Week, now(), at);
    if (weeks == 0)
        return tr("This week");
    if (weeks == -1)
        return tr("Last week");
    // YYYY is the year the week belongs to, not the calendar year: 29 December 2025 lies in week 1
    // of 2026, and yyyy would label that week 2025. ICU arranges the fields as the locale expects.
    return icu.formatTemplate(QStringLiteral("YYYY wMMMM"), at);
}

// The month count is tested before the year count, so that in January the December before reads
// "Last month" and not "last year". Months of later years give an empty string, unless the month
// is the current or the previous one.
QString DateExtended::stringForMonthCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    const UDate at = IcuCalendar::toUDate(date);
    const QString month = icu.formatTemplate(QStringLiteral("MMMM"), at);
    const int months = icu.periodsBetween(PeriodUnit::Month, now(), at);
    if (months == 0)
        return tr("This month, %1").arg(month);
    if (months == -1)
        return tr("Last month, %1").arg(month);
    const int years = icu.periodsBetween(PeriodUnit::Year, now(), at);
    if (years == 0)
        return tr("%1 this year").arg(month);
    if (years == -1)
        return tr("%1 last year").arg(month);
    // From two years back the wording gives way to the month with its year.
    if (years < -1)
        return icu.formatTemplate(QStringLiteral("MMMMyyyy"), at);
    return {};
}

QString DateExtended::stringForYearCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    const UDate at = IcuCalendar::toUDate(date);
    const QString year = icu.formatTemplate(QStringLiteral("yyyy"), at);
    const int years = icu.periodsBetween(PeriodUnit::Year, now(), at);
    if (years == 0)
        return tr("This year, %1").arg(year);
    if (years == -1)
        return tr("Last year, %1").arg(year);
    // Past years count negative, so the sign is turned: -3 reads "3 years ago".
    return tr("%1  (%2 years ago)").arg(year).arg(-years);
}

// Builds a title in two parts, the date and its relation to today. The second part brings its own
// leading space, which translations have to keep.
AttributedTitle DateExtended::stringForDayDayCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    const UDate at = IcuCalendar::toUDate(date);
    const QString first = tr("%1,").arg(icu.formatTemplate(QStringLiteral("EEE d"), at));
    // The date comes first again, so 1 is yesterday, unlike in the week, month and year titles
    // below.
    switch (icu.periodsBetween(PeriodUnit::Day, at, now())) {
    case 0:
        return AttributedTitle(first, tr(" Today"));
    case 1:
        return AttributedTitle(first, tr(" Yesterday"));
    case -1:
        return AttributedTitle(first, tr(" Tomorrow"));
    default:
        // Further away, month and year complete the day number of the first part.
        return AttributedTitle(first, tr(" %1").arg(icu.formatTemplate(QStringLiteral("MMM yyyy"), at)));
    }
}

AttributedTitle DateExtended::stringForWeekWeekCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    const UDate at = IcuCalendar::toUDate(date);
    // A fixed pattern and not a template, so the week number has two digits, as in "CW 05,".
    const QString first = tr("CW %1,").arg(icu.formatPattern(QStringLiteral("ww"), at));
    switch (icu.periodsBetween(PeriodUnit::Week, now(), at)) {
    case 0:
        return AttributedTitle(first, tr(" This week"));
    case -1:
        return AttributedTitle(first, tr(" Last week"));
    // Next week has no wording of its own and is told by month and year like any other week.
    default:
        return AttributedTitle(first, tr(" %1").arg(icu.formatTemplate(QStringLiteral("MMM yyyy"), at)));
    }
}

AttributedTitle DateExtended::stringForMonthMonthCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    const UDate at = IcuCalendar::toUDate(date);
    const QString first = tr("%1,").arg(icu.formatTemplate(QStringLiteral("MMMM"), at));
    switch (icu.periodsBetween(PeriodUnit::Month, now(), at)) {
    case 0:
        return AttributedTitle(first, tr(" This month"));
    case -1:
        return AttributedTitle(first, tr(" Last month"));
    case 1:
        return AttributedTitle(first, tr(" Next month"));
    // The first part names only the month, so the year is needed to tell it from the same month of
    // other years.
    default:
        return AttributedTitle(first, tr(" %1").arg(icu.formatTemplate(QStringLiteral("yyyy"), at)));
    }
}

AttributedTitle DateExtended::stringForYearYearCalendar(const QDateTime &date, const DateCalendar &calendar)
{
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    const UDate at = IcuCalendar::toUDate(date);
    const QString year = icu.formatTemplate(QStringLiteral("yyyy"), at);
    switch (icu.periodsBetween(PeriodUnit::Year, now(), at)) {
    case 0:
        return AttributedTitle(tr("%1,").arg(year), tr(" This Year"));
    case -1:
        return AttributedTitle(tr("%1,").arg(year), tr(" Last Year"));
    case 1:
        return AttributedTitle(tr("%1,").arg(year), tr(" Next Year"));
    default:
        // Other years stand alone. The comma is therefore added in the cases above and not to the
        // year beforehand.
        return AttributedTitle(year);
    }
}

QColor DateExtended::disabledControlTextColor()
{
    // A palette needs a QGuiApplication. With a plain QCoreApplication, or with no application
    // object at all, the cast gives null and black at a quarter opacity is used instead.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.25f);
}
