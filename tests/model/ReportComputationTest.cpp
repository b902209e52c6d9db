/*
 * Checks which work-times a report selects, how it groups and names them, and how it sums
 * durations and revenue in several currencies. A test fills a ReportTestStore, usually saves it,
 * computes a report and compares rows and totals. Figures can come from sums made in the database
 * or from loaded work-times, so several tables send the same data down each route and expect one
 * result. StatementLog records the SQL of a computation, whose query plans are then checked for
 * the index they use. Reopening the store makes a computation start with nothing loaded.
 */
#include "ReportTestStore.h"

#include "model/RateProvider.h"
#include "model/ReportResultRow.h"
#include "model/WorkTimeTotals.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "services/CurrencyItem.h"
#include "services/DateExtended.h"
#include "store/CoreDataController.h"
#include "support/FakeHttpServer.h"

#include <QRegularExpression>
#include <QTest>

#include <sqlite3.h>

using L = ReportTestStore;
using State = TimeRecordMO::WorkTimeState;

namespace {
// Each value picks a branch in olderCurrencyValuesConvertTheSameInEveryPath(); all of them have to
// reach the same revenue.
enum class SumPath { GroupedReport, Report, ReportTotals, PeriodTotals, TimelineTotal };
enum class PeriodSum { YearByMonth, BillableWeekOfATimelineByDay, ReportListTotals, DayOfATimeline, MonthTotals };
// Grouping appears twice because groups are either summed in the database or, for work-times
// without a timeline, built from loaded objects.
enum class RatePath { GroupedBySums, GroupedByObjects, Report, ReportTotals, PeriodTotals };
}
// Q_DECLARE_METATYPE has to stand outside every namespace, so the anonymous one is closed here and
// opened again below. Without it the enums could not be columns of a data table.
Q_DECLARE_METATYPE(SumPath)
Q_DECLARE_METATYPE(RatePath)
Q_DECLARE_METATYPE(PeriodSum)

namespace {
// The statements the store starts while it lives, with their values in place.
class StatementLog {
public:
    explicit StatementLog(ManagedObjectContext *context)
        : m_db(context->persistentStoreCoordinator()->database().handle())
    {
        // SQLite keeps a single trace callback for a connection, so a second log on the same
        // context would replace the first. It is given this object's address, which therefore has
        // to stay the same.
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementLog::note, this);
    }
    // Takes the callback out again, or SQLite would go on calling into a destroyed object. The
    // connection must still be open here: the tests declare the log after the store, so it is
    // destroyed first.
    ~StatementLog() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    // A copy would not be registered with SQLite, and its destructor would remove the callback of
    // the original.
    StatementLog(const StatementLog &) = delete;
    StatementLog &operator=(const StatementLog &) = delete;
    QStringList statements;

private:
    static int note(unsigned, void *log, void *statement, void *)
    {
        // The expanded text has the bound values filled in, so it can be prepared again by itself,
        // as the plan checks do. The result is null when SQLite cannot build it, and the statement
        // is then left out.
        if (char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement))) {
            static_cast<StatementLog *>(log)->statements.append(QString::fromUtf8(sql));
            // The text was allocated by SQLite and has to be released by its own function.
            sqlite3_free(sql);
        }
        return 0;
    }
    sqlite3 *m_db;
};

QStringList titlesOf(const QList<ReportResultRow> &rows)
{
    QStringList titles;
    // A group reads as its title and the number of its members, such as "Alpha, X:2", and a single
    // work-time as its title alone. Counting through timeRecordArray() loads the members, so this
    // is no helper for tests that check what is in memory.
    for (const ReportResultRow &row : rows)
        titles.append(row.isGroup() ? row.title() + u':' + QString::number(row.timeRecordArray().size()) : row.title());
    return titles;
}

// Both directions of one pair, as the service answers them.
QByteArray rateAnswer(const QString &code, double rate)
{
    const auto item = [](const QString &name, double value) -> QByteArray {
        return "<rate id=\"x\"><Name>" + name.toUtf8() + "</Name><Rate>" + QByteArray::number(value) + "</Rate></rate>";
    };
    // A rate of 1.2 for GBP gives GBP/EUR 1.2 and EUR/GBP 0.833333.
    return QByteArray("<?xml version=\"1.0\"?><query><results>") + item(code + u"/EUR", rate)
        + item(u"EUR/" + code, 1 / rate) + "</results></query>";
}
} // namespace

class ReportComputationTest : public QObject {
    Q_OBJECT

private:
    // The current week (Monday 16 March 2026 to Monday 23 March) and work-times around it.
    ReportMO *weekWithWorkTimes(ReportTestStore &store)
    {
        TimelineMO *alpha = store.timeline(u"Alpha"_qs);
        TimelineMO *beta = store.timeline(u"Beta"_qs);
        // Starts ten minutes before the week ends and runs ten minutes into the next. It belongs
        // to this week because the start alone decides.
        store.workTime(u"late sunday"_qs, L::local(2026, 3, 22, 23, 50), 1200, alpha);
        // The opposite case: half of this hour lies inside the week, but it starts before it and
        // is left out.
        store.workTime(u"before the week"_qs, L::local(2026, 3, 15, 23, 30), 3600, alpha);
        store.workTime(u"counting"_qs, L::local(2026, 3, 17, 10), 600, alpha, u"EUR"_qs, State::Counting);
        // Idle counts as finished, unlike the counting one above. It is also the only billed
        // work-time, so it separates the billing modes.
        store.workTime(u"idle"_qs, L::local(2026, 3, 17, 11), 600, beta, u"EUR"_qs, State::Idle)
            ->setBilled(L::local(2026, 3, 18));
        // Starts exactly at the end of the week, which no longer belongs to it.
        store.workTime(u"next week"_qs, L::local(2026, 3, 23), 600, alpha);
        store.workTime(u"deleted"_qs, L::local(2026, 3, 18, 9), 600, alpha)->setDefunct(true);
        // Inserted last but expected between the other two, so the order of the rows has to come
        // from the start, latest first, and not from insertion.
        store.workTime(u"tuesday alpha"_qs, L::local(2026, 3, 17, 14), 1800, alpha);
        ReportMO *report = ReportMO::createReportType(2, store.context);
        m_alpha = alpha;
        return report;
    }

    // Set by weekWithWorkTimes() and owned by the store of the running test, so it must not be
    // used once that test has ended.
    TimelineMO *m_alpha = nullptr;

private Q_SLOTS:
    // The expected texts hold names of days and months and "am", which depend on the locale.
    void initTestCase() { ReportTestStore::pinLocale(); }

    void selectsFinishedWorkTimesByStart_data()
    {
        QTest::addColumn<int>("billing");
        QTest::addColumn<bool>("onlyAlpha");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("all") << 0 << false << QStringList { u"late sunday"_qs, u"tuesday alpha"_qs, u"idle"_qs };
        // Mode 1 keeps the billed work-times, mode 2 those not billed yet, and mode 0 does not
        // look at billing.
        QTest::newRow("billed") << 1 << false << QStringList { u"idle"_qs };
        QTest::newRow("billable") << 2 << false << QStringList { u"late sunday"_qs, u"tuesday alpha"_qs };
        QTest::newRow("one timeline") << 0 << true << QStringList { u"late sunday"_qs, u"tuesday alpha"_qs };
    }

    void selectsFinishedWorkTimesByStart()
    {
        QFETCH(int, billing);
        QFETCH(bool, onlyAlpha);
        ReportTestStore store;
        ReportMO *report = weekWithWorkTimes(store);
        report->setBillingMode(billing);
        if (onlyAlpha)
            report->setTimeline(m_alpha);
        QVERIFY(CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(store.context));

        const QList<ReportResultRow> rows = report->reportResultArrayInContext();
        QTEST(titlesOf(rows), "expected");
        // Without grouping each work-time has a row of its own, so both numbers agree.
        QCOMPARE(report->recordCount(), int(rows.size()));
        for (const ReportResultRow &row : rows) {
            QVERIFY(!row.isGroup());
            QCOMPARE(row.subText1(), row.timeRecord()->subText1());
            QVERIFY(!row.subText1().isEmpty());
        }
    }

    void rowTextsFollowTheRange()
    {
        ReportTestStore store;
        TimeRecordMO *record = store.workTime(u"a"_qs, L::local(2026, 3, 18, 9, 5), 60, store.timeline(u"A"_qs));
        ReportMO *initial = ReportMO::createInitialReport(ReportMO::InitialIdentity::New, store.context);
        // Called for its effect on the work-times: computing a report sets the text under each one
        // it covers. The same record therefore reads as a time here and as a date once the week's
        // report has been computed.
        initial->reportResultArrayInContext();
        QCOMPARE(record->subText1(), u"9:05 am"_qs);
        ReportMO *week = ReportMO::createReportType(2, store.context);
        week->reportResultArrayInContext();
        QCOMPARE(record->subText1(), u"Wed, 18 Mar 2026"_qs);
    }

    void groupsByPeriodTimelineAndAddition_data()
    {
        QTest::addColumn<bool>("combineTimelines");
        QTest::addColumn<bool>("combineAdditions");
        QTest::addColumn<QStringList>("expected");

        // Tuesday's groups come first, ordered by title within the day, then Monday's. A work-time
        // without an addition falls under "Other".
        QTest::newRow("separate") << false << false
                                  << QStringList { u"Alpha, Other:1"_qs, u"Alpha, X:2"_qs, u"Alpha, Z:1"_qs,
                                         u"Beta, X:1"_qs, u"Alpha, Y:1"_qs };
        // X of both timelines is one row of the day.
        QTest::newRow("timelines combined")
            << true << false << QStringList { u"Other:1"_qs, u"X:3"_qs, u"Z:1"_qs, u"Y:1"_qs };
        // Work-times 1, 2, 3 and 5 make Alpha's four on Tuesday. Alpha's single one on Monday
        // stays apart, since the day always separates groups.
        QTest::newRow("additions combined")
            << false << true << QStringList { u"Alpha:4"_qs, u"Beta:1"_qs, u"Alpha:1"_qs };
        QTest::newRow("both combined") << true << true << QStringList { u"Combined:5"_qs, u"Combined:1"_qs };
    }

    void groupsByPeriodTimelineAndAddition()
    {
        QFETCH(bool, combineTimelines);
        QFETCH(bool, combineAdditions);
        ReportTestStore store;
        TimelineMO *alpha = store.timeline(u"Alpha"_qs);
        TimelineMO *beta = store.timeline(u"Beta"_qs);
        AdditionContextMO *x = store.addition(u"X"_qs);
        AdditionContextMO *z = store.addition(u"Z"_qs);
        store.link(store.workTime(u"1"_qs, L::local(2026, 3, 17, 9), 600, alpha), x);
        store.link(store.workTime(u"2"_qs, L::local(2026, 3, 17, 10), 900, alpha), x);
        store.workTime(u"3"_qs, L::local(2026, 3, 17, 11), 60, alpha);
        store.link(store.workTime(u"4"_qs, L::local(2026, 3, 17, 12), 60, beta), x);
        store.link(store.workTime(u"5"_qs, L::local(2026, 3, 17, 13), 60, alpha), z);
        store.link(store.workTime(u"6"_qs, L::local(2026, 3, 16, 9), 60, alpha), store.addition(u"Y"_qs));
        QVERIFY(CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(store.context));

        ReportMO *report = ReportMO::createReportType(2, store.context);
        report->setGroupBy(1);
        report->setCombineTimelines(combineTimelines);
        report->setCombineAdditions(combineAdditions);
        const QList<ReportResultRow> rows = report->reportResultArrayInContext();
        QTEST(titlesOf(rows), "expected");
        // Counts the work-times behind the rows, so it is 6 in each grouping, whether that gives
        // five rows or two.
        QCOMPARE(report->recordCount(), 6);
        QCOMPARE(rows.first().subText1(), u"Tue, 17 Mar 2026"_qs);
        QCOMPARE(rows.last().subText1(), u"Mon, 16 Mar 2026"_qs);
        for (const ReportResultRow &row : rows) {
            double seconds = 0;
            for (TimeRecordMO *member : row.timeRecordArray())
                seconds += member->cDuration();
            // The row's own duration has to match the sum over its loaded members, since the two
            // may be reached by different routes.
            QCOMPARE(row.cDuration(), seconds);
            if (!combineAdditions && row.title().endsWith(u"X"))
                QCOMPARE(row.addition(), x->objectID().uriRepresentation());
            // No single addition stands behind such a row, so it names none.
            if (combineAdditions || row.title().endsWith(u"Other"))
                QVERIFY(row.addition().isEmpty());
        }
        // 600 + 900 + 4 * 60.
        QCOMPARE(report->totalDuration(), 1740.0f);
    }

    void groupedReportReadsOnlyTheRowsAskedFor()
    {
        ReportTestStore store;
        TimelineMO *alpha = store.timeline(u"Alpha"_qs);
        AdditionContextMO *x = store.addition(u"X"_qs);
        store.link(store.workTime(u"1"_qs, L::local(2026, 3, 17, 9), 600, alpha), x);
        // The second currency must not split the group: both work-times are in one row.
        store.link(store.workTime(u"2"_qs, L::local(2026, 3, 17, 10), 900, alpha, u"USD"_qs), x);
        store.workTime(u"3"_qs, L::local(2026, 3, 16, 11), 60, alpha);
        QVERIFY(CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(store.context));
        // From here on alpha and x are not used again, since they belong to the store as it was
        // open before.
        store.open(); // nothing in memory
        // Looks only at what the context holds already, so counting loads nothing.
        const auto workTimesInMemory = [&store] {
            int count = 0;
            for (ManagedObject *object : store.context->registeredObjects())
                count += qobject_cast<TimeRecordMO *>(object) ? 1 : 0;
            return count;
        };
        ReportMO *report = ReportMO::createReportType(2, store.context);
        report->setGroupBy(1);
        const QList<ReportResultRow> rows = report->reportResultArrayInContext();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(report->recordCount(), 3);
        QCOMPARE(rows.first().recordCount(), 2);
        QCOMPARE(rows.first().cDuration(), 1500.0);
        // Titles, counts and durations of the groups are known by now, and still no work-time was
        // loaded.
        QCOMPARE(workTimesInMemory(), 0);
        // The members come when asked for, in row order, shared by copies of the row.
        const ReportResultRow copy = rows.first();
        QCOMPARE(copy.timeRecordArray().size(), 2);
        QCOMPARE(copy.timeRecordArray().first()->title(), u"1"_qs);
        // Two and not three: asking one row for its members leaves those of the other row unread.
        QCOMPARE(workTimesInMemory(), 2);
        QCOMPARE(rows.first().timeRecordArray().size(), 2);

        // A work-time without a timeline still stands alone in its day.
        store.workTime(u"4"_qs, L::local(2026, 3, 16, 12), 60, nullptr);
        store.workTime(u"5"_qs, L::local(2026, 3, 16, 13), 60, nullptr);
        // The two earlier groups plus one row for each work-time without a timeline. These two are
        // not saved, so the report has to see pending objects as well.
        QCOMPARE(report->reportResultArrayInContext().size(), 4);
        QCOMPARE(report->recordCount(), 5);
    }

    void groupTextsFollowTheGrouping_data()
    {
        QTest::addColumn<int>("groupBy");
        QTest::addColumn<QString>("text"); // a pattern
        // The patterns are anchored at both ends, so extra text fails. The week's pattern asks for
        // at least one non-digit between 12 and 2026 and leaves the words to the locale.
        QTest::newRow("day") << 1 << u"^Tue, 17 Mar 2026$"_qs;
        // The locale's week text, never the two numbers run together ("122026").
        QTest::newRow("week") << 2 << u"^\\D*12\\D+2026$"_qs;
        QTest::newRow("month") << 3 << u"^Mar 2026$"_qs;
        QTest::newRow("year") << 4 << u"^2026$"_qs;
    }

    void groupTextsFollowTheGrouping()
    {
        QFETCH(int, groupBy);
        ReportTestStore store;
        store.workTime(u"a"_qs, L::local(2026, 3, 17, 9), 600, store.timeline(u"A"_qs));
        // Type 4 covers the year, which is wide enough for each of the four groupings.
        ReportMO *report = ReportMO::createReportType(4, store.context);
        report->setGroupBy(groupBy);
        const QList<ReportResultRow> rows = report->reportResultArrayInContext();
        QFETCH(QString, text);
        QCOMPARE(rows.size(), 1);
        QVERIFY2(
            QRegularExpression(text).match(rows.first().subText1()).hasMatch(), qPrintable(rows.first().subText1()));
    }

    void groupsByMonthLatestFirst()
    {
        ReportTestStore store;
        TimelineMO *line = store.timeline(u"A"_qs);
        // Half an hour before January ends, and the next one ten minutes after March begins.
        // Grouped by UTC, the first would slip into February in a zone well west of Greenwich and
        // the second in one well east of it.
        store.workTime(u"jan"_qs, L::local(2026, 1, 31, 23, 30), 60, line);
        store.workTime(u"mar"_qs, L::local(2026, 3, 1, 0, 10), 60, line);
        store.workTime(u"mar2"_qs, L::local(2026, 3, 9), 60, line);
        // An hour before the year begins, so it is in no row.
        store.workTime(u"last year"_qs, L::local(2025, 12, 31, 23), 60, line);
        ReportMO *report = ReportMO::createReportType(4, store.context);
        report->setGroupBy(3);
        report->setCombineTimelines(true);
        report->setCombineAdditions(true);
        const QList<ReportResultRow> rows = report->reportResultArrayInContext();
        // March has two and January one. February has no work-times and gets no row.
        QCOMPARE(titlesOf(rows), (QStringList { u"Combined:2"_qs, u"Combined:1"_qs }));
        QCOMPARE(rows.first().subText1(), u"Mar 2026"_qs);
        QCOMPARE(rows.last().subText1(), u"Jan 2026"_qs);
    }

    // The group rows read by their period's template in the locale: a week never as "122026".
    void groupRowsReadByTheirPeriod_data()
    {
        QTest::addColumn<int>("groupBy");
        QTest::addColumn<QString>("caption");
        QTest::newRow("day") << 1 << u"Tue, 17 Mar 2026"_qs;
        // The week from Monday 16 March is the twelfth of 2026 by ISO counting.
        QTest::newRow("week") << 2 << u"week 12 of 2026"_qs;
        QTest::newRow("month") << 3 << u"Mar 2026"_qs;
        QTest::newRow("year") << 4 << u"2026"_qs;
    }

    void groupRowsReadByTheirPeriod()
    {
        QFETCH(int, groupBy);
        ReportTestStore store;
        store.workTime(u"one"_qs, L::local(2026, 3, 17, 9), 60, store.timeline(u"A"_qs));
        ReportMO *report = ReportMO::createReportType(4, store.context);
        report->setGroupBy(groupBy);
        report->setCombineTimelines(true);
        report->setCombineAdditions(true);
        const QList<ReportResultRow> rows = report->reportResultArrayInContext();
        QCOMPARE(rows.size(), 1);
        QTEST(rows.first().subText1(), "caption");
    }

    void convertsRevenueWithoutWritingRecords()
    {
        ReportTestStore store;
        UserDefaults::standardUserDefaults()->setObject(u"EUR"_qs, u"DefaultCurrency"_qs);
        // The result is dropped: the call is made so that the controller has its rates before the
        // report converts.
        CurrencyController::sharedCurrencyController()->currencyArray(); // USD to EUR at 0.72
        TimelineMO *line = store.timeline(u"A"_qs);
        store.workTime(u"eur"_qs, L::local(2026, 3, 18, 6), 3600, line); // 60 EUR
        store.workTime(u"usd"_qs, L::local(2026, 3, 18, 7), 7200, line, u"USD"_qs); // 120 USD
        TimeRecordMO *odd = store.workTime(u"odd"_qs, L::local(2026, 3, 18, 9), 1800, line, u"XYZ"_qs);
        TimeRecordMO *none = store.workTime(u"none"_qs, L::local(2026, 3, 18, 10), 1800, line, QString());
        QVERIFY(CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(store.context));
        // Read back after the save instead of written out here, because the test asks only that a
        // computation leaves these values alone.
        const QString oddCurrency = odd->currency();
        const QString noCurrency = none->currency();

        ReportMO *report = ReportMO::createReportType(1, store.context);
        report->setGroupBy(1);
        report->setCombineTimelines(true);
        report->setCombineAdditions(true);
        // The report itself is a change too. Saving it lets the hasChanges() check below speak for
        // the computation alone.
        QVERIFY(CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(store.context));
        const QList<ReportResultRow> rows = report->reportResultArrayInContext();

        // Unknown and missing currencies count as euros.
        const float expected = 60 + 120 * 0.72f + 30 + 30;
        QCOMPARE(report->currency(), u"EUR"_qs);
        // 60 + 86.4 + 30 + 30 is 206.4. The tolerance allows for sums kept as floats.
        QVERIFY(qAbs(report->totalRevenue() - expected) < 0.01f);
        QCOMPARE(rows.size(), 1);
        QVERIFY(qAbs(rows.first().revenue() - expected) < 0.01);
        QCOMPARE(rows.first().currency(), u"EUR"_qs);
        // 3600 + 7200 + 1800 + 1800 seconds: durations add up whatever the currency.
        QCOMPARE(report->totalDuration(), 14400.0f);
        // A computation is a read.
        QCOMPARE(odd->currency(), oddCurrency);
        QCOMPARE(none->currency(), noCurrency);
        QVERIFY(!store.context->hasChanges());

        // The same from a fresh start, where the work-times are loaded by the computation.
        store.open();
        // Reading the list of reports is enough to fill their totals; no result rows are asked for
        // here.
        const QList<ReportMO *> reports = ReportMO::allReportsInContext();
        QCOMPARE(reports.size(), 1);
        QVERIFY(qAbs(reports.first()->totalRevenue() - expected) < 0.01f);
        QVERIFY(!store.context->hasChanges());
    }

    void missingRateIsAskedForOncePerPair()
    {
        ReportTestStore store;
        FakeHttpServer server;
        // The pair is recognised by the request's target. A request for anything but GBP to EUR
        // gets the rate for CHF.
        server.setResponder([](const FakeHttpServer::Request &request) {
            FakeHttpServer::Response response;
            response.body = request.target.contains("GBPEUR") ? rateAnswer(u"GBP"_qs, 1.2) : rateAnswer(u"CHF"_qs, 0.9);
            return response;
        });
        UserDefaults *defaults = UserDefaults::standardUserDefaults();
        defaults->setObject(server.url().toString(), CurrencyKeys::ExchangeRateServiceURL);
        defaults->setObject(u"EUR"_qs, u"DefaultCurrency"_qs);
        TimelineMO *line = store.timeline(u"A"_qs);
        // 20 work-times in each currency, so a request made per work-time instead of per pair
        // would show as 40.
        for (int i = 0; i < 20; ++i) {
            store.workTime(u"gbp"_qs, L::local(2026, 3, 17, 8, i), 60, line, u"GBP"_qs);
            store.workTime(u"chf"_qs, L::local(2026, 3, 17, 9, i), 60, line, u"CHF"_qs);
        }
        ReportMO *report = ReportMO::createReportType(1, store.context);
        // One day back: the tests' current day is 18 March and these work-times are on the 17th.
        report->setDateOffset(-1);

        // Until the rates are in, amounts count unconverted.
        report->reportResultArrayInContext();
        report->reportResultArrayInContext();
        // A minute at 60 an hour is an amount of 1, so 40 work-times make 40 while no rate is
        // known.
        QVERIFY(qAbs(report->totalRevenue() - 40.0f) < 0.001f);
        store.env.advance(0);
        // Two computations over 40 work-times have asked for two pairs, once each.
        QTRY_COMPARE(server.requests().size(), 2);
        // A request seen by the server is not yet an answer read by the controller, so the test
        // waits for both factors before it computes again.
        QTRY_VERIFY(CurrencyController::sharedCurrencyController()->knownFactor(u"CHF"_qs, u"EUR"_qs).has_value()
            && CurrencyController::sharedCurrencyController()->knownFactor(u"GBP"_qs, u"EUR"_qs).has_value());

        report->reportResultArrayInContext();
        // 24 from the pounds and 18 from the francs.
        QVERIFY(qAbs(report->totalRevenue() - (20 * 1.2f + 20 * 0.9f)) < 0.001f);
        // Known rates are not asked for again.
        QCOMPARE(server.requests().size(), 2);
    }

    void nothingMatchingLeavesZeroTotals()
    {
        ReportTestStore store;
        ReportMO *report = ReportMO::createReportType(1, store.context);
        // In the store but outside the report's day, so the report is empty because of its period
        // and not because there is no data.
        store.workTime(u"old"_qs, L::local(2026, 3, 1, 9), 600, store.timeline(u"A"_qs));
        report->reportResultArrayInContext();
        // The second computation has to come out empty like the first, with zero totals and
        // nothing left over.
        QVERIFY(report->reportResultArrayInContext().isEmpty());
        QCOMPARE(report->recordCount(), 0);
        QCOMPARE(report->totalDuration(), 0.0f);
        QCOMPARE(report->totalRevenue(), 0.0f);
    }
    // Older stores kept a locale identifier as a work-time's currency; read from the rows or
    // from the loaded work-times, it stands for the same currency.
    void everySumOverAPeriodReadsOnlyTheTotalsIndex_data()
    {
        QTest::addColumn<PeriodSum>("sum");
        QTest::newRow("a year's report by month") << PeriodSum::YearByMonth;
        QTest::newRow("a billable week of one timeline by day") << PeriodSum::BillableWeekOfATimelineByDay;
        QTest::newRow("the report list's totals") << PeriodSum::ReportListTotals;
        QTest::newRow("a day of a timeline, as its counter sums it") << PeriodSum::DayOfATimeline;
        QTest::newRow("a month's totals") << PeriodSum::MonthTotals;
    }
    // A sum over a period reads the period's entries of the totals index and nothing else: not the
    // rows behind them, and it sorts nothing.
    void everySumOverAPeriodReadsOnlyTheTotalsIndex()
    {
        QFETCH(PeriodSum, sum);
        ReportTestStore store;
        TimelineMO *alpha = store.timeline(u"Alpha"_qs);
        // One work-time with an addition and EUR, one without an addition and in USD, so the sums
        // have to tell both links and currencies apart.
        store.link(store.workTime(u"linked"_qs, L::local(2026, 3, 17, 9), 600, alpha), store.addition(u"X"_qs));
        store.workTime(u"plain"_qs, L::local(2026, 2, 3, 9), 900, alpha, u"USD"_qs);
        QVERIFY(CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(store.context));
        ReportMO *report = store.report(sum == PeriodSum::YearByMonth ? 4 : 2);
        report->setGroupBy(sum == PeriodSum::YearByMonth ? 3 : 1);
        // Adds conditions on billing and timeline. The index must hold those columns too, or the
        // table's rows would have to be read to check them.
        if (sum == PeriodSum::BillableWeekOfATimelineByDay) {
            report->setBillingMode(int(ReportMO::ReportBillingMode::Billable));
            report->setTimeline(alpha);
        }
        // Saved before the log starts, so that the statements writing these objects are not
        // recorded.
        QVERIFY(CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(store.context));

        StatementLog log(store.context);
        float revenue = 0;
        // The figures are tested elsewhere; here each branch only has to make the store run its
        // sums.
        switch (sum) {
        case PeriodSum::YearByMonth:
        case PeriodSum::BillableWeekOfATimelineByDay:
            QCOMPARE(report->reportResultArrayInContext().isEmpty(), false);
            break;
        case PeriodSum::ReportListTotals:
            ReportMO::allReportsInContext(store.context);
            break;
        case PeriodSum::DayOfATimeline:
            // The day, the timeline and the exclusion of deleted work-times are passed as separate
            // conditions, which all have to be met.
            TimeRecordMO::durationForPredicateArray(
                { DateExtended::predicateForDayCalendar(L::local(2026, 3, 17, 12)),
                    Predicate::equal(ModelKeys::timeline, QVariant::fromValue<ManagedObject *>(alpha)),
                    Predicate::notEqual(ModelKeys::defunct, true) },
                &revenue, u"EUR"_qs, store.context);
            break;
        case PeriodSum::MonthTotals:
            WorkTimeTotals::compute(store.context, DateExtended::predicateForMonthCalendar(L::local(2026, 3, 17, 12)));
            break;
        }
        QStringList sums;
        // Keeps the statements that sum, by SQLite's total() or by the store's own function.
        // Others that run alongside are not judged.
        for (const QString &statement : std::as_const(log.statements)) {
            if (statement.contains(u"total(") || statement.contains(u"vorlo_group_totals("))
                sums.append(statement);
        }
        // Without a recorded sum the loop below would check nothing and the test would pass.
        QVERIFY(!sums.isEmpty());
        SqliteDatabase &db = store.context->persistentStoreCoordinator()->database();
        for (const QString &statement : std::as_const(sums)) {
            // The recorded text already holds its values, so nothing has to be bound. EXPLAIN
            // QUERY PLAN returns the plan without running the statement.
            auto explain = db.prepare(u"EXPLAIN QUERY PLAN "_qs + statement);
            QVERIFY(explain);
            QStringList plan;
            // Column 3 holds the readable description of each step of the plan.
            while (*explain->step())
                plan.append(explain->columnText(3));
            const QString text = plan.join(u'\n');
            // COVERING means that the index alone answers and the table's rows are not read. The
            // two bounds on cStartDate show that only the period's entries are searched and not
            // the whole index.
            QVERIFY2(text.contains(u"USING COVERING INDEX TimeRecord_totals_index (cStartDate>? AND cStartDate<?)"_qs),
                qPrintable(statement + u'\n' + text));
            // SQLite reports a TEMP B-TREE when it has to sort or group by itself because the
            // index does not deliver the needed order.
            QVERIFY2(!text.contains(u"TEMP B-TREE"_qs), qPrintable(text));
        }
    }

    // The journal's day lists its work-times read through the start date's index: the stopped,
    // live work-times of one day, not the whole history behind the deletion flag's or the state's
    // index.
    void aDaysReportReadsItsRowsThroughTheDateIndex()
    {
        ReportTestStore store;
        TimelineMO *alpha = store.timeline(u"Alpha"_qs);
        store.workTime(u"today"_qs, L::local(2026, 3, 18, 9), 600, alpha);
        store.workTime(u"yesterday"_qs, L::local(2026, 3, 17, 9), 900, alpha);
        ReportMO *report = ReportMO::createReportType(1, store.context);
        QVERIFY(CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(store.context));

        StatementLog log(store.context);
        // The report is not grouped, so it lists the work-times themselves and their rows have to
        // be read.
        QCOMPARE(titlesOf(report->reportResultArrayInContext()), QStringList { u"today"_qs });
        SqliteDatabase &db = store.context->persistentStoreCoordinator()->database();
        int dated = 0;
        for (const QString &statement : std::as_const(log.statements)) {
            // Skips statements on other tables and those that do not mention the start date, such
            // as reads of a single object by its key.
            if (!statement.contains(u"FROM \"TimeRecord\""_qs) || !statement.contains(u"cStartDate"_qs))
                continue;
            ++dated;
            auto explain = db.prepare(u"EXPLAIN QUERY PLAN "_qs + statement);
            QVERIFY(explain);
            QStringList plan;
            while (*explain->step())
                plan.append(explain->columnText(3));
            const QString text = plan.join(u'\n');
            // The name of the index is left open, and so is whether it covers the statement. What
            // counts is a search bounded by the start date on both sides, since that limits the
            // rows read to the day.
            QVERIFY2(text.contains(QRegularExpression(u"SEARCH \\w+ USING (COVERING )?INDEX "
                                                      u"TimeRecord_\\w+ \\(cStartDate>\\? AND cStartDate<\\?\\)"_qs)),
                qPrintable(statement + u'\n' + text));
        }
        // Guards against passing when no statement matched the filter above.
        QVERIFY(dated > 0);
    }

    void olderCurrencyValuesConvertTheSameInEveryPath_data()
    {
        QTest::addColumn<SumPath>("path");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("expected");
        const QList<std::pair<const char *, SumPath>> paths { { "grouped report", SumPath::GroupedReport },
            { "report", SumPath::Report }, { "report totals", SumPath::ReportTotals },
            { "period totals", SumPath::PeriodTotals }, { "timeline total", SumPath::TimelineTotal } };
        for (const auto &[name, path] : paths) {
            // Two hours at 60 an hour are 120. Stored as en_US they count as US dollars and give
            // 103.20 at 0.86; stored as de_CH they count as Swiss francs and give 126 at 1.05.
            QTest::addRow("%s, en_US", name) << path << u"en_US"_qs << 120 * 0.86;
            QTest::addRow("%s, de_CH", name) << path << u"de_CH"_qs << 120 * 1.05;
        }
    }
    void olderCurrencyValuesConvertTheSameInEveryPath()
    {
        QFETCH(SumPath, path);
        QFETCH(QString, stored);
        QFETCH(double, expected);
        ReportTestStore store;
        UserDefaults *defaults = UserDefaults::standardUserDefaults();
        defaults->setObject(u"EUR"_qs, u"DefaultCurrency"_qs);
        // Rates are set here for both currencies, so a wrong total points to the reading of the
        // stored value and not to a missing rate.
        defaults->setObject(QVariantList { QVariantMap { { u"CurrencyCode1"_qs, u"USD"_qs },
                                               { u"CurrencyCode2"_qs, u"EUR"_qs }, { u"Rate"_qs, 0.86 } },
                                QVariantMap { { u"CurrencyCode1"_qs, u"CHF"_qs }, { u"CurrencyCode2"_qs, u"EUR"_qs },
                                    { u"Rate"_qs, 1.05 } } },
            CurrencyKeys::Currencies);
        store.workTime(u"two hours"_qs, L::local(2026, 3, 17, 9), 7200, store.timeline(u"A"_qs));
        ReportMO::createReportType(2, store.context);
        QVERIFY(CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(store.context));
        // Written straight into the table, so that the old form reaches the store whatever the
        // model does with a currency it is given.
        QVERIFY(store.context->persistentStoreCoordinator()->database().exec(
            u"UPDATE TimeRecord SET currency = ?"_qs, { stored }));
        store.open(); // nothing loaded yet

        // No route gives a negative revenue for this data, so -1 left in place fails the
        // comparison.
        double revenue = -1;
        // value(0) gives null for an empty list, which the next line catches.
        ReportMO *report = ReportMO::allReportsInContext().value(0);
        QVERIFY(report);
        switch (path) {
        case SumPath::GroupedReport:
        case SumPath::Report:
            // Only the grouping differs between the two: by day, or none at all.
            report->setGroupBy(path == SumPath::GroupedReport ? 1 : 0);
            report->reportResultArrayInContext();
            revenue = report->totalRevenue();
            break;
        case SumPath::ReportTotals: // the report list's totals, as allReportsInContext() left them
            revenue = report->totalRevenue();
            break;
        case SumPath::PeriodTotals: {
            float sum = 0;
            // With no conditions the sum takes in the one work-time there is.
            TimeRecordMO::durationForPredicateArray({}, &sum, u"EUR"_qs, store.context);
            revenue = sum;
            break;
        }
        case SumPath::TimelineTotal: {
            CurrencyRateProvider rates;
            // A total that cannot be given becomes -1 and fails below.
            revenue
                = TimelineMO::allTimelinesInContext().value(0)->totalRevenueInCurrency(u"EUR"_qs, rates).value_or(-1);
            break;
        }
        }
        QVERIFY2(qAbs(revenue - expected) < 0.01, qPrintable(QString::number(revenue)));
    }

    // An amount without a rate either way counts as it is, and every figure that holds one
    // names its currency, so that it does not pass for a converted one.
    void amountsWithoutARateAreNamed_data()
    {
        QTest::addColumn<RatePath>("path");
        QTest::addColumn<QString>("reportCurrency");
        QTest::addColumn<double>("expected");
        const QList<std::pair<const char *, RatePath>> paths { { "grouped by sums", RatePath::GroupedBySums },
            { "grouped by objects", RatePath::GroupedByObjects }, { "report", RatePath::Report },
            { "report totals", RatePath::ReportTotals }, { "period totals", RatePath::PeriodTotals } };
        // 60 of each currency; USD to EUR at 0.8 stored, nothing for CHF.
        for (const auto &[name, path] : paths) {
            // In euros: 60 as they are, 60 USD * 0.8 = 48, and 60 CHF left as they are, 168
            // together. In dollars the stored rate is used backwards: 60 EUR / 0.8 = 75, plus 60
            // and 60, which is 195.
            QTest::addRow("%s, in EUR", name) << path << u"EUR"_qs << 60 + 48 + 60.0;
            QTest::addRow("%s, in USD", name) << path << u"USD"_qs << 75 + 60 + 60.0;
        }
    }
    void amountsWithoutARateAreNamed()
    {
        QFETCH(RatePath, path);
        QFETCH(QString, reportCurrency);
        QFETCH(double, expected);
        ReportTestStore store;
        UserDefaults *defaults = UserDefaults::standardUserDefaults();
        // Without an address for the rate service no rate can arrive during the test, so CHF stays
        // without one.
        defaults->removeObjectForKey(CurrencyKeys::ExchangeRateServiceURL);
        defaults->setObject(reportCurrency, u"DefaultCurrency"_qs);
        defaults->setObject(QVariantList { QVariantMap { { u"CurrencyCode1"_qs, u"USD"_qs },
                                { u"CurrencyCode2"_qs, u"EUR"_qs }, { u"Rate"_qs, 0.8 } } },
            CurrencyKeys::Currencies);
        // Work-times without a timeline are grouped from the loaded objects.
        const bool withTimelines = path != RatePath::GroupedByObjects;
        // Each currency gets a timeline of its own, so grouping gives one row per currency.
        // Without timelines each work-time stands alone, which makes three rows as well.
        for (const QString &currency : { u"EUR"_qs, u"USD"_qs, u"CHF"_qs }) {
            store.workTime(currency, L::local(2026, 3, 17, 9), 3600,
                withTimelines ? store.timeline(currency.toLower()) : nullptr, currency);
        }
        ReportMO *report = ReportMO::createReportType(1, store.context);
        report->setDateOffset(-1);
        // Without grouping the rows are the work-times; the other paths that compute rows need
        // groups by day.
        report->setGroupBy(path == RatePath::Report ? 0 : 1);
        QVERIFY(CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(store.context));

        double revenue = -1;
        QStringList unconverted;
        switch (path) {
        case RatePath::GroupedBySums:
        case RatePath::GroupedByObjects: {
            const QList<ReportResultRow> rows = report->reportResultArrayInContext();
            QCOMPARE(rows.size(), 3);
            for (const ReportResultRow &row : rows) {
                QVERIFY(row.isGroup());
                const QString currency = row.timeRecordArray().value(0)->currency();
                // A group names only what it holds itself: the francs are named in their own row
                // and nowhere else, whichever of the two currencies the report uses.
                QCOMPARE(
                    row.unconvertedCurrencies(), currency == u"CHF"_qs ? QStringList { u"CHF"_qs } : QStringList());
            }
            revenue = report->totalRevenue();
            unconverted = report->unconvertedCurrencies();
            break;
        }
        case RatePath::Report: {
            // A work-time's row is in its own currency: only the total converts.
            for (const ReportResultRow &row : report->reportResultArrayInContext())
                QVERIFY(row.unconvertedCurrencies().isEmpty());
            revenue = report->totalRevenue();
            unconverted = report->unconvertedCurrencies();
            break;
        }
        case RatePath::ReportTotals: // the report list's totals, as allReportsInContext() leaves them
            // Opened again so that the totals come from the store. The report is fetched anew
            // because the earlier pointer belongs to what was open before.
            store.open();
            report = ReportMO::allReportsInContext().value(0);
            QVERIFY(report);
            revenue = report->totalRevenue();
            unconverted = report->unconvertedCurrencies();
            break;
        case RatePath::PeriodTotals: {
            float sum = 0;
            // The last argument collects the currencies that had no rate, the counterpart to
            // unconvertedCurrencies() of a report.
            TimeRecordMO::durationForPredicateArray({}, &sum, reportCurrency, store.context, &unconverted);
            revenue = sum;
            break;
        }
        }
        QVERIFY2(qAbs(revenue - expected) < 0.01, qPrintable(QString::number(revenue)));
        // Named once, and alone: the stored rate between USD and EUR serves both directions.
        QCOMPARE(unconverted, QStringList { u"CHF"_qs });
    }
};

// The Q_OBJECT class is defined in this source file, so its generated moc code has to be included
// below it.
QTEST_MAIN(ReportComputationTest)
#include "ReportComputationTest.moc"
