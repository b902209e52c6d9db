/*
 * Applies the settings popover's changes to one report and has the popover and the journal follow.
 * Each change ends in reportParameterChange, which first lets the view read the values again and
 * then rebuilds the journal. A new date mode gets there through the report's valueChanged signal,
 * the other settings by a direct call. presentPopover sets the report, and closing the popover
 * saves and releases it; without a report the actions do nothing.
 */
#include "journal/ReportDetailViewController.h"

#include "journal/JournalListInterface.h"
#include "journal/ReportDetailView.h"
#include "model/ReportCalendar.h"
#include "model/ReportMO.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/ManagedObjectExtended.h"

#include <QCoreApplication>

namespace {
// A mode outside 1 to 4, such as 0 for no period, counts in days.
int rangePeriod(int mode)
{
    return mode >= 1 && mode <= 4 ? mode : 1;
}
} // namespace

ReportDetailViewController::ReportDetailViewController(JournalListInterface *list, QObject *parent)
    : QObject(parent)
    , m_list(list)
{
}

ReportDetailViewController::~ReportDetailViewController()
{
    setReport(nullptr);
}

// Setting the same report again changes nothing, so the destructor's call has no effect once
// popoverDidClose has released the report.
void ReportDetailViewController::setReport(ReportMO *report)
{
    if (m_report == report)
        return;
    if (m_report)
        disconnect(m_report, nullptr, this, nullptr);
    m_report = report;
    if (report)
        connect(report, &ReportMO::valueChanged, this, &ReportDetailViewController::handleReportValueChanged);
    setupTimelineMenu();
    updateDateModeSegmentedControl();
}

void ReportDetailViewController::handleReportValueChanged(const QString &key)
{
    // Other keys are left out because their setters already call reportParameterChange; reacting
    // here as well would rebuild the journal twice.
    if (key != ModelKeys::dateMode)
        return;
    updateDateModeSegmentedControl();
    reportParameterChange();
}

QList<bool> ReportDetailViewController::segmentStates() const
{
    return { (m_storedUnits & DayBit) != 0, (m_storedUnits & WeekBit) != 0, (m_storedUnits & MonthBit) != 0,
        (m_storedUnits & YearBit) != 0 };
}

void ReportDetailViewController::updateDateModeSegmentedControl()
{
    if (!m_report)
        return;
    // The position is the date mode, and mode 0 has no segment down. A mode outside the table
    // leaves the segments as they were.
    static const int units[] = { 0, DayBit, WeekBit, MonthBit, YearBit };
    const int mode = m_report->dateMode();
    if (mode < 0 || mode > 4)
        return;
    m_storedUnits = units[mode];
    Q_EMIT segmentsChanged();
}

void ReportDetailViewController::dateModeAction(int bits)
{
    if (!m_report)
        return;
    // The bits differ from the stored ones by the clicked segment, so the difference is that
    // segment's bit. With Week stored, a click on Month gives Month and mode 3. A click on Week
    // itself sends 0, which gives Week again and moves the range to the current week.
    const int toggled = bits > m_storedUnits ? bits - m_storedUnits : m_storedUnits - bits;
    int mode = 0;
    switch (toggled) {
    case DayBit:
        mode = 1;
        break;
    case WeekBit:
        mode = 2;
        break;
    case MonthBit:
        mode = 3;
        break;
    case YearBit:
        mode = 4;
        break;
    default:
        mode = 0;
    }
    if (bits == 0) {
        // Back to the current period: both stored dates move there, so the range can neither be
        // empty nor run backwards from a stored end of an earlier period.
        ReportCalendar calendar;
        const QDateTime start = calendar.periodStart(rangePeriod(mode), Clock::now());
        m_report->setDateOffset(0);
        m_report->setDateFromStored(start);
        m_report->setDateToStored(start);
    }
    // Comes before setDateMode, whose observers already redraw and rebuild the journal.
    m_report->resetDateSelectorIndex();
    if (m_report->dateMode() == mode) {
        // No change of mode to observe: redraw and refresh here.
        updateDateModeSegmentedControl();
        reportParameterChange();
        return;
    }
    // handleReportValueChanged takes over from here, so no refresh follows.
    m_report->setDateMode(mode);
}

// The stored end lies just after the range, so one second less falls into the last period: 1 April
// at midnight gives 31 March, 23:59:59. Without a report the date is invalid.
QDateTime ReportDetailViewController::lastDate() const
{
    if (!m_report)
        return {};
    return m_report->dateTo().addSecs(-1);
}

void ReportDetailViewController::dateStartAction(const QDateTime &date)
{
    if (!m_report || !date.isValid())
        return;
    applyRange(date, lastDate());
}

void ReportDetailViewController::dateEndAction(const QDateTime &date)
{
    if (!m_report || !date.isValid())
        return;
    applyRange(m_report->dateFrom(), date);
}

// Widens both dates to whole periods and never lets the last period come before the first. By
// month, 10 March to 5 May becomes 1 March to the last second of 31 May. The callers have checked
// that there is a report.
void ReportDetailViewController::applyRange(const QDateTime &first, const QDateTime &last)
{
    ReportCalendar calendar;
    const int period = rangePeriod(m_report->dateMode());
    const QDateTime start = calendar.periodStart(period, first);
    QDateTime lastStart = calendar.periodStart(period, last);
    if (lastStart < start)
        lastStart = start;
    // The span as a picker gives it: up to the last second of the last period.
    const QDateTime end = calendar.periodStart(period, lastStart, 1);
    m_report->updateFromToForDate(start, double(start.secsTo(end) - 1));
    m_report->resetDateSelectorIndex();
    reportParameterChange();
}

// Entry 0 has no timeline and stands for all of them; the timelines follow from index 1.
void ReportDetailViewController::setupTimelineMenu()
{
    m_timelineMenu.clear();
    m_timelineMenu.append({ QCoreApplication::translate("ReportDetailViewController", "All Timelines"), nullptr });
    for (TimelineMO *line : TimelineMO::allTimelinesInContext(nullptr)) {
        const QString title = line->title();
        m_timelineMenu.append(
            { title.isEmpty() ? QCoreApplication::translate("ReportDetailViewController", "untitled") : title, line });
    }
}

// A timeline that is not in the menu falls back to entry 0, like a report without one.
int ReportDetailViewController::timelineMenuSelectedIndex() const
{
    TimelineMO *line = m_report ? m_report->timeline() : nullptr;
    if (!line)
        return 0;
    for (int i = 1; i < m_timelineMenu.size(); ++i) {
        if (m_timelineMenu.at(i).timeline == line)
            return i;
    }
    return 0;
}

// Index 0 sets a null timeline, which removes the restriction. A combo box without a choice gives
// -1, which is rejected.
void ReportDetailViewController::chooseTimeline(int index)
{
    if (!m_report || index < 0 || index >= m_timelineMenu.size())
        return;
    m_report->setTimeline(m_timelineMenu.at(index).timeline);
    reportParameterChange();
}

// Values outside 0 to 4 are dropped, which matches the entries of the view's box.
void ReportDetailViewController::setGroupBy(int period)
{
    if (!m_report || period < 0 || period > 4)
        return;
    m_report->setGroupBy(period);
    reportParameterChange();
}

void ReportDetailViewController::setBillingMode(int mode)
{
    if (!m_report || mode < 0 || mode > 2)
        return;
    m_report->setBillingMode(mode);
    reportParameterChange();
}

void ReportDetailViewController::setCombineTimelines(bool combine)
{
    if (!m_report)
        return;
    m_report->setCombineTimelines(combine);
    reportParameterChange();
}

void ReportDetailViewController::setCombineAdditions(bool combine)
{
    if (!m_report)
        return;
    m_report->setCombineAdditions(combine);
    reportParameterChange();
}

// The list may be null; the view is then still refreshed.
void ReportDetailViewController::reportParameterChange()
{
    Q_EMIT reportDisplayChanged();
    if (m_list)
        m_list->refreshJournal();
}

// The save has to come first, since setReport(nullptr) lets go of the report.
void ReportDetailViewController::popoverDidClose()
{
    if (m_report && m_report->hasChanges())
        ManagedObjectExtended::sync(m_report);
    setReport(nullptr);
}

// The order matters: refresh returns early without a report, and showBeside measures the popover,
// so the controls have to be filled by then. The popover deletes itself on closing, so the caller
// must not delete it or rely on the pointer afterwards.
QWidget *ReportDetailViewController::presentPopover(
    ReportMO *report, JournalListInterface *list, QWidget *anchor, const QRect &rect)
{
    auto *view = new ReportDetailView(list, anchor);
    view->controller()->setReport(report);
    view->refresh();
    view->showBeside(rect);
    return view;
}
