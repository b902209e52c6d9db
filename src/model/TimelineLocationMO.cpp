/*
 * Keeps places as circles around a coordinate, looks them up by position, buid or presence, and
 * makes a new one where no circle holds the position. The look-ups share one fetch helper, so
 * soft-deleted places stay out and the smallest stored radius comes first. A new place is inserted
 * with a default radius, then geocoded; timelineLocationForLocation also marks it entered and
 * starts its monitoring. Circle, position and address text are kept from their first use, so the
 * stored values behind them must be set before that.
 */
#include "model/TimelineLocationMO.h"

#include "model/ModelLog.h"
#include "model/PlaceMonitoringInterface.h"
#include "model/TimelineMO.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QPointer>

namespace K = ModelKeys;

namespace {

// Adds the not-deleted condition to the caller's predicate. No context and a failed fetch both
// give an empty list, so a caller can't tell them from having no places; the failure is at least
// logged.
QList<TimelineLocationMO *> fetchPlaces(ManagedObjectContext *context, const Predicate &predicate)
{
    QList<TimelineLocationMO *> result;
    context = ModelObject::contextOrMain(context);
    if (!context)
        return result;
    auto found = context->executeFetchRequest(FetchRequest::forEntity(TimelineLocationMO::EntityName,
        predicate && Predicate::equal(K::defunct, false), { { K::radius, SortOrder::Ascending } }));
    if (!found) {
        qCWarning(lcModel) << "timeline places could not be fetched:" << found.error().nativeCode;
        return result;
    }
    for (ManagedObject *object : found.value()) {
        if (auto place = qobject_cast<TimelineLocationMO *>(object))
            result.append(place);
    }
    return result;
}

} // namespace

TimelineLocationMO::TimelineLocationMO() = default;

QList<TimelineLocationMO *> TimelineLocationMO::allTimelineLocationsInContext(ManagedObjectContext *context)
{
    return fetchPlaces(context, Predicate::equal(K::defunct, false));
}

QList<TimelineLocationMO *> TimelineLocationMO::currentTimelineLocationsInContext(ManagedObjectContext *context)
{
    return fetchPlaces(context, Predicate::equal(K::insideLocation, 1));
}

TimelineLocationMO *TimelineLocationMO::getTimelineLocationForLocation(
    const GeoPoint &location, ManagedObjectContext *context)
{
    // Circles may overlap, and the smallest stored radius wins. region() widens each to at least
    // 50 metres, so places stored with 20 and 40 metres are both tested as 50-metre circles, the
    // 20-metre one first.
    for (TimelineLocationMO *place : allTimelineLocationsInContext(context)) {
        if (place->region().containsCoordinate(location))
            return place;
    }
    return nullptr;
}

void TimelineLocationMO::timelineLocationForLocation(
    const GeoPoint &location, ManagedObjectContext *context, PlaceHandler handler)
{
    // A place that exists is handed over as it is: its inside flag and its monitoring are left
    // alone.
    if (TimelineLocationMO *found = getTimelineLocationForLocation(location, context)) {
        handler(found);
        return;
    }
    createTimelineLocationWithLocation(location, context, [handler](TimelineLocationMO *place) {
        // Null means that the place could not be inserted or was gone before geocoding answered.
        // The handler below still runs, so the caller hears of it.
        if (place) {
            place->setInsideLocation(1);
            // Made now, from the geocoded radius.
            place->m_region.reset();
            if (const auto monitoring = PlaceMonitoringInterface::shared())
                monitoring->startMonitoringForRegion(place->region());
        }
        handler(place);
    });
}

void TimelineLocationMO::createTimelineLocationWithLocation(
    const GeoPoint &location, ManagedObjectContext *context, PlaceHandler handler)
{
    context = contextOrMain(context);
    auto *place = context ? context->insertNewObject<TimelineLocationMO>(EntityName) : nullptr;
    if (!place) {
        handler(nullptr);
        return;
    }
    place->setLatitude(location.latitude);
    place->setLongitude(location.longitude);
    place->setRadius(DefaultRadius);
    // Without a monitoring service there is no geocoding, so the place is handed over at once,
    // with the default radius and no address.
    const auto monitoring = PlaceMonitoringInterface::shared();
    if (!monitoring) {
        handler(place);
        return;
    }
    // The place may be gone (its context reset) before the answer comes.
    QPointer<TimelineLocationMO> guard(place);
    monitoring->geocodeLocation(location, [guard, handler](const std::optional<QList<Placemark>> &placemarks) {
        if (!guard) {
            handler(nullptr);
            return;
        }
        // Only the first placemark counts. A failed or empty answer keeps the place, with its
        // coordinates and default radius.
        if (placemarks && !placemarks->isEmpty())
            guard->updateLocationWithPlacemark(placemarks->first());
        handler(guard.data());
    });
}

TimelineLocationMO *TimelineLocationMO::timelineLocationWithBUID(const QString &buid, ManagedObjectContext *context)
{
    // value(0) gives null on an empty list, so an unknown buid needs no check of its own.
    return fetchPlaces(context, Predicate::equal(K::buid, buid)).value(0);
}

void TimelineLocationMO::updateLocationWithPlacemark(const Placemark &placemark)
{
    // A service without area sizes leaves the default circle.
    if (placemark.regionRadius > 0)
        setRadius(placemark.regionRadius);
    // Title and address are replaced whatever the placemark holds; the user's own title is stored
    // apart and stays.
    setTitle(placemark.name);
    setLocationDict(placemark.addressDictionary);
}

QString TimelineLocationMO::displayTitleSub()
{
    // An empty text counts as made too. Locality "Altona", City "Hamburg" and Country "Germany"
    // give "Altona, Germany"; without the Locality it is "Hamburg, Germany".
    if (!m_displayTitleSub) {
        const QVariantMap address = locationDict();
        QStringList parts;
        const QString locality = address.value(QStringLiteral("Locality")).toString();
        const QString city = address.value(QStringLiteral("City")).toString();
        const QString country = address.value(QStringLiteral("Country")).toString();
        if (!locality.isEmpty())
            parts.append(locality);
        else if (!city.isEmpty())
            parts.append(city);
        if (!country.isEmpty())
            parts.append(country);
        m_displayTitleSub = parts.join(QStringLiteral(", "));
    }
    return *m_displayTitleSub;
}

CircularRegion TimelineLocationMO::region()
{
    // A stored radius of 30 gives a 50-metre circle, one of 120 stays 120. The buid goes into the
    // circle here, so it must be assigned earlier, which awakeFromInsert sees to.
    if (!m_region)
        m_region = CircularRegion { location(), qMax(DefaultRadius, radius()), buid() };
    return *m_region;
}

GeoPoint TimelineLocationMO::location()
{
    if (!m_location)
        m_location = GeoPoint { latitude(), longitude() };
    return *m_location;
}

void TimelineLocationMO::prepareForDeletion()
{
    // region() may build the circle only now, so this has to run while position, radius and buid
    // can still be read.
    if (const auto monitoring = PlaceMonitoringInterface::shared())
        monitoring->stopMonitoringForRegion(region());
}

void TimelineLocationMO::setLatitude(double degrees)
{
    setValueIfChanged(K::latitude, degrees);
}

void TimelineLocationMO::setLongitude(double degrees)
{
    setValueIfChanged(K::longitude, degrees);
}

void TimelineLocationMO::setRadius(double metres)
{
    setValueIfChanged(K::radius, metres);
}

void TimelineLocationMO::setTitle(const QString &title)
{
    setOptionalString(K::title, title);
}

void TimelineLocationMO::setUserTitle(const QString &title)
{
    setOptionalString(K::userTitle, title);
}

void TimelineLocationMO::setLocationDict(const QVariantMap &address)
{
    // An empty map is stored as no value, so a missing address has one form only.
    setValueIfChanged(K::locationDict, address.isEmpty() ? QVariant() : QVariant(address));
}

void TimelineLocationMO::setInsideLocation(int inside)
{
    setValueIfChanged(K::insideLocation, inside);
}

void TimelineLocationMO::setCurrentTimeline(const QString &timelineBuid)
{
    setOptionalString(K::currentTimeline, timelineBuid);
}

QList<TimelineMO *> TimelineLocationMO::timelines() const
{
    QList<TimelineMO *> result;
    for (ManagedObject *object : toMany(K::timelines)) {
        if (auto typed = qobject_cast<TimelineMO *>(object))
            result.append(typed);
    }
    return result;
}

void TimelineLocationMO::awakeFromInsert()
{
    assignNewBuid();
    setRadius(DefaultRadius);
}
