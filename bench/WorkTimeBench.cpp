// Times the work-time operations that run on every start, stop and list refresh, over a large
// history: they must not grow with it. Prints one line per operation and history size.

#include "BenchHistory.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "model/VorloModel.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/Predicate.h"
#include "services/DateExtended.h"
#include "store/CoreDataController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

using BenchHistory::TimelineCount;
using BenchHistory::Years;
constexpr int Repeats = 50;

// Mean milliseconds of `work` over Repeats runs.
double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Repeats; ++i)
        work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / Repeats;
}

void measure(ManagedObjectContext *context, TimelineMO *timeline, int historySize)
{
    const QDateTime now = Clock::now();
    const double startStop = timed([&]() {
        TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(QStringLiteral("Bench"), context);
        record->stopCountingWithDuration(TimeRecordMO::DurationUpToNow, TimeRecordMO::StopMode::User);
    });
    const double newest = timed([&]() { TimeRecordMO::arrayWithNewestTimeRecordsInContext(context, 0, 5); });
    const auto totals = [&](const Predicate &period) {
        // The period bounds the rows through the date index; the timeline is named by its
        // identity so that the store does not pick the timeline's index (its whole history).
        const QList<Predicate> conditions { period, Predicate::equal(QStringLiteral("timeline.buid"), timeline->buid()),
            Predicate::notEqual(ModelKeys::defunct, true) };
        float revenue = 0;
        TimeRecordMO::durationForPredicateArray(conditions, &revenue, QStringLiteral("EUR"), context);
    };
    const double day = timed([&]() { totals(DateExtended::predicateForDayCalendar(now)); });
    const double month = timed([&]() { totals(DateExtended::predicateForMonthCalendar(now)); });
    std::printf("%7d work-times: start+stop %.3f ms, newest 5 %.3f ms, day total %.3f ms, month total %.3f ms\n",
        historySize, startStop, newest, day, month);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Before the application object goes: nothing shared is left for static destruction.
    const BenchHistory::SharedTearDown tearDown;
    UserDefaults::setStandardUserDefaults(nullptr);
    UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("multiTimelineTracking"));
    QTemporaryDir dir;
    CoreDataController::setSharedCoreDataController(
        std::make_unique<CoreDataController>(dir.filePath(QStringLiteral("Vorlo")), &VorloModel::create));
    ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    if (!context)
        return 1;

    const QStringList timelineBuids = BenchHistory::makeTimelines(context);
    const QDateTime end = Clock::now();
    constexpr int Total = 200000;
    int added = 0;
    // One year of history, then all five.
    for (const int size : { Total / Years, Total }) {
        BenchHistory::addHistory(context, timelineBuids, added, size, Total, end);
        added = size;
        TimelineMO *first = TimelineMO::timelineForBuid(timelineBuids.first());
        TimelineMO::setCurrentTimeline(first);
        measure(context, first, added);
    }
    CoreDataController::setSharedCoreDataController(nullptr);
    return 0;
}
