#pragma once

#include <QDate>
#include <QItemDelegate>
#include <QPointer>

#include <functional>

class QCalendarWidget;

// The week-number column of a QCalendarWidget counted by the program's week rules: Qt's own
// column numbers ISO weeks whatever the first day of the week, so a calendar beside a report
// would show other weeks than the report. It paints the column's cells and leaves every other
// cell to the calendar's own delegate.
class WeekNumberColumn : public QItemDelegate {
    Q_OBJECT

public:
    using WeekOfDay = std::function<int(const QDate &)>;

    // Starts `calendar`'s weeks on `firstDay` and shows its week-number column counted by
    // `weekOfDay` (the week of the year of a week's first day); without `weekOfDay` the
    // calendar shows no week numbers. The column is the calendar's child.
    static void install(QCalendarWidget *calendar, Qt::DayOfWeek firstDay, WeekOfDay weekOfDay);

    // The first day of the `week`th row (0 to 5) of the month the calendar shows, and the
    // number its column shows for it (0 when the calendar shows none).
    static QDate firstDayOfWeekRow(const QCalendarWidget *calendar, int week);
    static int weekNumberOfWeekRow(const QCalendarWidget *calendar, int week);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    WeekNumberColumn(QCalendarWidget *calendar, QAbstractItemDelegate *cells);
    // The week row of a cell of the week-number column, or -1 for any other cell.
    int weekRowOfIndex(const QModelIndex &index) const;

    QCalendarWidget *m_calendar;
    QPointer<QAbstractItemDelegate> m_cells;
    WeekOfDay m_weekOfDay;
};
