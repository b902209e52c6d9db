#pragma once

#include "model/CircularRegion.h"
#include "platform/Placemark.h"

#include "platform/Result.h"

#include <QCoreApplication>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

// What timeline places ask of the location controller: addresses for positions and the
// monitoring of their circles. Installed at launch; with none installed places get no address
// and are not monitored.
class PlaceMonitoringInterface {
public:
    // Nothing when the position could not be geocoded.
    using GeocodeHandler = std::function<void(const std::optional<QList<Placemark>> &placemarks)>;

    using LocationHandler = std::function<void(const Result<GeoPoint> &location)>;

    virtual ~PlaceMonitoringInterface() = default;

    // The answer to a request for the current position while location services are off.
    static QString locationServicesOffText()
    {
        return QCoreApplication::translate("LocationController", "Location services are not enabled");
    }

    static std::shared_ptr<PlaceMonitoringInterface> shared() { return s_shared.lock(); }
    // Held weakly: the controller that installs itself stays its own owner.
    static void setShared(const std::shared_ptr<PlaceMonitoringInterface> &monitoring) { s_shared = monitoring; }

    // Answers once on the main thread, at once when the answer is known.
    virtual void geocodeLocation(const GeoPoint &location, GeocodeHandler handler) = 0;
    // The current position: with location services off answers locationServicesOffText() at
    // once and never calls the handler; else answers "" and calls the handler exactly once on the
    // main thread with the position or the error.
    virtual QString requestCurrentLocation(LocationHandler handler) = 0;
    virtual void startMonitoringForRegion(const CircularRegion &region) = 0;
    virtual void stopMonitoringForRegion(const CircularRegion &region) = 0;

private:
    static inline std::weak_ptr<PlaceMonitoringInterface> s_shared;
};
