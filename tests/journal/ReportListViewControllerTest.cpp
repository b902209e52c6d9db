/*
 * Drives the report panel's controller and its view over a fresh store in each test, and checks
 * row order, selection, the current report, what is saved and what is drawn. RecordingList takes
 * the place of the main list: the controller gets it at construction and tells it which report is
 * current. Changes go through selectRow, addReportForType and removeItemFromTable, and reopening
 * the store shows what was really saved. Delays pass by advancing the store's environment, not by
 * waiting.
 */
#include "journal/ReportListViewController.h"
#include "journal/JournalListInterface.h"
#include "journal/ReportListView.h"
#include "mainwindow/MainWindowController.h"
#include "model/ReportResultRow.h"
#include "model/ReportTestStore.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {
// The main list as the report panel sees it: it records what it is told.
class RecordingList : public JournalListInterface {
public:
    ReportMO *currentReport() override { return current; }
    // Hands the choice on to ReportMO as well; the test for a new report reads it back from the
    // user defaults and, after reopening the store, from ReportMO::currentReport.
    void setCurrentReport(ReportMO *report) override
    {
        current = report;
        ReportMO::setCurrentReport(report);
    }
    void refreshJournal() override { ++refreshes; }

    // Not owned. A test may set it before the panel is made, to play the current report left from
    // an earlier run.
    ReportMO *current = nullptr;
    int refreshes = 0;
};

// Keeps the order of the reports, so comparing the result checks the row order as well as the
// names.
QStringList titles(const QList<ReportMO *> &reports)
{
    QStringList result;
    for (const ReportMO *report : reports)
        result.append(report->title());
    return result;
}

// Reads the stored positions in row order: a result of 0, 1, 2 means that they have no gaps and
// agree with the rows.
QList<int> positions(const QList<ReportMO *> &reports)
{
    QList<int> result;
    for (const ReportMO *report : reports)
        result.append(report->displayPosition());
    return result;
}
} // namespace

// The report panel: loading, the current report, adding at the top and removing.
class ReportListViewControllerTest : public QObject {
    Q_OBJECT

private:
    // Reports A, B, C at positions 0, 1, 2, saved.
    static void makeThree(ReportTestStore &store)
    {
        const QString names[] = { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") };
        for (int i = 0; i < 3; ++i) {
            ReportMO *report = store.report(1);
            report->setTitle(names[i]);
            // The positions fix the order, so row 0 is A, row 1 is B and row 2 is C in the tests
            // that use them.
            report->setDisplayPosition(i);
        }
        // Saved here, so that unsaved changes found later come from what the test did afterwards.
        QVERIFY(store.context->save());
    }

private Q_SLOTS:
    void initTestCase() { ReportTestStore::pinLocale(); }

    void launchSelectsTheStoredCurrentReport()
    {
        ReportTestStore store;
        makeThree(store);
        RecordingList list;
        // Sets the field directly and so bypasses ReportMO: the panel has to take its selection
        // from the list. Index 2 is C.
        list.current = ReportMO::allReportsInContext(store.context).at(2);
        ReportListViewController panel(&list);
        panel.prepaire();
        QCOMPARE(titles(panel.tableSourceArray()), (QStringList { u"A"_qs, u"B"_qs, u"C"_qs }));
        QCOMPARE(panel.selectedRow(), 2);
        QCOMPARE(list.current->title(), u"C"_qs);
        // Loading and selecting together refresh the journal once, not once for each step.
        QCOMPARE(list.refreshes, 1);
    }

    // A row follows its report: a new period, range, filter or total of any listed report,
    // the current one or not, redraws its row.
    void rowsFollowTheirReports_data()
    {
        // The row to change and the name of the change, which picks the branch in the test. Row 2
        // is the current report; rows 0 and 1 show that the others are followed too.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("change");
        QTest::newRow("the current report's period") << 2 << u"period"_qs;
        QTest::newRow("another report's range") << 0 << u"range"_qs;
        QTest::newRow("a total") << 1 << u"total"_qs;
        QTest::newRow("a title") << 1 << u"title"_qs;
    }

    void rowsFollowTheirReports()
    {
        QFETCH(int, row);
        QFETCH(QString, change);
        ReportTestStore store;
        makeThree(store);
        RecordingList list;
        list.current = ReportMO::allReportsInContext(store.context).at(2);
        ReportListViewController panel(&list);
        panel.prepaire();
        // Attached after prepaire, so signals sent while loading do not count.
        QSignalSpy redraws(&panel, &ReportListViewController::rowContentChanged);
        ReportMO *report = panel.tableSourceArray().at(row);
        // The new range starts 40 days earlier and lasts 30, so it ends 10 days before the old
        // start and cannot be taken for the same range.
        if (change == u"period")
            report->setDateOffset(-1);
        else if (change == u"range")
            report->updateFromToForDate(report->dateFrom().addDays(-40), 30 * 86400.0);
        else if (change == u"total")
            store.workTime(u"Design"_qs, report->dateFrom().addSecs(3600), 1800, store.timeline(u"Work"_qs));
        else
            report->setTitle(u"Renamed"_qs);
        // The record starts 3600 seconds after the report does, inside its day. The results are
        // fetched so that the report takes up the new total.
        if (change == u"total")
            report->reportResultArrayInContext(store.context);
        QVERIFY(!redraws.isEmpty());
        // Only the last signal has to name the row; earlier ones may be for others.
        QCOMPARE(redraws.last().at(0).toInt(), row);
    }

    void newReportGoesToTheTopSavedAndCurrent()
    {
        ReportTestStore store;
        makeThree(store);
        RecordingList list;
        ReportListViewController panel(&list);
        panel.prepaire();
        // Starting from the middle row makes the move of the selection to row 0 visible.
        panel.selectRow(1);
        ReportMO *added = panel.addReportForType(2);
        QVERIFY(added);
        QCOMPARE(added->title(), u"Week"_qs);
        QCOMPARE(panel.tableSourceArray().first(), added);
        // The new report takes position 0, and A, B and C move from 0, 1, 2 to 1, 2, 3.
        QCOMPARE(positions(panel.tableSourceArray()), (QList<int> { 0, 1, 2, 3 }));
        QCOMPARE(panel.selectedRow(), 0);
        QCOMPARE(list.current, added);
        // The defaults hold the report's object id as a URI, which has to be that of the saved
        // report for a restart to find it.
        QCOMPARE(UserDefaults::standardUserDefaults()->stringForKey(ReportMO::DefaultReportKey),
            added->objectID().uriRepresentation());
        // Saved at once: a restart finds it at the top.
        QVERIFY(!store.context->hasChanges());
        // After reopening, the reports are fetched again and compared by title; the pointer in
        // added is not used any more.
        store.open();
        QCOMPARE(titles(ReportMO::allReportsInContext(store.context)),
            (QStringList { u"Week"_qs, u"A"_qs, u"B"_qs, u"C"_qs }));
        QCOMPARE(ReportMO::currentReport()->title(), u"Week"_qs);
    }

    void addMenuTagsMakeTheirPeriods_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("title");
        QTest::newRow("day") << 1 << u"Today"_qs;
        QTest::newRow("week") << 2 << u"Week"_qs;
        QTest::newRow("month") << 3 << u"Month"_qs;
        QTest::newRow("year") << 4 << u"Year"_qs;
    }

    void addMenuTagsMakeTheirPeriods()
    {
        QFETCH(int, tag);
        QFETCH(QString, title);
        ReportTestStore store;
        makeThree(store);
        RecordingList list;
        ReportListViewController panel(&list);
        panel.prepaire();
        ReportMO *added = panel.addReportForType(tag);
        // The menu's tag becomes the report's date mode unchanged.
        QCOMPARE(added->dateMode(), tag);
        QCOMPARE(added->title(), title);
        // Tag 0 is not in the add menu: it returns null and adds no row, so the count stays at the
        // three reports plus the one just added.
        QVERIFY(!panel.addReportForType(0));
        QCOMPARE(panel.tableSourceArray().size(), 4);
    }

    void removalSelectsTheNeighbour_data()
    {
        QTest::addColumn<int>("removed");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("selected");
        // One of the last two rows: the row above is selected.
        QTest::newRow("B selects A") << 1 << QStringList { u"A"_qs, u"C"_qs } << u"A"_qs;
        QTest::newRow("C selects B") << 2 << QStringList { u"A"_qs, u"B"_qs } << u"B"_qs;
        // There is no row above the first, so B, which moves up to row 0, is selected instead.
        QTest::newRow("A selects B") << 0 << QStringList { u"B"_qs, u"C"_qs } << u"B"_qs;
    }

    void removalSelectsTheNeighbour()
    {
        QFETCH(int, removed);
        QFETCH(QStringList, left);
        QFETCH(QString, selected);
        ReportTestStore store;
        makeThree(store);
        RecordingList list;
        ReportListViewController panel(&list);
        panel.prepaire();
        // removeItemFromTable takes no row: the selection decides what goes.
        panel.selectRow(removed);
        panel.removeItemFromTable();
        QCOMPARE(titles(panel.tableSourceArray()), left);
        QCOMPARE(panel.selectedReport()->title(), selected);
        QCOMPARE(list.current->title(), selected);
        // The gap is closed: with B removed, C moves from position 2 to 1.
        QCOMPARE(positions(panel.tableSourceArray()), (QList<int> { 0, 1 }));
        // Reopening shows that the removal was saved and did not only change the panel's list.
        store.open();
        QCOMPARE(titles(ReportMO::allReportsInContext(store.context)), left);
    }

    // The row's menu button: it shows 0.3 seconds after the pointer comes onto the selected
    // row and goes 0.2 seconds after it leaves; an unselected row never shows it.
    void menuButtonShowsOnTheSelectedRowOnly()
    {
        ReportTestStore store;
        makeThree(store);
        RecordingList list;
        ReportListViewController panel(&list);
        auto *view = qobject_cast<ReportListView *>(panel.view());
        view->resize(180, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        panel.selectRow(1);
        QToolButton *button = view->menuButton();
        // Sends the move straight to the view, aimed at the middle of the row with no button
        // pressed, so the test does not depend on where the real pointer is.
        const auto moveTo = [view](int row) {
            const QPoint at = view->rowRect(row).center();
            QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
            QApplication::sendEvent(view, &move);
        };

        // Row 0 is not selected. A full second is well past the 0.3 second delay, so the button is
        // not merely late.
        moveTo(0);
        store.env.advance(1);
        QVERIFY(!button->isVisible());
        moveTo(1);
        // 0.2 seconds is still too early; the next 0.1 completes the 0.3, and the button has to be
        // there at that moment.
        store.env.advance(0.2);
        QVERIFY(!button->isVisible());
        store.env.advance(0.1);
        QVERIFY(button->isVisible());
        QVERIFY(view->rowRect(1).contains(button->geometry()));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view, &leave);
        // Half of the 0.2 second delay: the button must not vanish at once when the pointer
        // leaves.
        store.env.advance(0.1);
        QVERIFY(button->isVisible());
        store.env.advance(1);
        QVERIFY(!button->isVisible());
    }

    // A row's second line (the range, then the filter) ends before the billing dot and the
    // timeline's bar at the row's right end, however long the range is (the dot, a gap and the
    // 24-point bar end 8 points from the right).
    void aRowsRangeEndsBeforeItsSettingsImage()
    {
        ReportTestStore store;
        ReportMO *report = store.report(3);
        // November's 30 days and December's 31 make 61, and one second less keeps the end inside
        // 31 December. The range therefore names two dates and is long for the panel's width.
        report->updateFromToForDate(ReportTestStore::local(2026, 11, 1), 61 * 86400.0 - 1);
        // Billing state and timeline are both set, so that the row has a dot and a bar to draw.
        report->setBillingMode(int(ReportMO::ReportBillingMode::Billed));
        report->setTimeline(store.timeline(u"Work"_qs, Qt::red));
        QVERIFY(store.context->save());
        RecordingList list;
        ReportListViewController panel(&list);
        panel.prepaire();
        auto *view = qobject_cast<ReportListView *>(panel.view());
        view->resize(MainWindowController::ReportPanelWidth, 100);
        const QImage shown = view->grab().toImage();
        // The drawn image is 36 points wide; 4 points before it stay clear.
        const QRect row = view->rowRect(0);
        // Taken two points from the right edge, inside the 8 points that the image leaves free,
        // and at a height within the band checked below.
        const QColor background = shown.pixelColor(row.right() - 2, row.top() + 21);
        // The band starts 48 points left of the row's right edge (8 + 36 + 4) and runs up to that
        // edge. A single pixel unlike the background fails the test, and the message gives its
        // place.
        for (int y = row.top() + 20; y < row.bottom() - 10; ++y) {
            for (int x = row.right() - 8 - 36 - 4; x <= row.right(); ++x)
                QVERIFY2(shown.pixelColor(x, y) == background, qPrintable(u"drawn at %1, %2"_qs.arg(x).arg(y)));
        }
    }

    // The panel's own "new report" control adds a fresh day report at the top, current.
    void createControlAddsAFreshDayReport()
    {
        ReportTestStore store;
        makeThree(store);
        RecordingList list;
        ReportListViewController panel(&list);
        auto *view = qobject_cast<ReportListView *>(panel.view());
        view->resize(180, 300);
        view->show();
        panel.selectRow(2);
        QVERIFY(view->createButton()->isVisible());
        // A real click on the view's button has to reach the controller and give the same result
        // as adding type 1: a report titled "Today" with date mode 1.
        QTest::mouseClick(view->createButton(), Qt::LeftButton);
        QCOMPARE(panel.tableSourceArray().size(), 4);
        ReportMO *created = panel.tableSourceArray().first();
        QCOMPARE(created->title(), u"Today"_qs);
        QCOMPARE(created->dateMode(), 1);
        QCOMPARE(panel.selectedRow(), 0);
        QCOMPARE(list.current, created);
    }

    void theLastReportStays()
    {
        ReportTestStore store;
        RecordingList list;
        ReportListViewController panel(&list);
        panel.prepaire(); // an empty store gets its first report
        QCOMPARE(panel.tableSourceArray().size(), 1);
        panel.selectRow(0);
        // The only report is selected, yet the call has to leave it in place.
        panel.removeItemFromTable();
        QCOMPARE(panel.tableSourceArray().size(), 1);
        // The report itself must be alive too, not just its row.
        QVERIFY(!panel.tableSourceArray().first()->defunct());
        // Nothing selected: nothing removed, no menu.
        makeThree(store);
        // The three reports were added straight to the store, so the panel loads again to list
        // them: one and three make 4.
        panel.prepaire();
        // Row -1 clears the selection.
        panel.selectRow(-1);
        panel.removeItemFromTable();
        QCOMPARE(panel.tableSourceArray().size(), 4);
        QVERIFY(!panel.menuForSelectedItem());
        panel.selectRow(0);
        const std::optional<ListItemMenu> menu = panel.menuForSelectedItem();
        // Has to come before the menu is read, since an empty optional must not be dereferenced;
        // the size is likewise checked before the entries are.
        QVERIFY(menu);
        QCOMPARE(menu->title, u"ReportsMenu"_qs);
        QCOMPARE(menu->entries.size(), 2);
        QCOMPARE(menu->entries.at(0).title, u"Show Info"_qs);
        QCOMPARE(menu->entries.at(1).title, u"Delete"_qs);
    }
};

QTEST_MAIN(ReportListViewControllerTest)
#include "ReportListViewControllerTest.moc"
