// Computes a year report grouped by month over five years of work-times and prints how long
// it took, how many work-times were read from the store and how many exchange-rate queries it
// started. Usage: ReportBench [work-time count] [store folder]; a folder that already holds a
// store is used as it is, so repeated runs skip the filling.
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
#include "services/CurrencyController.h"
#include "services/CurrencyItem.h"
#include "store/CoreDataController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimeZone>

#include <cstdio>

namespace {
void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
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
        if (i % 20000 == 19999 && !context->save())
            return false;
    }
    return bool(context->save());
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Before the application object goes: nothing shared is left for static destruction.
    const BenchHistory::SharedTearDown tearDown;
    QLoggingCategory::setFilterRules(QStringLiteral("vorlo.*.debug=false"));
    const int total = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    const QTimeZone zone("Europe/Berlin");
    qputenv("TZ", "Europe/Berlin");
    const QDateTime now(QDate(2026, 12, 31), QTime(12, 0), zone);
    Clock::setShared(std::make_unique<ManualClock>(now.toUTC()));
    NotificationCenter::setDefaultCenter(std::make_unique<NotificationCenter>());
    UserDefaults::setStandardUserDefaults(nullptr);
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->setObject(QStringLiteral("EUR"), QStringLiteral("DefaultCurrency"));
    // A service that is not there: a query is started (and fails) without leaving this machine.
    defaults->setObject(QStringLiteral("http://127.0.0.1:9/"), CurrencyKeys::ExchangeRateServiceURL);
    CurrencyController::setSharedCurrencyController(std::make_unique<CurrencyController>());

    QTemporaryDir scratch;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : scratch.path();
    const bool filled = QFile::exists(folder + u'/' + CoreDataController::StoreFileName);
    CoreDataController::setSharedCoreDataController(std::make_unique<CoreDataController>(folder, &VorloModel::create));
    ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    if (!context) {
        say(QStringLiteral("no store"));
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    if (!filled) {
        if (!fill(context, total)) {
            say(QStringLiteral("save failed"));
            return 1;
        }
        say(QStringLiteral("stored %1 work-times in %2 ms").arg(total).arg(timer.elapsed()));
    }

    // A fresh start: nothing of the store is in memory yet.
    CoreDataController::setSharedCoreDataController(nullptr);
    CoreDataController::setSharedCoreDataController(std::make_unique<CoreDataController>(folder, &VorloModel::create));
    context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    auto *report = context->insertNewObject<ReportMO>(ReportMO::EntityName);
    report->setDateMode(4);
    report->setGroupBy(3);
    report->setDateFromStored(QDateTime(QDate(2026, 1, 1), QTime(0, 0), zone).toUTC());
    report->setDateToStored(report->dateFromStored());

    CurrencyController *rates = CurrencyController::sharedCurrencyController();
    // For comparison: the bare fetch of the year's rows in a context of its own.
    qint64 bareFetch = 0;
    {
        ManagedObjectContext probe(context->persistentStoreCoordinator());
        timer.restart();
        const Predicate year
            = Predicate::compare(ModelKeys::cStartDate, Predicate::Operator::GreaterOrEqual, report->dateFrom())
            && Predicate::compare(ModelKeys::cStartDate, Predicate::Operator::Less, report->dateTo());
        const auto fetched = probe.executeFetchRequest(FetchRequest::forEntity(TimeRecordMO::EntityName, year));
        bareFetch = timer.elapsed();
        if (!fetched)
            say(QStringLiteral("bare fetch failed"));
    }
    timer.restart();
    const QList<ReportResultRow> rows = report->reportResultArrayInContext();
    const qint64 firstRun = timer.elapsed();
    const int read = countTimeRecords(context);
    const int queries = rates->runningQueryCount();
    timer.restart();
    report->reportResultArrayInContext();
    const qint64 secondRun = timer.elapsed();

    say(QStringLiteral("year report by month: %1 rows, %2 work-times counted")
            .arg(rows.size())
            .arg(report->recordCount()));
    say(QStringLiteral("first computation %1 ms (work-times read from the store: %2), again %3 ms")
            .arg(firstRun)
            .arg(read)
            .arg(secondRun));
    say(QStringLiteral("bare fetch of the same rows: %1 ms").arg(bareFetch));
    say(QStringLiteral("exchange-rate queries started: %1").arg(queries));
    say(QStringLiteral("total %1 s, revenue %2 %3")
            .arg(double(report->totalDuration()), 0, 'f', 0)
            .arg(double(report->totalRevenue()), 0, 'f', 2)
            .arg(report->currency()));

    // The journal as the main list builds it: opening it on this report, then the strip's pick
    // of the year before (the report's range moves, the rows are made again).
    ListJournalRows journal(nullptr);
    journal.setCurrentReport(report);
    timer.restart();
    QList<QObject *> journalRows = journal.journalRows({});
    const qint64 opening = timer.elapsed();
    timer.restart();
    report->updateFromToForDate(QDateTime(QDate(2025, 1, 1), QTime(0, 0), zone).toUTC(), 0);
    journalRows = journal.journalRows(journalRows);
    const qint64 moving = timer.elapsed();
    say(QStringLiteral("journal opened on the year by month: %1 ms (%2 rows); moved one year back: %3 ms (%4 rows, "
                       "%5 work-times)")
            .arg(opening)
            .arg(journalRows.size())
            .arg(moving)
            .arg(journalRows.size())
            .arg(report->recordCount()));

    CoreDataController::setSharedCoreDataController(nullptr);
    CurrencyController::setSharedCurrencyController(nullptr);
    return 0;
}
