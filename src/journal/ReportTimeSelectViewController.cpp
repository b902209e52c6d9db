/*
 * Reads the current report's range for a calendar popover, widens a proposed range to whole
 * periods and writes a picked one back. A range travels as a start and a length in seconds that
 * stops one second before its end. The report is held weakly, so reading, snapping and applying
 * each cope with it being absent.
 */
#include "journal/ReportTimeSelectViewController.h"

#include "journal/JournalListInterface.h"
#include "journal/ReportTimeSelectView.h"
#include "model/ReportCalendar.h"
#include "model/ReportMO.h"

#include <cmath>

ReportTimeSelectViewController::ReportTimeSelectViewController(JournalListInterface *list, QObject *parent)
    : QObject(parent)
    , m_list(list)
{
}

ReportTimeSelectViewController::Proposal ReportTimeSelectViewController::pickerValue() const
{
    if (!m_report)
        return {};
    const QDateTime from = m_report->dateFrom();
    const double span = double(from.secsTo(m_report->dateTo()));
    // From midnight to the next midnight the span is 86400, so the interval is 86399 and stays
    // within that day.
    return { from, span > 0 ? span - 1 : 0 };
}

ReportTimeSelectViewController::Proposal ReportTimeSelectViewController::validateProposedDateValue(
    const QDateTime &date, double interval) const
{
    const int mode = m_report ? m_report->dateMode() : 0;
    if (mode < 2 || mode > 4 || !date.isValid())
        return { date, interval };
    ReportCalendar calendar;
    const QDateTime start = calendar.periodStart(mode, date);
    // A NaN or infinite interval counts as 0, and the cap of 1.0e10 seconds keeps the milliseconds
    // below well inside qint64.
    const double seconds = std::isfinite(interval) ? std::clamp(interval, 0.0, 1.0e10) : 0.0;
    const QDateTime last = date.addMSecs(qint64(seconds * 1000.0));
    const QDateTime end = calendar.periodStart(mode, last, 1);
    // For a seven-day period with no clock change this gives 604800 - 1 = 604799.
    return { start, double(start.secsTo(end)) - 1.0 };
}

void ReportTimeSelectViewController::datePickerAction(const QDateTime &date, double interval)
{
    if (!m_report)
        return;
    m_report->updateFromToForDate(date, interval);
    m_report->resetDateSelectorIndex();
    if (m_list)
        m_list->refreshJournal();
}

QWidget *ReportTimeSelectViewController::presentPopover(
    ReportMO *report, JournalListInterface *list, QWidget *anchor, const QRect &rect)
{
    auto *view = new ReportTimeSelectView(list, anchor);
    view->controller()->setReport(report);
    view->refresh();
    view->showBeside(rect, JournalPopover::Edge::Below);
    return view;
}
