#include "journal/DateStripModel.h"
#include "journal/JournalHeaderItem.h"
#include "model/ReportTestStore.h"
#include "platform/Scheduler.h"
#include "services/DateSelectorEntry.h"
#include "support/TestEnvironment.h"

#include <QTest>

using L = ReportTestStore;

// The journal header's row object and the date strip's logic: selection, positioning and picks.
class DateStripTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ReportTestStore::pinLocale(); }

    void headerKeepsItsIdentityAndWritesTheTotal()
    {
        JournalHeaderItem header;
        header.setInternalUUID(QStringLiteral("something else"));
        QCOMPARE(header.internalUUID(), u"cellJournalHeader"_qs);
        QCOMPARE(header.cellIdentifier(), u"cellJournalHeader"_qs);
        // Automatic units: no days or weeks, whatever the report's period.
        header.setTotalDuration(43500);
        QCOMPARE(header.subText3(), u"12h 5m"_qs);
        header.setTotalDuration(3 * 86400 + 60);
        QCOMPARE(header.subText3(), u"72h 1m"_qs);
    }

    void currentWeekIsSelectedFourthFromTheLeft()
    {
        ReportTestStore store;
        ReportMO *report = ReportMO::createReportType(2, store.context);
        DateStripModel strip;
        const DateStripModel::Synchronisation sync = strip.synchronise(report);
        QVERIFY(sync.contentReplaced);
        QVERIFY(sync.selectionChanges);
        const int current = strip.count() - 4; // three blank entries follow the current period
        QCOMPARE(sync.selection, QList<int> { current });
        QVERIFY(strip.entries().at(current).isToday());
        QVERIFY(strip.entries().at(current).label2().startsWith(u"CW "));
        strip.setSelection(sync.selection);
        // Fourth from the left: three entries before it, three blank ones after it.
        QCOMPARE(DateStripModel::offsetForIndex(current), (current - 3) * 44);
        QCOMPARE(strip.count() * 44 - DateStripModel::offsetForIndex(current), 7 * 44);
        // The first real entry sits at the left edge; blank ones never scroll it past 0.
        QCOMPARE(DateStripModel::offsetForIndex(3), 0);
        QCOMPARE(DateStripModel::offsetForIndex(0), 0);
        QCOMPARE(DateStripModel::offsetForIndex(-1), 0);
        // In step with the report: nothing to do.
        QVERIFY(!strip.synchronise(report).selectionChanges);
        QVERIFY(!strip.synchronise(report).contentReplaced);
    }

    void pickingThePreviousWeekMovesTheReport()
    {
        ReportTestStore store; // Wednesday 18 March 2026
        ReportMO *report = ReportMO::createReportType(2, store.context);
        DateStripModel strip;
        strip.setSelection(strip.synchronise(report).selection);
        const int current = strip.firstSelected();
        strip.setSelection({ current - 1 });
        QCOMPARE(strip.applySelection(report), current - 1);
        store.env.advance(0);
        QCOMPARE(report->dateFrom(), L::local(2026, 3, 9));
        QCOMPARE(report->dateTo(), L::local(2026, 3, 16));
        report->resetDateSelectorIndex();
        QCOMPARE(report->dateSelectorIndex(), QList<int> { current - 1 });
        // The same entry again changes nothing.
        QCOMPARE(strip.applySelection(report), -1);
        // The strip glides on the same list instead of jumping.
        const DateStripModel::Synchronisation again = strip.synchronise(report);
        QVERIFY(!again.contentReplaced);
    }

    // A range of several periods selects every entry it covers, also when it reaches the
    // current period and when only its end moved.
    void rangeSelectsEveryEntryItCovers_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<int>("first"); // weeks back from the current one
        QTest::addColumn<int>("count");
        // Wednesday 18 March 2026; weeks start on Monday.
        QTest::newRow("three earlier weeks") << L::local(2026, 2, 16) << L::local(2026, 3, 9) << 4 << 3;
        QTest::newRow("up to the current week") << L::local(2026, 3, 2) << L::local(2026, 3, 23) << 2 << 3;
        QTest::newRow("the current week alone") << L::local(2026, 3, 16) << L::local(2026, 3, 23) << 0 << 1;
    }

    void rangeSelectsEveryEntryItCovers()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(int, first);
        QFETCH(int, count);
        ReportTestStore store;
        ReportMO *report = ReportMO::createReportType(2, store.context);
        DateStripModel strip;
        strip.setSelection(strip.synchronise(report).selection);
        const int current = strip.firstSelected();
        report->updateFromToForDate(from, double(from.secsTo(to) - 1));
        report->resetDateSelectorIndex();
        const DateStripModel::Synchronisation sync = strip.synchronise(report);
        QList<int> expected;
        for (int i = 0; i < count; ++i)
            expected.append(current - first + i);
        QCOMPARE(sync.selection, expected);
        QCOMPARE(sync.selectionChanges, sync.selection != QList<int> { current });
        // The same first week with one week more: the strip takes the longer selection.
        strip.setSelection(sync.selection);
        report->updateFromToForDate(from, double(from.secsTo(to) + 7 * 86400 - 1));
        report->resetDateSelectorIndex();
        const DateStripModel::Synchronisation longer = strip.synchronise(report);
        if (first >= count) {
            QVERIFY(longer.selectionChanges);
            QCOMPARE(longer.selection.size(), count + 1);
        }
    }

    void blankAndOutOfRangePicksChangeNothing_data()
    {
        QTest::addColumn<QList<int>>("picked");
        QTest::newRow("blank at the start") << QList<int> { 0 };
        QTest::newRow("blank at the end") << QList<int> { -1 }; // replaced by the last index below
        QTest::newRow("beyond the list") << QList<int> { 100000 };
        QTest::newRow("negative") << QList<int> { -5 };
        QTest::newRow("nothing") << QList<int> {};
    }

    void blankAndOutOfRangePicksChangeNothing()
    {
        QFETCH(QList<int>, picked);
        ReportTestStore store;
        ReportMO *report = ReportMO::createReportType(2, store.context);
        DateStripModel strip;
        strip.setSelection(strip.synchronise(report).selection);
        const QDateTime from = report->dateFrom();
        if (picked == QList<int> { -1 })
            picked = { strip.count() - 1 };
        strip.setSelection(picked);
        QVERIFY(strip.selection().isEmpty());
        QCOMPARE(strip.applySelection(report), -1);
        store.env.advance(1);
        QCOMPARE(report->dateFrom(), from);
    }

    void customRangeHasNoStrip()
    {
        ReportTestStore store;
        ReportMO *report = store.report(0);
        DateStripModel strip;
        const DateStripModel::Synchronisation sync = strip.synchronise(report);
        QCOMPARE(strip.count(), 0);
        QVERIFY(!sync.selectionChanges);
        QCOMPARE(sync.positionIndex, -1);
        strip.setSelection({ 3 });
        QCOMPARE(strip.applySelection(report), -1);
        QVERIFY(!strip.synchronise(nullptr).selectionChanges);
    }

    void switchingThePeriodReplacesTheContent()
    {
        ReportTestStore store;
        ReportMO *report = ReportMO::createReportType(2, store.context);
        DateStripModel strip;
        strip.setSelection(strip.synchronise(report).selection);
        report->setDateMode(3);
        report->resetDateSelectorIndex();
        const DateStripModel::Synchronisation sync = strip.synchronise(report);
        QVERIFY(sync.contentReplaced);
        QVERIFY(sync.selectionChanges);
        QCOMPARE(strip.entries().at(sync.positionIndex).date(), L::local(2026, 3, 1));
    }
};

QTEST_GUILESS_MAIN(DateStripTest)
#include "DateStripTest.moc"
