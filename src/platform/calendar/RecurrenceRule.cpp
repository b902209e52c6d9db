/*
 * Turns the text of a recurrence rule into lists of allowed values and walks the calendar to
 * produce the matching starts as wall-clock seconds. fromText fills the lists and then calls
 * resolveDefaults, which completes them from the first start and picks a strategy, so the rule is
 * ready only after both. expand then takes one of three paths: plain arithmetic when each period
 * has a single predictable start, a day-by-day walk for daily and coarser rules, or a step-by-step
 * walk below a day. A shared budget bounds the walks, and running out of it is reported apart from
 * a finished expansion.
 */
#include "platform/calendar/RecurrenceRule.h"

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 SecondsPerDay = 86400;
// The Julian day on which WallTime is zero; julianDayOf and wallOf both shift by it, so they stay
// exact inverses.
constexpr qint64 UnixEpochJulianDay = 2440588;
// Beyond the years a calendar can write, nothing repeats.
const qint64 LastJulianDay = QDate(9999, 12, 31).toJulianDay();

// Rounds toward minus infinity, where C++ division rounds toward zero. One second before 1970 is
// -1: -1 / 86400 gives 0 with a remainder, the signs differ, and the result is day -1 rather than
// day 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Rounds up by negating twice: 5 over 2 becomes -floorDiv(-5, 2) = -(-3) = 3.
qint64 ceilDiv(qint64 a, qint64 b)
{
    return -floorDiv(-a, b);
}

qint64 julianDayOf(RecurrenceRule::WallTime time)
{
    return floorDiv(time, SecondsPerDay) + UnixEpochJulianDay;
}

// Stays within 0..86399 for times before 1970 too, because the day is floored: -1 gives -1 + 86400
// = 86399, the last second of the day before.
int secondsOfDayOf(RecurrenceRule::WallTime time)
{
    return int(time - floorDiv(time, SecondsPerDay) * SecondsPerDay);
}

// Plain addition, so secondsOfDay may be 86400 and then means midnight of the next day. The hour
// and minute skips in expand rely on that at the end of a day.
RecurrenceRule::WallTime wallOf(qint64 julianDay, int secondsOfDay)
{
    return (julianDay - UnixEpochJulianDay) * SecondsPerDay + secondsOfDay;
}

// Gives 1 for Monday to 7 for Sunday, the numbering of QDate::dayOfWeek. Unknown names give 0,
// which BYDAY drops and WKST turns into Monday.
int weekdayNumber(QStringView name)
{
    static const char *const names[] = { "MO", "TU", "WE", "TH", "FR", "SA", "SU" };
    for (int i = 0; i < 7; ++i) {
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

// A comma list of whole numbers within [low, high] (and their negatives when `negative`); a value
// out of range is dropped, so a list of only such values matches nothing.
QList<int> numbers(QStringView text, int low, int high, bool negative)
{
    QList<int> values;
    for (QStringView part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok)
            continue;
        // Negative values mirror the positive range: for 1..31 they are -31..-1. The lists that
        // allow them start at 1, so 0 is rejected there.
        if ((value >= low && value <= high) || (negative && value <= -low && value >= -high))
            values.append(value);
    }
    // Ascending order matters later: expand adds the seconds of a minute in list order and must
    // hand out starts in order. Removing duplicates keeps one start from being produced twice.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Reads either a bare date of 8 characters or a date, a T and six digits, with an optional
// trailing Z. The Z is only recorded in `utc`; the wall time is left unconverted. Other shapes
// give nothing, and the rule then reports no UNTIL.
std::optional<RecurrenceRule::Until> untilOf(QStringView text)
{
    const QString value = text.trimmed().toString();
    const bool utc = value.endsWith(u'Z', Qt::CaseInsensitive);
    const QString plain = utc ? value.chopped(1) : value;
    if (plain.size() == 8) {
        const QDate date = QDate::fromString(plain, QStringLiteral("yyyyMMdd"));
        if (!date.isValid())
            return std::nullopt;
        // A bare date is stored as its midnight with `date` set, so that the reader of until() can
        // tell it from a real 00:00.
        return RecurrenceRule::Until { wallOf(date.toJulianDay(), 0), false, true };
    }
    if (plain.size() != 15 || plain.at(8).toUpper() != u'T')
        return std::nullopt;
    const QDate date = QDate::fromString(plain.left(8), QStringLiteral("yyyyMMdd"));
    bool ok = false;
    const int hhmmss = plain.mid(9).toInt(&ok);
    if (!date.isValid() || !ok)
        return std::nullopt;
    // The six digits are split as one number: 173005 gives 17, then 1730 % 100 = 30, then 5.
    const int hour = hhmmss / 10000;
    const int minute = hhmmss / 100 % 100;
    // A leap second written as 60 is pulled back to 59, so the time stays within its minute.
    const int second = std::min(hhmmss % 100, 59);
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return RecurrenceRule::Until { wallOf(date.toJulianDay(), hour * 3600 + minute * 60 + second), utc, false };
}

// Matches a position counted from either end. On the 31st of a 31-day month the second test looks
// for 31 - 31 - 1 = -1, the last day; on the 1st it looks for -31.
bool containsDay(const QList<int> &values, int day, int count)
{
    return values.contains(day) || values.contains(day - count - 1);
}

} // namespace

RecurrenceRule::WallTime RecurrenceRule::wallTime(int year, int month, int day, int secondsOfDay)
{
    return wallOf(QDate(year, month, day).toJulianDay(), secondsOfDay);
}

// Parts may come in any order and keys are matched without regard to case; unknown keys and parts
// without a name before the equals sign are ignored. When a key is repeated the later value
// replaces the earlier one, except for BYDAY, whose entries add up.
std::optional<RecurrenceRule> RecurrenceRule::fromText(QStringView text, WallTime first)
{
    RecurrenceRule rule;
    rule.m_first = first;
    bool frequency = false;
    for (QStringView part : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString key = part.left(equals).trimmed().toString().toUpper();
        const QStringView value = part.mid(equals + 1).trimmed();
        if (key == u"FREQ") {
            static const char *const names[]
                = { "SECONDLY", "MINUTELY", "HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY" };
            for (int i = 0; i < 7; ++i) {
                if (value.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
                    rule.m_frequency = Frequency(i);
                    frequency = true;
                }
            }
        } else if (key == u"INTERVAL") {
            // Unreadable text reads as 0 and is raised to 1. The interval must stay positive,
            // since the period calculations divide by it and the walks advance by it.
            rule.m_interval = std::clamp(value.toInt(), 1, 1000000);
        } else if (key == u"COUNT") {
            // Negative or unreadable counts become 0, which means no COUNT.
            rule.m_count = std::max(0, value.toInt());
        } else if (key == u"UNTIL") {
            rule.m_until = untilOf(value);
        } else if (key == u"WKST") {
            rule.m_weekStart = std::max(1, weekdayNumber(value));
        } else if (key == u"BYSECOND") {
            rule.m_seconds = numbers(value, 0, 59, false);
            // The part is marked as given even when its list came out empty. That is what makes a
            // list of only invalid values match nothing, instead of being replaced by a default or
            // treated as no filter.
            rule.m_given[size_t(Part::Second)] = true;
        } else if (key == u"BYMINUTE") {
            rule.m_minutes = numbers(value, 0, 59, false);
            rule.m_given[size_t(Part::Minute)] = true;
        } else if (key == u"BYHOUR") {
            rule.m_hours = numbers(value, 0, 23, false);
            rule.m_given[size_t(Part::Hour)] = true;
        } else if (key == u"BYMONTHDAY") {
            rule.m_monthDays = numbers(value, 1, 31, true);
            rule.m_given[size_t(Part::MonthDay)] = true;
        } else if (key == u"BYYEARDAY") {
            rule.m_yearDays = numbers(value, 1, 366, true);
            rule.m_given[size_t(Part::YearDay)] = true;
        } else if (key == u"BYWEEKNO") {
            rule.m_weekNumbers = numbers(value, 1, 53, true);
            rule.m_given[size_t(Part::WeekNumber)] = true;
        } else if (key == u"BYMONTH") {
            rule.m_months = numbers(value, 1, 12, false);
            rule.m_given[size_t(Part::Month)] = true;
        } else if (key == u"BYSETPOS") {
            rule.m_setPositions = numbers(value, 1, 366, true);
            rule.m_given[size_t(Part::SetPosition)] = true;
        } else if (key == u"BYDAY") {
            rule.m_given[size_t(Part::Weekday)] = true;
            for (QStringView entry : value.split(u',', Qt::SkipEmptyParts)) {
                entry = entry.trimmed();
                if (entry.size() < 2)
                    continue;
                // The last two characters name the day and what precedes them is the ordinal: -1FR
                // gives ordinal -1 and day 5, a bare FR gives ordinal 0. Entries with an unknown
                // day, an unreadable number or an ordinal beyond 53 either way are dropped.
                const int day = weekdayNumber(entry.right(2));
                const QStringView number = entry.chopped(2);
                bool ok = true;
                const int ordinal = number.isEmpty() ? 0 : number.toInt(&ok);
                if (day && ok && std::abs(ordinal) <= 53)
                    rule.m_weekdays.append({ ordinal, day });
            }
        }
    }
    if (!frequency)
        return std::nullopt;
    // Runs after the whole text is read, because the defaults depend on the frequency and on which
    // parts are absent, and either may be settled by the last part.
    rule.resolveDefaults();
    return rule;
}

// Fills what the rule leaves open from the first start, then derives the lookup tables that
// matching uses. The order counts: defaults first, then the given flags, then the tables and the
// single-start test that read them.
void RecurrenceRule::resolveDefaults()
{
    const QDate date = QDate::fromJulianDay(julianDayOf(m_first));
    const int secondsOfDay = secondsOfDayOf(m_first);
    // Only units finer than the frequency get a default. An hourly rule first starting at 09:30:00
    // repeats at minute 30, second 0, while its hour stays unset and so filters nothing.
    if (!has(Part::Second) && m_frequency > Frequency::Secondly)
        m_seconds = { secondsOfDay % 60 };
    if (!has(Part::Minute) && m_frequency > Frequency::Minutely)
        m_minutes = { secondsOfDay / 60 % 60 };
    if (!has(Part::Hour) && m_frequency > Frequency::Hourly)
        m_hours = { secondsOfDay / 3600 };
    // One given day part is enough to suppress the day defaults. A yearly rule with only
    // BYMONTHDAY=1 therefore matches the 1st of each month, not just of the first start's month.
    const bool dayParts = has(Part::Weekday) || has(Part::MonthDay) || has(Part::YearDay) || has(Part::WeekNumber);
    if (!dayParts) {
        if (m_frequency == Frequency::Weekly) {
            m_weekdays = { { 0, date.dayOfWeek() } };
        } else if (m_frequency == Frequency::Monthly) {
            m_monthDays = { date.day() };
        } else if (m_frequency == Frequency::Yearly) {
            if (!has(Part::Month))
                m_months = { date.month() };
            m_monthDays = { date.day() };
        }
    }
    // Every list above may now hold values the rule did not write; they count as given.
    m_given[size_t(Part::Month)] = has(Part::Month) || !m_months.isEmpty();
    // An empty list keeps the flag it had, so a given but empty part still matches nothing.
    m_given[size_t(Part::MonthDay)] = has(Part::MonthDay) || !m_monthDays.isEmpty();
    m_given[size_t(Part::Weekday)] = has(Part::Weekday) || !m_weekdays.isEmpty();
    m_given[size_t(Part::Second)] = has(Part::Second) || !m_seconds.isEmpty();
    m_given[size_t(Part::Minute)] = has(Part::Minute) || !m_minutes.isEmpty();
    m_given[size_t(Part::Hour)] = has(Part::Hour) || !m_hours.isEmpty();
    // Ordinals count within the month or the year only; elsewhere they stand for the plain day.
    const bool ordinals = m_frequency == Frequency::Monthly || m_frequency == Frequency::Yearly;
    // Indexed by day number 1..7. A weekly rule with 2MO lands here as plain Monday, while a
    // monthly one keeps the ordinal for dayMatches to count.
    for (const Weekday &day : std::as_const(m_weekdays)) {
        if (day.ordinal == 0 || !ordinals)
            m_plainWeekdays[size_t(day.day)] = true;
    }
    // Combines the time lists once, so that candidates need only add each result to a matching
    // day. Hours 9 and 17 with minutes 0 and 30 and second 0 give 32400, 34200, 61200 and 63000.
    // If one list is empty there are no times and thus no starts.
    if (m_frequency >= Frequency::Daily) {
        for (int hour : std::as_const(m_hours))
            for (int minute : std::as_const(m_minutes))
                for (int second : std::as_const(m_seconds))
                    m_timesOfDay.append(hour * 3600 + minute * 60 + second);
        std::sort(m_timesOfDay.begin(), m_timesOfDay.end());
    }
    m_onePerPeriod = isOnePerPeriod();
}

// Tells whether each period holds exactly one start at a fixed step from the first, so that
// onePerPeriodStart can compute it without checking days. A wrong true would produce starts the
// rule excludes; a wrong false only costs time.
bool RecurrenceRule::isOnePerPeriod() const
{
    if (has(Part::SetPosition) || has(Part::YearDay) || has(Part::WeekNumber))
        return false;
    const QDate date = QDate::fromJulianDay(julianDayOf(m_first));
    const int secondsOfDay = secondsOfDayOf(m_first);
    const auto onlyFirst
        = [](const QList<int> &values, int value) { return values.size() == 1 && values.first() == value; };
    // The time parts: each either absent (finer than the frequency: no filter) or the first's.
    const bool seconds
        = m_frequency == Frequency::Secondly ? !has(Part::Second) : onlyFirst(m_seconds, secondsOfDay % 60);
    // A unit at or above the frequency would act as a filter and leave periods empty, so it must
    // be absent. A finer unit must hold just the first start's own value.
    const bool minutes
        = m_frequency <= Frequency::Minutely ? !has(Part::Minute) : onlyFirst(m_minutes, secondsOfDay / 60 % 60);
    const bool hours = m_frequency <= Frequency::Hourly ? !has(Part::Hour) : onlyFirst(m_hours, secondsOfDay / 3600);
    if (!seconds || !minutes || !hours)
        return false;
    const bool weekdayIsFirst
        = m_weekdays.size() == 1 && m_weekdays.first().ordinal == 0 && m_weekdays.first().day == date.dayOfWeek();
    switch (m_frequency) {
    case Frequency::Secondly:
    case Frequency::Minutely:
    case Frequency::Hourly:
    case Frequency::Daily:
        return !has(Part::Month) && !has(Part::MonthDay) && !has(Part::Weekday);
    case Frequency::Weekly:
        return !has(Part::Month) && !has(Part::MonthDay) && weekdayIsFirst;
    case Frequency::Monthly:
        // Days 29 to 31 are refused because addMonths shortens them: 31 January plus one month
        // gives the last day of February, whereas the rule skips months without a 31st.
        return !has(Part::Month) && !has(Part::Weekday) && onlyFirst(m_monthDays, date.day()) && date.day() <= 28;
    case Frequency::Yearly:
        // 29 February is refused for the same reason: addYears would turn it into 28 February in
        // common years.
        return !has(Part::Weekday) && onlyFirst(m_months, date.month()) && onlyFirst(m_monthDays, date.day())
            && !(date.month() == 2 && date.day() == 29);
    }
    return false;
}

// Valid only when m_onePerPeriod is set. Months and years are counted from the first date each
// time, not from the previous start.
RecurrenceRule::WallTime RecurrenceRule::onePerPeriodStart(qint64 period) const
{
    const qint64 steps = period * m_interval;
    switch (m_frequency) {
    case Frequency::Secondly:
        return m_first + steps;
    case Frequency::Minutely:
        return m_first + steps * 60;
    case Frequency::Hourly:
        return m_first + steps * 3600;
    case Frequency::Daily:
        return m_first + steps * SecondsPerDay;
    case Frequency::Weekly:
        return m_first + steps * 7 * SecondsPerDay;
    case Frequency::Monthly:
    case Frequency::Yearly: {
        const QDate date = QDate::fromJulianDay(julianDayOf(m_first));
        // The steps are capped before they are narrowed to int. 200000 months are over 16000 years
        // and 20000 years exceed the calendar limit as well, so a capped result still lands past
        // LastJulianDay and ends the walk in expand.
        const QDate moved = m_frequency == Frequency::Monthly ? date.addMonths(int(std::min<qint64>(steps, 200000)))
                                                              : date.addYears(int(std::min<qint64>(steps, 20000)));
        return wallOf(moved.isValid() ? moved.toJulianDay() : LastJulianDay + 1, secondsOfDayOf(m_first));
    }
    }
    return m_first;
}

qint64 RecurrenceRule::weekStartOf(qint64 julianDay) const
{
    const int weekday = QDate::fromJulianDay(julianDay).dayOfWeek();
    // Goes back zero to six days. With weeks starting on Sunday (7), a Monday (1) gives (1 - 7 +
    // 7) % 7 = 1, one day back.
    return julianDay - (weekday - m_weekStart + 7) % 7;
}

int RecurrenceRule::weekNumber(qint64 julianDay, int *weeksInYear) const
{
    // Week 1 is the first week (starting on WKST) with at least four days in the year.
    const qint64 weekStart = weekStartOf(julianDay);
    // The fourth day decides which year owns the week, as that year then has at least four of its
    // days. The week of Monday 30 December 2024 has 2 January 2025 as its fourth day, so it is
    // week 1 of 2025. By the same logic 4 January is in week 1 whatever the week start.
    const int year = QDate::fromJulianDay(weekStart + 3).year();
    const auto firstWeekStart = [this](int y) { return weekStartOf(QDate(y, 1, 4).toJulianDay()); };
    const qint64 week1 = firstWeekStart(year);
    *weeksInYear = int((firstWeekStart(year + 1) - week1) / 7);
    return int((weekStart - week1) / 7) + 1;
}

// The given parts must all agree, and an absent part filters nothing. The weekday test has to stay
// last, because a hit there returns true at once.
bool RecurrenceRule::dayMatches(qint64 julianDay) const
{
    const QDate date = QDate::fromJulianDay(julianDay);
    if (has(Part::Month) && !m_months.contains(date.month()))
        return false;
    if (has(Part::WeekNumber)) {
        int weeks = 52;
        const int week = weekNumber(julianDay, &weeks);
        if (!containsDay(m_weekNumbers, week, weeks))
            return false;
    }
    if (has(Part::YearDay) && !containsDay(m_yearDays, date.dayOfYear(), date.daysInYear()))
        return false;
    if (has(Part::MonthDay) && !containsDay(m_monthDays, date.day(), date.daysInMonth()))
        return false;
    if (has(Part::Weekday)) {
        const int weekday = date.dayOfWeek();
        // A plain weekday wins over ordinals for the same day: MO together with 2MO accepts each
        // Monday.
        if (m_plainWeekdays[size_t(weekday)])
            return true;
        // The n-th such weekday of the month (monthly, or yearly by month), else of the year.
        const bool inMonth = m_frequency == Frequency::Monthly || has(Part::Month);
        const int day = inMonth ? date.day() : date.dayOfYear();
        const int length = inMonth ? date.daysInMonth() : date.daysInYear();
        // The 15th is (15 - 1) / 7 + 1 = 3, the third of its weekday. Counted from the end of a
        // 31-day month, the 25th gives -(6 / 7 + 1) = -1, the last, and the 24th gives -(7 / 7 +
        // 1) = -2.
        const int fromStart = (day - 1) / 7 + 1;
        const int fromEnd = -((length - day) / 7 + 1);
        for (const Weekday &entry : m_weekdays) {
            if (entry.day == weekday && entry.ordinal != 0 && (entry.ordinal == fromStart || entry.ordinal == fromEnd))
                return true;
        }
        return false;
    }
    return true;
}

// Maps a time to the index of its period, with period 0 holding the first start. Daily and coarser
// frequencies round down, so with an interval above 1 the time may lie in the gap after the period
// returned.
qint64 RecurrenceRule::periodOf(WallTime time) const
{
    const qint64 day = julianDayOf(time);
    const qint64 firstDay = julianDayOf(m_first);
    const QDate date = QDate::fromJulianDay(day);
    const QDate firstDate = QDate::fromJulianDay(firstDay);
    switch (m_frequency) {
    case Frequency::Secondly:
    case Frequency::Minutely:
    case Frequency::Hourly:
        return subDailyPeriodAtOrAfter(time);
    case Frequency::Daily:
        return floorDiv(day - firstDay, m_interval);
    case Frequency::Weekly:
        // Compares week starts, not days. From a Wednesday to the next Monday is only 5 days, yet
        // with weeks starting on Monday their starts are 7 apart, which is the next week.
        return floorDiv(weekStartOf(day) - weekStartOf(firstDay), qint64(7) * m_interval);
    case Frequency::Monthly:
        return floorDiv((date.year() - firstDate.year()) * 12 + date.month() - firstDate.month(), m_interval);
    case Frequency::Yearly:
        return floorDiv(date.year() - firstDate.year(), m_interval);
    }
    return 0;
}

void RecurrenceRule::periodDays(qint64 period, qint64 *firstDay, qint64 *lastDay) const
{
    const qint64 start = julianDayOf(m_first);
    const QDate date = QDate::fromJulianDay(start);
    const qint64 steps = period * m_interval;
    switch (m_frequency) {
    case Frequency::Daily:
        *firstDay = *lastDay = start + steps;
        return;
    case Frequency::Weekly:
        *firstDay = weekStartOf(start) + steps * 7;
        *lastDay = *firstDay + 6;
        return;
    case Frequency::Monthly: {
        // Months are counted from year 0 so that steps carry into the year: November 2024 plus 3
        // is 24288 + 10 + 3 = 24301, which splits into year 2025 and remainder 1, February.
        const qint64 month = qint64(date.year()) * 12 + date.month() - 1 + steps;
        const QDate first(int(month / 12), int(month % 12) + 1, 1);
        *firstDay = first.isValid() ? first.toJulianDay() : LastJulianDay + 1;
        *lastDay = *firstDay + (first.isValid() ? first.daysInMonth() - 1 : 0);
        return;
    }
    case Frequency::Yearly: {
        const qint64 year = date.year() + steps;
        // A first day past LastJulianDay is the signal that makes expand stop, given here before
        // the year is narrowed to int.
        if (year > 9999) {
            *firstDay = *lastDay = LastJulianDay + 1;
            return;
        }
        if (has(Part::WeekNumber)) {
            // The weeks that belong to the year, which may begin in the last days of the year before.
            *firstDay = weekStartOf(QDate(int(year), 1, 4).toJulianDay());
            *lastDay = weekStartOf(QDate(int(year) + 1, 1, 4).toJulianDay()) - 1;
        } else {
            *firstDay = QDate(int(year), 1, 1).toJulianDay();
            *lastDay = QDate(int(year), 12, 31).toJulianDay();
        }
        return;
    }
    default:
        *firstDay = *lastDay = start;
        return;
    }
}

// Each day looked at costs a step. When the budget runs out the list is left partial, so the
// caller must check budget.exhausted before using it.
void RecurrenceRule::candidates(qint64 period, ExpansionBudget &budget, QList<WallTime> *out) const
{
    out->clear();
    qint64 firstDay = 0;
    qint64 lastDay = 0;
    periodDays(period, &firstDay, &lastDay);
    for (qint64 day = firstDay; day <= lastDay && day <= LastJulianDay; ++day) {
        if (!budget.spend())
            return;
        if (has(Part::Month) && m_frequency == Frequency::Yearly && !has(Part::WeekNumber)) {
            // Whole months outside BYMONTH are passed over at once.
            const QDate date = QDate::fromJulianDay(day);
            if (!m_months.contains(date.month())) {
                // Moves to the last day of the month, and the loop's own increment then reaches
                // the 1st of the next. A yearly rule for June alone costs 11 steps for the other
                // months plus 30 days.
                day += date.daysInMonth() - date.day();
                continue;
            }
        }
        if (!dayMatches(day))
            continue;
        for (int time : m_timesOfDay)
            out->append(wallOf(day, time));
    }
    // Positions count over the whole period, including candidates before the first start or the
    // window; expand drops those afterwards. With 21 candidates, position -1 is index 20, the
    // last, and positions beyond the list pick nothing.
    if (has(Part::SetPosition) && !out->isEmpty()) {
        QList<WallTime> picked;
        const qsizetype size = out->size();
        for (int position : m_setPositions) {
            const qsizetype index = position > 0 ? position - 1 : size + position;
            if (index >= 0 && index < size)
                picked.append(out->at(index));
        }
        // Negative positions sort first in m_setPositions, so the picks need sorting again.
        // Positions 1 and -1 choose the same start when there is only one candidate, hence the
        // removal of duplicates.
        std::sort(picked.begin(), picked.end());
        picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
        *out = picked;
    }
}

qint64 RecurrenceRule::subDailyPeriodAtOrAfter(WallTime time) const
{
    const qint64 unit = m_frequency == Frequency::Secondly ? 1 : m_frequency == Frequency::Minutely ? 60 : 3600;
    // Periods are aligned to the whole minute or hour of the first start. Every 15 minutes from
    // 09:05:30 counts from 09:05:00, so for 09:21:00 it is ceil(960 / 900) = 2, the period at
    // 09:35.
    const WallTime base = floorDiv(m_first, unit) * unit;
    return std::max<qint64>(0, ceilDiv(time - base, unit * m_interval));
}

// The first start gets no special treatment: it is handed out only if the rule itself produces it.
// Complete is also the answer when `take` stopped the walk.
RecurrenceRule::Outcome RecurrenceRule::expand(
    WallTime from, WallTime to, WallTime last, ExpansionBudget &budget, const std::function<bool(WallTime)> &take) const
{
    from = std::max(from, m_first);
    to = std::min(to, last);
    if (from > to)
        return Outcome::Complete;
    // Relies on starts arriving in ascending order: the first one after the window ends the walk,
    // while those before it are passed over without calling `take`.
    const auto emit = [&](WallTime start, bool *stop) {
        if (start > to) {
            *stop = true;
            return;
        }
        if (start >= from && !take(start))
            *stop = true;
    };
    bool stop = false;
    if (m_onePerPeriod) {
        // Going back one period is needed below a day, where periodOf rounds up from the aligned
        // hour. For an hourly rule from 00:30 and a window from 05:10 it gives 6, but the start at
        // 05:30 belongs to period 5.
        for (qint64 period = std::max<qint64>(0, periodOf(from) - 1); !stop; ++period) {
            if (!budget.spend())
                return Outcome::OutOfBudget;
            const WallTime start = onePerPeriodStart(period);
            if (julianDayOf(start) > LastJulianDay)
                break;
            emit(start, &stop);
        }
        return Outcome::Complete;
    }
    if (m_frequency >= Frequency::Daily) {
        QList<WallTime> found;
        // With BYWEEKNO, early January can belong to the previous year's last week: 1 January 2027
        // is in week 53 of 2026 when weeks start on Monday. Beginning one period earlier catches
        // it.
        for (qint64 period = std::max<qint64>(0, periodOf(from) - 1); !stop; ++period) {
            qint64 firstDay = 0;
            qint64 lastDay = 0;
            periodDays(period, &firstDay, &lastDay);
            if (firstDay > LastJulianDay || wallOf(firstDay, 0) > to)
                break;
            if (!budget.spend())
                return Outcome::OutOfBudget;
            candidates(period, budget, &found);
            // The list may be incomplete here, so none of it is handed out.
            if (budget.exhausted)
                return Outcome::OutOfBudget;
            for (WallTime start : std::as_const(found)) {
                emit(start, &stop);
                if (stop)
                    break;
            }
        }
        return Outcome::Complete;
    }
    // Hours, minutes or seconds: a day the day parts rule out is passed over whole.
    const qint64 unit = m_frequency == Frequency::Secondly ? 1 : m_frequency == Frequency::Minutely ? 60 : 3600;
    const qint64 step = unit * m_interval;
    const WallTime base = floorDiv(m_first, unit) * unit;
    const auto atOrAfter = [&](WallTime time) { return std::max<qint64>(0, ceilDiv(time - base, step)); };
    QList<WallTime> found;
    // Rounds down, unlike the jumps below: for a window from 09:20, an hourly rule with minute 30
    // must still look at the period that begins at 09:00.
    for (qint64 period = std::max<qint64>(0, floorDiv(from - base, step)); !stop;) {
        const WallTime start = base + period * step;
        if (start > to || julianDayOf(start) > LastJulianDay)
            break;
        if (!budget.spend())
            return Outcome::OutOfBudget;
        const qint64 day = julianDayOf(start);
        if (!dayMatches(day)) {
            // Jumps to the first period at or after the next midnight, so an excluded day costs
            // one step even for a rule that repeats each second. The lower bound of period + 1
            // guarantees progress.
            period = std::max(period + 1, atOrAfter(wallOf(day + 1, 0)));
            continue;
        }
        const int secondsOfDay = secondsOfDayOf(start);
        const int hour = secondsOfDay / 3600;
        const int minute = secondsOfDay / 60 % 60;
        const int second = secondsOfDay % 60;
        if (has(Part::Hour) && !m_hours.contains(hour)) {
            // Skips the rest of the hour in one step; after hour 23 the target is 24 * 3600, the
            // next midnight.
            period = std::max(period + 1, atOrAfter(wallOf(day, (hour + 1) * 3600)));
            continue;
        }
        // For hourly rules the minutes are not a filter but values to expand, so this test is
        // limited to finer frequencies.
        if (m_frequency <= Frequency::Minutely && has(Part::Minute) && !m_minutes.contains(minute)) {
            period = std::max(period + 1, atOrAfter(wallOf(day, hour * 3600 + (minute + 1) * 60)));
            continue;
        }
        found.clear();
        if (m_frequency == Frequency::Hourly) {
            // The period starts on a whole hour, so minutes and seconds can simply be added to it.
            for (int m : std::as_const(m_minutes))
                for (int s : std::as_const(m_seconds))
                    found.append(start + m * 60 + s);
            std::sort(found.begin(), found.end());
        } else if (m_frequency == Frequency::Minutely) {
            for (int s : std::as_const(m_seconds))
                found.append(start + s);
        } else if (!has(Part::Second) || m_seconds.contains(second)) {
            found.append(start);
        }
        // Here the set is the starts of a single hour, minute or second, picked by position in the
        // same way as in candidates.
        if (has(Part::SetPosition) && !found.isEmpty()) {
            QList<WallTime> picked;
            for (int position : m_setPositions) {
                const qsizetype index = position > 0 ? position - 1 : found.size() + position;
                if (index >= 0 && index < found.size())
                    picked.append(found.at(index));
            }
            std::sort(picked.begin(), picked.end());
            picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
            found = picked;
        }
        for (WallTime candidate : std::as_const(found)) {
            emit(candidate, &stop);
            if (stop)
                break;
        }
        ++period;
    }
    return Outcome::Complete;
}

std::optional<RecurrenceRule::WallTime> RecurrenceRule::countedLast(WallTime until, ExpansionBudget &budget) const
{
    if (m_count <= 0)
        return std::nullopt;
    // The last start is computed directly and spends no budget: a daily rule with COUNT=10 ends 9
    // days after the first start, unless `until` comes sooner.
    if (m_onePerPeriod)
        return std::min(until, onePerPeriodStart(m_count - 1));
    int seen = 0;
    std::optional<WallTime> last;
    // Counts from the beginning of the series whatever window is later asked for, so the cost
    // grows with the series. `last` is overwritten by each start, and the walk stops on the one
    // that reaches COUNT.
    const Outcome outcome = expand(m_first, until, until, budget, [&](WallTime start) {
        last = start;
        return ++seen < m_count;
    });
    // A partial count would name too early an end, so nothing is returned instead.
    if (outcome == Outcome::OutOfBudget)
        return std::nullopt;
    // A rule that ends before COUNT is reached ends with its last start.
    return last.value_or(m_first);
}
