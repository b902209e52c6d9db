#pragma once

#include "model/CircularRegion.h"
#include "model/PlaceMonitoringInterface.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class PositionSource;
class ReverseGeocoder;

// The one talker to the position service: answers requests for the current position, keeping a
// fix valid while the user stays within 50 metres of it; turns positions into addresses with a
// 10-metre cache; and monitors the circles of the timeline places (distance from each centre
// against its radius on every fix), posting "ChangeOfRegions" when the user enters or leaves.
class LocationController : public QObject, public PlaceMonitoringInterface {
    Q_OBJECT

public:
    static inline const QString ChangeOfRegionsNotification = QStringLiteral("ChangeOfRegions");
    static inline const QString CurrentCoordinateIdentifier = QStringLiteral("CurrentCoordinate");
    static constexpr double CurrentRegionRadius = 50.0;
    static constexpr double GeocodingCacheDistance = 10.0;
    static constexpr double RegionNotificationDelay = 0.1;
    // A request that gets no fix in this time fails, so that every request completes.
    static constexpr double UpdateTimeoutSeconds = 30.0;

    // Made on first use over the system's position source and the HTTP geocoder.
    static LocationController *sharedLocationController();
    // Installs `controller` as the shared one (tests); nullptr drops it.
    static void setSharedLocationController(std::shared_ptr<LocationController> controller);

    // Watches again every live timeline place's circle, as monitoring survives between runs.
    LocationController(std::unique_ptr<PositionSource> source, std::unique_ptr<ReverseGeocoder> geocoder);
    ~LocationController() override;

    bool locationServicesEnableld() const;
    // Calls `handler` at once while the fix is valid, else after the next fix or failure, and
    // answers none; with services off it answers "Location services are not enabled" and never
    // calls the handler. The handler reads currentLocation() and currentLocationError().
    QString requestCurrentLocationWithcompletionHandler(std::function<void()> handler);
    // The handler reads placemarks(); it runs at once when `location` is within 10 metres of
    // the last geocoded position.
    void geocodeLocation(const GeoPoint &location, std::function<void()> handler);
    QString requestCurrentLocation(LocationHandler handler) override;
    void startMonitoringForRegion(const CircularRegion &region) override;
    void stopMonitoringForRegion(const CircularRegion &region) override;
    void updateActiveTimelines();

    void geocodeLocation(const GeoPoint &location, GeocodeHandler handler) override;

    std::optional<GeoPoint> currentLocation() const { return m_currentLocation; }
    QString currentLocationError() const { return m_currentLocationError; }
    bool isUpdatingLocation() const { return m_isUpdatingLocation; }
    bool locationValide() const { return m_locationValide; }
    std::optional<CircularRegion> currentRegion() const { return m_currentRegion; }
    std::optional<QList<Placemark>> placemarks() const { return m_placemarks; }
    QStringList monitoredRegionIdentifiers() const { return m_monitored.keys(); }

private:
    struct Monitored {
        CircularRegion region;
        std::optional<bool> inside;
    };

    void didUpdateLocation(const GeoPoint &location);
    void didFailWithError(const QString &message);
    void didStartMonitoringForRegion(const CircularRegion &region);
    void didEnterRegion(const QString &identifier);
    void didExitRegion(const QString &identifier);
    void handlePosition(const GeoPoint &position);
    void evaluateRegions(const GeoPoint &position);
    void armRegionNotification();
    void updateSourceRunning();
    void callWaitingHandlers();

    std::unique_ptr<PositionSource> m_source;
    std::unique_ptr<ReverseGeocoder> m_geocoder;
    QList<std::function<void()>> m_callbackBlockArray;
    bool m_isUpdatingLocation = false;
    bool m_sourceRunning = false;
    std::optional<GeoPoint> m_currentLocation;
    QString m_currentLocationError;
    bool m_locationValide = false;
    std::optional<CircularRegion> m_currentRegion;
    std::optional<GeoPoint> m_geocodedLocation;
    std::optional<QList<Placemark>> m_placemarks;
    QHash<QString, Monitored> m_monitored;
};
