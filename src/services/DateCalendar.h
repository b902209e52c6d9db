#pragma once

#include <QByteArray>
#include <QString>
#include <QTimeZone>

// Which calendar the date services compute in: a locale (its calendar system, first weekday
// and week rules) and a time zone. A default-constructed DateCalendar is the user's own,
// looked up afresh at each use, so a change of TZ or LC_TIME shows in the next call.
class DateCalendar {
public:
    DateCalendar() = default;
    // localeIdentifier: an ICU or POSIX locale id ("de_DE", "fr_FR.UTF-8");
    // timeZoneId: an IANA zone ("Europe/Berlin"). An empty part means the user's.
    DateCalendar(const QString &localeIdentifier, const QByteArray &timeZoneId);

    // The locale id with POSIX encodings and modifiers removed; the user's when none was given.
    QString localeIdentifier() const;
    QByteArray timeZoneId() const;
    QTimeZone timeZone() const;
    // The locale and zone this resolves to now, as one text: two calendars with the same
    // identity compute alike.
    QString identity() const;

    // The zone the C library counts local time in, from TZ in each form it takes: an IANA name,
    // with or without a leading colon, a path to a zone file, or a POSIX rule
    // ("CET-1CEST,M3.5.0,M10.5.0/3"); an empty TZ is UTC, an unset one the system's setting, and
    // a name without a zone file UTC.
    // A path names the zone of the zone folder it lies in, or else the rule the file ends with.
    static QByteArray systemTimeZoneId();

    // The user's date locale from LC_ALL, LC_TIME or LANG, as an ICU id ("C" and "POSIX" read as en_US).
    static QString userLocaleIdentifier();
    // Cuts a POSIX locale value ("de_DE.UTF-8@euro") down to the language and region ("de_DE").
    static QString localeIdentifierFromPosix(const QString &value);

private:
    QString m_localeIdentifier;
    QByteArray m_timeZoneId;
};
