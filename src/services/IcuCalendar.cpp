#include "services/IcuCalendar.h"

#include "services/ServicesLog.h"

#include <QRegularExpression>

#include <unicode/dtptngen.h>
#include <unicode/plurrule.h>
#include <unicode/rbtz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/uloc.h>
#include <unicode/ures.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// A week with its year in any letter order and length ("wyyyy" of the week-grouped reports).
bool isWeekAndYear(const QString &skeleton)
{
    static const QRegularExpression weekAndYear(QStringLiteral("^(w+[yY]+|[yY]+w+)$"));
    QString compact = skeleton;
    compact.remove(u' ');
    return weekAndYear.match(compact).hasMatch();
}

QString bundleString(UResourceBundle *bundle, const char *key, UErrorCode &status)
{
    int32_t length = 0;
    const UChar *text = ures_getStringByKey(bundle, key, &length, &status);
    return U_SUCCESS(status) ? QString(reinterpret_cast<const QChar *>(text), length) : QString();
}

// The Gregorian "availableFormats" entry `skeleton` of the locale data, in the plural `form`
// where the entry has forms ("other" when that form is missing), looked up through the
// locale's parents up to the root; empty when none has it.
QString availableFormat(const icu::Locale &locale, const char *skeleton, const char *form)
{
    std::string name = locale.getBaseName();
    for (int depth = 0; depth < 8; ++depth) {
        if (name.empty())
            name = "root";
        UErrorCode status = U_ZERO_ERROR;
        icu::LocalUResourceBundlePointer bundle(ures_openDirect(nullptr, name.c_str(), &status));
        if (U_SUCCESS(status)) {
            icu::LocalUResourceBundlePointer entry(ures_getByKey(bundle.getAlias(), "calendar", nullptr, &status));
            entry.adoptInstead(ures_getByKey(entry.getAlias(), "gregorian", nullptr, &status));
            entry.adoptInstead(ures_getByKey(entry.getAlias(), "availableFormats", nullptr, &status));
            entry.adoptInstead(ures_getByKey(entry.getAlias(), skeleton, nullptr, &status));
            if (U_SUCCESS(status)) {
                if (ures_getType(entry.getAlias()) == URES_STRING) {
                    int32_t length = 0;
                    const UChar *text = ures_getString(entry.getAlias(), &length, &status);
                    if (U_SUCCESS(status))
                        return QString(reinterpret_cast<const QChar *>(text), length);
                } else {
                    QString pattern = bundleString(entry.getAlias(), form, status);
                    if (pattern.isEmpty()) {
                        status = U_ZERO_ERROR;
                        pattern = bundleString(entry.getAlias(), "other", status);
                    }
                    if (!pattern.isEmpty())
                        return pattern;
                }
            }
            status = U_ZERO_ERROR;
            const QString parent = bundleString(bundle.getAlias(), "%%Parent", status);
            if (!parent.isEmpty()) {
                name = parent.toStdString();
                continue;
            }
        }
        if (name == "root")
            break;
        char parent[ULOC_FULLNAME_CAPACITY] = {};
        status = U_ZERO_ERROR;
        uloc_getParent(name.c_str(), parent, sizeof parent, &status);
        name = U_SUCCESS(status) ? std::string(parent) : std::string();
    }
    return {};
}

// ICU's rule-based zone finds the offsets of an instant by walking its transitions back from
// the last one, in 2100: some hundred and fifty steps for a date of these years, and a calendar
// asks for several with every date it computes. This one answers the same from a table of the
// same transitions, shared by its copies and searched by halves; its rules and everything else
// are ICU's.
class SystemZone final : public icu::RuleBasedTimeZone {
public:
    struct Transition {
        UDate at;
        int32_t fromRaw, fromSaving, toRaw, toSaving;
    };
    struct Table {
        int32_t initialRaw = 0, initialSaving = 0;
        std::vector<Transition> transitions; // by time
    };

    SystemZone(const icu::UnicodeString &id, icu::InitialTimeZoneRule *initial, std::shared_ptr<const Table> table)
        : RuleBasedTimeZone(id, initial)
        , m_table(std::move(table))
    {
    }
    SystemZone(const SystemZone &) = default;
    SystemZone &operator=(const SystemZone &) = delete;

    SystemZone *clone() const override { return new SystemZone(*this); }

    void getOffset(UDate date, UBool local, int32_t &raw, int32_t &saving, UErrorCode &status) const override
    {
        find(date, local, kFormer, kLatter, raw, saving, status);
    }
    void getOffsetFromLocal(UDate date, UTimeZoneLocalOption nonExisting, UTimeZoneLocalOption duplicated, int32_t &raw,
        int32_t &saving, UErrorCode &status) const override
    {
        find(date, true, int32_t(nonExisting), int32_t(duplicated), raw, saving, status);
    }
    // The forms by era, year, month and day stay ICU's.
    using RuleBasedTimeZone::getOffset;

private:
    // What the wall clock reads at a transition in the sense the options ask for: a skipped or
    // repeated range is read with the offsets before or after it, as ICU's rule-based zone reads it.
    static int32_t localDelta(const Transition &t, int32_t nonExisting, int32_t duplicated)
    {
        const int32_t before = t.fromRaw + t.fromSaving;
        const int32_t after = t.toRaw + t.toSaving;
        const bool daylightToStandard = t.fromSaving != 0 && t.toSaving == 0;
        const bool standardToDaylight = t.fromSaving == 0 && t.toSaving != 0;
        if (after - before >= 0) {
            const int32_t kind = nonExisting & kStdDstMask;
            if ((kind == kStandard && daylightToStandard) || (kind == kDaylight && standardToDaylight))
                return before;
            if ((kind == kStandard && standardToDaylight) || (kind == kDaylight && daylightToStandard))
                return after;
            return (nonExisting & kFormerLatterMask) == kLatter ? before : after;
        }
        const int32_t kind = duplicated & kStdDstMask;
        if ((kind == kStandard && daylightToStandard) || (kind == kDaylight && standardToDaylight))
            return after;
        if ((kind == kStandard && standardToDaylight) || (kind == kDaylight && daylightToStandard))
            return before;
        return (duplicated & kFormerLatterMask) == kFormer ? before : after;
    }

    void find(UDate date, bool local, int32_t nonExisting, int32_t duplicated, int32_t &raw, int32_t &saving,
        UErrorCode &status) const
    {
        raw = 0;
        saving = 0;
        if (U_FAILURE(status))
            return;
        const std::vector<Transition> &transitions = m_table->transitions;
        const auto startOf
            = [&](const Transition &t) { return local ? t.at + localDelta(t, nonExisting, duplicated) : t.at; };
        // The last transition at or before `date`; the starts are months apart, so they stay in
        // order on the wall clock too.
        const auto after = std::partition_point(
            transitions.begin(), transitions.end(), [&](const Transition &t) { return startOf(t) <= date; });
        if (after == transitions.begin()) {
            raw = m_table->initialRaw;
            saving = m_table->initialSaving;
            return;
        }
        raw = std::prev(after)->toRaw;
        saving = std::prev(after)->toSaving;
    }

    std::shared_ptr<const Table> m_table;
};

} // namespace

// An ICU zone with the offsets of `zone`, the system's zone data, over 1900 to 2100 (before and
// after, the first and the last offset hold). ICU's own zone data is the one compiled into the
// library, often years older than the system's: in zones whose rules have changed since, its
// days would start an hour off. ICU keeps the locale's week rules and patterns.
std::unique_ptr<icu::BasicTimeZone> IcuZone::fromSystemData(const QTimeZone &zone)
{
    const QDateTime first(QDate(1900, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime last(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc());
    // ICU adds a rule's daylight saving to its raw offset; only the sum must match the system's,
    // so a negative saving (winter time as the daylight part) is counted in the raw offset.
    struct Offsets {
        int32_t raw;
        int32_t saving;
        bool operator<(const Offsets &other) const
        {
            return raw != other.raw ? raw < other.raw : saving < other.saving;
        }
    };
    const auto offsetsOf = [](const QTimeZone::OffsetData &data) {
        const int saving = std::max(data.daylightTimeOffset, 0);
        return Offsets { int32_t(data.offsetFromUtc - saving) * 1000, int32_t(saving) * 1000 };
    };
    // Not offsetData(): Qt's own UTC zone answers it with no data.
    QTimeZone::OffsetData before;
    before.offsetFromUtc = zone.offsetFromUtc(first);
    before.daylightTimeOffset = zone.daylightTimeOffset(first);
    const Offsets initial = offsetsOf(before);
    std::map<Offsets, std::vector<UDate>> starts;
    auto table = std::make_shared<SystemZone::Table>();
    table->initialRaw = initial.raw;
    table->initialSaving = initial.saving;
    Offsets current = initial;
    const auto add = [&](UDate at, Offsets next) {
        starts[next].push_back(at);
        table->transitions.push_back({ at, current.raw, current.saving, next.raw, next.saving });
        current = next;
    };
    // Qt lists no transition past early 2038, and at that instant one that changes nothing,
    // though it knows the offsets beyond from the zone file's closing rule. A zone that still
    // changes its clocks each year has its changes carried on from Qt's offsets to 2100: each
    // change of the last year's a whole number of weeks later where the offsets confirm it (as a
    // rule of a weekday in a month falls), else the next change the offsets show, found a day at
    // a time and then to the second.
    struct Change {
        qint64 at; // s since the epoch
        Offsets after;
    };
    std::vector<Change> changes;
    for (const QTimeZone::OffsetData &transition : zone.transitions(first, last)) {
        const Offsets next = offsetsOf(transition);
        if (!(next < current) && !(current < next))
            continue;
        changes.push_back({ transition.atUtc.toSecsSinceEpoch(), next });
        add(UDate(changes.back().at) * 1000, next);
    }
    constexpr qint64 Day = 24 * 3600;
    constexpr qint64 Week = 7 * Day;
    const qint64 end = last.toSecsSinceEpoch();
    const auto offsetAt
        = [&zone](qint64 at) { return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(at, QTimeZone::utc())); };
    const auto nextChange = [&](qint64 from) -> std::optional<qint64> {
        const int before = offsetAt(from);
        for (qint64 day = from + Day; day < std::min(from + 400 * Day, end); day += Day) {
            if (offsetAt(day) == before)
                continue;
            qint64 low = day - Day;
            qint64 high = day;
            while (high - low > 1) {
                const qint64 middle = low + (high - low) / 2;
                (offsetAt(middle) == before ? low : high) = middle;
            }
            return high;
        }
        return std::nullopt;
    };
    // Only where Qt's list was cut short: a zone whose changes ended earlier has ended them.
    const qint64 cut = QDateTime(QDate(2037, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    std::vector<Change> cycle;
    for (const Change &change : changes)
        if (changes.back().at >= cut && change.at > changes.back().at - 51 * Week)
            cycle.push_back(change);
    for (size_t turn = 0; cycle.size() >= 2; ++turn) {
        Change &rule = cycle[turn % cycle.size()];
        const int after = (rule.after.raw + rule.after.saving) / 1000;
        const int before = (current.raw + current.saving) / 1000;
        std::optional<qint64> found;
        for (const qint64 weeks : { 52, 53 }) {
            const qint64 candidate = rule.at + weeks * Week;
            if (candidate > changes.back().at && offsetAt(candidate - 1) == before && offsetAt(candidate) == after) {
                found = candidate;
                break;
            }
        }
        if (!found)
            found = nextChange(changes.back().at);
        if (!found || *found >= end)
            break;
        QTimeZone::OffsetData data;
        const QDateTime at = QDateTime::fromSecsSinceEpoch(*found, QTimeZone::utc());
        data.offsetFromUtc = zone.offsetFromUtc(at);
        data.daylightTimeOffset = zone.daylightTimeOffset(at);
        rule = { *found, offsetsOf(data) };
        changes.push_back(rule);
        add(UDate(*found) * 1000, rule.after);
    }

    const icu::UnicodeString id = icu::UnicodeString::fromUTF8(zone.id().constData());
    auto result = std::make_unique<SystemZone>(
        id, new icu::InitialTimeZoneRule(u"initial", initial.raw, initial.saving), std::move(table));
    UErrorCode status = U_ZERO_ERROR;
    int index = 0;
    for (const auto &[offsets, times] : starts) {
        // Named apart: ICU takes rules of one name and the same offsets for one rule.
        const icu::UnicodeString name = IcuText::fromQString(QStringLiteral("offset %1").arg(index++));
        result->addTransitionRule(new icu::TimeArrayTimeZoneRule(name, offsets.raw, offsets.saving, times.data(),
                                      int32_t(times.size()), icu::DateTimeRule::UTC_TIME),
            status);
    }
    result->complete(status);
    if (U_FAILURE(status)) {
        qCWarning(lcServices) << "zone" << zone.id() << "not taken over from the system:" << u_errorName(status);
        return nullptr;
    }
    return result;
}

namespace {

// The ICU zone for `zone`, made once per thread and zone.
icu::TimeZone *createZone(const QTimeZone &zone)
{
    if (!zone.isValid())
        return icu::TimeZone::createTimeZone(u"Etc/Unknown");
    thread_local std::map<QByteArray, std::unique_ptr<icu::BasicTimeZone>> zones;
    auto found = zones.find(zone.id());
    if (found == zones.end())
        found = zones.emplace(zone.id(), IcuZone::fromSystemData(zone)).first;
    if (!found->second)
        return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.id().constData()));
    return found->second->clone();
}

} // namespace

QString IcuText::toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString IcuText::fromQString(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

IcuCalendar::IcuCalendar(const DateCalendar &calendar)
    : m_locale(icu::Locale::createFromName(calendar.localeIdentifier().toUtf8().constData()))
    , m_zone(calendar.timeZone())
{
    std::unique_ptr<icu::TimeZone> zone(createZone(m_zone));
    UErrorCode status = U_ZERO_ERROR;
    m_calendar.reset(icu::Calendar::createInstance(zone.release(), m_locale, status));
    if (U_FAILURE(status) || !m_calendar) {
        qCWarning(lcServices) << "no calendar for locale" << calendar.localeIdentifier() << u_errorName(status);
        status = U_ZERO_ERROR;
        m_calendar.reset(icu::Calendar::createInstance(icu::Locale::getUS(), status));
    }
    m_calendar->setLenient(true);
    m_gregorian = std::strcmp(m_calendar->getType(), "gregorian") == 0;
    // A midnight that comes twice (Havana falls back from 01:00 to 00:00) begins its day the
    // first time.
    m_calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
}

IcuCalendar::~IcuCalendar() = default;

IcuCalendar &IcuCalendar::forCalendar(const DateCalendar &calendar)
{
    // A few entries: the user's locale and zone, plus the odd explicit one of a format. Entries are
    // never dropped, so a reference stays good while its caller asks for others.
    thread_local std::map<QString, std::unique_ptr<IcuCalendar>> cache;
    const QString key = calendar.identity();
    auto found = cache.find(key);
    if (found != cache.end())
        return *found->second;
    return *cache.emplace(key, std::make_unique<IcuCalendar>(calendar)).first->second;
}

QDateTime IcuCalendar::toDateTime(UDate date) const
{
    return QDateTime::fromMSecsSinceEpoch(qint64(date), m_zone);
}

UDate IcuCalendar::periodStart(PeriodUnit unit, UDate date, int offset)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Calendar &cal = *m_calendar;
    cal.setTime(date, status);
    switch (unit) {
    case PeriodUnit::Day:
        break;
    case PeriodUnit::Week: {
        const int back = (cal.get(UCAL_DAY_OF_WEEK, status) - cal.getFirstDayOfWeek(status) + 7) % 7;
        cal.add(UCAL_DATE, -back, status);
        break;
    }
    case PeriodUnit::Month:
        cal.set(UCAL_DATE, 1);
        break;
    case PeriodUnit::Year:
        cal.set(UCAL_DAY_OF_YEAR, 1);
        break;
    }
    static constexpr UCalendarDateFields addFields[] = { UCAL_DATE, UCAL_WEEK_OF_YEAR, UCAL_MONTH, UCAL_YEAR };
    if (offset != 0) {
        // From the first day of a Gregorian month or year, moving by months or years needs no
        // pinning of the day: setting the field spares add() a copy of the calendar and its zone.
        const bool wholeMonths = (unit == PeriodUnit::Month || unit == PeriodUnit::Year) && m_gregorian;
        if (wholeMonths)
            cal.set(addFields[int(unit)], cal.get(addFields[int(unit)], status) + offset);
        else
            cal.add(addFields[int(unit)], offset, status);
    }
    // Setting the wall clock to midnight last: a midnight that a daylight-saving change skips
    // resolves to the first instant of that day.
    cal.set(UCAL_HOUR_OF_DAY, 0);
    cal.set(UCAL_MINUTE, 0);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
    const UDate start = cal.getTime(status);
    if (U_FAILURE(status))
        qCWarning(lcServices) << "period arithmetic failed" << u_errorName(status);
    return start;
}

int IcuCalendar::periodsBetween(PeriodUnit unit, UDate from, UDate to)
{
    static constexpr UCalendarDateFields fields[] = { UCAL_DATE, UCAL_WEEK_OF_YEAR, UCAL_MONTH, UCAL_YEAR };
    // Counted from noon of one period's first day to noon of the other's, so that a 23- or
    // 25-hour day or a start moved off a skipped midnight cannot lose or gain a unit.
    const auto firstNoon = [this, unit](UDate date) {
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->setTime(periodStart(unit, date), status);
        m_calendar->set(UCAL_HOUR_OF_DAY, 12);
        return m_calendar->getTime(status);
    };
    const UDate target = firstNoon(to);
    const UDate origin = firstNoon(from);
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->setTime(origin, status);
    const int count = m_calendar->fieldDifference(target, fields[int(unit)], status);
    return U_FAILURE(status) ? 0 : count;
}

int IcuCalendar::field(UCalendarDateFields field, UDate date)
{
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->setTime(date, status);
    return m_calendar->get(field, status);
}

int IcuCalendar::firstDayOfWeek() const
{
    UErrorCode status = U_ZERO_ERROR;
    const UCalendarDaysOfWeek day = m_calendar->getFirstDayOfWeek(status);
    return U_SUCCESS(status) ? int(day) : int(UCAL_SUNDAY);
}

icu::SimpleDateFormat *IcuCalendar::formatterForPattern(const QString &pattern)
{
    auto found = m_formatters.find(pattern);
    if (found != m_formatters.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(IcuText::fromQString(pattern), m_locale, status);
    if (U_FAILURE(status)) {
        qCWarning(lcServices) << "bad date pattern" << pattern << u_errorName(status);
        return nullptr;
    }
    formatter->setCalendar(*m_calendar);
    return m_formatters.emplace(pattern, std::move(formatter)).first->second.get();
}

QString IcuCalendar::formatPattern(const QString &pattern, UDate date)
{
    icu::SimpleDateFormat *formatter = formatterForPattern(pattern);
    if (!formatter)
        return {};
    // Formatted from the calendar kept here: a bare date has the formatter copy its calendar, and
    // with it the zone and all its transitions, for every date.
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->setTime(date, status);
    icu::UnicodeString text;
    icu::FieldPosition position;
    formatter->format(*m_calendar, text, position);
    return IcuText::toQString(text);
}

QString IcuCalendar::patternForTemplate(const QString &skeleton)
{
    auto found = m_templatePatterns.find(skeleton);
    if (found != m_templatePatterns.end())
        return found->second;
    UErrorCode status = U_ZERO_ERROR;
    if (!m_generator)
        m_generator.reset(icu::DateTimePatternGenerator::createInstance(m_locale, status));
    QString pattern;
    if (m_generator && U_SUCCESS(status))
        pattern = IcuText::toQString(m_generator->getBestPattern(IcuText::fromQString(skeleton), status));
    if (pattern.isEmpty() || U_FAILURE(status)) {
        pattern = fallbackPatternForTemplate(skeleton);
        qCDebug(lcServices) << "no locale pattern for template" << skeleton << "using" << pattern;
    }
    m_templatePatterns.emplace(skeleton, pattern);
    return pattern;
}

QString IcuCalendar::fallbackPatternForTemplate(const QString &skeleton)
{
    QString compact = skeleton;
    compact.remove(u' ');
    if (compact == u"YYYYwMMMM")
        return QStringLiteral("MMMM YYYY, 'CW' w");
    // A week with its year, where the locale data has no words for it: the week-based year, so
    // that the days of week 1 that fall in late December read with the new year.
    if (isWeekAndYear(compact))
        return QStringLiteral("'CW' w, YYYY");
    return skeleton;
}

QString IcuCalendar::weekOfYearPattern(int week)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(m_locale, status));
    QString form = QStringLiteral("other");
    if (rules && U_SUCCESS(status))
        form = IcuText::toQString(rules->select(int32_t(week)));
    auto found = m_weekPatterns.find(form);
    if (found != m_weekPatterns.end())
        return found->second;
    // The week-based year throughout, whatever year letter the locale writes.
    QString pattern = availableFormat(m_locale, "yw", form.toLatin1().constData());
    if (pattern.isEmpty())
        qCDebug(lcServices) << "no week-of-year words for" << m_locale.getName();
    return m_weekPatterns.emplace(form, pattern).first->second;
}

QString IcuCalendar::formatTemplate(const QString &skeleton, UDate date)
{
    // Asked for every date of a list: the answer for a template is kept.
    auto weekAndYear = m_weekAndYearTemplates.find(skeleton);
    if (weekAndYear == m_weekAndYearTemplates.end())
        weekAndYear = m_weekAndYearTemplates.emplace(skeleton, isWeekAndYear(skeleton)).first;
    if (weekAndYear->second) {
        const QString pattern = weekOfYearPattern(field(UCAL_WEEK_OF_YEAR, date));
        if (!pattern.isEmpty())
            return formatPattern(pattern, date);
    }
    return formatPattern(patternForTemplate(skeleton), date);
}

QString IcuCalendar::formatStyle(icu::DateFormat::EStyle style, UDate date)
{
    // Made once per style: a formatter takes a copy of the calendar, and with it of the zone.
    auto found = m_styleFormatters.find(int(style));
    if (found == m_styleFormatters.end()) {
        std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(style, m_locale));
        if (!format)
            return {};
        format->setCalendar(*m_calendar);
        found = m_styleFormatters.emplace(int(style), std::move(format)).first;
    }
    // From the calendar kept here, as in formatPattern().
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->setTime(date, status);
    icu::UnicodeString text;
    icu::FieldPosition position;
    found->second->format(*m_calendar, text, position);
    return IcuText::toQString(text);
}
