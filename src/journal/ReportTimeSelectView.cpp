/*
 * Lets the user choose a report's range by clicking days in a calendar, with Shift to stretch the
 * range. A click becomes a start and a length in seconds, which the controller first validates and
 * then applies. The display is afterwards rebuilt from the controller's value rather than from the
 * click, so it shows what the report really holds. The calendar works in local days, while picked
 * starts are handed on in UTC.
 */
#include "journal/ReportTimeSelectView.h"

#include "journal/JournalLog.h"
#include "journal/ReportTimeSelectViewController.h"
#include "model/ReportMO.h"
#include "services/DateExtended.h"
#include "widgets/WeekNumberColumn.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLocale>
#include <QTextCharFormat>
#include <QVBoxLayout>

ReportTimeSelectView::ReportTimeSelectView(JournalListInterface *list, QWidget *anchor)
    : JournalPopover(anchor)
    , m_controller(new ReportTimeSelectViewController(list, this))
{
    setObjectName(QStringLiteral("reportTimeSelectPopover"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    m_rangeLabel = new QLabel(this);
    m_rangeLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_rangeLabel);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("reportRangeCalendar"));
    m_calendar->setGridVisible(false);
    // The weeks of the reports: the user's first weekday and week numbering.
    WeekNumberColumn::install(m_calendar, DateExtended::firstWeekdayOfCalendar(),
        [](const QDate &day) { return DateExtended::weekOfYearForDayCalendar(day); });
    m_calendar->setDateRange(ReportMO::longAgo().toLocalTime().date(), ReportMO::tomorrow().toLocalTime().date());
    layout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this,
        [this](const QDate &day) { pickDay(day, QApplication::keyboardModifiers() & Qt::ShiftModifier); });
}

// A plain click gives one day: local midnight plus 86399 seconds, its last second. With Shift the
// range runs between the report's start and the picked day, in either order, and its old end is
// dropped. From 3 May, a Shift click on 5 May or on 1 May gives 2 * 86400 + 86399 = 259199
// seconds, starting on the earlier day.
void ReportTimeSelectView::pickDay(const QDate &day, bool extend)
{
    ReportMO *report = m_controller->report();
    if (!report || !day.isValid())
        return;
    const QDateTime picked = day.startOfDay().toUTC();
    QDateTime start = picked;
    double interval = 86399;
    if (extend) {
        const QDateTime from = report->dateFrom();
        start = std::min(from, picked);
        interval = double(start.secsTo(std::max(from, picked).addSecs(86399)));
    }
    const ReportTimeSelectViewController::Proposal proposal = m_controller->validateProposedDateValue(start, interval);
    m_controller->datePickerAction(proposal.date, proposal.interval);
    refresh();
}

void ReportTimeSelectView::refresh()
{
    const ReportTimeSelectViewController::Proposal value = m_controller->pickerValue();
    // A null date clears the formats of all days; without this the days of the previous range
    // would stay marked.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    if (!value.date.isValid())
        return;
    const QDate first = value.date.toLocalTime().date();
    // The interval reaches the last second of the range, not the midnight after it, so a single
    // day gives the same first and last date.
    const QDate last = value.date.addMSecs(qint64(value.interval * 1000.0)).toLocalTime().date();
    QTextCharFormat selected;
    selected.setBackground(QColor::fromRgbF(0.26953125f, 0.5234375f, 0.82421875f, 1.0f));
    selected.setForeground(Qt::white);
    // Marks at most 400 days, which bounds the work for a very long range; the label still names
    // the real last day.
    for (QDate day = first; day <= last && first.daysTo(day) < 400; day = day.addDays(1))
        m_calendar->setDateTextFormat(day, selected);
    // Setting the date from code does not emit clicked(), so pickDay() is not entered again.
    m_calendar->setSelectedDate(first);
    // Looks through the calendar's six week rows for the one holding the first day, only to log
    // it.
    for (int week = 0; week < 6; ++week) {
        const QDate weekStart = WeekNumberColumn::firstDayOfWeekRow(m_calendar, week);
        if (weekStart <= first && first < weekStart.addDays(7)) {
            qCDebug(lcJournal) << "range calendar: week" << WeekNumberColumn::weekNumberOfWeekRow(m_calendar, week)
                               << "from" << weekStart.toString(Qt::ISODate) << "shows" << first.toString(Qt::ISODate);
            break;
        }
    }
    const QLocale locale;
    m_rangeLabel->setText(first == last
            ? locale.toString(first, QLocale::ShortFormat)
            : locale.toString(first, QLocale::ShortFormat) % u" – " % locale.toString(last, QLocale::ShortFormat));
}
