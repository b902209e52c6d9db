#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>

// What expanding repetitions may spend: steps walked (periods and days looked at) and time. One
// budget is shared by the expansions of one read, so the read as a whole stays bounded.
struct ExpansionBudget {
    ExpansionBudget(qint64 steps, qint64 milliseconds)
        : stepsLeft(steps)
        , deadline(milliseconds)
    {
    }
    qint64 stepsLeft;
    QDeadlineTimer deadline;
    bool exhausted = false;

    // Takes `steps`; false once the steps or the time are used up.
    bool spend(qint64 steps = 1)
    {
        const qint64 before = stepsLeft;
        stepsLeft -= steps;
        // The clock is asked only each 1024 steps, also when many are spent at once; a step
        // costs a few nanoseconds.
        if (stepsLeft < 0 || ((before >> 10) != (stepsLeft >> 10) && deadline.hasExpired()))
            exhausted = true;
        return !exhausted;
    }
};

// One recurrence rule (an iCalendar RRULE), anchored at the start of its series, and the starts
// it makes in wall-clock time. Expansion walks the rule's periods (years, months, weeks, days,
// hours, minutes or seconds) from the period of the window asked for, and skips whole days that
// the rule's day parts rule out, so that a rule that rarely or never matches costs only the
// window. COUNT is resolved once into the start it ends on.
class RecurrenceRule {
public:
    enum class Frequency { Secondly, Minutely, Hourly, Daily, Weekly, Monthly, Yearly };
    // A date and time as written, in seconds from 1970-01-01 00:00 as if it were UTC.
    using WallTime = qint64;
    struct Until {
        WallTime wall = 0;
        bool utc = false;
        bool date = false;
    };

    // Nothing when the text names no frequency; values out of range match nothing.
    static std::optional<RecurrenceRule> fromText(QStringView text, WallTime first);

    Frequency frequency() const { return m_frequency; }
    int interval() const { return m_interval; }
    // 0 without COUNT.
    int count() const { return m_count; }
    std::optional<Until> until() const { return m_until; }
    WallTime first() const { return m_first; }

    enum class Outcome { Complete, OutOfBudget };
    // Hands every start in [from, to] that is not before first() nor after `last` to `take`, in
    // order, until `take` answers false. Neither UNTIL nor COUNT is looked at: the series turns
    // them into `last`, UNTIL in its own time zone and COUNT through countedLast().
    Outcome expand(WallTime from, WallTime to, WallTime last, ExpansionBudget &budget,
        const std::function<bool(WallTime)> &take) const;
    // The start that COUNT ends the series on, when it comes before `until`; nothing without
    // COUNT or when the budget ran out first.
    std::optional<WallTime> countedLast(WallTime until, ExpansionBudget &budget) const;

    static WallTime wallTime(int year, int month, int day, int secondsOfDay = 0);

private:
    struct Weekday {
        int ordinal = 0;
        int day = 1; // 1 Monday .. 7 Sunday
    };
    enum class Part { Second, Minute, Hour, Weekday, MonthDay, YearDay, WeekNumber, Month, SetPosition, Count };

    RecurrenceRule() = default;
    void resolveDefaults();
    bool has(Part part) const { return m_given[size_t(part)]; }
    bool dayMatches(qint64 julianDay) const;
    int weekNumber(qint64 julianDay, int *weeksInYear) const;
    qint64 weekStartOf(qint64 julianDay) const;
    // The days a period of Daily or coarser frequency covers, as [first, last] Julian days.
    void periodDays(qint64 period, qint64 *firstDay, qint64 *lastDay) const;
    qint64 periodOf(WallTime time) const;
    // Candidate starts of one period, in order, after BYSETPOS.
    void candidates(qint64 period, ExpansionBudget &budget, QList<WallTime> *out) const;
    // First period index whose start is at or after `time`, for sub-daily frequencies.
    qint64 subDailyPeriodAtOrAfter(WallTime time) const;
    bool isOnePerPeriod() const;
    WallTime onePerPeriodStart(qint64 period) const;

    Frequency m_frequency = Frequency::Daily;
    int m_interval = 1;
    int m_count = 0;
    std::optional<Until> m_until;
    int m_weekStart = 1;
    WallTime m_first = 0;
    std::array<bool, size_t(Part::Count)> m_given {};
    QList<int> m_seconds;
    QList<int> m_minutes;
    QList<int> m_hours;
    QList<Weekday> m_weekdays;
    QList<int> m_monthDays;
    QList<int> m_yearDays;
    QList<int> m_weekNumbers;
    QList<int> m_months;
    QList<int> m_setPositions;
    // Daily and coarser: the times of day (seconds) every matching day gets.
    QList<int> m_timesOfDay;
    std::array<bool, 8> m_plainWeekdays {};
    bool m_onePerPeriod = false;
};
