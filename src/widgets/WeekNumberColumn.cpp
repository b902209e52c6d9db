/*
 * Puts its own delegate on the calendar's inner table, painting the numbers of the week column and
 * handing other cells to the delegate it found there. install() comes first: it sets the first
 * weekday and the header format, which the later calculations read back from the calendar. To
 * paint a number, a cell becomes a week row, the row its first date, and the date a number through
 * the stored function.
 */
#include "widgets/WeekNumberColumn.h"

#include <QCalendarWidget>
#include <QTableView>

namespace {
// Finds the view by the object name Qt gives it; the result is null when no child has that name,
// so callers check it.
QTableView *tableOf(const QCalendarWidget *calendar)
{
    return calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
}

// The table row of the first week: the row of weekday names comes before it when shown.
int firstWeekRow(const QCalendarWidget *calendar)
{
    return calendar->horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
}
} // namespace

WeekNumberColumn::WeekNumberColumn(QCalendarWidget *calendar, QAbstractItemDelegate *cells)
    : QItemDelegate(calendar)
    , m_calendar(calendar)
    , m_cells(cells)
{
}

void WeekNumberColumn::install(QCalendarWidget *calendar, Qt::DayOfWeek firstDay, WeekOfDay weekOfDay)
{
    if (!calendar)
        return;
    calendar->setFirstDayOfWeek(firstDay);
    calendar->setVerticalHeaderFormat(weekOfDay ? QCalendarWidget::ISOWeekNumbers : QCalendarWidget::NoVerticalHeader);
    QTableView *table = tableOf(calendar);
    if (!table)
        return;
    // A repeated call finds the column already in place and swaps only its function, so that one
    // column never wraps another.
    auto *column = qobject_cast<WeekNumberColumn *>(table->itemDelegate());
    if (!column) {
        column = new WeekNumberColumn(calendar, table->itemDelegate());
        table->setItemDelegate(column);
    }
    column->m_weekOfDay = std::move(weekOfDay);
    table->viewport()->update();
}

QDate WeekNumberColumn::firstDayOfWeekRow(const QCalendarWidget *calendar, int week)
{
    if (!calendar || week < 0 || week > 5)
        return {};
    // As the calendar lays a month out: the 1st is never in the first column of the first
    // row, so that the days before it always show.
    const QDate first(calendar->yearShown(), calendar->monthShown(), 1);
    // Days from the start of the row to the 1st; adding 7 keeps the remainder from going negative.
    // With weeks from Monday (1) and the 1st on a Wednesday (3) it is 2, so row 0 starts two days
    // earlier. With the 1st on a Monday it is 0, raised to 7 below, and row 0 holds the previous
    // month's last week.
    int column = (first.dayOfWeek() - int(calendar->firstDayOfWeek()) + 7) % 7;
    if (column < 1)
        column += 7;
    return first.addDays(qint64(week) * 7 - column);
}

int WeekNumberColumn::weekNumberOfWeekRow(const QCalendarWidget *calendar, int week)
{
    const QTableView *table = calendar ? tableOf(calendar) : nullptr;
    const auto *column = table ? qobject_cast<const WeekNumberColumn *>(table->itemDelegate()) : nullptr;
    if (!column || !column->m_weekOfDay || calendar->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader)
        return 0;
    const QDate day = firstDayOfWeekRow(calendar, week);
    return day.isValid() ? column->m_weekOfDay(day) : 0;
}

int WeekNumberColumn::weekRowOfIndex(const QModelIndex &index) const
{
    if (!m_weekOfDay || index.column() != 0 || m_calendar->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader)
        return -1;
    // With the weekday names shown, table row 0 gives -1 and table row 1 is week 0.
    const int week = index.row() - firstWeekRow(m_calendar);
    return week >= 0 && week <= 5 ? week : -1;
}

void WeekNumberColumn::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int week = weekRowOfIndex(index);
    if (week < 0) {
        if (m_cells)
            m_cells->paint(painter, option, index);
        else
            QItemDelegate::paint(painter, option, index);
        return;
    }
    // The calendar's own look of the column (its font, colours and background), with our number.
    const QStyleOptionViewItem look = setOptions(index, option);
    drawBackground(painter, look, index);
    drawDisplay(painter, look, look.rect, m_calendar->locale().toString(weekNumberOfWeekRow(m_calendar, week)));
}

QSize WeekNumberColumn::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return m_cells ? m_cells->sizeHint(option, index) : QItemDelegate::sizeHint(option, index);
}
