#pragma once

#include "services/DateCalendar.h"

#include <QDateTime>
#include <QString>

#include <memory>

class IcuCalendar;

// The calendar work of one report operation, made once and reused for many dates: period
// starts by report period (1 day, 2 week, 3 month, 4 year; 0 counts as a day) and dates
// written with localized templates. Works in the user's locale and zone unless told otherwise.
class ReportCalendar {
public:
    explicit ReportCalendar(const DateCalendar &calendar = {});
    ~ReportCalendar();
    ReportCalendar(const ReportCalendar &) = delete;
    ReportCalendar &operator=(const ReportCalendar &) = delete;

    // True for the report periods that name a calendar unit (0-4).
    static bool isPeriod(int period) { return period >= 0 && period <= 4; }

    // Start of the period containing `date`, moved by `offset` periods (calendar arithmetic).
    // Modes outside 0-4 answer `date` unchanged.
    QDateTime periodStart(int period, const QDateTime &date, int offset = 0);
    // The same in milliseconds since 1970; consecutive dates of one period are answered from
    // the last period found, so walking many dates costs little.
    qint64 periodStartMs(int period, qint64 msecs);
    // Whole periods from the one containing `from` to the one containing `to`.
    int periodsBetween(int period, const QDateTime &from, const QDateTime &to);
    // Calendar days from the day of `from` to the day of `to`, in this calendar's zone.
    int daysBetween(const QDateTime &from, const QDateTime &to) const;
    // `date` moved by whole calendar days, keeping its wall-clock time.
    QDateTime addDays(const QDateTime &date, int days) const;

    // `skeleton` turned into the locale's own pattern, or `pattern` used as it stands.
    QString formatTemplate(const QString &skeleton, const QDateTime &date);
    QString formatPattern(const QString &pattern, const QDateTime &date);
    // The locale's own pattern for `skeleton` (ICU pattern letters).
    QString patternForTemplate(const QString &skeleton);

private:
    DateCalendar m_calendar;
    IcuCalendar *m_icu; // shared by every user of this locale and zone on the thread
    int m_cachedPeriod = -1;
    qint64 m_cachedStart = 0;
    qint64 m_cachedEnd = 0;
};
