// The range of a report: its start and end relative to today or fixed, the range set from a
// picked date, and the mapping to and from the journal header's date strip.
#include "model/ReportMO.h"

#include "model/ModelLog.h"
#include "model/ReportCalendar.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "services/DateSelectorLists.h"
#include "store/ModelNotifications.h"

#include <cmath>

namespace {
const QString ApplyDateSelectorIndexOperation = QStringLiteral("applyDateSelectorIndex");

// The strip lists of the running program: made on first use, remade when their period has
// passed (DateSelectorLists follows the clock).
DateSelectorLists &selectorLists()
{
    static DateSelectorLists lists;
    return lists;
}

// A stored day offset may carry a fraction (an elapsed-time difference across a change of
// daylight-saving time, e.g. -0.958 for "yesterday"): it means the nearest whole day.
int wholeDays(double days)
{
    if (!std::isfinite(days))
        return 0;
    return int(std::lround(std::clamp(days, -1.0e6, 1.0e6)));
}

int rangePeriod(int mode)
{
    return mode == 0 ? 1 : mode;
}
} // namespace

QDateTime ReportMO::dateFrom() const
{
    QDateTime base = Clock::now();
    int offset = wholeDays(dateOffset());
    if (absoluteDate()) {
        const QDateTime stored = dateFromStored();
        base = stored.isValid() ? stored : base;
        offset = 0;
    }
    const int mode = dateMode();
    if (!ReportCalendar::isPeriod(mode))
        return base;
    ReportCalendar calendar;
    // Calendar days, not multiples of 86400 s: across a daylight-saving change those land an
    // hour off, which near a period boundary is the wrong period.
    const QDateTime day = calendar.periodStart(1, base, offset);
    return calendar.periodStart(rangePeriod(mode), day);
}

void ReportMO::setDateFrom(const QDateTime &date)
{
    setDateFromStored(date);
}

QDateTime ReportMO::dateTo() const
{
    const int mode = dateMode();
    const QDateTime now = Clock::now();
    if (absoluteDate()) {
        const QDateTime stored = dateToStored();
        const QDateTime last = stored.isValid() ? stored : now;
        if (!ReportCalendar::isPeriod(mode))
            return last;
        ReportCalendar calendar;
        return calendar.periodStart(rangePeriod(mode), last, 1);
    }
    const QDateTime storedFrom = dateFromStored().isValid() ? dateFromStored() : now;
    const QDateTime storedTo = dateToStored().isValid() ? dateToStored() : now;
    const QDateTime from = dateFrom();
    if (!ReportCalendar::isPeriod(mode))
        return from.addMSecs(storedFrom.msecsTo(storedTo));
    // The stored length is counted in whole periods: months and years differ in length, and
    // days across a daylight-saving change too, so a length in seconds would move the end
    // into a neighbouring period.
    ReportCalendar calendar;
    const int period = rangePeriod(mode);
    const int periods = calendar.periodsBetween(period, storedFrom, storedTo);
    return calendar.periodStart(period, from, periods + 1);
}

void ReportMO::setDateTo(const QDateTime &date)
{
    setDateToStored(date);
}

double ReportMO::stepForMode(int mode)
{
    switch (mode) {
    case 0:
    case 1:
        return 86400.0;
    case 2:
        return 604800.0;
    case 3:
        return 2851200.0; // 33 days: n steps from a month's start land in the n-th next month
    case 4:
        return 32140800.0; // 372 days
    default:
        return 0.0;
    }
}

void ReportMO::updateFromToForDate(const QDateTime &date, double interval)
{
    const int mode = dateMode();
    if (!ReportCalendar::isPeriod(mode) || !date.isValid()) {
        qCDebug(lcModel) << "report" << objectID().pk() << "keeps its range: mode" << mode;
        return;
    }
    ReportCalendar calendar;
    const int period = rangePeriod(mode);
    const QDateTime start = calendar.periodStart(period, date);
    setDateFromStored(start);
    if (!std::isfinite(interval) || interval < stepForMode(mode)) {
        setDateToStored(start);
    } else {
        // The span is taken in calendar days plus the rest in seconds, so that a day of 23 or
        // 25 hours inside it cannot pull the end into the period before.
        const double days = std::floor(interval / 86400.0);
        const QDateTime reached = calendar.addDays(start, int(std::min(days, 1.0e6)))
                                      .addMSecs(qint64((interval - days * 86400.0) * 1000.0));
        setDateToStored(calendar.periodStart(period, reached));
    }
    const QDateTime today = calendar.periodStart(1, Clock::now());
    setDateOffset(calendar.daysBetween(today, start));
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
}

QList<DateSelectorEntry> ReportMO::dateSelectorArray() const
{
    const int mode = dateMode();
    if (mode < 1 || mode > 4)
        return {};
    return selectorLists().seletorArrayForMode(mode);
}

QList<int> ReportMO::dateSelectorIndex()
{
    if (!m_dateSelectorIndex.isEmpty())
        return m_dateSelectorIndex;
    const QList<DateSelectorEntry> entries = dateSelectorArray();
    const QDateTime from = dateFrom();
    const QDateTime to = dateTo();
    const auto indexOf = [&entries](const QDateTime &date, qsizetype startAt) -> qsizetype {
        for (qsizetype i = startAt; i < entries.size(); ++i) {
            if (entries.at(i).isSelectable() && entries.at(i).date() == date)
                return i;
        }
        return -1;
    };
    const qsizetype first = indexOf(from, 0);
    if (first < 0)
        return { 0 };
    if (from == to)
        return { int(first) };
    qsizetype end = indexOf(to, first + 1);
    // No entry for the end: the range reaches the current period, the last of the list; it
    // covers every entry from its first on.
    if (end < 0) {
        end = first + 1;
        while (end < entries.size() && entries.at(end).isSelectable() && entries.at(end).date() < to)
            ++end;
    }
    QList<int> selection;
    for (qsizetype i = first; i < end; ++i)
        selection.append(int(i));
    m_dateSelectorIndex = selection;
    return selection;
}

void ReportMO::setDateSelectorIndex(const QList<int> &indexes)
{
    QList<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted == m_dateSelectorIndex)
        return;
    m_dateSelectorIndex = sorted;
    if (sorted.isEmpty())
        return;
    Scheduler::shared()->rearm(
        this, ApplyDateSelectorIndexOperation, {}, 0, [this, sorted] { applyDateSelectorIndex(sorted); });
}

void ReportMO::applyDateSelectorIndex(const QList<int> &indexes)
{
    const QList<DateSelectorEntry> entries = dateSelectorArray();
    const int first = indexes.first();
    const int last = indexes.last();
    if (first < 0 || first >= entries.size() || !entries.at(first).isSelectable()) {
        qCDebug(lcModel) << "report" << objectID().pk() << "ignores a strip selection at" << first;
        return;
    }
    const double span = indexes.size() >= 2 ? stepForMode(dateMode()) * (last - first) : 0.0;
    updateFromToForDate(entries.at(first).date(), span);
}

void ReportMO::resetDateSelectorIndex()
{
    m_dateSelectorIndex.clear();
}
