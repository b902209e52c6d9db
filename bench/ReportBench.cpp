// Computes a year's report grouped by month over five years of work-times, on a store of 200 000
// and one of 1 000 000 work-times, and times it against the month sums alone: the durations of the
// year's finished work-times summed by month in SQL (GROUP BY the month) through an index of just
// the columns that reads, measured on the same connection in the same run, turn by turn. Prints
// both and their ratio beside its limit, the same against the month sums taken with their sort, how
// many work-times the report read into memory and how many exchange-rate queries it started, and
// the journal's rows over the report. Usage: ReportBench [largest work-time count] [store folder];
// a folder that already holds the stores is used as it is, so repeated runs skip the filling.
#include "BenchHistory.h"
#include "mainwindow/ListJournalRows.h"
#include "model/AdditionContextMO.h"
#include "model/ReportMO.h"
#include "model/ReportResultRow.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "model/VorloModel.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/SumSummary.h"
#include "services/CurrencyController.h"
#include "services/CurrencyItem.h"
#include "store/CoreDataController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int Repeats = 21;
// The report may cost this many times the month sums read straight from the index.
constexpr double ReportLimit = 2.0;

void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(), samples.begin() + qsizetype(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
}

int countTimeRecords(ManagedObjectContext *context)
{
    int count = 0;
    for (ManagedObject *object : context->registeredObjects()) {
        if (qobject_cast<TimeRecordMO *>(object))
            ++count;
    }
    return count;
}

// Five years up to the end of 2026, 30 timelines, three currencies (USD to EUR known, GBP to
// EUR not), one work-time in ten on a context.
bool fill(ManagedObjectContext *context, int total)
{
    const QTimeZone zone("Europe/Berlin");
    QList<TimelineMO *> lines;
    for (int i = 0; i < 30; ++i) {
        auto *line = context->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        line->setTitle(QStringLiteral("Timeline %1").arg(i, 2, 10, QLatin1Char('0')));
        lines.append(line);
    }
    QList<AdditionContextMO *> contexts;
    for (int i = 0; i < 12; ++i) {
        auto *item = context->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        item->setTitle(QStringLiteral("Context %1").arg(i));
        contexts.append(item);
    }
    const QDateTime first(QDate(2022, 1, 1), QTime(0, 0), zone);
    const qint64 span = first.secsTo(QDateTime(QDate(2027, 1, 1), QTime(0, 0), zone)) - 7200;
    const QString currencies[] = { QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP") };
    for (int i = 0; i < total; ++i) {
        auto *record = context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setCStartDate(first.addSecs(qint64(double(span) * i / total)).toUTC());
        record->setCDuration(float(600 + (i * 37) % 7200));
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setTimeline(lines.at(i % 30));
        record->setRevenueBase(50);
        record->setCurrency(currencies[i % 3]);
        if (i % 10 == 0) {
            record->addAdditionsObject(contexts.at(i % 12));
            record->setMainAdditionType(TimeRecordMO::MainAdditionType::Context);
        }
        if (i % 20000 == 19999) {
            if (!context->save())
                return false;
            // Memory stays flat: the work-times saved go, the timelines and contexts are read again.
            QList<ManagedObjectID> ids;
            for (const ManagedObject *object : std::as_const(lines))
                ids.append(object->objectID());
            for (const ManagedObject *object : std::as_const(contexts))
                ids.append(object->objectID());
            context->reset();
            for (int n = 0; n < lines.size(); ++n)
                lines[n] = qobject_cast<TimelineMO *>(context->objectWithID(ids.at(n)));
            for (int n = 0; n < contexts.size(); ++n)
                contexts[n] = qobject_cast<AdditionContextMO *>(context->objectWithID(ids.at(lines.size() + n)));
        }
    }
    return bool(context->save());
}

// The month sums alone: each month's finished work-times' durations through an index of just
// the columns that reads.
class MonthSums {
public:
    MonthSums(SqliteDatabase &db, const QList<QDateTime> &bounds)
        : m_db(db)
    {
        (void)db.exec(QStringLiteral(
            "CREATE INDEX IF NOT EXISTS bench_month_sums ON TimeRecord(cStartDate, defunct, cState, cDuration)"));
        QStringList months;
        for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
            months.append(QStringLiteral("(%1, %2, %3)")
                              .arg(i)
                              .arg(double(bounds.at(i).toMSecsSinceEpoch()) / 1000.0, 0, 'f', 3)
                              .arg(double(bounds.at(i + 1).toMSecsSinceEpoch()) / 1000.0, 0, 'f', 3));
        }
        const QString month = QStringLiteral("FROM TimeRecord t INDEXED BY bench_month_sums WHERE t.cStartDate >= "
                                             "b.lo AND t.cStartDate < b.hi AND t.defunct = 0 AND t.cState <> 0");
        const QString head = u"WITH b(i, lo, hi) AS (VALUES " % months.join(u", ") % u") SELECT b.i, ";
        m_groupedSql = head
            % u"total(t.cDuration) FROM b JOIN TimeRecord t INDEXED BY bench_month_sums ON t.cStartDate >= b.lo AND "
              u"t.cStartDate < b.hi WHERE t.defunct = 0 AND t.cState <> 0 GROUP BY b.i";
        m_sumSql = head % u"(SELECT total(t.cDuration) " % month % u") FROM b";
        m_countSql = head % u"(SELECT count(*) " % month % u") FROM b";
    }
    // The number of work-times summed.
    qint64 count() { return run(m_countSql); }
    // The sums as SQL has them asked for: GROUP BY the month (which sorts the rows by month).
    double grouped() { return double(run(m_groupedSql)); }
    // The sums without sorting: each month on its own, straight from the index.
    double sum() { return double(run(m_sumSql)); }

private:
    qint64 run(const QString &sql)
    {
        double total = 0;
        if (auto statement = m_db.prepare(sql)) {
            while (statement->step().valueOr(false))
                total += statement->columnDouble(1);
        }
        return qint64(total);
    }
    SqliteDatabase &m_db;
    QString m_groupedSql;
    QString m_sumSql;
    QString m_countSql;
};

struct Figures {
    int size = 0;
    double report = 0;
    double sums = 0;
    double unsortedSums = 0;
};

Figures measure(const QString &folder, int total)
{
    Figures figures;
    figures.size = total;
    const QTimeZone zone("Europe/Berlin");
    QElapsedTimer timer;
    if (!QFile::exists(folder + u'/' + CoreDataController::StoreFileName)) {
        CoreDataController::setSharedCoreDataController(
            std::make_unique<CoreDataController>(folder, &VorloModel::create));
        timer.start();
        if (!fill(CoreDataController::sharedCoreDataController()->mainQueueContext(), total)) {
            say(QStringLiteral("save failed"));
            std::exit(1);
        }
        say(QStringLiteral("stored %1 work-times in %2 ms").arg(total).arg(timer.elapsed()));
    }
    // A fresh start: nothing of the store is in memory yet.
    CoreDataController::setSharedCoreDataController(nullptr);
    CoreDataController::setSharedCoreDataController(std::make_unique<CoreDataController>(folder, &VorloModel::create));
    ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    if (!context) {
        say(QStringLiteral("no store"));
        std::exit(1);
    }
    // The store keeps its sums by month; made here as the program's worker makes them after a
    // launch, and timed, so that the report reads them as a user's would.
    if (SumSummary *summary = context->persistentStoreCoordinator()->sumSummary()) {
        timer.start();
        const Result<bool> refreshed = summary->refresh(Clock::now());
        say(QStringLiteral("%1 work-times, the sums by month made in %2 ms (%3)")
                .arg(total)
                .arg(milliseconds(timer), 0, 'f', 1)
                .arg(refreshed && *refreshed ? QStringLiteral("valid") : QStringLiteral("not made")));
    }
    auto *report = context->insertNewObject<ReportMO>(ReportMO::EntityName);
    report->setDateMode(4);
    report->setGroupBy(3);
    report->setDateFromStored(QDateTime(QDate(2026, 1, 1), QTime(0, 0), zone).toUTC());
    report->setDateToStored(report->dateFromStored());

    CurrencyController *rates = CurrencyController::sharedCurrencyController();
    timer.start();
    const QList<ReportResultRow> rows = report->reportResultArrayInContext();
    const double firstRun = milliseconds(timer);
    const int read = countTimeRecords(context);
    const int queries = rates->runningQueryCount();

    QList<QDateTime> bounds;
    for (int month = 1; month <= 12; ++month)
        bounds.append(QDateTime(QDate(2026, month, 1), QTime(0, 0), zone).toUTC());
    bounds.append(QDateTime(QDate(2027, 1, 1), QTime(0, 0), zone).toUTC());
    MonthSums monthSums(context->persistentStoreCoordinator()->database(), bounds);
    const qint64 summed = monthSums.count();

    // Turn by turn, so that the machine's other work weighs on both alike.
    std::vector<double> reportTimes;
    std::vector<double> sumTimes;
    std::vector<double> unsortedTimes;
    std::vector<double> rowTimes;
    SumSummary *summary = context->persistentStoreCoordinator()->sumSummary();
    SqliteDatabase &db = context->persistentStoreCoordinator()->database();
    const auto setSummaryState = [&](SumSummary::State state) {
        if (summary)
            (void)db.exec(u"UPDATE " % summary->stateTable() % u" SET state = ?", { int(state) });
    };
    for (int round = 0; round < Repeats; ++round) {
        timer.start();
        report->reportResultArrayInContext();
        reportTimes.push_back(milliseconds(timer));
        // The same report read from the work-times, as when the sums are not (yet) kept.
        setSummaryState(SumSummary::State::Missing);
        timer.start();
        report->reportResultArrayInContext();
        rowTimes.push_back(milliseconds(timer));
        setSummaryState(SumSummary::State::Valid);
        timer.start();
        monthSums.grouped();
        sumTimes.push_back(milliseconds(timer));
        timer.start();
        monthSums.sum();
        unsortedTimes.push_back(milliseconds(timer));
    }
    figures.report = median(reportTimes);
    figures.sums = median(sumTimes);
    figures.unsortedSums = median(unsortedTimes);

    say(QStringLiteral("%1 work-times, year report by month: %2 rows, %3 work-times counted (month sums: %4)")
            .arg(total)
            .arg(rows.size())
            .arg(report->recordCount())
            .arg(summed));
    say(QStringLiteral("%1 work-times, first computation %2 ms (work-times read from the store: %3, exchange-rate "
                       "queries started: %4), total %5 s, revenue %6 %7")
            .arg(total)
            .arg(firstRun, 0, 'f', 1)
            .arg(read)
            .arg(queries)
            .arg(double(report->totalDuration()), 0, 'f', 0)
            .arg(double(report->totalRevenue()), 0, 'f', 2)
            .arg(report->currency()));

    // The journal as the main list builds it: opening it on this report, then the strip's pick
    // of the year before (the report's range moves, the rows are made again).
    {
        ListJournalRows journal(nullptr);
        journal.setCurrentReport(report);
        timer.start();
        QList<QObject *> journalRows = journal.journalRows({});
        const double opening = milliseconds(timer);
        timer.start();
        report->updateFromToForDate(QDateTime(QDate(2025, 1, 1), QTime(0, 0), zone).toUTC(), 0);
        journalRows = journal.journalRows(journalRows);
        const double moving = milliseconds(timer);
        say(QStringLiteral("%1 work-times, journal opened on the year by month: %2 ms (%3 rows); moved one year "
                           "back: %4 ms (%5 rows, %6 work-times)")
                .arg(total)
                .arg(opening, 0, 'f', 1)
                .arg(journalRows.size())
                .arg(moving, 0, 'f', 1)
                .arg(journalRows.size())
                .arg(report->recordCount()));
    }
    const double ratio = figures.unsortedSums > 0 ? figures.report / figures.unsortedSums : 0;
    say(QStringLiteral("year report by month, %1 work-times: %2 ms; month sums without their sort %3 ms: ratio %4 "
                       "(limit %5)%6")
            .arg(total)
            .arg(figures.report, 0, 'f', 2)
            .arg(figures.unsortedSums, 0, 'f', 2)
            .arg(ratio, 0, 'f', 2)
            .arg(ReportLimit, 0, 'f', 1)
            .arg(ratio <= ReportLimit ? QString() : QStringLiteral(" OVER")));
    say(QStringLiteral("%1 work-times, the year report read from the work-times instead of the sums by month: %2 ms, "
                       "ratio %3 to the month sums without their sort")
            .arg(total)
            .arg(median(rowTimes), 0, 'f', 2)
            .arg(figures.unsortedSums > 0 ? median(rowTimes) / figures.unsortedSums : 0, 0, 'f', 2));
    say(QStringLiteral("year report by month, %1 work-times, against the month sums with their sort (%2 ms): ratio %3")
            .arg(total)
            .arg(figures.sums, 0, 'f', 2)
            .arg(figures.sums > 0 ? figures.report / figures.sums : 0, 0, 'f', 2));
    CoreDataController::setSharedCoreDataController(nullptr);
    return figures;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Before the application object goes: nothing shared is left for static destruction.
    const BenchHistory::SharedTearDown tearDown;
    QLoggingCategory::setFilterRules(QStringLiteral("vorlo.*.debug=false"));
    const int total = argc > 1 ? std::max(50000, QByteArray(argv[1]).toInt()) : 1000000;
    qputenv("TZ", "Europe/Berlin");
    const QDateTime now(QDate(2026, 12, 31), QTime(12, 0), QTimeZone("Europe/Berlin"));
    Clock::setShared(std::make_unique<ManualClock>(now.toUTC()));
    NotificationCenter::setDefaultCenter(std::make_unique<NotificationCenter>());
    UserDefaults::setStandardUserDefaults(nullptr);
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->setObject(QStringLiteral("EUR"), QStringLiteral("DefaultCurrency"));
    // A service that is not there: a query is started (and fails) without leaving this machine.
    defaults->setObject(QStringLiteral("http://127.0.0.1:9/"), CurrencyKeys::ExchangeRateServiceURL);
    CurrencyController::setSharedCurrencyController(std::make_unique<CurrencyController>());

    // In memory where the machine offers it, as the other benchmarks keep their stores.
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    QTemporaryDir scratch((memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath())
        + QStringLiteral("/ReportBench-XXXXXX"));
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : scratch.path();
    for (const int size : { total / 5, total })
        measure(QDir(folder).filePath(QString::number(size)), size);
    CurrencyController::setSharedCurrencyController(nullptr);
    return 0;
}
