/*
 * Feeds every position fix to two consumers: the callers waiting for the current position, and the
 * set of watched circles. An answered request puts a 50-metre circle around its fix, watched like
 * those of the places, and leaving that circle is what makes the fix invalid. Crossing any circle
 * arms a short timer that ends in a notification. The source is started and stopped from one
 * place, according to whether a request is open or a circle is watched. Geocoding is separate and
 * keeps only its last position and answer.
 */
#include "location/LocationController.h"

#include "location/LocationLog.h"
#include "model/TimelineLocationMO.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/desktop/HttpReverseGeocoder.h"
#include "platform/desktop/PositionSource.h"
#include "platform/desktop/QtPositionSource.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

std::shared_ptr<LocationController> &sharedSlot()
{
    static std::shared_ptr<LocationController> controller;
    return controller;
}

} // namespace

LocationController *LocationController::sharedLocationController()
{
    auto &slot = sharedSlot();
    if (!slot) {
        // Left alone when the application is already gone: its network and position objects
        // cannot be torn down then.
        slot = std::shared_ptr<LocationController>(
            new LocationController(std::make_unique<QtPositionSource>(), std::make_unique<HttpReverseGeocoder>()),
            [](LocationController *controller) {
                if (QCoreApplication::instance())
                    delete controller;
            });
        PlaceMonitoringInterface::setShared(slot);
    }
    return slot.get();
}

void LocationController::setSharedLocationController(std::shared_ptr<LocationController> controller)
{
    // The parameter is empty after the move, so the next line has to read the slot again.
    sharedSlot() = std::move(controller);
    PlaceMonitoringInterface::setShared(sharedSlot());
}

LocationController::LocationController(
    std::unique_ptr<PositionSource> source, std::unique_ptr<ReverseGeocoder> geocoder)
    : m_source(std::move(source))
    , m_geocoder(std::move(geocoder))
{
    // Monitoring is ours, so nothing is left from earlier runs: the "CurrentCoordinate" circle
    // starts dropped and only the circles of live places are watched.
    for (TimelineLocationMO *place : TimelineLocationMO::allTimelineLocationsInContext(nullptr))
        startMonitoringForRegion(place->region());
    if (m_source) {
        connect(m_source.get(), &PositionSource::positionUpdated, this, &LocationController::handlePosition);
        // Errors count only while a request is open. One that arrives during plain region
        // monitoring leaves the current fix valid.
        connect(m_source.get(), &PositionSource::updateFailed, this, [this](const QString &message) {
            if (m_isUpdatingLocation)
                didFailWithError(message);
        });
    }
}

LocationController::~LocationController()
{
    if (m_source && m_sourceRunning)
        m_source->stopUpdates();
}

bool LocationController::locationServicesEnableld() const
{
    return m_source && m_source->servicesEnabled();
}

QString LocationController::requestCurrentLocationWithcompletionHandler(std::function<void()> handler)
{
    // A valid fix is answered before this method returns, so callers must be ready for their
    // handler to run inside the call.
    if (m_locationValide) {
        handler();
        return {};
    }
    // The refusal comes before the handler is queued, so the returned text is the caller's only
    // answer.
    if (!locationServicesEnableld())
        return PlaceMonitoringInterface::locationServicesOffText();
    m_callbackBlockArray.append(std::move(handler));
    // Later requests join the update under way and do not restart its timeout: one made 20 seconds
    // in waits at most about 10 more.
    if (!m_isUpdatingLocation) {
        m_isUpdatingLocation = true;
        m_currentLocationError.clear();
        Scheduler::shared()->arm(this, QStringLiteral("updateTimeout"), {}, UpdateTimeoutSeconds,
            [this] { didFailWithError(tr("The current location could not be determined in time.")); });
        updateSourceRunning();
    }
    return {};
}

void LocationController::handlePosition(const GeoPoint &position)
{
    // The request is served first, so the new circle already lies around this fix with its side
    // known, and the check below raises no event for it.
    if (m_isUpdatingLocation)
        didUpdateLocation(position);
    evaluateRegions(position);
    updateSourceRunning();
}

void LocationController::didUpdateLocation(const GeoPoint &location)
{
    // Cleared before the handlers run, so that one asking again starts an update of its own
    // instead of joining the finished one.
    m_isUpdatingLocation = false;
    Scheduler::shared()->cancel(this, QStringLiteral("updateTimeout"));
    m_currentLocation = location;
    m_currentLocationError.clear();
    callWaitingHandlers();
    if (m_currentRegion)
        stopMonitoringForRegion(*m_currentRegion);
    // The circle carries a fixed identifier, so at most one is watched at a time. Starting it is
    // also what marks the fix as valid.
    m_currentRegion = CircularRegion { location, CurrentRegionRadius, CurrentCoordinateIdentifier };
    startMonitoringForRegion(*m_currentRegion);
}

void LocationController::didFailWithError(const QString &message)
{
    Scheduler::shared()->cancel(this, QStringLiteral("updateTimeout"));
    m_isUpdatingLocation = false;
    // The previous m_currentLocation stays in place after a failure, so readers have to look at
    // the error before they use the position.
    m_currentLocationError = message;
    m_locationValide = false;
    qCDebug(lcLocation) << "location update failed";
    callWaitingHandlers();
    updateSourceRunning();
}

void LocationController::callWaitingHandlers()
{
    // Handlers may ask again; those requests wait for the next update.
    const auto waiting = std::exchange(m_callbackBlockArray, {});
    for (const auto &handler : waiting)
        handler();
}

void LocationController::startMonitoringForRegion(const CircularRegion &region)
{
    if (region.identifier.isEmpty())
        return;
    // The side the user is on is known from the last fix, so starting gives no event.
    std::optional<bool> inside;
    // With no fix yet the side stays unset. An unset side equals neither true nor false, so the
    // first fix then raises an enter or exit event for this circle.
    if (m_currentLocation)
        inside = region.containsCoordinate(*m_currentLocation);
    // Inserting under a known identifier replaces its entry, so a place whose circle has changed
    // is watched with the new one.
    m_monitored.insert(region.identifier, Monitored { region, inside });
    didStartMonitoringForRegion(region);
    updateSourceRunning();
}

void LocationController::stopMonitoringForRegion(const CircularRegion &region)
{
    m_monitored.remove(region.identifier);
    updateSourceRunning();
}

void LocationController::didStartMonitoringForRegion(const CircularRegion &region)
{
    if (region.identifier == CurrentCoordinateIdentifier)
        m_locationValide = true;
}

void LocationController::evaluateRegions(const GeoPoint &position)
{
    // Crossings are collected first and handled after the loop, because leaving the current circle
    // removes it from m_monitored, which would invalidate the iterator.
    QStringList entered;
    QStringList exited;
    for (auto it = m_monitored.begin(); it != m_monitored.end(); ++it) {
        const bool inside = it->region.containsCoordinate(position);
        if (it->inside == inside)
            continue;
        // The new side is stored at once, so further fixes on the same side raise no event.
        it->inside = inside;
        (inside ? entered : exited).append(it.key());
    }
    for (const QString &identifier : std::as_const(entered))
        didEnterRegion(identifier);
    for (const QString &identifier : std::as_const(exited))
        didExitRegion(identifier);
}

void LocationController::didEnterRegion(const QString &identifier)
{
    if (identifier != CurrentCoordinateIdentifier) {
        if (TimelineLocationMO *place = TimelineLocationMO::timelineLocationWithBUID(identifier, nullptr))
            place->setInsideLocation(1);
    }
    armRegionNotification();
}

void LocationController::didExitRegion(const QString &identifier)
{
    // A fix 60 metres from the centre ends up here: the position is no longer valid, and the next
    // request waits for a new fix.
    if (identifier == CurrentCoordinateIdentifier) {
        m_locationValide = false;
        // Must precede the reset, since the region's identifier is needed to find the watched
        // entry.
        if (m_currentRegion)
            stopMonitoringForRegion(*m_currentRegion);
        m_currentRegion.reset();
    } else if (TimelineLocationMO *place = TimelineLocationMO::timelineLocationWithBUID(identifier, nullptr)) {
        place->setInsideLocation(0);
    }
    armRegionNotification();
}

void LocationController::armRegionNotification()
{
    // All crossings use the same timer name, so several found in one fix lead to a single
    // notification.
    Scheduler::shared()->rearm(this, QStringLiteral("updateActiveTimelines"), {}, RegionNotificationDelay,
        [this] { updateActiveTimelines(); });
}

void LocationController::updateActiveTimelines()
{
    NotificationCenter::defaultCenter()->post(ChangeOfRegionsNotification);
}

void LocationController::updateSourceRunning()
{
    if (!m_source)
        return;
    // Region monitoring needs every fix, so the source runs while anything is watched.
    const bool needed = m_isUpdatingLocation || !m_monitored.isEmpty();
    // The source is called only when the need changes, so callers may run this after any change of
    // state.
    if (needed == m_sourceRunning)
        return;
    m_sourceRunning = needed;
    if (needed)
        m_source->startUpdates();
    else
        m_source->stopUpdates();
}

void LocationController::geocodeLocation(const GeoPoint &location, std::function<void()> handler)
{
    // A point 8 metres from the last geocoded one reuses its placemarks, while one 12 metres away
    // is looked up again.
    if (m_geocodedLocation && m_geocodedLocation->distanceTo(location) < GeocodingCacheDistance) {
        handler();
        return;
    }
    if (!m_geocoder) {
        m_geocodedLocation = location;
        m_placemarks.reset();
        handler();
        return;
    }
    // The answer can arrive after the controller is gone; it is then dropped without calling the
    // handler.
    QPointer<LocationController> self(this);
    m_geocoder->reverseGeocodeLocation(
        location, [self, location, handler](const std::optional<QList<Placemark>> &answer) {
            if (!self)
                return;
            // Position and placemarks are stored together before the handler runs, because the
            // handler reads them from the controller.
            self->m_geocodedLocation = location;
            self->m_placemarks = answer;
            handler();
        });
}

QString LocationController::requestCurrentLocation(LocationHandler handler)
{
    return requestCurrentLocationWithcompletionHandler([this, handler] {
        // The error is tested first, since an older position may still be stored after a failed
        // update.
        if (!m_currentLocationError.isEmpty() || !m_currentLocation)
            handler(Error::make(QStringLiteral("VorloLocation"), 1,
                m_currentLocationError.isEmpty() ? tr("The current location is not known.") : m_currentLocationError));
        else
            handler(*m_currentLocation);
    });
}

void LocationController::geocodeLocation(const GeoPoint &location, GeocodeHandler handler)
{
    geocodeLocation(location, std::function<void()>([this, handler] { handler(m_placemarks); }));
}
