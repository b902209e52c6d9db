// Times the work-time operations that run on every start, stop and list refresh, over a large
// history: they must not grow with it. Prints one line per operation and history size.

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

constexpr int TimelineCount = 30;
constexpr int Years = 5;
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

QList<TimelineMO *> timelinesFor(const QStringList &buids)
{
    QList<TimelineMO *> list;
    for (const QString &buid : buids)
        list.append(TimelineMO::timelineForBuid(buid));
    return list;
}

// Adds the work-times numbered [first, last) of a history of `total` over the five years
// before `end`, newest first at an even density, so that a shorter history is the most recent
// part of the longer one. Saves in batches and drops the objects again so that memory stays flat.
void addHistory(ManagedObjectContext *context, const QStringList &timelineBuids, int first, int last, int total,
    const QDateTime &end)
{
    const double spacing = Years * 365.25 * 86400.0 / total;
    QRandomGenerator random(42 + first);
    QList<TimelineMO *> timelines = timelinesFor(timelineBuids);
    for (int i = first; i < last; ++i) {
        auto record = context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setBuid(ModelObject::newBuid());
        record->setCStartDate(end.addMSecs(-static_cast<qint64>((i + 1) * spacing * 1000)));
        record->setCDuration(static_cast<float>(random.bounded(300, 7200)));
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setTitle(QStringLiteral("Work"));
        TimelineMO *timeline = timelines.at(random.bounded(TimelineCount));
        record->setTimeline(timeline);
        record->setRevenueBase(timeline->revenuePerHour());
        record->setCurrency(timeline->currency());
        if ((i + 1 - first) % 10000 == 0 || i + 1 == last) {
            if (!context->save()) {
                std::fprintf(stderr, "save failed\n");
                std::exit(1);
            }
            context->reset();
            timelines = timelinesFor(timelineBuids);
        }
    }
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
    UserDefaults::setStandardUserDefaults(nullptr);
    UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("multiTimelineTracking"));
    QTemporaryDir dir;
    CoreDataController::setSharedCoreDataController(
        std::make_unique<CoreDataController>(dir.filePath(QStringLiteral("Vorlo")), &VorloModel::create));
    ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    if (!context)
        return 1;

    QStringList timelineBuids;
    for (int i = 0; i < TimelineCount; ++i) {
        auto timeline = context->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        timeline->setTitle(QStringLiteral("Timeline %1").arg(i + 1));
        timeline->setRevenuePerHour(static_cast<float>(40 + i));
        timeline->setCurrency(i % 3 == 0 ? QStringLiteral("USD") : QStringLiteral("EUR"));
        timelineBuids.append(timeline->buid());
    }
    if (!context->save())
        return 1;
    const QDateTime end = Clock::now();
    constexpr int Total = 200000;
    int added = 0;
    // One year of history, then all five.
    for (const int size : { Total / Years, Total }) {
        addHistory(context, timelineBuids, added, size, Total, end);
        added = size;
        const QList<TimelineMO *> current = timelinesFor(timelineBuids);
        TimelineMO::setCurrentTimeline(current.first());
        measure(context, current.first(), added);
    }
    CoreDataController::setSharedCoreDataController(nullptr);
    return 0;
}
