/*
 * Gives the main window its records as QVariants that wrap object pointers, and takes the same
 * variants back for later operations. The two helpers below do the wrapping and unwrapping; a
 * variant that holds nothing or an object of another class unwraps to null, and the operation then
 * does nothing. Records are read from the main context, the current timeline from the counting
 * engine. The only state kept is the connection that reports timeline changes, which each new
 * handler replaces.
 */
#include "app/EngineWindowServices.h"

#include "engine/CountController.h"
#include "mainwindow/MainWindowController.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineLocationMO.h"
#include "model/TimelineMO.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/CoreDataController.h"
#include "windows/IdleResolveWindowController.h"

namespace {
// An empty variant yields a null QObject pointer and the cast refuses a foreign class, so one null
// test in the caller covers both cases.
template <typename T> T *objectOf(const QVariant &value)
{
    return qobject_cast<T *>(value.value<QObject *>());
}

// Null becomes an invalid variant, not a valid one with a null pointer inside, so isValid() is
// enough to tell whether there is an object.
QVariant variantOf(QObject *object)
{
    return object ? QVariant::fromValue<QObject *>(object) : QVariant();
}
} // namespace

std::optional<WorkTimeSummary> EngineWindowServices::newestTimeRecord() const
{
    ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    if (!context)
        return std::nullopt;
    const QList<TimeRecordMO *> newest = TimeRecordMO::arrayWithNewestTimeRecordsInContext(context, 0, 1);
    if (newest.isEmpty())
        return std::nullopt;
    TimeRecordMO *record = newest.first();
    return WorkTimeSummary { variantOf(record), static_cast<int>(record->cState()), record->endDate() };
}

void EngineWindowServices::beginIdleResolveSheet(const QVariant &record)
{
    auto *timeRecord = objectOf<TimeRecordMO>(record);
    if (!timeRecord)
        return;
    IdleResolveWindowController *sheet = IdleResolveWindowController::sharedWindowController();
    sheet->setTimeRecord(timeRecord);
    sheet->beginSheetForWindow(MainWindowController::sharedMainWindowController()->window());
}

EngineWindowServices::~EngineWindowServices()
{
    // The connection hangs on the managed object context, not on this object, so it would go on
    // calling the handler if it were not cut here.
    QObject::disconnect(m_timelinesChanged);
}

void EngineWindowServices::setTimelinesChangedHandler(std::function<void()> handler)
{
    // Cut before anything else, so that a new handler replaces the former one and an empty handler
    // simply ends the reports.
    QObject::disconnect(m_timelinesChanged);
    ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    if (!handler || !context)
        return;
    // Edits in the main context (the timeline popover's fields) and merges of saves elsewhere.
    m_timelinesChanged = QObject::connect(context, &ManagedObjectContext::objectsChanged, context,
        [handler = std::move(handler)](const ObjectChanges &changes) {
            for (const QList<ManagedObjectID> *ids : { &changes.inserted, &changes.updated, &changes.deleted }) {
                for (const ManagedObjectID &id : *ids) {
                    // One report per change set is enough: with three timelines updated together,
                    // the handler runs at the first match and the return leaves the whole lambda.
                    if (id.entityName() == TimelineMO::EntityName) {
                        handler();
                        return;
                    }
                }
            }
        });
}

QList<TimelineEntry> EngineWindowServices::timelines() const
{
    QList<TimelineEntry> entries;
    const QList<TimelineMO *> all = TimelineMO::allTimelinesInContext();
    for (TimelineMO *timeline : all) {
        // An archived timeline takes no new work-times, so it is not offered here.
        if (timeline->archived())
            continue;
        entries.append({ variantOf(timeline), timeline->buid(), timeline->title(), timeline->displayColor() });
    }
    return entries;
}

QVariant EngineWindowServices::currentTimeline() const
{
    return variantOf(CountController::sharedCountController()->currentTimeline());
}

void EngineWindowServices::setCurrentTimeline(const QVariant &timeline)
{
    // A variant without a timeline is ignored, so the current timeline cannot be cleared this way.
    if (auto *chosen = objectOf<TimelineMO>(timeline))
        CountController::sharedCountController()->setCurrentTimeline(chosen);
}

QList<TimelinePlaceEntry> EngineWindowServices::placesInside(const QVariant &timeline) const
{
    QList<TimelinePlaceEntry> places;
    auto *owner = objectOf<TimelineMO>(timeline);
    if (!owner)
        return places;
    const QList<TimelineLocationMO *> locations = owner->locations();
    for (TimelineLocationMO *place : locations) {
        // Only the exact value 1 counts as inside; a place with another value is left out.
        if (place->insideLocation() == 1)
            places.append({ variantOf(place), place->radius() });
    }
    return places;
}

void EngineWindowServices::setPlaceCurrentTimeline(const QVariant &place, const QString &buid)
{
    if (auto *location = objectOf<TimelineLocationMO>(place))
        location->setCurrentTimeline(buid);
}
