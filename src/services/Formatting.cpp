/*
 * Turns durations, dates, periods and amounts of money into display text, steered by an options
 * map. A duration is split by arithmetic here: first the units to show are chosen, then the value
 * is divided from the largest unit down and written as figures or words. Dates and periods are
 * laid out by IcuCalendar, amounts by an ICU currency formatter picked by a locale identifier that
 * names the currency. What outlives a call is the calendars and currency formatters cached per
 * thread; a currency formatter is set anew for each amount, so it has to be used before the next
 * request changes it.
 */
#include "services/Formatting.h"

#include "platform/UserDefaults.h"
#include "services/CurrencyCodes.h"
#include "services/IcuCalendar.h"
#include "services/ServicesLog.h"

#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>
#include <unicode/numsys.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {
// Ordered from largest to smallest. The values index the arrays of shown flags, lengths, letters
// and words below, so all of them must keep this order.
enum Unit { Weeks, Days, Hours, Minutes, Seconds, UnitCount };

// Whole lengths in `value`; the tolerance keeps 3 x 0.1 h from counting as 2 h 59 m.
double wholeUnits(double value, double length)
{
    // The tolerance is a share of the unit, so for an hour it is 3.6 microseconds. It can round a
    // count up, leaving the caller with a remainder slightly below zero.
    return std::floor(value / length + 1e-9);
}

// Writes a count in figures at `at`, answering where it ends.
qsizetype writeCount(char16_t *at, qsizetype length, qint64 count, int minimumDigits)
{
    char16_t figures[24];
    int digits = 0;
    // Negated as an unsigned number, because the smallest qint64 has no positive counterpart.
    quint64 rest = count < 0 ? quint64(0) - quint64(count) : quint64(count);
    // Figures come out last digit first, and the loop runs at least once so that 0 is written as
    // "0".
    do {
        figures[digits++] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    // Padding goes to the high end of the reversed figures: 5 with two digits is held as "50" and
    // copied backwards as "05".
    while (digits < minimumDigits)
        figures[digits++] = u'0';
    if (count < 0)
        at[length++] = u'-';
    while (digits > 0)
        at[length++] = figures[--digits];
    return length;
}

// A count in words ("3 hours").
QString unitWords(Unit unit, qint64 count)
{
    // Only exactly 1 takes the singular; 0 reads as a plural.
    const bool one = count == 1;
    switch (unit) {
    case Weeks:
        return (one ? Formatting::tr("%1 week") : Formatting::tr("%1 weeks")).arg(count);
    case Days:
        return (one ? Formatting::tr("%1 day") : Formatting::tr("%1 days")).arg(count);
    case Hours:
        return (one ? Formatting::tr("%1 hour") : Formatting::tr("%1 hours")).arg(count);
    case Minutes:
        return (one ? Formatting::tr("%1 minute") : Formatting::tr("%1 minutes")).arg(count);
    default:
        return (one ? Formatting::tr("%1 second") : Formatting::tr("%1 seconds")).arg(count);
    }
}

// A missing key and a value that is no number both give 0, so 0 is the default choice of every
// option read this way.
int intOption(const QVariantMap &dict, QLatin1String key)
{
    // The options are a few keys, looked for every second: compared as they stand, without
    // making a text of the key for each look-up.
    for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
        if (it.key() == key)
            return it.value().toInt();
    }
    return 0;
}
} // namespace

QString Formatting::stringForDuration(double seconds, const QVariantMap &dict)
{
    const bool negative = seconds < 0;
    // An infinite or undefined value counts as 0, since its unit counts could not be converted to
    // qint64.
    const double value = std::isfinite(seconds) ? std::fabs(seconds) : 0.0;

    bool shown[UnitCount] = {};
    const int customUnits = intOption(dict, FormatOptions::CustomUnits);
    // True from 3600 s on: 3599 s has 59 whole minutes, 3600 s has 60.
    const bool overAnHour = std::floor(value / 60) > 59;
    if (customUnits == 1) {
        const QString format = dict.contains(FormatOptions::UnitsFormat)
            ? dict.value(FormatOptions::UnitsFormat).toString()
            : QStringLiteral("hr:min");
        static const QString words[] = {QStringLiteral("wk"), QStringLiteral("day"), QStringLiteral("hr"),
                                        QStringLiteral("min"), QStringLiteral("sec")};
        // Words may come in any order, as the output always runs from weeks to seconds. Unknown
        // words are ignored; if none is known, no unit is shown.
        for (const QString &word : format.split(u':')) {
            for (int unit = 0; unit < UnitCount; ++unit) {
                if (word == words[unit])
                    shown[unit] = true;
            }
        }
    } else if (customUnits == 2) {
        // The clock form grows with the value: in style 0, 59 s gives "59", 60 s "01:00" and 3600
        // s "1:00:00".
        shown[Seconds] = true;
        shown[Minutes] = value >= 60;
        shown[Hours] = overAnHour;
    } else if (value < 60) {
        shown[Seconds] = true;
    } else {
        // From a minute on the seconds are dropped: in style 0, 3725 s gives "1:02".
        shown[Minutes] = true;
        shown[Hours] = overAnHour;
    }

    // The working week and day are settings, read only where a duration is counted in them
    // (a running duration shows hours at most, every second).
    double dayLength = 3600.0;
    double weekLength = dayLength;
    if (shown[Weeks] || shown[Days]) {
        const UserDefaults *defaults = UserDefaults::standardUserDefaults();
        const double hoursPerDay = defaults->doubleForKey(FormattingSettings::WorkingHoursPerDay);
        const double daysPerWeek = defaults->doubleForKey(FormattingSettings::WorkingDaysPerWeek);
        // With 8 hours and 5 days, a day is 28800 s and a week 144000 s. A setting of 0 makes a
        // day one hour or a week one day, so the divisions below never meet a zero length.
        dayLength = hoursPerDay == 0 ? 3600.0 : hoursPerDay * 3600.0;
        weekLength = daysPerWeek == 0 ? dayLength : daysPerWeek * dayLength;
    }

    const int style = intOption(dict, FormatOptions::Style);
    const double lengths[UnitCount] = {weekLength, dayLength, 3600.0, 60.0, 1.0};
    // Figures and letters are set in place and made a text once (a running duration is
    // formatted every second); words are translations.
    static constexpr char16_t letters[] = {u'w', u'd', u'h', u'm', u's'};
    // Each part needs at most 22 places: a separator, a sign, 19 digits and a letter.
    char16_t figures[UnitCount * 24];
    qsizetype length = 0;
    QString words;
    double rest = value;
    for (int unit = 0; unit < UnitCount; ++unit) {
        // The time of a hidden unit stays in the rest and falls to the next smaller one shown:
        // with "hr:sec", 3725 s becomes 1 hour and 125 seconds.
        if (!shown[unit])
            continue;
        const double count = unit == Seconds ? std::floor(rest + 1e-9) : wholeUnits(rest, lengths[unit]);
        // Kept from going below zero, because a tiny negative rest after a count rounded up could
        // be floored to -1 in the next unit.
        rest = std::max(0.0, rest - count * lengths[unit]);
        if (style == 2) {
            if (!words.isEmpty())
                words.append(u' ');
            words.append(unitWords(Unit(unit), qint64(count)));
        } else if (style == 0 || style == 1) {
            if (length > 0)
                figures[length++] = style == 0 ? u':' : u' ';
            // In style 0, minutes and seconds take two digits even when they come first; weeks,
            // days and hours are never padded.
            length = writeCount(figures, length, qint64(count), style == 0 && unit >= Minutes ? 2 : 1);
            if (style == 1)
                figures[length++] = letters[unit];
        }
    }
    // The length is passed along because the buffer has no terminating zero.
    const QString text = style == 2 ? words : QString(reinterpret_cast<const QChar *>(figures), length);
    return negative ? tr("- %1").arg(text) : text;
}

QString Formatting::stringForDate(const QDateTime &date, const QVariantMap &dict)
{
    if (!date.isValid())
        return {};
    const UDate at = IcuCalendar::toUDate(date);
    QStringList parts;

    const int dateFormat = intOption(dict, FormatOptions::DateFormat);
    // The range check also guards the table, which ends at 13: formats 14 to 16 must keep their
    // own cases, or the default would read past its end.
    if (dateFormat >= 1 && dateFormat <= 16) {
        IcuCalendar &calendar = IcuCalendar::forCalendar(DateCalendar());
        static const char *const templates[] = {"",       "",       "EdMMMyyyy", "",      "",     "dMMMM",
                                                "MMMMyyyy", "MMMM", "yyyy",      "dMyyyy", "ddMMyyyy",
                                                "dMyy",   "ddMMyy", "dM"};
        switch (dateFormat) {
        case 1:
            parts.append(calendar.formatStyle(icu::DateFormat::kFull, at));
            break;
        case 3:
            parts.append(calendar.formatStyle(icu::DateFormat::kLong, at));
            break;
        case 4:
            parts.append(calendar.formatStyle(icu::DateFormat::kMedium, at));
            break;
        case 14:
            parts.append(calendar.formatPattern(QStringLiteral("yyyy-MM-dd"), at));
            break;
        case 15:
            parts.append(calendar.formatPattern(QStringLiteral("ww"), at));
            break;
        case 16:
            parts.append(calendar.formatPattern(QStringLiteral("yyyy/MM/dd"), at));
            break;
        default:
            // A template names only the fields wanted; the locale decides their order and
            // separators, unlike the fixed patterns of 14 to 16.
            parts.append(calendar.formatTemplate(QLatin1String(templates[dateFormat]), at));
            break;
        }
    }

    const int timeFormat = intOption(dict, FormatOptions::TimeFormat);
    if (timeFormat >= 1 && timeFormat <= 5) {
        // A fixed locale, so that the 12- and 24-hour forms and their marks do not follow the
        // user's language; the digits are the user's, as the date's beside them are.
        static const char *const patterns[] = {"", "h a", "h:mm a", "h:mm:ss a", "H:mm", "H:mm:ss"};
        QString locale = timeFormat <= 3 ? QStringLiteral("en_US") : QStringLiteral("de_DE");
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::NumberingSystem> digits(icu::NumberingSystem::createInstance(
            icu::Locale::createFromName(DateCalendar().localeIdentifier().toUtf8().constData()), status));
        // Latin digits need no keyword, and an algorithmic system has no set of ten digits to put
        // in. For a user with "arab" digits the identifier becomes "en_US@numbers=arab".
        if (U_SUCCESS(status) && digits && !digits->isAlgorithmic() && qstrcmp(digits->getName(), "latn") != 0)
            locale += QStringLiteral("@numbers=") + QString::fromLatin1(digits->getName());
        IcuCalendar &calendar = IcuCalendar::forCalendar(DateCalendar(locale, DateCalendar().timeZoneId()));
        parts.append(calendar.formatPattern(QLatin1String(patterns[timeFormat]), at));
    }
    return parts.join(u' ');
}

QString Formatting::stringForDate(const QDateTime &start, const QDateTime &end, DateShown alwaysDate, TimeShown time)
{
    if (!start.isValid())
        return {};
    IcuCalendar &calendar = IcuCalendar::forCalendar(DateCalendar());
    const UDate from = IcuCalendar::toUDate(start);
    // Without an end both instants are equal, so the same-day branch is taken and the later
    // branches can rely on a valid end.
    const UDate to = end.isValid() ? IcuCalendar::toUDate(end) : from;
    const bool withTime = time == TimeShown::Yes;
    const auto same = [&calendar, from, to](PeriodUnit unit) {
        return calendar.periodStart(unit, from) == calendar.periodStart(unit, to);
    };

    // The tests go from the narrowest period to the widest, since two instants in one month also
    // share the year. The choice of DateShown matters only here; longer periods always show their
    // dates.
    if (same(PeriodUnit::Day)) {
        QString text;
        if (alwaysDate == DateShown::Always)
            text = tr("%1  ").arg(calendar.formatTemplate(QStringLiteral("EEEEyMMMdd"), from));
        if (withTime) {
            const QString startTime = calendar.formatTemplate(QStringLiteral("HHmm"), from);
            text += end.isValid()
                ? tr("%1 to %2").arg(startTime, calendar.formatTemplate(QStringLiteral("HHmm"), to))
                : tr("since %1").arg(startTime);
        }
        return text.isEmpty() ? QStringLiteral("---") : text;
    }
    // The shared month and year are written once: in US English, 3 to 5 May 2024 without times
    // reads "May 2024, 3 to 5".
    if (same(PeriodUnit::Month)) {
        const QString day = withTime ? QStringLiteral("dHHmm") : QStringLiteral("d");
        return calendar.formatTemplate(QStringLiteral("y MMM"), from)
            + tr(", %1 to %2").arg(calendar.formatTemplate(day, from), calendar.formatTemplate(day, to));
    }
    if (same(PeriodUnit::Year)) {
        const QString day = withTime ? QStringLiteral("MMMdHHmm") : QStringLiteral("MMMd");
        return calendar.formatTemplate(QStringLiteral("y"), from)
            + tr(", %1 to %2").arg(calendar.formatTemplate(day, from), calendar.formatTemplate(day, to));
    }
    const QString day = withTime ? QStringLiteral("yMMMdHHmm") : QStringLiteral("yMMMd");
    return calendar.formatTemplate(day, from) + tr(" to %1").arg(calendar.formatTemplate(day, to));
}

QString Formatting::localeIdentifierForCurrency(const QString &currencyCode)
{
    return QStringLiteral("%1@currency=%2").arg(CurrencyCodes::osLocaleIdentifier(), currencyCode);
}

namespace {
// A currency formatter of this thread for one locale identifier (which names the currency), made
// once: a changed locale or currency asks for another identifier. Each use sets the digits and
// grouping it wants, from the defaults the locale gave the formatter when it was made.
struct CurrencyFormatter {
    // The two digit counts are the locale's defaults, noted at creation because later calls
    // overwrite them in the formatter.
    std::unique_ptr<icu::NumberFormat> format;
    int32_t minimumFractionDigits = 0;
    int32_t maximumFractionDigits = 0;
};

// Negative `decimals` ask for the locale's own digits. The cache keeps ownership of the result,
// whose settings hold until the next call for the same identifier on this thread; null means that
// ICU could not make one.
icu::NumberFormat *currencyFormatter(const QString &localeId, int decimals, bool grouping)
{
    thread_local std::map<QString, CurrencyFormatter> cache;
    auto found = cache.find(localeId);
    if (found == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = icu::Locale::createFromName(localeId.toUtf8().constData());
        std::unique_ptr<icu::NumberFormat> made(icu::NumberFormat::createCurrencyInstance(locale, status));
        // A failure is not cached, so the next call tries again.
        if (U_FAILURE(status) || !made) {
            qCWarning(lcServices) << "no currency formatter for" << localeId << u_errorName(status);
            return nullptr;
        }
        CurrencyFormatter entry;
        entry.minimumFractionDigits = made->getMinimumFractionDigits();
        entry.maximumFractionDigits = made->getMaximumFractionDigits();
        entry.format = std::move(made);
        found = cache.emplace(localeId, std::move(entry)).first;
    }
    CurrencyFormatter &entry = found->second;
    // Minimum first: raising it raises the maximum along, and the maximum then settles.
    entry.format->setMinimumFractionDigits(decimals < 0 ? entry.minimumFractionDigits : decimals);
    entry.format->setMaximumFractionDigits(decimals < 0 ? entry.maximumFractionDigits : decimals);
    entry.format->setGroupingUsed(grouping);
    return entry.format.get();
}
} // namespace

QString Formatting::stringForRevenue(double amount, const QVariantMap &dict)
{
    QString code = dict.value(FormatOptions::CurrenctSymbol).toString();
    if (code.isEmpty())
        code = CurrencyCodes::osCurrencyCode();
    const QString localeId = code.isEmpty() ? CurrencyCodes::osLocaleIdentifier() : localeIdentifierForCurrency(code);

    // Clamping keeps a stored negative number from being taken for the -1 that means "not set": -3
    // becomes 0, and 20 becomes 15.
    const int decimals = dict.contains(FormatOptions::Decimals)
        ? int(std::clamp(dict.value(FormatOptions::Decimals).toLongLong(), 0LL, 15LL))
        : -1;
    icu::NumberFormat *formatter
        = currencyFormatter(localeId, decimals, UserDefaults::toBool(dict.value(FormatOptions::ThousandsSeperator)));
    if (!formatter)
        return QString::number(amount, 'f', 2);
    // The factor applies before the formatter rounds: 1999.6 with a factor of 0.001 and two
    // decimals is written as 2.00 with its currency.
    double value = amount;
    // A factor from an imported extension file that means nothing leaves the amount as it is.
    if (const double factor = dict.value(FormatOptions::Multiplicator, 1.0).toDouble(); std::isfinite(factor))
        value *= factor;
    icu::UnicodeString text;
    formatter->format(value, text);
    return IcuText::toQString(text);
}
