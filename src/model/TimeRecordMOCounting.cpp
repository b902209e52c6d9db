// Starting, stopping and continuing work-times, and the places they start and end at.

#include "model/TimeRecordMO.h"

#include "model/AdditionContextMO.h"
#include "model/AdditionEventMO.h"
#include "model/AdditionJourneyMO.h"
#include "model/AdditionLocationMO.h"
#include "model/AdditionSourcesInterface.h"
#include "model/CountableItemInterface.h"
#include "model/CountingEngineInterface.h"
#include "model/LocationInterface.h"
#include "model/LocationMO.h"
#include "model/ModelLog.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/ManagedObjectExtended.h"
#include "store/ModelNotifications.h"

#include <QPointer>

#include <algorithm>

namespace {

namespace K = ModelKeys;

// When set, a new work-time does not inherit timeline, rate and currency from the previous one;
// finishStart() then gives it those of the current timeline.
const QString UseSelectedTimelineKey = QStringLiteral("UseSelectedTimeline");
const QString MultiTimelineTrackingKey = QStringLiteral("multiTimelineTracking");

// A journey is added only when the end lies farther from the start place than its radius;
// closer than this counts as no distance at all (position noise).
constexpr double JourneyNoiseMetres = 20.0;

// Negative when `to` lies before `from`, and 0 when either date is invalid, as QDateTime answers;
// callers that store the result clamp it. 90500 ms gives 90.5. A float holds whole seconds exactly
// only up to 16777216, about 194 days.
float secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return static_cast<float>(from.msecsTo(to) / 1000.0);
}

// Timeline, rate and currency of an earlier work-time; nothing without one.
void takeTimelineRateAndCurrency(TimeRecordMO *record, const TimeRecordMO *from)
{
    // Without an earlier work-time nothing is touched, which leaves the choice to finishStart().
    if (!from)
        return;
    // An earlier work-time may itself have no timeline. finishStart() then finds none here and
    // overwrites the rate and currency copied below as well.
    record->setTimeline(from->timeline());
    record->setRevenueBase(from->revenueBase());
    record->setCurrency(from->currency());
}

// The same timeline as an object of `context`. A relationship must join objects of one context, so
// one that belongs elsewhere is looked up again by its id. Null stays null.
TimelineMO *timelineInContext(TimelineMO *timeline, ManagedObjectContext *context)
{
    if (!timeline || timeline->managedObjectContext() == context)
        return timeline;
    return qobject_cast<TimelineMO *>(context->objectWithID(timeline->objectID()));
}

// The engine's timeline comes first; the model's own answer serves only while no engine is
// registered. Either may live in another context, hence the translation.
TimelineMO *currentTimelineFor(ManagedObjectContext *context)
{
    const std::shared_ptr<CountingEngineInterface> engine = CountingEngineInterface::shared();
    return timelineInContext(engine ? engine->currentTimeline() : TimelineMO::currentTimeline(), context);
}

// Compares the class itself, so a subclass does not match. The static_casts in
// startCountingWithAddition() rely on this check.
bool isExactly(const QObject *object, const QMetaObject &metaObject)
{
    return object->metaObject() == &metaObject;
}

// The kinds of addition a continued work-time carries over; places and journeys stay behind.
bool isContinuable(const AdditionMO *addition)
{
    static const QStringList classes { QStringLiteral("AdditionReminderMO"), QStringLiteral("AdditionEventMO"),
        QStringLiteral("AdditionContextMO"), QStringLiteral("AdditionThingsMO") };
    return classes.contains(addition->nameOfClass());
}

// Only Place changes what finishStart() does; Text and Other are treated alike.
enum class StartKind { Text, Other, Place };

// A counting work-time that starts now, with length 0 and the default title, not yet on a timeline
// chosen here. Callers replace the title and pass the result to finishStart(), which settles the
// timeline and stops the others. Null when there is no context or the insertion fails.
TimeRecordMO *insertCountingRecord(ManagedObjectContext *context)
{
    if (!context)
        return nullptr;
    auto record = context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
    if (!record)
        return nullptr;
    // An id that the insertion has already given is kept.
    if (record->buid().isEmpty())
        record->setBuid(ModelObject::newBuid());
    record->setTitle(TimeRecordMO::DefaultTitle);
    record->setCStartDate(Clock::now());
    record->setCDuration(0);
    // Must be set before finishStart(): addCurrentLocation() looks at counting() to decide between
    // a start place and a journey.
    record->setCState(TimeRecordMO::WorkTimeState::Counting);
    record->setRevenueFixed(false);
    record->setAdditionalInfo(TimeRecordMO::currentAdditionalInfo());
    return record;
}

// The steps after the item has been looked at.
TimeRecordMO *finishStart(TimeRecordMO *record, StartKind kind, ManagedObjectContext *context)
{
    // A work-time started on a place already has that place linked, so the current position is not
    // asked for as a second one.
    if (kind != StartKind::Place)
        record->addCurrentLocation();
    // Timeline, rate and currency are taken together, so that the rate always matches the
    // timeline. With no current timeline the work-time stays without one.
    if (!record->timeline()) {
        if (TimelineMO *timeline = currentTimelineFor(context)) {
            record->setTimeline(timeline);
            record->setRevenueBase(timeline->revenuePerHour());
            record->setCurrency(timeline->currency());
        }
    }
    // Comes after the timeline is settled, because with separate tracking per timeline the running
    // work-times are compared with this one's timeline.
    TimeRecordMO::stopCountingWithTimeRecord(record, context);
    ManagedObjectExtended::sync(record);
    qCDebug(lcModel) << "work-time" << record->objectID().pk() << "started";
    return record;
}

// Links the addition of a list item as the item's kind asks; answers the previous work-time
// whose timeline, rate and currency the new one takes.
const TimeRecordMO *startOnItem(TimeRecordMO *record, CountableItemInterface *item, ManagedObjectContext *context)
{
    using Kind = CountableItemInterface::Kind;
    const Kind kind = item->countableKind();
    // Answered before an addition is asked for: such an item brings only its title, and the null
    // answer leads to the current timeline.
    if (kind == Kind::NewWorkTime) {
        record->setTitle(item->countingTitle());
        return nullptr;
    }
    AdditionMO *addition = item->additionForCountingInContext(context);
    const TimeRecordMO *previous = addition ? addition->lastTimeRecord() : nullptr;
    switch (kind) {
    case Kind::Reminder:
    case Kind::Event:
    case Kind::Things:
        // Without an addition the work-time still gets the item's title and main addition type;
        // only the link and the snapshot are left out.
        if (addition) {
            addition->makeSnapshot();
            record->addAdditionsObject(addition);
            item->setAddition(addition);
        }
        record->setTitle(item->countingTitle());
        record->setMainAdditionType(kind == Kind::Reminder ? TimeRecordMO::MainAdditionType::Reminder
                : kind == Kind::Event                      ? TimeRecordMO::MainAdditionType::Event
                                                           : TimeRecordMO::MainAdditionType::Things);
        break;
    case Kind::Location: {
        const auto place = qobject_cast<AdditionLocationMO *>(addition);
        record->addAdditionsObject(addition);
        // A missing place or location gives an empty title, not the default one set at insertion.
        const LocationMO *location = place ? place->location() : nullptr;
        record->setTitle(location ? location->title() : QString());
        record->setMainAdditionType(TimeRecordMO::MainAdditionType::Location);
        break;
    }
    // The early return above has handled this kind already.
    case Kind::NewWorkTime:
        break;
    }
    return previous;
}

} // namespace

// A text has no earlier work-time to inherit from, so timeline, rate and currency come from the
// current timeline whatever the settings say.
TimeRecordMO *TimeRecordMO::startCountingWithAddition(const QString &text, ManagedObjectContext *context)
{
    // Starting and stopping are the engine's work, not edits that undo takes back.
    const UndoManager::Scope engineWork(context, UndoManager::Scope::Kind::Barrier);
    TimeRecordMO *record = insertCountingRecord(context);
    if (!record)
        return nullptr;
    record->setTitle(text);
    return finishStart(record, StartKind::Text, context);
}

// The exact model classes are tested first and the item interface last. Each branch sets title and
// links, and names the earlier work-time to inherit from; the shared steps then follow in
// finishStart().
TimeRecordMO *TimeRecordMO::startCountingWithAddition(QObject *addition, ManagedObjectContext *context)
{
    const UndoManager::Scope engineWork(context, UndoManager::Scope::Kind::Barrier);
    TimeRecordMO *record = insertCountingRecord(context);
    if (!record)
        return nullptr;
    const bool useSelectedTimeline = UserDefaults::standardUserDefaults()->boolForKey(UseSelectedTimelineKey);
    StartKind kind = StartKind::Other;
    const TimeRecordMO *previous = nullptr;

    if (!addition) {
        // An untitled work-time.
    } else if (isExactly(addition, TimeRecordMO::staticMetaObject)) {
        auto old = static_cast<TimeRecordMO *>(addition);
        record->cloneWithRecord(old);
        record->setTitle(old->title());
        // cloneWithRecord() copies no timeline, rate or currency; they follow through `previous`.
        previous = old;
    } else if (isExactly(addition, AdditionContextMO::staticMetaObject)) {
        auto contextAddition = static_cast<AdditionContextMO *>(addition);
        record->addAdditionsObject(contextAddition);
        record->setTitle(contextAddition->title());
        record->setMainAdditionType(MainAdditionType::Context);
        previous = contextAddition->lastTimeRecord();
    } else if (auto item = dynamic_cast<CountableItemInterface *>(addition)) {
        if (item->countableKind() == CountableItemInterface::Kind::Location)
            kind = StartKind::Place;
        previous = startOnItem(record, item, context);
    }
    // Example: the earlier work-time is on timeline A at 50 an hour, the current timeline is B at
    // 80. With the setting off the new one gets A and 50; with it on, B and 80.
    if (!useSelectedTimeline)
        takeTimelineRateAndCurrency(record, previous);
    return finishStart(record, kind, context);
}

void TimeRecordMO::stopCountingWithTimeRecord(TimeRecordMO *record, ManagedObjectContext *context)
{
    if (!record || !context)
        return;
    // Only the state narrows the fetch (its index holds few counting rows); the timeline is
    // compared here, so that the store does not walk the timeline's whole history instead.
    const Predicate counting = Predicate::equal(K::cState, static_cast<int>(WorkTimeState::Counting))
        && Predicate::notEqual(K::defunct, true);
    const Result<QList<ManagedObject *>> running
        = context->executeFetchRequest(FetchRequest::forEntity(EntityName, counting));
    // A failed fetch leaves the others running; the new work-time is started all the same.
    if (!running) {
        qCWarning(lcModel) << "running work-times not fetched:" << running.error().description;
        return;
    }
    const bool sameTimelineOnly = UserDefaults::standardUserDefaults()->boolForKey(MultiTimelineTrackingKey);
    // One start serves for all, so each stopped work-time ends where the new one begins, however
    // long the loop takes. One begun at 09:00 gets 5400 seconds when the new one starts at 10:30.
    const QDateTime newStart = record->cStartDate();
    for (ManagedObject *object : running.value()) {
        auto other = qobject_cast<TimeRecordMO *>(object);
        // The fetch may also find the new work-time, which is counting already; it must not stop
        // itself.
        if (!other || other == record || (sameTimelineOnly && other->timeline() != record->timeline()))
            continue;
        // One that started after the new one (a clock set back) ends with no length, not a negative one.
        other->stopCountingWithDuration(std::max(0.0f, secondsBetween(other->cStartDate(), newStart)), StopMode::User);
        ManagedObjectExtended::sync(other);
    }
}

// The order matters: first state and duration, then the event adjustment that may replace them,
// then leaving the engine and the sync, and last the published stop, so that listeners meet the
// final times.
bool TimeRecordMO::stopCountingWithDuration(float duration, StopMode mode)
{
    const UndoManager::Scope engineWork(managedObjectContext(), UndoManager::Scope::Kind::Barrier);
    const int modeValue = static_cast<int>(mode);
    // Clearing bit 2 pairs the modes: 0 and 2 become 0, which is stopped; 1 and 3 become 1, which
    // is idle. The same test below decides whether the stop is published.
    setCState((modeValue & ~2) != 0 ? WorkTimeState::Idle : WorkTimeState::Stopped);
    if (duration == DurationUpToNow)
        duration = secondsBetween(cStartDate(), Clock::now());
    // -2 and less keep the stored seconds. Other negative values, such as -1.5 or a start that
    // lies in the future, are stored as 0.
    if (duration > DurationKept)
        setCDuration(std::max(0.0f, duration));

    if (mainAdditionType() == static_cast<int>(MainAdditionType::Event)) {
        const std::shared_ptr<AdditionSourcesInterface> sources = AdditionSourcesInterface::shared();
        auto event = qobject_cast<AdditionEventMO *>(additionWithClassName(QStringLiteral("AdditionEventMO")));
        if (sources && event) {
            switch (sources->eventAdjustment()) {
            case AdditionSourcesInterface::EventAdjustment::EventTakesWorkTime:
                // Needs the state and duration stored above, since the event receives the final
                // end.
                sources->setEventTimesForAddition(event, { cStartDate(), endDate() });
                break;
            case AdditionSourcesInterface::EventAdjustment::WorkTimeTakesEvent:
                // Event times replace both start and duration, even when the caller asked to keep
                // the duration: an event from 14:00 to 15:30 gives 5400 seconds. When the event
                // has no times to offer, the work-time stays as it is.
                if (const auto times = sources->eventTimesForAddition(event)) {
                    setCStartDate(times->start);
                    setCDuration(std::max(0.0f, secondsBetween(times->start, times->end)));
                    // The start may have moved, so items written by extensions have to follow.
                    updateExtension();
                }
                break;
            case AdditionSourcesInterface::EventAdjustment::None:
                break;
            }
        }
    }

    const std::shared_ptr<CountingEngineInterface> engine = CountingEngineInterface::shared();
    if (engine)
        engine->removeFromCountingRecords(this);
    ManagedObjectExtended::sync(this);
    if ((modeValue & ~2) == 0 && engine)
        engine->publishStopForTimeRecord(this);
    qCDebug(lcModel) << "work-time" << objectID().pk() << "stopped, mode" << modeValue;
    return true;
}

// Times, state, timeline, rate and currency are not copied. Without additions on the old
// work-time, that one is changed too, as both get a shared new context.
void TimeRecordMO::cloneWithRecord(TimeRecordMO *record)
{
    if (!record)
        return;
    setTitle(record->title());
    setNote(record->note());
    setUrl(record->url());
    setRevenueFixed(record->revenueFixed());
    setMainAdditionType(record->mainAdditionType());

    const QList<AdditionMO *> additions = record->additions();
    // Any addition at all ends the method here, even when only places or journeys are linked and
    // none is carried over; no context is made then.
    if (!additions.isEmpty()) {
        for (AdditionMO *addition : additions) {
            if (isContinuable(addition))
                addAdditionsObject(addition);
        }
        return;
    }
    // A work-time without addition turns its title into a context both work-times share.
    ManagedObjectContext *context = managedObjectContext();
    auto contextAddition
        = context ? context->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName) : nullptr;
    if (!contextAddition)
        return;
    contextAddition->setTitle(record->title());
    // Offered in the main list, so that the new context can be started on again.
    contextAddition->setFavorite(true);
    addAdditionsObject(contextAddition);
    // Linking the old work-time too means that continuing it again finds this context and makes no
    // second one.
    record->addAdditionsObject(contextAddition);
    setMainAdditionType(MainAdditionType::Context);
    record->setMainAdditionType(MainAdditionType::Context);
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
}

// Returns before the position is known. The refresh flag stays set from the request until its
// handler has run.
void TimeRecordMO::addCurrentLocation()
{
    const std::shared_ptr<LocationInterface> places = LocationInterface::shared();
    if (!places || !places->activated())
        return;
    // The work-time may be deleted before the position arrives; the guard is then null and the
    // handlers do nothing.
    QPointer<TimeRecordMO> guard(this);
    if (counting()) {
        if (!places->trackOnStart())
            return;
        setRefreshInformation(true);
        places->requestCurrentLocationWithcompletionHandler([guard, places](const Result<GeoPoint> &location) {
            if (!guard)
                return;
            // The place belongs to the start: not an edit of the user's.
            const UndoManager::Scope aside(guard->managedObjectContext(), UndoManager::Scope::Kind::Aside);
            // A failed request links nothing, but the flag is still cleared below.
            if (location) {
                if (AdditionLocationMO *place = places->additionForLocation(*location, guard->managedObjectContext()))
                    guard->addAdditionsObject(place);
            }
            guard->setRefreshInformation(false);
        });
        return;
    }
    // A journey needs a start place to measure from; without one no position is requested.
    auto start = qobject_cast<AdditionLocationMO *>(additionWithClassName(QStringLiteral("AdditionLocationMO")));
    if (!places->trackJourneys() || !start)
        return;
    setRefreshInformation(true);
    // Guarded separately, as the start place can vanish while the work-time remains; no journey is
    // added then.
    QPointer<AdditionLocationMO> startGuard(start);
    places->requestCurrentLocationWithcompletionHandler([guard, startGuard, places](const Result<GeoPoint> &location) {
        if (!guard)
            return;
        const UndoManager::Scope aside(guard->managedObjectContext(), UndoManager::Scope::Kind::Aside);
        const LocationMO *startPlace = startGuard ? startGuard->location() : nullptr;
        if (location && startPlace) {
            double distance = GeoPoint { startPlace->latitude(), startPlace->longitude() }.distanceTo(*location);
            if (distance < JourneyNoiseMetres)
                distance = 0;
            // Without a radius the limit is 0: 15 metres count as 0 and add nothing, 25 metres add
            // a journey. With a radius of 100, 80 metres add nothing, and neither do exactly 100.
            if (distance > startPlace->radius().value_or(0)) {
                if (AdditionJourneyMO *journey = places->journeyForLocation(*location, guard->managedObjectContext()))
                    guard->addAdditionsObject(journey);
            }
        }
        guard->setRefreshInformation(false);
    });
}
