// The current timeline: the stored default, or while the user is inside timeline places and
// "showLocationTimelines" is on, the one the place last had.

#include "engine/CountController.h"

#include "model/ModelKeys.h"
#include "model/TimelineLocationMO.h"
#include "model/TimelineMO.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/DefaultsKeys.h"
#include "store/ManagedObjectExtended.h"

#include <algorithm>

namespace {

bool locationTimelinesOn()
{
    return UserDefaults::standardUserDefaults()->boolForKey(DefaultsKeys::ShowLocationTimelines);
}

// Drops null and defunct timelines, then sorts by descending display position: 1, 3, 2 becomes 3,
// 2, 1, so the first is the one with the highest position. Equal positions keep their order.
QList<TimelineMO *> liveTimelinesOf(const TimelineLocationMO *place)
{
    QList<TimelineMO *> timelines = place->timelines();
    timelines.removeIf([](const TimelineMO *timeline) { return !timeline || timeline->defunct(); });
    std::stable_sort(timelines.begin(), timelines.end(),
        [](const TimelineMO *a, const TimelineMO *b) { return a->displayPosition() > b->displayPosition(); });
    return timelines;
}

// The smallest place the user is in that has timelines; it decides.
TimelineLocationMO *decidingPlace(const QList<TimelineLocationMO *> &places)
{
    // Relies on the caller's list being sorted by ascending radius; in another order the first
    // match would not be the smallest place.
    for (TimelineLocationMO *place : places) {
        if (!liveTimelinesOf(place).isEmpty())
            return place;
    }
    return nullptr;
}

} // namespace

// Sorted by radius because the choice of the deciding place depends on it. A missing context or a
// failed fetch gives an empty list, which makes the stored default apply.
QList<TimelineLocationMO *> CountController::currentTimelineLocations() const
{
    QList<TimelineLocationMO *> places;
    ManagedObjectContext *context = mainContext();
    if (!context)
        return places;
    namespace K = ModelKeys;
    const Result<QList<ManagedObject *>> found
        = context->executeFetchRequest(FetchRequest::forEntity(TimelineLocationMO::EntityName,
            Predicate::notEqual(K::insideLocation, 0) && Predicate::equal(K::defunct, false),
            { SortDescriptor { K::radius, SortOrder::Ascending } }));
    for (ManagedObject *object : found.valueOr({})) {
        if (auto place = qobject_cast<TimelineLocationMO *>(object))
            places.append(place);
    }
    return places;
}

// Tries the deciding place's remembered timeline, then that place's first live one, then the
// stored default.
TimelineMO *CountController::adjustedCurrentTimeline()
{
    if (locationTimelinesOn()) {
        // A place returned here has at least one live timeline, so taking the first of its list
        // below cannot hit an empty list.
        if (TimelineLocationMO *place = decidingPlace(currentTimelineLocations())) {
            const QString buid = place->currentTimeline();
            if (!buid.isEmpty()) {
                auto remembered = qobject_cast<TimelineMO *>(
                    ManagedObjectExtended::getItemWithName(TimelineMO::EntityName, buid, mainContext()));
                if (remembered && !remembered->defunct())
                    return remembered;
            }
            // Nothing remembered here (or it is gone): the place's own first timeline, and the
            // stored default stays as it is.
            return liveTimelinesOf(place).first();
        }
    }
    return TimelineMO::currentTimeline();
}

// The look-up runs once and its result is kept. A null result is not kept: the next call looks
// again.
TimelineMO *CountController::currentTimeline()
{
    if (!m_currentTimelineRead || !m_currentTimeline) {
        m_currentTimeline = adjustedCurrentTimeline();
        m_currentTimelineRead = true;
    }
    return m_currentTimeline;
}

// Stores the choice where it will be read back: in the deciding place if there is one, else as the
// default. Null is announced but not stored.
void CountController::setCurrentTimeline(TimelineMO *timeline)
{
    if (m_currentTimelineRead && m_currentTimeline == timeline)
        return;
    m_currentTimeline = timeline;
    m_currentTimelineRead = true;
    // Both fields are set before the signal, so a listener that asks for the current timeline
    // already gets the new one.
    Q_EMIT currentTimelineChanged(timeline);
    if (!timeline)
        return;
    if (locationTimelinesOn()) {
        if (TimelineLocationMO *place = decidingPlace(currentTimelineLocations())) {
            place->setCurrentTimeline(timeline->buid());
            ManagedObjectExtended::sync(place);
            // Returning here keeps a choice made inside a place from replacing the default used
            // elsewhere.
            return;
        }
    }
    TimelineMO::setCurrentTimeline(timeline);
}

// Steps through the timelines that are not archived, narrowed to those of the current places when
// a place decides. Returns false, with nothing changed, when fewer than two remain.
bool CountController::selectNextTimeline()
{
    const bool byPlace = locationTimelinesOn();
    const QList<TimelineLocationMO *> places = byPlace ? currentTimelineLocations() : QList<TimelineLocationMO *> {};
    const bool placesDecide = decidingPlace(places) != nullptr;
    QList<TimelineMO *> candidates;
    const QList<TimelineMO *> all = TimelineMO::allTimelinesInContext(mainContext());
    for (TimelineMO *timeline : all) {
        if (timeline->archived())
            continue;
        if (placesDecide) {
            const QList<TimelineLocationMO *> own = timeline->locations();
            const bool here = std::any_of(
                own.cbegin(), own.cend(), [&](TimelineLocationMO *place) { return places.contains(place); });
            if (!here)
                continue;
        }
        candidates.append(timeline);
    }
    if (candidates.size() < 2)
        return false;
    TimelineMO *current = currentTimeline();
    // Stays -1 when the current timeline is null or not a candidate, for example because it is
    // archived.
    qsizetype index = -1;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (current && candidates.at(i)->buid() == current->buid())
            index = i;
    }
    // With three candidates, index 1 leads to 2, while index 2 wraps to 0; -1 also starts at 0.
    const qsizetype next = index >= 0 && index + 1 < candidates.size() ? index + 1 : 0;
    setCurrentTimeline(candidates.at(next));
    return true;
}
