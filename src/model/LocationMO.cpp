/*
 * Finds the place whose circle holds a position, or makes one and names it from a geocoded
 * address. The lookups walk the live places in order of radius and test region(), which is built
 * from the stored point, radius and buid. A place made from a placemark is complete on return; one
 * made from a bare position gets its radius, title and address only when the geocoder's answer
 * reaches updateLocationWithPlacemark().
 */
#include "model/LocationMO.h"

#include "model/AdditionLocationMO.h"
#include "model/ModelLog.h"
#include "model/PlaceMonitoringInterface.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/PlacemarkAddress.h"

#include <QPointer>

namespace K = ModelKeys;

LocationMO::LocationMO() = default;

QList<LocationMO *> LocationMO::allLocationsInContext(ManagedObjectContext *context)
{
    QList<LocationMO *> result;
    context = contextOrMain(context);
    if (!context)
        return result;
    // The order decides which place wins where circles overlap: with radii of 60 and 200 metres
    // around a position, getLocationForLocation() returns the 60 metre place.
    auto found = context->executeFetchRequest(FetchRequest::forEntity(
        EntityName, Predicate::equal(K::defunct, false), { { K::radius, SortOrder::Ascending } }));
    if (!found) {
        qCWarning(lcModel) << "places could not be fetched:" << found.error().nativeCode;
        return result;
    }
    for (ManagedObject *object : found.value()) {
        if (auto place = qobject_cast<LocationMO *>(object))
            result.append(place);
    }
    return result;
}

LocationMO *LocationMO::getLocationForLocation(const GeoPoint &location, ManagedObjectContext *context)
{
    for (LocationMO *place : allLocationsInContext(context)) {
        if (place->region().containsCoordinate(location))
            return place;
    }
    return nullptr;
}

LocationMO *LocationMO::getLocationForLocation(const GeoPoint &location, ManagedObjectContext *context, Create create)
{
    if (LocationMO *found = getLocationForLocation(location, context))
        return found;
    // With Create::Never a position outside all circles gives null, and nothing is inserted.
    return create == Create::IfNeeded ? createLocationWithLocation(location, context) : nullptr;
}

LocationMO *LocationMO::getLocationForPlacemark(
    const Placemark &placemark, ManagedObjectContext *context, Create create)
{
    // Only the position is compared, not the name or address. A place found this way is returned
    // as it is, without taking over the placemark's title or radius.
    if (LocationMO *found = getLocationForLocation(placemark.location, context))
        return found;
    return create == Create::IfNeeded ? createLocationWithPlacemark(placemark, context) : nullptr;
}

LocationMO *LocationMO::createLocationWithLocation(const GeoPoint &location, ManagedObjectContext *context)
{
    context = contextOrMain(context);
    auto *place = context ? context->insertNewObject<LocationMO>(EntityName) : nullptr;
    if (!place)
        return nullptr;
    place->setLatitude(location.latitude);
    place->setLongitude(location.longitude);
    // Without an installed monitoring service the place keeps just its coordinates.
    if (const auto monitoring = PlaceMonitoringInterface::shared()) {
        // The place may be gone (its context reset) before the answer comes.
        QPointer<LocationMO> guard(place);
        // A failed or empty answer changes nothing; of several placemarks the first is used.
        monitoring->geocodeLocation(location, [guard](const std::optional<QList<Placemark>> &placemarks) {
            if (guard && placemarks && !placemarks->isEmpty())
                guard->updateLocationWithPlacemark(placemarks->first());
        });
    }
    return place;
}

LocationMO *LocationMO::createLocationWithPlacemark(const Placemark &placemark, ManagedObjectContext *context)
{
    context = contextOrMain(context);
    auto *place = context ? context->insertNewObject<LocationMO>(EntityName) : nullptr;
    if (!place)
        return nullptr;
    place->setLatitude(placemark.location.latitude);
    place->setLongitude(placemark.location.longitude);
    place->updateLocationWithPlacemark(placemark);
    return place;
}

void LocationMO::updateLocationWithPlacemark(const Placemark &placemark)
{
    // A service without area sizes gives none: the place keeps the smallest circle.
    if (placemark.regionRadius > 0)
        setRadius(placemark.regionRadius);
    // Services that name the place outside its address still give the title its name.
    QVariantMap address = placemark.addressDictionary;
    // The name goes into a local copy and only where the address has none of its own, so an
    // existing name is never replaced.
    if (!placemark.name.isEmpty() && address.value(PlacemarkKeys::Name).toString().isEmpty())
        address.insert(PlacemarkKeys::Name, placemark.name);
    setTitle(PlacemarkAddress(address).fullTitle());
    // The address is stored as it was delivered, without the name added above, which serves the
    // title alone.
    setLocationDict(placemark.addressDictionary);
}

AdditionLocationMO *LocationMO::additionWithClassName(const QString &className) const
{
    // An empty name asks for no class, so it must not reach the comparison.
    if (className.isEmpty())
        return nullptr;
    for (AdditionLocationMO *addition : additions()) {
        // Comparing the name and not casting is what keeps derived classes apart: a cast to the
        // base class would accept them too.
        if (addition->nameOfClass() == className)
            return addition;
    }
    return nullptr;
}

CircularRegion LocationMO::region()
{
    // A missing radius counts as 0 and is raised to the minimum: nothing gives 50, 20 gives 50,
    // 120 stays 120.
    if (!m_region)
        m_region = CircularRegion { location(), qMax(MinimumRadius, radius().value_or(0)), buid() };
    return *m_region;
}

GeoPoint LocationMO::location()
{
    if (!m_location)
        m_location = GeoPoint { latitude(), longitude() };
    return *m_location;
}

QString LocationMO::shortTitle()
{
    if (!m_shortTitle)
        m_shortTitle = PlacemarkAddress(locationDict()).shortAddress();
    return *m_shortTitle;
}

std::optional<double> LocationMO::radius() const
{
    const QVariant stored = value(K::radius);
    if (!stored.isValid())
        return std::nullopt;
    return stored.toDouble();
}

void LocationMO::setLatitude(double degrees)
{
    setValueIfChanged(K::latitude, degrees);
}

void LocationMO::setLongitude(double degrees)
{
    setValueIfChanged(K::longitude, degrees);
}

void LocationMO::setRadius(double metres)
{
    setValueIfChanged(K::radius, metres);
}

void LocationMO::setTitle(const QString &title)
{
    setOptionalString(K::title, title);
}

void LocationMO::setUserTitle(const QString &title)
{
    setOptionalString(K::userTitle, title);
}

void LocationMO::setLocationDict(const QVariantMap &address)
{
    // An empty address is stored as no value, not as an empty map.
    setValueIfChanged(K::locationDict, address.isEmpty() ? QVariant() : QVariant(address));
}

QList<AdditionLocationMO *> LocationMO::additions() const
{
    QList<AdditionLocationMO *> result;
    for (ManagedObject *object : toMany(K::additions)) {
        if (auto typed = qobject_cast<AdditionLocationMO *>(object))
            result.append(typed);
    }
    return result;
}

void LocationMO::awakeFromInsert()
{
    // region() uses this buid as the identifier of the circle.
    assignNewBuid();
}
