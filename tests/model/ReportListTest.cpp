/*
 * Exercises how reports are created, listed, cloned and selected as current, using real model
 * objects in a store that each test builds for itself. Reports are made or fetched through
 * ReportMO's static functions, and the tests then read back their stored fields and computed
 * totals. The chosen report is also kept outside the store, as text in the user defaults, so some
 * tests check both places. Expected dates treat Wednesday 18 March 2026 as the current day.
 */
#include "ReportTestStore.h"

#include "platform/UserDefaults.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"

#include <QTest>

using L = ReportTestStore;

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, running it once for each row.
class ReportListTest : public QObject {
    Q_OBJECT

private:
    // Reads the raw saved text instead of calling currentReport(), which can itself rewrite that
    // value.
    static QString defaultReport()
    {
        return UserDefaults::standardUserDefaults()->stringForKey(ReportMO::DefaultReportKey);
    }

private Q_SLOTS:
    // Runs once before the first test, since the expected titles and the start of the week depend
    // on the locale.
    void initTestCase() { ReportTestStore::pinLocale(); }

    void createdReports_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QDateTime>("start");

        QTest::newRow("day") << 1 << u"Today"_qs << L::local(2026, 3, 18);
        // With Monday as the first day, the week holding Wednesday the 18th starts on the 16th.
        QTest::newRow("week") << 2 << u"Week"_qs << L::local(2026, 3, 16);
        QTest::newRow("month") << 3 << u"Month"_qs << L::local(2026, 3, 1);
        QTest::newRow("year") << 4 << u"Year"_qs << L::local(2026, 1, 1);
        // A type outside 1 to 4 still yields a report, but with an empty title and no dates.
        QTest::newRow("unknown type") << 9 << QString() << QDateTime();
    }

    void createdReports()
    {
        QFETCH(int, type);
        QFETCH(QDateTime, start);
        ReportTestStore store;
        ReportMO *report = ReportMO::createReportType(type, store.context);
        QVERIFY(report);
        QTEST(report->title(), "title");
        // The invalid start marks the unknown row, where type 9 must become mode 0 and not be
        // stored as given.
        QCOMPARE(report->dateMode(), start.isValid() ? type : 0);
        QCOMPARE(report->dateFromStored(), start);
        // Both stored ends hold the start of the period, so a month report has 1 March in each.
        QCOMPARE(report->dateToStored(), start);
        QCOMPARE(report->dateOffset(), 0.0);
        QVERIFY(ModelObject::isBuidShaped(report->buid()));
    }

    void newStoreGetsTheSharedFirstReport()
    {
        ReportTestStore store;
        const QList<ReportMO *> reports = ReportMO::allReportsInContext();
        QCOMPARE(reports.size(), 1);
        ReportMO *report = reports.first();
        QCOMPARE(report->buid(), ReportMO::InitialReportBuid);
        QCOMPARE(report->title(), u"Today"_qs);
        QCOMPARE(report->dateMode(), 1);
        QCOMPARE(report->displayPosition(), 1);
        // No start is stored for this report; dateFrom() works it out from the mode, giving the
        // current day.
        QVERIFY(!report->dateFromStored().isValid());
        QCOMPARE(report->dateFrom(), L::local(2026, 3, 18));
        // Asking again finds it rather than making another.
        QCOMPARE(ReportMO::allReportsInContext(), reports);
    }

    void existingEmptyStoreGetsAReportOfItsOwn()
    {
        ReportTestStore store;
        // Saving before reopening is what makes the second open find an existing store, still
        // without reports. The report then created must get its own identifier, not the shared one
        // used for a brand-new store.
        QVERIFY(CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(store.context));
        store.open();
        QVERIFY(CoreDataController::sharedCoreDataController()->storeExisted());
        const QList<ReportMO *> reports = ReportMO::allReportsInContext();
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first()->buid() != ReportMO::InitialReportBuid);
        QVERIFY(ModelObject::isBuidShaped(reports.first()->buid()));
    }

    void listIsOrderedLiveAndComputed()
    {
        ReportTestStore store;
        // Week is created before day but placed after it, so creation order cannot pass for
        // display order.
        ReportMO *week = ReportMO::createReportType(2, store.context);
        week->setDisplayPosition(2);
        ReportMO *day = ReportMO::createReportType(1, store.context);
        day->setDisplayPosition(1);
        ReportMO *gone = ReportMO::createReportType(3, store.context);
        // Position 0 would put this report first if defunct reports were not filtered out.
        gone->setDisplayPosition(0);
        gone->setDefunct(true);
        TimelineMO *line = store.timeline(u"Acme"_qs);
        store.workTime(u"today"_qs, L::local(2026, 3, 18, 8), 600, line);
        store.workTime(u"monday"_qs, L::local(2026, 3, 16, 8), 600, line);

        const QList<ReportMO *> reports = ReportMO::allReportsInContext(store.context);
        QCOMPARE(reports, (QList<ReportMO *> { day, week }));
        QCOMPARE(day->recordCount(), 1);
        // Monday's record falls inside the week but outside the day, so the week counts two
        // records and 600 + 600 = 1200.
        QCOMPARE(week->recordCount(), 2);
        QCOMPARE(week->totalDuration(), 1200.0f);
        QCOMPARE(ReportMO::dayReport(), day);

        QList<ReportMO *> handed;
        // The list is compared right after the call, so the callback has to run before the
        // function returns.
        ReportMO::allReportsInContext(store.context, [&handed](const QList<ReportMO *> &list) { handed = list; });
        QCOMPARE(handed, reports);
    }

    void cloneIsAFreshTodayReport()
    {
        ReportTestStore store;
        ReportMO *source = ReportMO::createReportType(3, store.context);
        // These values all differ from the defaults, so anything carried over to the clone would
        // show up below.
        source->setTimeline(store.timeline(u"Acme"_qs));
        source->setBillingMode(2);
        source->setGroupBy(3);
        source->setDisplayPosition(4);
        ReportMO *clone = source->cloneReport();
        QVERIFY(clone && clone != source);
        QCOMPARE(clone->managedObjectContext(), store.context);
        QCOMPARE(clone->title(), u"Today"_qs);
        QCOMPARE(clone->dateMode(), 1);
        QCOMPARE(clone->displayPosition(), 0);
        QVERIFY(!clone->timeline());
        QCOMPARE(clone->billingMode(), 0);
        QCOMPARE(clone->groupBy(), 0);
        // Unlike a report from createReportType(1), the clone has day mode without a stored start.
        QVERIFY(!clone->dateFromStored().isValid());
    }

    void failedFetchCreatesNothingAndIsPresentedOnce()
    {
        ReportTestStore store;
        // Saving first leaves no pending inserts, so any object found in insertedObjects() later
        // came from the failed fetches.
        QVERIFY(CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(store.context));
        PersistentStoreCoordinator *coordinator = store.context->persistentStoreCoordinator();
        // Renaming the table makes the fetch fail at the database. That failure must not be taken
        // for an empty store, which would lead to a new first report.
        QVERIFY(coordinator->database().exec(u"ALTER TABLE Report RENAME TO ReportAside"_qs));

        QVERIFY(ReportMO::allReportsInContext().isEmpty());
        QVERIFY(ReportMO::allReportsInContext().isEmpty());
        QVERIFY(!ReportMO::currentReport());
        QVERIFY(store.context->insertedObjects().isEmpty());
        // Three calls failed, yet only one error is presented.
        QCOMPARE(store.presenter->errors.size(), 1);
        QVERIFY(defaultReport().isEmpty());

        QVERIFY(coordinator->database().exec(u"ALTER TABLE ReportAside RENAME TO Report"_qs));
        // Once the table is back, the same context recovers and creates the first report as usual.
        QCOMPARE(ReportMO::allReportsInContext().size(), 1);
    }

    void currentReportIsKeptByIdentity_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("keepsSecond");

        QTest::newRow("the second report") << u"second"_qs << true;
        QTest::newRow("missing") << QString() << false;
        QTest::newRow("soft-deleted") << u"defunct"_qs << false;
        QTest::newRow("another store") << u"other store"_qs << false;
        QTest::newRow("another entity") << u"work-time"_qs << false;
        QTest::newRow("no identity") << u"not an identity"_qs << false;
    }

    // A saved identity counts only if it names a live report in this store; otherwise the first
    // report by position is chosen.
    void currentReportIsKeptByIdentity()
    {
        QFETCH(QString, stored);
        QFETCH(bool, keepsSecond);
        ReportTestStore store;
        ReportMO *first = ReportMO::createReportType(1, store.context);
        first->setDisplayPosition(0);
        ReportMO *second = ReportMO::createReportType(2, store.context);
        second->setDisplayPosition(1);
        ReportMO *defunct = ReportMO::createReportType(3, store.context);
        defunct->setDisplayPosition(2);
        defunct->setDefunct(true);
        TimeRecordMO *record = store.workTime(u"a"_qs, L::local(2026, 3, 18, 8), 60, store.timeline(u"Acme"_qs));

        // The stored column holds keywords because real identities exist only once the objects do.
        // The other-store case changes only the store UUID, and the work-time case names a real
        // record of the wrong entity. Unmatched text is used as it stands.
        const ManagedObjectID secondID = second->objectID();
        QString text = stored;
        if (stored == u"second")
            text = secondID.uriRepresentation();
        else if (stored == u"defunct")
            text = defunct->objectID().uriRepresentation();
        else if (stored == u"other store")
            text = ManagedObjectID(u"00000000-1111-2222-3333-444444444444"_qs, ReportMO::EntityName, secondID.pk())
                       .uriRepresentation();
        else if (stored == u"work-time")
            text = ManagedObjectID(secondID.storeUUID(), TimeRecordMO::EntityName, record->objectID().pk())
                       .uriRepresentation();
        // A null string becomes an empty QVariant, so the missing row has no saved value at all.
        UserDefaults::standardUserDefaults()->setObject(
            text.isNull() ? QVariant() : QVariant(text), ReportMO::DefaultReportKey);

        ReportMO *current = ReportMO::currentReport();
        QCOMPARE(current, keepsSecond ? second : first);
        // After a fallback, the saved identity is replaced by that of the report actually
        // returned.
        QCOMPARE(defaultReport(), current->objectID().uriRepresentation());

        ReportMO::setCurrentReport(second);
        QCOMPARE(ReportMO::currentReport(), second);
    }
};

// Supplies main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(ReportListTest)
#include "ReportListTest.moc"
