/*
 * Checks how a report turns its mode, day offset and stored dates into a concrete range, and how
 * picking dates writes those fields back. Each table row fixes the present moment, the fields to
 * set and the dates expected. The stored end is the start of the last period, while the end of the
 * range is the first instant after that period. The later tests go through the date strip, where a
 * selection is a list of indices and reaches the stored dates only when the test clock is
 * advanced.
 */
#include "ReportTestStore.h"

#include "platform/NotificationCenter.h"
#include "services/DateSelectorEntry.h"
#include "store/ModelNotifications.h"

#include <QTest>

using L = ReportTestStore;

namespace {
// Entries that cannot be selected are skipped before their date is looked at, and -1 means that
// nothing matched. QDateTime compares instants, so an entry kept in UTC still matches a local
// date.
int indexOfDate(const QList<DateSelectorEntry> &entries, const QDateTime &date)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).isSelectable() && entries.at(i).date() == date)
            return i;
    }
    return -1;
}
} // namespace

class ReportRangeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first data function, so the rows are already built under
    // the pinned locale. The expected weeks start on Mondays, which a locale with Sunday weeks
    // would not give.
    void initTestCase() { ReportTestStore::pinLocale(); }

    void rangeFollowsTheDefinition_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QDateTime>("storedFrom");
        QTest::addColumn<QDateTime>("storedTo");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");

        const QDateTime wednesday = L::local(2026, 3, 18, 11);
        // An invalid date stands for a stored field that is not set.
        const QDateTime none;
        QTest::newRow("today") << wednesday << 1 << 0.0 << none << none << false << L::local(2026, 3, 18)
                               << L::local(2026, 3, 19);
        QTest::newRow("mode 0 is a day") << wednesday << 0 << -1.0 << none << none << false << L::local(2026, 3, 17)
                                         << L::local(2026, 3, 18);
        QTest::newRow("this week, made on a Wednesday")
            << wednesday << 2 << 0.0 << L::local(2026, 3, 16) << L::local(2026, 3, 16) << false << L::local(2026, 3, 16)
            << L::local(2026, 3, 23);
        // The stored dates give a relative range only its length. They still name the week of 16
        // March, but now is 25 March, so the range is 23 to 30 March.
        QTest::newRow("the week moves on by itself")
            << L::local(2026, 3, 25, 9) << 2 << 0.0 << L::local(2026, 3, 16) << L::local(2026, 3, 16) << false
            << L::local(2026, 3, 23) << L::local(2026, 3, 30);
        // 18 March minus 7 days is 11 March, whose week starts on 9 March. The stored pair covers
        // two weeks, so the range ends 14 days later, on 23 March.
        QTest::newRow("two weeks ending last week")
            << wednesday << 2 << -7.0 << L::local(2026, 3, 2) << L::local(2026, 3, 9) << false << L::local(2026, 3, 9)
            << L::local(2026, 3, 23);
        // January to March are 59 days; moved to start in March they must still be three months.
        QTest::newRow("three months keep their length")
            << wednesday << 3 << 0.0 << L::local(2026, 1, 1) << L::local(2026, 3, 1) << false << L::local(2026, 3, 1)
            << L::local(2026, 6, 1);
        // An absolute range ignores the offset: -30 changes nothing, and the stored last day, 4
        // March, gives 5 March as the end.
        QTest::newRow("fixed days") << wednesday << 1 << -30.0 << L::local(2026, 3, 2) << L::local(2026, 3, 4) << true
                                    << L::local(2026, 3, 2) << L::local(2026, 3, 5);
        // With no stored end, the month that contains now is the last one, so 18 March gives 1
        // April.
        QTest::newRow("fixed without an end reaches the current month")
            << wednesday << 3 << 0.0 << L::local(2026, 1, 1) << none << true << L::local(2026, 1, 1)
            << L::local(2026, 4, 1);
        // A day offset written across the spring change as 23 h / 24 h.
        QTest::newRow("yesterday across the spring change")
            << L::local(2026, 3, 30, 10) << 1 << -23.0 / 24.0 << none << none << false << L::local(2026, 3, 29)
            << L::local(2026, 3, 30);
        // Seven calendar days before 30 March 00:30 is 23 March 00:30. Subtracting 168 hours would
        // land on Sunday, 22 March 23:30, and give the week of 16 March, because 29 March has only
        // 23 hours.
        QTest::newRow("last week, shortly after midnight after the spring change")
            << L::local(2026, 3, 30, 0, 30) << 2 << -7.0 << L::local(2026, 3, 2) << L::local(2026, 3, 2) << false
            << L::local(2026, 3, 23) << L::local(2026, 3, 30);
        // A mode that is no period gives an empty range at now, and the offset of -3 has no
        // effect.
        QTest::newRow("mode outside the periods")
            << wednesday << 7 << -3.0 << none << none << false << wednesday << wednesday;
    }

    void rangeFollowsTheDefinition()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, mode);
        QFETCH(double, offset);
        QFETCH(QDateTime, storedFrom);
        QFETCH(QDateTime, storedTo);
        QFETCH(bool, absolute);
        ReportTestStore store(now);
        ReportMO *report = store.report(mode);
        report->setDateOffset(offset);
        report->setDateFromStored(storedFrom);
        report->setDateToStored(storedTo);
        report->setAbsoluteDate(absolute);
        QTEST(report->dateFrom(), "from");
        QTEST(report->dateTo(), "to");
    }

    void pickedDateSetsTheRange_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QDateTime>("picked");
        // Seconds between the first and the last picked period: 0 for one period, n - 1 steps for
        // n periods.
        QTest::addColumn<double>("interval");
        QTest::addColumn<QDateTime>("storedFrom");
        QTest::addColumn<QDateTime>("storedTo");

        const QDateTime wednesday = L::local(2026, 3, 18, 11);
        const double week = ReportMO::stepForMode(2);
        const double month = ReportMO::stepForMode(3);
        QTest::newRow("one day") << wednesday << 1 << L::local(2026, 3, 10, 15) << 0.0 << L::local(2026, 3, 10)
                                 << L::local(2026, 3, 10);
        // The picked moment need not be a period start: 4 March 12:00 goes back to Monday, 2
        // March, and one step further is 9 March.
        QTest::newRow("two weeks") << wednesday << 2 << L::local(2026, 3, 4, 12) << week << L::local(2026, 3, 2)
                                   << L::local(2026, 3, 9);
        QTest::newRow("three weeks") << wednesday << 2 << L::local(2026, 3, 2) << 2 * week << L::local(2026, 3, 2)
                                     << L::local(2026, 3, 16);
        // 20 days do not make a whole month step, so the last month is also the first one.
        QTest::newRow("a month, span under one step")
            << wednesday << 3 << L::local(2026, 2, 10) << 20 * 86400.0 << L::local(2026, 2, 1) << L::local(2026, 2, 1);
        QTest::newRow("twelve months") << wednesday << 3 << L::local(2025, 1, 1) << 11 * month << L::local(2025, 1, 1)
                                       << L::local(2025, 12, 1);
        // 26 October 2025 has 25 hours in Berlin, so midnight plus 86400 seconds is still 23:00 on
        // the same day. Reaching 27 October needs the span counted in calendar days.
        QTest::newRow("two days across the autumn change")
            << wednesday << 1 << L::local(2025, 10, 26) << 86400.0 << L::local(2025, 10, 26) << L::local(2025, 10, 27);
        QTest::newRow("two weeks across the autumn change")
            << wednesday << 2 << L::local(2025, 10, 20) << week << L::local(2025, 10, 20) << L::local(2025, 10, 27);
        QTest::newRow("yesterday across the spring change")
            << L::local(2026, 3, 30, 10) << 1 << L::local(2026, 3, 29, 12) << 0.0 << L::local(2026, 3, 29)
            << L::local(2026, 3, 29);
    }

    void pickedDateSetsTheRange()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, mode);
        QFETCH(QDateTime, picked);
        QFETCH(double, interval);
        QFETCH(QDateTime, storedFrom);
        ReportTestStore store(now);
        ReportMO *report = store.report(mode);
        // The lambda refers to this counter, so it is declared before the observer's owner and
        // outlives it.
        int posted = 0;
        QObject owner;
        NotificationCenter::defaultCenter()->addObserver(&owner, ModelNotifications::ModelChangedNotification, report,
            [&posted](const Notification &) { ++posted; });

        report->updateFromToForDate(picked, interval);
        QCOMPARE(report->dateFromStored(), storedFrom);
        QTEST(report->dateToStored(), "storedTo");
        // The offset is the calendar-day distance, whole even across a daylight-saving change,
        // and the relative range it gives starts on the picked period again.
        const QTimeZone zone("Europe/Berlin");
        // For 18 March and a week starting on 2 March this is -16. Both dates are taken in Berlin,
        // as the UTC date of a Berlin midnight is the day before.
        QCOMPARE(report->dateOffset(), double(now.toTimeZone(zone).date().daysTo(storedFrom.toTimeZone(zone).date())));
        QCOMPARE(report->dateFrom(), storedFrom);
        // Both stored dates and the offset change, yet there is a single notification, and it has
        // arrived by the time the call returns.
        QCOMPARE(posted, 1);
    }

    // In mode 6 a picked date must leave both stored dates unset.
    void pickingKeepsOtherModesUntouched()
    {
        ReportTestStore store;
        ReportMO *report = store.report(6);
        report->updateFromToForDate(L::local(2026, 3, 2), 0);
        QVERIFY(!report->dateFromStored().isValid());
        QVERIFY(!report->dateToStored().isValid());
    }

    void rangeMapsToTheDateStrip_data()
    {
        QTest::addColumn<QDateTime>("storedFrom");
        QTest::addColumn<QDateTime>("storedTo");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QDateTime>("firstDate");
        QTest::addColumn<int>("count");

        QTest::newRow("current week") << L::local(2026, 3, 16) << L::local(2026, 3, 16) << 0.0 << L::local(2026, 3, 16)
                                      << 1;
        // The offset decides where the selection starts, and the stored pair decides how many
        // entries it has.
        QTest::newRow("two past weeks") << L::local(2026, 3, 2) << L::local(2026, 3, 9) << -16.0 << L::local(2026, 3, 2)
                                        << 2;
        // The current week has no entry after it: every entry from the first on is selected.
        QTest::newRow("several weeks up to the current one")
            << L::local(2026, 3, 2) << L::local(2026, 3, 9) << -7.0 << L::local(2026, 3, 9) << 2;
    }

    void rangeMapsToTheDateStrip()
    {
        QFETCH(QDateTime, storedFrom);
        QFETCH(QDateTime, storedTo);
        QFETCH(double, offset);
        QFETCH(QDateTime, firstDate);
        QFETCH(int, count);
        ReportTestStore store;
        ReportMO *report = store.report(2);
        report->setDateFromStored(storedFrom);
        report->setDateToStored(storedTo);
        report->setDateOffset(offset);

        const QList<DateSelectorEntry> entries = report->dateSelectorArray();
        const int first = indexOfDate(entries, firstDate);
        // Rejects -1, for a date that is not on the strip, and also 0, since the strip begins with
        // blank entries.
        QVERIFY(first > 0);
        QList<int> expected;
        for (int i = 0; i < count; ++i)
            expected.append(first + i);
        QCOMPARE(report->dateSelectorIndex(), expected);
    }

    void pickingOnTheStripSetsTheRangeOneTurnLater_data()
    {
        QTest::addColumn<int>("picked");
        QTest::addColumn<QDateTime>("storedTo");
        QTest::addColumn<QDateTime>("dateTo");

        QTest::newRow("one week") << 1 << L::local(2026, 2, 2) << L::local(2026, 2, 9);
        QTest::newRow("two weeks") << 2 << L::local(2026, 2, 9) << L::local(2026, 2, 16);
        QTest::newRow("three weeks") << 3 << L::local(2026, 2, 16) << L::local(2026, 2, 23);
    }

    void pickingOnTheStripSetsTheRangeOneTurnLater()
    {
        QFETCH(int, picked);
        ReportTestStore store;
        ReportMO *report = store.report(2);
        report->setDateFromStored(L::local(2026, 3, 16));
        report->setDateToStored(L::local(2026, 3, 16));
        const QList<DateSelectorEntry> entries = report->dateSelectorArray();
        const int first = indexOfDate(entries, L::local(2026, 2, 2));
        QVERIFY(first > 0);
        QList<int> selection;
        for (int i = 0; i < picked; ++i)
            selection.append(first + i);

        // The selection reads back at once, but the stored dates follow only in the next turn,
        // which advance(0) brings about.
        report->setDateSelectorIndex(selection);
        QCOMPARE(report->dateFromStored(), L::local(2026, 3, 16));
        QCOMPARE(report->dateSelectorIndex(), selection);
        store.env.advance(0);
        QCOMPARE(report->dateFromStored(), L::local(2026, 2, 2));
        QTEST(report->dateToStored(), "storedTo");
        QTEST(report->dateTo(), "dateTo");

        // The popover drops the cached selection after the change; the range then maps back.
        report->resetDateSelectorIndex();
        QCOMPARE(report->dateSelectorIndex(), selection);
    }

    void blankStripEntriesAreNotApplied()
    {
        ReportTestStore store;
        ReportMO *report = store.report(2);
        report->setDateFromStored(L::local(2026, 3, 16));
        report->setDateToStored(L::local(2026, 3, 16));
        report->setDateSelectorIndex({ 0, 1 });
        // Without this turn the check would pass before a deferred change had a chance to run.
        store.env.advance(0);
        QCOMPARE(report->dateFromStored(), L::local(2026, 3, 16));
    }
};

QTEST_GUILESS_MAIN(ReportRangeTest)
#include "ReportRangeTest.moc"
