/*
 * Cuts time into report periods and writes dates as text by handing instants, as ICU milliseconds,
 * to an ICU calendar shared with other reports. Day counts and day shifts go through Qt in the
 * zone of the calendar given at construction. Period starts come back in UTC. The millisecond
 * variant remembers the last period it found, so calls in date order are the cheap ones.
 */
#include "model/ReportCalendar.h"

#include "services/IcuCalendar.h"

namespace {
PeriodUnit unitForPeriod(int period)
{
    switch (period) {
    case 2:
        return PeriodUnit::Week;
    case 3:
        return PeriodUnit::Month;
    case 4:
        return PeriodUnit::Year;
    default:
        return PeriodUnit::Day;
    }
}
} // namespace

ReportCalendar::ReportCalendar(const DateCalendar &calendar)
    : m_calendar(calendar)
    // The calendar of this locale and zone that every report shares: making one, with its zone and
    // pattern generator, costs more than a year's report.
    , m_icu(&IcuCalendar::forCalendar(calendar))
{
}

ReportCalendar::~ReportCalendar() = default;

QDateTime ReportCalendar::periodStart(int period, const QDateTime &date, int offset)
{
    if (!isPeriod(period) || !date.isValid())
        return date;
    const UDate start = m_icu->periodStart(unitForPeriod(period), IcuCalendar::toUDate(date), offset);
    return QDateTime::fromMSecsSinceEpoch(qint64(start), Qt::UTC);
}

qint64 ReportCalendar::periodStartMs(int period, qint64 msecs)
{
    if (!isPeriod(period))
        return msecs;
    // The cached range is half-open, so an instant equal to the end belongs to the next period.
    // The initial period -1 never gets past isPeriod(), so the zeroed bounds cannot match.
    if (period == m_cachedPeriod && msecs >= m_cachedStart && msecs < m_cachedEnd)
        return m_cachedStart;
    const PeriodUnit unit = unitForPeriod(period);
    m_cachedStart = qint64(m_icu->periodStart(unit, UDate(msecs)));
    // Asking the calendar for the next start, not adding a fixed length, keeps a 23- or 25-hour
    // day whole when clocks change.
    m_cachedEnd = qint64(m_icu->periodStart(unit, UDate(m_cachedStart), 1));
    m_cachedPeriod = period;
    return m_cachedStart;
}

int ReportCalendar::periodsBetween(int period, const QDateTime &from, const QDateTime &to)
{
    return m_icu->periodsBetween(unitForPeriod(period), IcuCalendar::toUDate(from), IcuCalendar::toUDate(to));
}

int ReportCalendar::daysBetween(const QDateTime &from, const QDateTime &to) const
{
    const QTimeZone zone = m_calendar.timeZone();
    // Compares local dates, not elapsed time: 23:30 to 00:30 the next morning is 1, and an earlier
    // `to` gives a negative count.
    return int(from.toTimeZone(zone).date().daysTo(to.toTimeZone(zone).date()));
}

QDateTime ReportCalendar::addDays(const QDateTime &date, int days) const
{
    return date.toTimeZone(m_calendar.timeZone()).addDays(days).toUTC();
}

QString ReportCalendar::formatTemplate(const QString &skeleton, const QDateTime &date)
{
    return m_icu->formatTemplate(skeleton, IcuCalendar::toUDate(date));
}

QString ReportCalendar::patternForTemplate(const QString &skeleton)
{
    return m_icu->patternForTemplate(skeleton);
}

QString ReportCalendar::formatPattern(const QString &pattern, const QDateTime &date)
{
    return m_icu->formatPattern(pattern, IcuCalendar::toUDate(date));
}
