// Times the work-time operations that run on every start, stop and list refresh over stores of
// 10 000, 200 000 and 1 000 000 work-times, all open in one run and measured in turn, operation by
// operation, so that the machine's other work weighs on every size alike. They must not grow with
// the history: prints one line per store, then each figure of the largest store against the
// smallest, and the journal of a day right after a year's report against the same of the smallest store.
// Usage: WorkTimeBench [largest work-time count]
#include "BenchHistory.h"
#include "model/CountingEngineInterface.h"
#include "model/ReportMO.h"
#include "model/ReportResultRow.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "model/VorloModel.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/Predicate.h"
#include "platform/objectstore/SumSummary.h"
#include "services/DateExtended.h"
#include "store/CoreDataController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Repeats = 41;
// Each figure of the largest store may cost this many times its figure of the smallest.
constexpr double GrowthLimit = 1.5;
// What a day's work reads stays in the store's cache: after a year's report the day's journal of the
// largest store costs about what it costs alone.
constexpr double FlatLimit = 1.15;

void mustSave(ManagedObjectContext *context)
{
    if (!context->save()) {
        std::fprintf(stderr, "save failed\n");
        std::exit(1);
    }
}

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The median, so that a run the machine held up does not count.
double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::nth_element(samples.begin(), samples.begin() + qsizetype(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
}

// Each store's timeline takes the new work-times of its own store.
class BenchEngine : public CountingEngineInterface {
public:
    TimelineMO *timeline = nullptr;
    void removeFromCountingRecords(TimeRecordMO *) override { }
    void publishStopForTimeRecord(TimeRecordMO *) override { }
    TimelineMO *currentTimeline() override { return timeline; }
    ExtensionInterface *extensionWithUUID(const QString &) override { return nullptr; }
    QDateTime lastWorkingTimeOfDayForTimeRecord(TimeRecordMO *) override { return {}; }
};

struct Store {
    int size = 0;
    std::unique_ptr<CoreDataController> owned; // the largest store's is the shared one
    CoreDataController *controller = nullptr;
    ManagedObjectContext *context = nullptr;
    TimelineMO *timeline = nullptr;
    ReportMO *journal = nullptr;
    ReportMO *yearReport = nullptr; // last year by month, as the journal shows it
    int journalCount = 0;
    std::vector<double> startSave, stopSave, newest, journalDay, journalAfterReport, dayTotal, monthTotal;
};

void copyStore(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &suffix : { QString(), QStringLiteral("-wal") }) {
        const QString name = CoreDataController::StoreFileName + suffix;
        if (QFile::exists(from + u'/' + name) && !QFile::copy(from + u'/' + name, to + u'/' + name)) {
            std::fprintf(stderr, "copy failed\n");
            std::exit(1);
        }
    }
}

void compare(
    const char *what, double largest, double smallest, int largestSize, int smallestSize, double limit = GrowthLimit)
{
    const double ratio = smallest > 0 ? largest / smallest : 0;
    std::printf("growth of %s: %.3f ms at %d / %.3f ms at %d = %.2f (limit %.2f)%s\n", what, largest, largestSize,
        smallest, smallestSize, ratio, limit, ratio <= limit ? "" : " OVER");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Before the application object goes: nothing shared is left for static destruction.
    const BenchHistory::SharedTearDown tearDown;
    QLoggingCategory::setFilterRules(QStringLiteral("vorlo.*.debug=false"));
    const int total = argc > 1 ? std::max(100000, QByteArray(argv[1]).toInt()) : 1000000;
    UserDefaults::setStandardUserDefaults(nullptr);
    UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("multiTimelineTracking"));
    // In memory where the machine offers it: the disk's flush at each save, the same at every size
    // and at the whim of whatever else writes to the disk, would hide what the program does.
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString base = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/WorkTimeBench-XXXXXX"));
    std::printf("stores in %s\n", qPrintable(dir.path()));

    // One history, copied aside as it reaches each size: the newest 10 000, then 200 000, then all,
    // at one density.
    const int sizes[] = { 10000, total / 5, total };
    const QString filling = dir.filePath(QStringLiteral("filling"));
    QStringList timelineBuids;
    const QDateTime end = Clock::now();
    int added = 0;
    std::vector<Store> stores;
    for (const int size : sizes) {
        CoreDataController::setSharedCoreDataController(
            std::make_unique<CoreDataController>(filling, &VorloModel::create));
        ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
        if (!context)
            return 1;
        if (timelineBuids.isEmpty())
            timelineBuids = BenchHistory::makeTimelines(context);
        BenchHistory::addHistory(context, timelineBuids, added, size, total, end);
        added = size;
        CoreDataController::setSharedCoreDataController(nullptr);
        Store store;
        store.size = size;
        const QString folder = size == total ? filling : dir.filePath(QString::number(size));
        if (size != total)
            copyStore(filling, folder);
        auto controller = std::make_unique<CoreDataController>(folder, &VorloModel::create);
        store.controller = controller.get();
        if (size == total)
            CoreDataController::setSharedCoreDataController(std::move(controller));
        else
            store.owned = std::move(controller);
        stores.push_back(std::move(store));
    }

    const auto engine = std::make_shared<BenchEngine>();
    CountingEngineInterface::setShared(engine);
    for (Store &store : stores) {
        store.context = store.controller->mainQueueContext();
        if (!store.context)
            return 1;
        // The sums by month, as the program's worker makes them after a launch.
        if (SumSummary *summary = store.context->persistentStoreCoordinator()->sumSummary())
            (void)summary->refresh(Clock::now());
        // Timed saves only.
        store.context->setAutosave(Autosave::Off);
        store.timeline
            = qobject_cast<TimelineMO *>(store.context
                                             ->executeFetchRequest(FetchRequest::forEntity(TimelineMO::EntityName,
                                                 Predicate::equal(ModelKeys::buid, timelineBuids.first())))
                                             ->value(0));
        // The journal's first report: today's work-times, one row each.
        store.journal = store.context->insertNewObject<ReportMO>(ReportMO::EntityName);
        store.journal->setDateMode(int(ReportMO::ReportPeriod::Day));
        store.journal->setGroupBy(int(ReportMO::ReportPeriod::None));
        store.yearReport = store.context->insertNewObject<ReportMO>(ReportMO::EntityName);
        store.yearReport->setDateMode(int(ReportMO::ReportPeriod::Year));
        store.yearReport->setGroupBy(int(ReportMO::ReportPeriod::Month));
        const QDate lastYear(Clock::now().date().year() - 1, 1, 1);
        store.yearReport->setDateFromStored(QDateTime(lastYear, QTime(0, 0)).toUTC());
        store.yearReport->setDateToStored(store.yearReport->dateFromStored());
        mustSave(store.context);
        // Once before timing: what a launch reads once is not a save's cost.
        engine->timeline = store.timeline;
        TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(QStringLiteral("Bench"), store.context);
        mustSave(store.context);
        record->stopCountingWithDuration(TimeRecordMO::DurationUpToNow, TimeRecordMO::StopMode::User);
        mustSave(store.context);
    }

    const QDateTime now = Clock::now();
    const auto totals = [&](Store &store, const Predicate &period) {
        const QList<Predicate> conditions { period,
            Predicate::equal(ModelKeys::timeline, QVariant::fromValue<ManagedObject *>(store.timeline)),
            Predicate::notEqual(ModelKeys::defunct, true) };
        float revenue = 0;
        TimeRecordMO::durationForPredicateArray(conditions, &revenue, QStringLiteral("EUR"), store.context);
    };
    QElapsedTimer timer;
    // Every operation on each store in turn, the reading ones before any new work-time.
    for (int round = 0; round < Repeats; ++round) {
        for (Store &store : stores) {
            timer.start();
            TimeRecordMO::arrayWithNewestTimeRecordsInContext(store.context, 0, 5);
            store.newest.push_back(milliseconds(timer));
            timer.start();
            store.journal->reportResultArrayInContext(store.context);
            store.journalDay.push_back(milliseconds(timer));
            store.journalCount = store.journal->recordCount();
            timer.start();
            totals(store, DateExtended::predicateForDayCalendar(now));
            store.dayTotal.push_back(milliseconds(timer));
            timer.start();
            totals(store, DateExtended::predicateForMonthCalendar(now));
            store.monthTotal.push_back(milliseconds(timer));
        }
    }
    // The journal of the day right after a year's report has been read, as when the user goes
    // back from the year to today: the day's pages must still be in the store's cache.
    for (int round = 0; round < Repeats; ++round) {
        for (Store &store : stores) {
            store.yearReport->reportResultArrayInContext(store.context);
            timer.start();
            store.journal->reportResultArrayInContext(store.context);
            store.journalAfterReport.push_back(milliseconds(timer));
        }
    }
    for (int round = 0; round < Repeats; ++round) {
        for (Store &store : stores) {
            engine->timeline = store.timeline;
            timer.start();
            TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(QStringLiteral("Bench"), store.context);
            mustSave(store.context);
            store.startSave.push_back(milliseconds(timer));
            timer.start();
            record->stopCountingWithDuration(TimeRecordMO::DurationUpToNow, TimeRecordMO::StopMode::User);
            mustSave(store.context);
            store.stopSave.push_back(milliseconds(timer));
        }
    }
    for (const Store &store : stores) {
        std::printf("%7d work-times: start+save %.3f ms, stop+save %.3f ms, newest 5 %.3f ms, journal of a day "
                    "%.3f ms (%d work-times), after a year's report %.3f ms, day total %.3f ms, month total %.3f ms\n",
            store.size, median(store.startSave), median(store.stopSave), median(store.newest), median(store.journalDay),
            store.journalCount, median(store.journalAfterReport), median(store.dayTotal), median(store.monthTotal));
    }
    const Store &small = stores.front();
    const Store &large = stores.back();
    compare("start+save", median(large.startSave), median(small.startSave), large.size, small.size);
    compare("stop+save", median(large.stopSave), median(small.stopSave), large.size, small.size);
    compare("the journal of a day", median(large.journalDay), median(small.journalDay), large.size, small.size);
    compare("the journal of a day after a year's report", median(large.journalAfterReport),
        median(small.journalAfterReport), large.size, small.size, FlatLimit);
    compare("the newest five", median(large.newest), median(small.newest), large.size, small.size);
    compare("a day's total", median(large.dayTotal), median(small.dayTotal), large.size, small.size);
    compare("a month's total", median(large.monthTotal), median(small.monthTotal), large.size, small.size);
    std::fflush(stdout);
    CountingEngineInterface::setShared(nullptr);
    stores.clear();
    CoreDataController::setSharedCoreDataController(nullptr);
    return 0;
}
