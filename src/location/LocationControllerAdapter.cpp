/*
 * Translates the location controller's handlers without arguments, and the text it returns on
 * refusal, into a single handler that receives either a position or an error. The three switches
 * come from a settings function asked anew each time, so changed settings take effect at once.
 * Additions are obtained from the model classes directly.
 */
#include "location/LocationControllerAdapter.h"

#include "location/LocationController.h"
#include "model/AdditionJourneyMO.h"
#include "model/AdditionLocationMO.h"

namespace {

const QString LocationErrorDomain = QStringLiteral("VorloLocation");

} // namespace

LocationControllerAdapter::LocationControllerAdapter(
    LocationController *controller, std::function<PlacesSettings()> placesSettings)
    : m_controller(controller)
    , m_placesSettings(std::move(placesSettings))
{
}

bool LocationControllerAdapter::activated() const
{
    // Without a settings function the answer is false, as in the two methods below.
    return m_placesSettings && m_placesSettings().activated;
}

bool LocationControllerAdapter::trackOnStart() const
{
    return m_placesSettings && m_placesSettings().trackOnStart;
}

bool LocationControllerAdapter::trackJourneys() const
{
    return m_placesSettings && m_placesSettings().trackJourneys;
}

void LocationControllerAdapter::requestCurrentLocationWithcompletionHandler(LocationHandler handler)
{
    // The handler captures the controller and not the adapter, so a waiting request does not
    // depend on the adapter still existing.
    LocationController *controller = m_controller;
    const QString refused = controller->requestCurrentLocationWithcompletionHandler([controller, handler] {
        if (!controller->currentLocationError().isEmpty() || !controller->currentLocation())
            handler(Error::make(LocationErrorDomain, 1, controller->currentLocationError()));
        else
            handler(*controller->currentLocation());
    });
    // A refused request never runs the handler above, so this is its one answer. Code 2 marks a
    // refusal, code 1 a failed fix.
    if (!refused.isEmpty())
        handler(Error::make(LocationErrorDomain, 2, refused));
}

AdditionLocationMO *LocationControllerAdapter::additionForLocation(
    const GeoPoint &location, ManagedObjectContext *context)
{
    return AdditionLocationMO::additionForLocation(location, context);
}

AdditionJourneyMO *LocationControllerAdapter::journeyForLocation(
    const GeoPoint &location, ManagedObjectContext *context)
{
    return AdditionJourneyMO::additionForLocation(location, context);
}
