// The sums by month the store keeps for reports: a report read from them equals the same report
// read from the work-times, whatever was written since, in every zone; where they cannot answer
// (another zone, an older or damaged store) the work-times answer, and the sums are made again.
#include "ReportTestStore.h"

#include "model/AdditionEventMO.h"
#include "model/ReportResultRow.h"
#include "platform/Scheduler.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/SumSummary.h"
#include "support/KilledWriter.h"
#include "support/PinnedLocale.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

namespace {
// First argument of the child process; main compares argv[1] with it and then runs runWriter on
// the path that follows.
const QString WriterArgument = QStringLiteral("--store-writer");

// The child of the kill test: saves new, moved and deleted work-times until it is killed, printing
// "committed <n>" after each save that returned success.
int runWriter(const QString &path)
{
    // The child opens the store file by itself. It returns only on failure, and the exit codes 2,
    // 3 and 4 tell whether opening, fetching or saving failed.
    auto coordinator = PersistentStoreCoordinator::open(path, VorloModel::create());
    if (!coordinator)
        return 2;
    ManagedObjectContext context(coordinator->get());
    QRandomGenerator random(1);
    const QDateTime first(QDate(2023, 1, 1), QTime(0, 0), QTimeZone("Europe/Berlin"));
    for (qint64 batch = 0;; ++batch) {
        // Fetched before the inserts below, so only work-times of earlier saves are moved or
        // deleted. On an empty store the second loop does nothing, which also keeps bounded() away
        // from a size of 0.
        auto existing = context.executeFetchRequest(FetchRequest::forEntity(TimeRecordMO::EntityName));
        if (!existing)
            return 3;
        for (int i = 0; i < 3; ++i) {
            auto *record = context.insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
            record->setCStartDate(first.addSecs(qint64(random.bounded(3 * 365 * 86400))).toUTC());
            record->setCDuration(float(random.bounded(7200)));
            record->setCState(TimeRecordMO::WorkTimeState::Stopped);
            record->setCurrency(QStringLiteral("EUR"));
        }
        for (int i = 0; i < 3 && !existing->isEmpty(); ++i) {
            auto *record = qobject_cast<TimeRecordMO *>(existing->at(int(random.bounded(existing->size()))));
            // The third pick is deleted, after the two moves. The picks may name the same
            // work-time, and this order keeps a deleted one from being changed afterwards.
            if (i == 2)
                context.deleteObject(record);
            else
                record->setCStartDate(record->cStartDate().addDays(int(random.bounded(90)) - 45));
        }
        if (!context.save())
            return 4;
        std::printf("committed %lld\n", static_cast<long long>(batch));
        // Output to a pipe is buffered in blocks; without the flush a kill would lose the lines of
        // saves that did succeed.
        std::fflush(stdout);
        context.reset();
    }
}

SumSummary *summaryOf(ManagedObjectContext *context)
{
    return context->persistentStoreCoordinator()->sumSummary();
}

SqliteDatabase &databaseOf(ManagedObjectContext *context)
{
    return context->persistentStoreCoordinator()->database();
}

// Overwrites only the recorded state and leaves the sums alone. With Missing, the next report
// reads the work-times; with Valid, it may use the sums again. A failing QVERIFY returns from this
// helper only, and the calling test goes on.
void setSummaryState(ManagedObjectContext *context, SumSummary::State state)
{
    QVERIFY(
        databaseOf(context).exec(u"UPDATE " % summaryOf(context)->stateTable() % u" SET state = ?", { int(state) }));
}

// Midnight on the first of the month in the given zone, as UTC: January 2024 in Berlin is
// 2023-12-31 23:00 UTC. The month has to be 1 to 12, so a caller that needs the next January
// raises the year.
QDateTime localStart(const QTimeZone &zone, int year, int month)
{
    return QDateTime(QDate(year, month, 1), QTime(0, 0), zone).toUTC();
}

// The reports a user may read grouped by month or year: by timeline and main addition, combined,
// billed or not, of one timeline.
struct ReportShape {
    const char *name;
    int groupBy;
    bool combineTimelines;
    bool combineAdditions;
    ReportMO::ReportBillingMode billing;
    bool oneTimeline;
    int firstYear;
    int lastYear; // the report spans whole years from firstYear to lastYear
};

// Tests also take shapes by index: 1 in the zone and damage tests, and 2, which covers 2023 to
// 2025, in the kill test. A new shape belongs at the end, or those tests change their report.
const ReportShape Shapes[] = {
    { "year by month", 3, false, true, ReportMO::ReportBillingMode::All, false, 2024, 2024 },
    { "year by month with additions", 3, false, false, ReportMO::ReportBillingMode::All, false, 2024, 2024 },
    { "years by year combined", 4, true, true, ReportMO::ReportBillingMode::All, false, 2023, 2025 },
    { "billable by month of one timeline", 3, false, false, ReportMO::ReportBillingMode::Billable, true, 2025, 2025 },
    { "billed by year", 4, false, true, ReportMO::ReportBillingMode::Billed, false, 2023, 2025 },
};

// Builds a report with a fixed range, so its rows do not depend on the present moment. The
// timeline is used only by a shape with oneTimeline set.
ReportMO *makeReport(ReportTestStore &store, const ReportShape &shape, const QTimeZone &zone, TimelineMO *line)
{
    ReportMO *report = store.report(4);
    report->setGroupBy(shape.groupBy);
    report->setCombineTimelines(shape.combineTimelines);
    report->setCombineAdditions(shape.combineAdditions);
    report->setBillingMode(int(shape.billing));
    if (shape.oneTimeline)
        report->setTimeline(line);
    report->setAbsoluteDate(true);
    report->setDateFromStored(localStart(zone, shape.firstYear, 1));
    // The stored end is the start of the last year, so 2023 and 2025 cover three full years, up to
    // 1 January 2026.
    report->setDateToStored(localStart(zone, shape.lastYear, 1));
    return report;
}

// The parts of a row that must agree exactly. Duration and revenue are left out, as compareRows
// gives them a tolerance.
QString describe(const ReportResultRow &row)
{
    return row.subText1() % u" | " % row.title() % u" | " % row.addition() % u" | "
        % QString::number(row.recordCount());
}

// Equal rows, in the same order; sums summed in another order may differ in their last bits.
void compareRows(const QList<ReportResultRow> &summed, const QList<ReportResultRow> &read, const char *shape)
{
    QStringList a;
    QStringList b;
    for (const ReportResultRow &row : summed)
        a.append(describe(row));
    for (const ReportResultRow &row : read)
        b.append(describe(row));
    // Returns on a mismatch, so below this point both lists have the same length and read.at(i) is
    // in range.
    QVERIFY2(
        a == b, qPrintable(QString::fromLatin1(shape) % u"\nsummed:\n" % a.join(u'\n') % u"\nread:\n" % b.join(u'\n')));
    for (qsizetype i = 0; i < summed.size(); ++i) {
        // The tolerance is relative to the value read, but at least 1e-9: a total of 3600000 s may
        // differ by 0.0036 s.
        const auto near = [](double x, double y) { return std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(y)); };
        QVERIFY2(near(summed.at(i).cDuration(), read.at(i).cDuration()), shape);
        QVERIFY2(near(summed.at(i).revenue(), read.at(i).revenue()), shape);
    }
}

// A random store of work-times near month starts and anywhere, and random writes to it.
class RandomStore {
public:
    // Timelines and additions come first, because insert() picks from them. Nothing is saved here;
    // the tests call save() themselves.
    RandomStore(ReportTestStore &store, const QTimeZone &zone, quint32 seed)
        : m_store(store)
        , m_zone(zone)
        , m_random(seed)
    {
        for (int i = 0; i < 5; ++i)
            m_lines.append(store.timeline(u"Timeline " % QString::number(i)));
        for (int i = 0; i < 4; ++i)
            m_items.append(store.addition(u"Context " % QString::number(i)));
        for (int i = 0; i < 150; ++i)
            insert();
    }

    // write() deletes a timeline only while another one remains, so it never empties the list. A
    // later write() may delete the timeline returned here, so ask for it again after writing.
    TimelineMO *firstTimeline() const { return m_lines.first(); }

    // One of: a new work-time, an edit of any key a report reads, a deletion, an addition linked,
    // unlinked or deleted, a timeline deleted.
    void write()
    {
        if (m_records.isEmpty()) {
            insert();
            return;
        }
        TimeRecordMO *record = m_records.at(int(m_random.bounded(m_records.size())));
        // Each case has a chance of one in 14. Nothing is saved here either, so one save can carry
        // many kinds of change, and several to the same work-time.
        switch (m_random.bounded(14)) {
        case 0:
            insert();
            break;
        case 1:
            record->setCStartDate(date());
            break;
        case 2:
            record->setCDuration(duration());
            break;
        case 3:
            // One time in eight the work-time loses its timeline, so the sums also have to handle
            // work-times without one.
            record->setTimeline(m_random.bounded(8) == 0 || m_lines.isEmpty() ? nullptr : pick(m_lines));
            break;
        case 4:
            // GBP comes in only through this edit, as insert() uses EUR and USD, so a change can
            // need a currency group that did not exist before.
            record->setCurrency(
                pick(QStringList { QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP") }));
            break;
        case 5:
            record->setRevenueBase(float(m_random.bounded(4) * 25));
            record->setRevenueFixed(m_random.bounded(4) == 0);
            break;
        case 6:
            // Half of these edits make the work-time unbilled; the others set 1 June or 1 July
            // 2025.
            record->setBilled(
                m_random.bounded(2) ? QDateTime() : localStart(m_zone, 2025, 6 + int(m_random.bounded(2))));
            break;
        case 7:
            record->setDefunct(!record->defunct());
            break;
        case 8:
            record->setCState(m_random.bounded(5) == 0 ? TimeRecordMO::WorkTimeState::Counting
                                                       : TimeRecordMO::WorkTimeState::Stopped);
            break;
        case 9:
            // Taken off the list first, so that no later write picks a deleted object.
            m_records.removeOne(record);
            m_store.context->deleteObject(record);
            break;
        case 10:
            if (!m_items.isEmpty())
                m_store.link(record, pick(m_items));
            break;
        case 11:
            if (!m_items.isEmpty())
                record->removeAdditionsObject(pick(m_items));
            break;
        case 12:
            record->setMainAdditionType(TimeRecordMO::MainAdditionType(m_random.bounded(7)));
            break;
        case 13:
            // While more than one of each is left, a context is deleted in 1/6 of these cases, a
            // timeline in 5/6 * 1/10 = 1/12, and an event is linked in 5/6 * 9/10 * 1/3 = 1/4; the
            // remaining half writes nothing. The size checks keep the last context and the last
            // timeline.
            if (m_random.bounded(6) == 0 && m_items.size() > 1) {
                AdditionContextMO *item = pick(m_items);
                m_items.removeOne(item);
                m_store.context->deleteObject(item);
            } else if (m_random.bounded(10) == 0 && m_lines.size() > 1) {
                TimelineMO *line = pick(m_lines);
                m_lines.removeOne(line);
                m_store.context->deleteObject(line);
            } else if (m_random.bounded(3) == 0) {
                // The event is not added to m_items, so later writes cannot pick it to unlink or
                // delete it.
                auto *event = m_store.context->insertNewObject<AdditionEventMO>(AdditionEventMO::EntityName);
                event->setTitle(QStringLiteral("Event"));
                record->addAdditionsObject(event);
                record->setMainAdditionType(TimeRecordMO::MainAdditionType::Event);
            }
            break;
        }
    }

private:
    // The list must not be empty; callers whose list may run out check that first.
    template <typename T> T pick(const QList<T> &list) { return list.at(int(m_random.bounded(list.size()))); }

    // Within seconds of a local month start (either side), or anywhere in 2023-2025.
    QDateTime date()
    {
        if (m_random.bounded(2)) {
            const QDateTime start = localStart(m_zone, 2023 + int(m_random.bounded(3)), 1 + int(m_random.bounded(12)));
            // From 10 s before the start to 9.999 s after it, so a month cut even slightly wrong
            // puts work-times into the wrong sum. Just before January 2023 this falls into 2022,
            // outside every shape.
            return start.addMSecs(qint64(m_random.bounded(20000)) - 10000);
        }
        const QDateTime from = localStart(m_zone, 2023, 1);
        return from.addSecs(qint64(m_random.bounded(3 * 365 * 24 * 3600)));
    }

    // Below 36000 s, with thousandths. Near the top a float moves in steps of 1/256 s, so the
    // thousandths are rounded.
    float duration() { return float(m_random.bounded(36000)) + float(m_random.bounded(1000)) / 1000.0f; }

    void insert()
    {
        TimeRecordMO *record
            = m_store.workTime(QStringLiteral("Work"), date(), duration(), m_lines.isEmpty() ? nullptr : pick(m_lines),
                pick(QStringList { QStringLiteral("EUR"), QStringLiteral("USD") }));
        if (!m_items.isEmpty() && m_random.bounded(3) == 0)
            m_store.link(record, pick(m_items));
        // One in four starts out billed, which gives the billed shape rows to show.
        if (m_random.bounded(4) == 0)
            record->setBilled(localStart(m_zone, 2025, 6));
        m_records.append(record);
    }

    ReportTestStore &m_store;
    // Has to be the zone the report is cut in, or the dates near month starts miss the report's
    // bounds.
    QTimeZone m_zone;
    QRandomGenerator m_random;
    QList<TimelineMO *> m_lines;
    QList<AdditionContextMO *> m_items;
    QList<TimeRecordMO *> m_records;
};

void refresh(ManagedObjectContext *context, const QDateTime &now)
{
    // Two checks are needed: the Result can hold an error, and the bool inside it can still be
    // false.
    const Result<bool> refreshed = summaryOf(context)->refresh(now);
    QVERIFY(refreshed);
    QVERIFY(*refreshed);
    QCOMPARE(summaryOf(context)->state(databaseOf(context)), SumSummary::State::Valid);
}

// Used only to ask the summary whether it covers a year. Twelve months need 13 bounds, the last
// being the next January: for Berlin in 2024 they run from 2023-12-31 23:00 UTC to 2024-12-31
// 23:00 UTC.
GroupedSumRequest yearByMonth(const QTimeZone &zone, int year)
{
    GroupedSumRequest request;
    request.entityName = TimeRecordMO::EntityName;
    request.sumKey = ModelKeys::cDuration;
    request.groupByKeys = { ModelKeys::currency, ModelKeys::timeline };
    request.predicate = Predicate::equal(ModelKeys::defunct, false);
    request.bucketKey = ModelKeys::cStartDate;
    for (int month = 1; month <= 12; ++month)
        request.bucketBounds.append(localStart(zone, year, month));
    request.bucketBounds.append(localStart(zone, year + 1, 1));
    return request;
}
} // namespace

// Three of the tests read a report from the sums and again with the state set to Missing, which
// sends it to the work-times; the state is put back to Valid before the next use of the sums. The
// zone test instead compares the rows read before the refresh with those read after it.
class ReportSumsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void summedReportsEqualReadOnesAfterEveryWrite_data();
    void summedReportsEqualReadOnesAfterEveryWrite();
    void anotherZoneReadsTheWorkTimesUntilTheSumsAreCutAgain();
    void anOlderOrDamagedSummaryIsMadeAgain_data();
    void anOlderOrDamagedSummaryIsMadeAgain();
    void theSumsSurviveAKillInTheMiddleOfASave();
};

void ReportSumsTest::summedReportsEqualReadOnesAfterEveryWrite_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("Berlin, a clock change each spring and autumn")
        << QByteArray("Europe/Berlin") << QByteArray("de_DE.UTF-8");
    // An offset that is not a whole hour puts the month start inside a UTC hour: January 2024
    // starts in Kolkata at 18:30 UTC on 31 December.
    QTest::newRow("Kolkata, half an hour off") << QByteArray("Asia/Kolkata") << QByteArray("en_US.UTF-8");
    QTest::newRow("Kathmandu, three quarters") << QByteArray("Asia/Kathmandu") << QByteArray("en_GB.UTF-8");
    QTest::newRow("Almaty, its offset changed in 2024") << QByteArray("Asia/Almaty") << QByteArray("en_US.UTF-8");
    QTest::newRow("New York, weeks from Sunday") << QByteArray("America/New_York") << QByteArray("en_US.UTF-8");
}

void ReportSumsTest::summedReportsEqualReadOnesAfterEveryWrite()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, locale);
    // Pinned before the store exists, so that the store, its sums and the reports all work in the
    // same zone.
    const PinnedLocale pinned(locale, zone);
    const QTimeZone here(zone);
    // 18 March 2026, after the last year of every shape, so the reports cover past months only.
    const QDateTime now = localStart(here, 2026, 3).addDays(17);
    ReportTestStore store(now);
    RandomStore data(store, here, qHash(zone));
    // The sums are made from saved rows, so the save has to come before the refresh.
    QVERIFY(store.context->save());
    refresh(store.context, now);
    // Without this check the test could pass for the wrong reason: if the sums could not answer,
    // both readings would come from the work-times and agree.
    QCOMPARE(summaryOf(store.context)->coverage(databaseOf(store.context), yearByMonth(here, 2024)),
        SumSummary::Coverage::Covered);

    // Six rounds of 40 writes, each checked with five shapes, make 30 comparisons for a zone,
    // besides the writes that are undone.
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 40; ++i)
            data.write();
        if (round == 3) {
            // What undo writes back goes through the same saves.
            QVERIFY(store.context->save());
            for (int i = 0; i < 10; ++i)
                data.write();
            while (store.context->undoManager()->canUndo())
                store.context->undoManager()->undo();
        }
        QVERIFY(store.context->save());
        // There is no refresh in this loop, so the save itself has to keep the sums in step with
        // the work-times.
        QCOMPARE(summaryOf(store.context)->state(databaseOf(store.context)), SumSummary::State::Valid);
        for (const ReportShape &shape : Shapes) {
            ReportMO *report = makeReport(store, shape, here, data.firstTimeline());
            const QList<ReportResultRow> summed = report->reportResultArrayInContext();
            setSummaryState(store.context, SumSummary::State::Missing);
            const QList<ReportResultRow> read = report->reportResultArrayInContext();
            setSummaryState(store.context, SumSummary::State::Valid);
            // Two empty results would agree as well and prove nothing.
            QVERIFY2(!read.isEmpty(), shape.name);
            compareRows(summed, read, shape.name);
            // A failed check in compareRows returns only from that function, so the test has to
            // look for it and stop.
            if (QTest::currentTestFailed())
                return;
            store.context->deleteObject(report);
        }
    }
}

void ReportSumsTest::anotherZoneReadsTheWorkTimesUntilTheSumsAreCutAgain()
{
    const PinnedLocale berlin("en_US.UTF-8", "Europe/Berlin");
    const QDateTime now = localStart(QTimeZone("Europe/Berlin"), 2026, 3).addDays(17);
    ReportTestStore store(now);
    RandomStore data(store, QTimeZone("Europe/Berlin"), 7);
    QVERIFY(store.context->save());
    refresh(store.context, now);

    const PinnedLocale kolkata("en_US.UTF-8", "Asia/Kolkata");
    // January 2024 starts here at 18:30 UTC on 31 December but in Berlin at 23:00 UTC. The 4.5
    // hours between belong to January here and to December there, and a monthly sum cannot be
    // split.
    const QTimeZone here("Asia/Kolkata");
    // Berlin's months do not fit Kolkata's: the work-times answer.
    QCOMPARE(summaryOf(store.context)->coverage(databaseOf(store.context), yearByMonth(here, 2024)),
        SumSummary::Coverage::Stale);
    const ReportShape &shape = Shapes[1];
    ReportMO *report = makeReport(store, shape, here, data.firstTimeline());
    // Read before the clock is advanced, so these rows come from the work-times and serve as the
    // reference for the comparison at the end.
    const QList<ReportResultRow> read = report->reportResultArrayInContext();
    QVERIFY(!read.isEmpty());
    // ... and the sums are cut again in Kolkata's months, on a worker.
    QVERIFY(
        store.env.scheduler()->isArmed(store.context->persistentStoreCoordinator(), QStringLiteral("summaryRefresh")));
    store.env.advance(2);
    // Advancing the test clock only starts the work; the worker runs on its own and has to finish
    // before the state is looked at.
    summaryOf(store.context)->waitForRefresh();
    QCOMPARE(summaryOf(store.context)->state(databaseOf(store.context)), SumSummary::State::Valid);
    QCOMPARE(summaryOf(store.context)->coverage(databaseOf(store.context), yearByMonth(here, 2024)),
        SumSummary::Coverage::Covered);
    compareRows(report->reportResultArrayInContext(), read, shape.name);
}

void ReportSumsTest::anOlderOrDamagedSummaryIsMadeAgain_data()
{
    QTest::addColumn<QString>("damage");
    // Each followed by writes the sums do not follow, as an older program or a broken file leaves.
    const QString writes = QStringLiteral("UPDATE TimeRecord SET cDuration = cDuration + 1;");
    // The test looks for words in the row names: "before" also drops the tables and triggers, and
    // "changed" expects sound tables and a warning. A new row must not contain these words by
    // chance.
    QTest::newRow("a store from before the summary") << writes;
    QTest::newRow("a summary of an older version") << QString(
        u"UPDATE vorlo_monthsums_state SET version = 0; UPDATE vorlo_monthsums_sums SET n = n + 1;" % writes);
    // The trigger goes first, so the writes that follow pass the sums by.
    QTest::newRow("a trigger missing") << QString(u"DROP TRIGGER vorlo_monthsums_update;" % writes);
    QTest::newRow("the sums table missing") << QStringLiteral("DROP TABLE vorlo_monthsums_sums;");
    // A single count is off by one while tables, triggers, version and state stay as they were, so
    // only a comparison with the work-times can show it.
    QTest::newRow("the sums changed by another program")
        << QStringLiteral("UPDATE vorlo_monthsums_sums SET n = n + 1 WHERE rowid = (SELECT min(rowid) FROM "
                          "vorlo_monthsums_sums);");
}

void ReportSumsTest::anOlderOrDamagedSummaryIsMadeAgain()
{
    QFETCH(QString, damage);
    const PinnedLocale pinned("en_US.UTF-8", "Europe/Berlin");
    const QTimeZone here("Europe/Berlin");
    const QDateTime now = localStart(here, 2026, 3).addDays(17);
    ReportTestStore store(now);
    RandomStore data(store, here, 11);
    QVERIFY(store.context->save());
    refresh(store.context, now);
    ReportMO *report = makeReport(store, Shapes[1], here, data.firstTimeline());
    // Saved so that the report can be found again by its id once the store has been reopened.
    QVERIFY(store.context->save());
    const QList<ReportResultRow> before = report->reportResultArrayInContext();
    const ManagedObjectID reportID = report->objectID();
    // A sound summary is kept as it is at the next start.
    store.open();
    QCOMPARE(summaryOf(store.context)->state(databaseOf(store.context)), SumSummary::State::Valid);

    if (QByteArray(QTest::currentDataTag()).contains("before")) {
        // Its tables and triggers, all gone.
        QStringList drops;
        // The names are collected first and dropped afterwards. Indexes need no drop of their own,
        // since SQLite removes them with their table, and IF EXISTS covers triggers that went with
        // a table in the same way.
        auto objects = databaseOf(store.context)
                           .prepare(QStringLiteral("SELECT type, name FROM sqlite_master WHERE name LIKE "
                                                   "'vorlo_monthsums%' AND type IN ('table', 'trigger')"));
        QVERIFY(objects);
        while (objects->step().valueOr(false))
            drops.append(u"DROP " % objects->columnText(0) % u" IF EXISTS " % objects->columnText(1) % u';');
        // Releases the select before the drops, as SQLite refuses to drop a table while a
        // statement is still reading.
        objects.value() = SqliteStatement();
        QVERIFY(databaseOf(store.context).exec(drops.join(QString())));
    }
    QVERIFY(databaseOf(store.context).exec(damage));
    store.open();
    QVERIFY(summaryOf(store.context));
    // The earlier pointer came from the context used before the reopening, so the report is looked
    // up again.
    report = qobject_cast<ReportMO *>(store.context->objectWithID(reportID));
    QVERIFY(report);
    // A summary whose tables and triggers are sound is found wrong by its refresh after the start.
    if (!QByteArray(QTest::currentDataTag()).contains("changed"))
        QCOMPARE(summaryOf(store.context)->state(databaseOf(store.context)), SumSummary::State::Missing);
    else
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("differs from its rows")));
    refresh(store.context, now);
    setSummaryState(store.context, SumSummary::State::Missing);
    const QList<ReportResultRow> read = report->reportResultArrayInContext();
    setSummaryState(store.context, SumSummary::State::Valid);
    // The damage may lengthen each work-time by a second, so totals can differ from before, but it
    // adds and removes no work-times, and the number of rows stays.
    QCOMPARE(read.size(), before.size());
    compareRows(report->reportResultArrayInContext(), read, "after the summary was made again");
}

void ReportSumsTest::theSumsSurviveAKillInTheMiddleOfASave()
{
    const PinnedLocale pinned("en_US.UTF-8", "Europe/Berlin");
    const QTimeZone here("Europe/Berlin");
    const QDateTime now = localStart(here, 2026, 3).addDays(17);
    ReportTestStore store(now);
    RandomStore data(store, here, 5);
    ReportMO *report = makeReport(store, Shapes[2], here, data.firstTimeline());
    QVERIFY(store.context->save());
    refresh(store.context, now);
    const QString path = store.context->persistentStoreCoordinator()->path();
    // This generator seeds itself, so the value differs from run to run. The upper bound is
    // exclusive, which gives 3 to 19.
    QRandomGenerator *random = QRandomGenerator::global();
    // The store is not made anew between rounds, so each child goes on from what the killed one
    // left.
    for (int round = 0; round < 3; ++round) {
        QVERIFY2(killedWriterOutput({ WriterArgument, path }, random->bounded(3, 20)),
            "the writer did not run until it was killed");

        SqliteDatabase &db = databaseOf(store.context);
        // Rows and sums have to be committed together: with two separate commits, a kill between
        // them would leave the sums behind while the state still says Valid.
        QCOMPARE(summaryOf(store.context)->state(db), SumSummary::State::Valid);
        {
            // There is no WHERE clause, so the sums have to account for every work-time, also the
            // defunct ones. On an empty table total() gives 0.0 where sum() would give NULL. The
            // block releases both statements before the state is written below.
            auto rows = db.prepare(QStringLiteral("SELECT count(*), total(cDuration) FROM TimeRecord"));
            auto kept = db.prepare(u"SELECT sum(n), total(total) FROM " % summaryOf(store.context)->sumsTable());
            QVERIFY(rows && rows->step().valueOr(false));
            QVERIFY(kept && kept->step().valueOr(false));
            QCOMPARE(kept->columnInt64(0), rows->columnInt64(0));
            // QCOMPARE on doubles accepts a relative difference of about 1e-12, which leaves room
            // for another order of adding.
            QCOMPARE(kept->columnDouble(1), rows->columnDouble(1));
        }
        const QList<ReportResultRow> summed = report->reportResultArrayInContext();
        setSummaryState(store.context, SumSummary::State::Missing);
        const QList<ReportResultRow> read = report->reportResultArrayInContext();
        setSummaryState(store.context, SumSummary::State::Valid);
        compareRows(summed, read, "after a kill");
    }
}

// Written out instead of using a QTEST macro, because the same program also serves as the writer.
// The arguments are checked before qExec, which would try to read them as options and test names.
int main(int argc, char **argv)
{
    if (argc == 3 && argv[1] == WriterArgument.toUtf8()) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    ReportSumsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "ReportSumsTest.moc"
