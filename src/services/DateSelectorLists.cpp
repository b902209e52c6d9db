/*
 * Builds the period lists by walking from 1 January 2015 to today, one calendar period at a time,
 * and putting blank entries around the result. Lists come either from makeAll through adopt or on
 * demand from seletorArrayForMode, which compares the kept period start with the current one
 * before it hands a list out.
 */
#include "services/DateSelectorLists.h"

#include "platform/Clock.h"
#include "services/IcuCalendar.h"
#include "services/ServicesLog.h"

#include <QCoreApplication>

namespace {
bool isListMode(int mode)
{
    return mode >= 1 && mode <= 4;
}

// The mode must have passed isListMode, because it indexes the table directly: 1 gives Day, 4
// gives Year.
PeriodUnit unitForMode(int mode)
{
    static constexpr PeriodUnit units[] = { PeriodUnit::Day, PeriodUnit::Week, PeriodUnit::Month, PeriodUnit::Year };
    return units[mode - 1];
}

QString label1(IcuCalendar &calendar, int mode, UDate date)
{
    switch (mode) {
    case 1:
        return calendar.formatTemplate(QStringLiteral("Md"), date);
    case 2:
        return calendar.formatTemplate(QStringLiteral("MMM"), date);
    case 3:
        return calendar.formatTemplate(QStringLiteral("yyyy"), date);
    default:
        return QStringLiteral("....");
    }
}

QString label2(IcuCalendar &calendar, int mode, UDate date)
{
    switch (mode) {
    case 1:
        return calendar.formatTemplate(QStringLiteral("EEE"), date);
    case 2:
        // The pattern ww pads the week number to two digits, so the first week reads CW 01 in
        // English.
        return QCoreApplication::translate("DateSelectorLists", "CW %1")
            .arg(calendar.formatPattern(QStringLiteral("ww"), date));
    case 3:
        return calendar.formatTemplate(QStringLiteral("MMM"), date);
    default:
        return calendar.formatTemplate(QStringLiteral("yyyy"), date);
    }
}
} // namespace

QList<DateSelectorEntry> DateSelectorLists::dateSelectorArrayForMode(
    int mode, const DateCalendar &calendar, const QDateTime &now)
{
    if (!isListMode(mode))
        return {};
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    const PeriodUnit unit = unitForMode(mode);
    const UDate first = IcuCalendar::toUDate(QDateTime(QDate(2015, 1, 1), QTime(0, 0), calendar.timeZone()));
    // The bound is the start of today, and the loop includes it: on 1 March the month's start
    // equals this value, and a strict comparison would leave out March.
    const UDate today = icu.periodStart(PeriodUnit::Day, IcuCalendar::toUDate(now.isValid() ? now : Clock::now()));

    QList<DateSelectorEntry> list(BlankEntryCount, DateSelectorEntry::blank());
    // The labels come from the step date before it is snapped, so the first week shows
    // 1 January 2015 although its period may begin in 2014.
    for (UDate step = first; step <= today;) {
        const UDate start = icu.periodStart(unit, step);
        list.append(DateSelectorEntry(label1(icu, mode, step), label2(icu, mode, step), icu.toDateTime(start)));
        // Stepping from the snapped start keeps later entries on period boundaries: with weeks
        // beginning on Monday, the first starts on 29 December 2014 and the next on 5 January
        // 2015.
        step = icu.periodStart(unit, start, 1);
    }
    // With a clock before the first date there is no real entry, and no blank one may pose
    // as the current period.
    if (list.size() > BlankEntryCount)
        list.last().setToday(true);
    else
        qCWarning(lcServices) << "clock lies before the first date-selector period; list mode" << mode << "is empty";
    list.append(QList<DateSelectorEntry>(BlankEntryCount, DateSelectorEntry::blank()));
    return list;
}

DateSelectorLists::Made DateSelectorLists::makeAll(const DateCalendar &calendar, const QDateTime &now)
{
    Made made;
    IcuCalendar &icu = IcuCalendar::forCalendar(calendar);
    for (int mode = 1; mode <= 4; ++mode) {
        made.entries[mode - 1] = dateSelectorArrayForMode(mode, calendar, now);
        made.periods[mode - 1] = icu.toDateTime(icu.periodStart(unitForMode(mode), IcuCalendar::toUDate(now)));
    }
    return made;
}

void DateSelectorLists::adopt(const Made &made)
{
    for (int i = 0; i < 4; ++i)
        m_lists[i] = KeptList { made.entries[i], made.periods[i] };
}

QList<DateSelectorEntry> DateSelectorLists::seletorArrayForMode(int mode)
{
    if (!isListMode(mode))
        return {};
    KeptList &kept = m_lists[mode - 1];
    const QDateTime current = [mode] {
        IcuCalendar &icu = IcuCalendar::forCalendar(DateCalendar());
        return icu.toDateTime(icu.periodStart(unitForMode(mode), IcuCalendar::toUDate(Clock::now())));
    }();
    // A list never made has an invalid period, which differs from the current one, so the first
    // request builds it.
    if (kept.period != current || kept.entries.isEmpty()) {
        qCDebug(lcServices) << "making date-selector list" << mode << "for" << current;
        kept.entries = dateSelectorArrayForMode(mode);
        kept.period = current;
    }
    return kept.entries;
}
