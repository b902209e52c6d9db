/*
 * Fills stores with repeatable work-time histories for the benchmarks. makeTimelines saves the
 * timelines and hands on only their buids, because addHistory resets the context after each batch
 * and has to look the timelines up again. prepareProgramFolders runs both through a shared data
 * controller of its own, releases it and then writes the settings. A failed save ends the process
 * with status 1, while a store that does not open or settings that cannot be written make
 * prepareProgramFolders answer false.
 */
#include "BenchHistory.h"

#include "engine/CountController.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "model/VorloModel.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/CurrencyController.h"
#include "store/CoreDataController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>

namespace {

// Keeps the order of `buids`, so an index drawn at random means the same timeline before and after
// a reset.
QList<TimelineMO *> timelinesFor(const QStringList &buids)
{
    QList<TimelineMO *> list;
    for (const QString &buid : buids)
        list.append(TimelineMO::timelineForBuid(buid));
    return list;
}

} // namespace

namespace BenchHistory {

void addHistory(ManagedObjectContext *context, const QStringList &timelineBuids, int first, int last, int total,
    const QDateTime &end)
{
    // Seconds between two starts: with a total of 10000, 157,788,000 / 10000 = 15,778.8 s, about
    // 4.4 hours. `total` must not be zero.
    const double spacing = Years * 365.25 * 86400.0 / total;
    // Seeded from `first`, so the same range gets the same durations and timelines on every run.
    QRandomGenerator random(42 + first);
    QList<TimelineMO *> timelines = timelinesFor(timelineBuids);
    for (int i = first; i < last; ++i) {
        auto record = context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setBuid(ModelObject::newBuid());
        // Number 0 starts one spacing before `end`, and number total - 1 starts the full five
        // years before it.
        record->setCStartDate(end.addMSecs(-static_cast<qint64>((i + 1) * spacing * 1000)));
        record->setCDuration(static_cast<float>(random.bounded(300, 7200)));
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setTitle(QStringLiteral("Work"));
        // Draws 0 to 29, so `timelineBuids` needs at least TimelineCount entries.
        TimelineMO *timeline = timelines.at(random.bounded(TimelineCount));
        record->setTimeline(timeline);
        record->setRevenueBase(timeline->revenuePerHour());
        record->setCurrency(timeline->currency());
        // Batches count from `first`, and the last one may be short: 10000 to 25000 saves after
        // 19999 and after 24999.
        if ((i + 1 - first) % 10000 == 0 || i + 1 == last) {
            if (!context->save()) {
                std::fprintf(stderr, "save failed\n");
                std::exit(1);
            }
            context->reset();
            // The reset has dropped the old timeline objects, so the pointers are fetched anew
            // before the next record uses one.
            timelines = timelinesFor(timelineBuids);
        }
    }
}

QStringList makeTimelines(ManagedObjectContext *context)
{
    QStringList buids;
    for (int i = 0; i < TimelineCount; ++i) {
        auto timeline = context->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        timeline->setTitle(QStringLiteral("Timeline %1").arg(i + 1));
        timeline->setRevenuePerHour(static_cast<float>(40 + i));
        timeline->setCurrency(i % 3 == 0 ? QStringLiteral("USD")
                : i % 3 == 1             ? QStringLiteral("EUR")
                                         : QStringLiteral("GBP"));
        buids.append(timeline->buid());
    }
    if (!context->save()) {
        std::fprintf(stderr, "save failed\n");
        std::exit(1);
    }
    return buids;
}

bool prepareProgramFolders(const QString &base, int count)
{
    const QString data = QDir(base).filePath(QStringLiteral("data"));
    const QString config = QDir(base).filePath(QStringLiteral("config"));
    CoreDataController::setSharedCoreDataController(
        std::make_unique<CoreDataController>(data + QStringLiteral("/Vorlo"), &VorloModel::create));
    ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    if (!context)
        return false;
    const QStringList timelines = makeTimelines(context);
    if (count > 0)
        addHistory(context, timelines, 0, count, count, Clock::now());
    // Closes this process's hold on the store before a benchmark starts the program over it;
    // `context` must not be used from here on.
    CoreDataController::setSharedCoreDataController(nullptr);
    const QString settings = config + QStringLiteral("/Vorlo/Vorlo.plist");
    // QFile creates the file but not its folders.
    QDir().mkpath(QFileInfo(settings).absolutePath());
    const auto xml = PropertyList::toXml(QVariantMap { { QStringLiteral("showWelcomeScreen"), false } });
    QFile file(settings);
    return xml && file.open(QIODevice::WriteOnly) && file.write(xml.value()) == xml.value().size();
}

void tearDownShared()
{
    CountController::resetSharedCountController();
    CurrencyController::setSharedCurrencyController(nullptr);
    CoreDataController::setSharedCoreDataController(nullptr);
    UserDefaults::setStandardUserDefaults(nullptr);
    NotificationCenter::setDefaultCenter(nullptr);
    Scheduler::setShared(nullptr);
}

} // namespace BenchHistory
