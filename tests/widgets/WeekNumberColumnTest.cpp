/*
 * Paints a calendar off screen, records which date lands in which cell, and compares those rows
 * with what WeekNumberColumn works out for the same row indexes. The column is installed first,
 * then the month is chosen and the calendar painted, since the record fills during painting. A
 * second test installs the column without a numbering rule.
 */
#include "widgets/WeekNumberColumn.h"

#include <QCalendarWidget>
#include <QMap>
#include <QTest>

namespace {
// Records the day painted in each cell, by its place.
class RecordingCalendar : public QCalendarWidget {
public:
    // QMap keeps its keys sorted, so iterating goes from the top row down and first() of a row is
    // its leftmost day.
    QMap<int, QMap<int, QDate>> days; // y, then x of the cell
protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override
    {
        // paintCell is const in the base class, so the record is reached through a cast.
        const_cast<RecordingCalendar *>(this)->days[rect.y()][rect.x()] = date;
        QCalendarWidget::paintCell(painter, rect, date);
    }
};
} // namespace

class WeekNumberColumnTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows the column numbers are the rows the calendar draws, for any first weekday and
    // any weekday of the 1st (which never opens the first row).
    void rowsAreTheCalendarsRows_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<Qt::DayOfWeek>("firstDay");
        QTest::addColumn<QDate>("firstShown");
        QTest::newRow("Sunday weeks, 1st on a Friday") << QDate(2027, 1, 1) << Qt::Sunday << QDate(2026, 12, 27);
        // The 1st is itself a Monday, so a full week of May comes before it: the first row starts
        // on 25 May and June starts in the second.
        QTest::newRow("Monday weeks, 1st on a Monday") << QDate(2026, 6, 1) << Qt::Monday << QDate(2026, 5, 25);
        QTest::newRow("Saturday weeks, 1st on a Sunday") << QDate(2026, 2, 1) << Qt::Saturday << QDate(2026, 1, 31);
        QTest::newRow("Saturday weeks, 1st on a Saturday") << QDate(2026, 8, 1) << Qt::Saturday << QDate(2026, 7, 25);
    }
    void rowsAreTheCalendarsRows()
    {
        QFETCH(QDate, month);
        QFETCH(Qt::DayOfWeek, firstDay);
        QFETCH(QDate, firstShown);
        RecordingCalendar calendar;
        // The day of the year serves as week number because it differs from row to row: rows
        // starting 27 December 2026 and 3 January 2027 give 361 and 3.
        WeekNumberColumn::install(&calendar, firstDay, [](const QDate &day) { return day.dayOfYear(); });
        calendar.setSelectedDate(month);
        calendar.resize(400, 300);
        // grab() paints at once, without showing the window, and so fills the record.
        calendar.grab();
        QCOMPARE(calendar.days.size(), 6);
        int week = 0;
        for (const QMap<int, QDate> &row : std::as_const(calendar.days)) {
            QCOMPARE(row.size(), 7);
            QCOMPARE(WeekNumberColumn::firstDayOfWeekRow(&calendar, week), row.first());
            QCOMPARE(row.first().dayOfWeek(), int(firstDay));
            QCOMPARE(WeekNumberColumn::weekNumberOfWeekRow(&calendar, week), row.first().dayOfYear());
            ++week;
        }
        QCOMPARE(WeekNumberColumn::firstDayOfWeekRow(&calendar, 0), firstShown);
    }

    void withoutRulesNoWeekNumbersShow()
    {
        QCalendarWidget calendar;
        WeekNumberColumn::install(&calendar, Qt::Saturday, {});
        QCOMPARE(calendar.firstDayOfWeek(), Qt::Saturday);
        QCOMPARE(calendar.verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
        QCOMPARE(WeekNumberColumn::weekNumberOfWeekRow(&calendar, 0), 0);
    }
};

QTEST_MAIN(WeekNumberColumnTest)
#include "WeekNumberColumnTest.moc"
