#include "location/LocationControllerAdapter.h"

#include "location/LocationController.h"
#include "model/AdditionJourneyMO.h"
#include "model/AdditionLocationMO.h"
#include "model/LocationMO.h"
#include "model/ModelObject.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QPointer>

namespace K = ModelKeys;

namespace {

constexpr double DefaultPlaceRadius = 50.0;
const QString LocationErrorDomain = QStringLiteral("VorloLocation");

LocationMO *placeForLocation(const GeoPoint &location, ManagedObjectContext *context, LocationController *controller)
{
    auto found = context->executeFetchRequest(FetchRequest::forEntity(
        LocationMO::EntityName, Predicate::equal(K::defunct, false), { { K::radius, SortOrder::Ascending } }));
    if (found) {
        for (ManagedObject *object : found.value()) {
            auto *place = qobject_cast<LocationMO *>(object);
            if (!place)
                continue;
            const double radius = qMax(DefaultPlaceRadius, place->radius().value_or(DefaultPlaceRadius));
            if (GeoPoint { place->latitude(), place->longitude() }.distanceTo(location) <= radius)
                return place;
        }
    }
    auto *place = context->insertNewObject<LocationMO>(LocationMO::EntityName);
    if (!place)
        return nullptr;
    place->setLatitude(location.latitude);
    place->setLongitude(location.longitude);
    if (controller) {
        QPointer<LocationMO> guard(place);
        controller->geocodeLocation(location, std::function<void()>([guard, controller] {
            const auto placemarks = controller->placemarks();
            if (!guard || !placemarks || placemarks->isEmpty())
                return;
            const Placemark &first = placemarks->first();
            if (first.regionRadius > 0)
                guard->setRadius(first.regionRadius);
            guard->setTitle(first.name);
            guard->setLocationDict(first.addressDictionary);
        }));
    }
    return place;
}

template <typename Addition> Addition *additionOfPlace(LocationMO *place, const QString &entityName, bool journey)
{
    for (AdditionLocationMO *addition : place->additions()) {
        const bool isJourney = qobject_cast<AdditionJourneyMO *>(addition) != nullptr;
        if (!addition->defunct() && isJourney == journey)
            return static_cast<Addition *>(addition);
    }
    auto *addition = place->managedObjectContext()->insertNewObject<Addition>(entityName);
    if (addition)
        addition->setLocation(place);
    return addition;
}

} // namespace

LocationControllerAdapter::LocationControllerAdapter(
    LocationController *controller, std::function<bool()> placesSourceActivated)
    : m_controller(controller)
    , m_placesSourceActivated(std::move(placesSourceActivated))
{
}

bool LocationControllerAdapter::activated() const
{
    return m_placesSourceActivated && m_placesSourceActivated();
}

bool LocationControllerAdapter::trackOnStart() const
{
    return UserDefaults::standardUserDefaults()->boolForKey(TrackOnStartKey);
}

bool LocationControllerAdapter::trackJourneys() const
{
    return UserDefaults::standardUserDefaults()->boolForKey(TrackJourneysKey);
}

void LocationControllerAdapter::requestCurrentLocationWithcompletionHandler(LocationHandler handler)
{
    LocationController *controller = m_controller;
    const QString refused = controller->requestCurrentLocationWithcompletionHandler([controller, handler] {
        if (!controller->currentLocationError().isEmpty() || !controller->currentLocation())
            handler(Error::make(LocationErrorDomain, 1, controller->currentLocationError()));
        else
            handler(*controller->currentLocation());
    });
    if (!refused.isEmpty())
        handler(Error::make(LocationErrorDomain, 2, refused));
}

AdditionLocationMO *LocationControllerAdapter::additionForLocation(
    const GeoPoint &location, ManagedObjectContext *context)
{
    context = ModelObject::contextOrMain(context);
    LocationMO *place = context ? placeForLocation(location, context, m_controller) : nullptr;
    return place ? additionOfPlace<AdditionLocationMO>(place, AdditionLocationMO::EntityName, false) : nullptr;
}

AdditionJourneyMO *LocationControllerAdapter::journeyForLocation(
    const GeoPoint &location, ManagedObjectContext *context)
{
    context = ModelObject::contextOrMain(context);
    LocationMO *place = context ? placeForLocation(location, context, m_controller) : nullptr;
    return place ? additionOfPlace<AdditionJourneyMO>(place, AdditionJourneyMO::EntityName, true) : nullptr;
}
