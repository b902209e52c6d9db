#pragma once

#include "services/DateCalendar.h"

#include <QDateTime>
#include <QString>

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <map>
#include <memory>

enum class PeriodUnit { Day, Week, Month, Year };

// One ICU calendar in a DateCalendar's locale and zone, with the formatters made on it kept
// for reuse; for .cpp files of src/services only, so that ICU stays out of public headers.
// Periods always begin at local midnight (or the first instant of a day whose midnight a
// daylight-saving change skips).
class IcuCalendar {
public:
    explicit IcuCalendar(const DateCalendar &calendar);
    // A calendar of this thread for the locale and zone that `calendar` resolves to now, made once
    // and kept while they stay the same. Every operation sets its own date first, so callers share it.
    static IcuCalendar &forCalendar(const DateCalendar &calendar);
    ~IcuCalendar();
    IcuCalendar(const IcuCalendar &) = delete;
    IcuCalendar &operator=(const IcuCalendar &) = delete;

    static UDate toUDate(const QDateTime &date) { return UDate(date.toMSecsSinceEpoch()); }
    QDateTime toDateTime(UDate date) const;

    // The start of the unit containing `date`, moved by `offset` units by calendar arithmetic.
    UDate periodStart(PeriodUnit unit, UDate date, int offset = 0);
    // Whole units from the unit containing `from` to the one containing `to` (negative when
    // `to` lies before `from`).
    int periodsBetween(PeriodUnit unit, UDate from, UDate to);
    int field(UCalendarDateFields field, UDate date);
    // The locale's first day of the week, UCAL_SUNDAY (1) to UCAL_SATURDAY (7).
    int firstDayOfWeek() const;

    // `pattern` used as it stands.
    QString formatPattern(const QString &pattern, UDate date);
    // `skeleton` turned into this locale's own pattern first. A week with its year ("Yw",
    // "wyyyy") reads in the locale's own words for it, with the week-based year.
    QString formatTemplate(const QString &skeleton, UDate date);
    QString formatStyle(icu::DateFormat::EStyle style, UDate date);
    QString patternForTemplate(const QString &skeleton);

    // The locale's pattern for a template, or a fixed one where the locale data has none
    // (ICU answers some week-field templates with an empty pattern).
    static QString fallbackPatternForTemplate(const QString &skeleton);

    const icu::Locale &locale() const { return m_locale; }

private:
    icu::SimpleDateFormat *formatterForPattern(const QString &pattern);
    // The locale's pattern for a week of a week-based year ("'week' w 'of' Y", "Y年第w週") in
    // the plural form of `week`, which the pattern generator does not know; empty without one.
    QString weekOfYearPattern(int week);

    icu::Locale m_locale;
    QTimeZone m_zone;
    std::unique_ptr<icu::Calendar> m_calendar;
    bool m_gregorian = false; // months and years as the Gregorian calendar counts them
    std::unique_ptr<icu::DateTimePatternGenerator> m_generator;
    std::map<QString, std::unique_ptr<icu::SimpleDateFormat>> m_formatters;
    std::map<int, std::unique_ptr<icu::DateFormat>> m_styleFormatters; // by icu::DateFormat::EStyle
    std::map<QString, QString> m_templatePatterns;
    std::map<QString, QString> m_weekPatterns; // by plural form
    std::map<QString, bool> m_weekAndYearTemplates; // whether a template is a week with its year
};

namespace IcuZone {
// The ICU zone of `zone` as the system's zone data has it (see IcuCalendar.cpp); none when ICU
// takes no such zone.
std::unique_ptr<icu::BasicTimeZone> fromSystemData(const QTimeZone &zone);
} // namespace IcuZone

namespace IcuText {
QString toQString(const icu::UnicodeString &text);
icu::UnicodeString fromQString(const QString &text);
} // namespace IcuText
