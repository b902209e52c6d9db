#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

// The moment a wall-clock time names, in a zone or in the local zone. A time that a clock change
// skips (02:30 on the night Berlin springs forward, midnight on the day Cairo does) names no
// moment at all for QDateTime; iCalendar reads it with the offset in force before the change, so
// that it falls just after the change (03:30 summer time) and an item at such a time is kept.
namespace WallTime {

namespace detail {
inline QDateTime movedPastGap(const QDate &date, const QTime &time, const QDateTime &dayBefore, const QTimeZone *zone)
{
    if (!dayBefore.isValid())
        return {};
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    const qint64 utc = wall - qint64(dayBefore.offsetFromUtc()) * 1000;
    return zone ? QDateTime::fromMSecsSinceEpoch(utc, *zone) : QDateTime::fromMSecsSinceEpoch(utc);
}
} // namespace detail

inline QDateTime inZone(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    QDateTime moment(date, time, zone);
    if (moment.isValid() || !date.isValid() || !time.isValid() || !zone.isValid())
        return moment;
    return detail::movedPastGap(date, time, QDateTime(date.addDays(-1), time, zone), &zone);
}

inline QDateTime local(const QDate &date, const QTime &time)
{
    QDateTime moment(date, time);
    if (moment.isValid() || !date.isValid() || !time.isValid())
        return moment;
    return detail::movedPastGap(date, time, QDateTime(date.addDays(-1), time), nullptr);
}

} // namespace WallTime
