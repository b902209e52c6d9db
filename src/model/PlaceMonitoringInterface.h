#pragma once

#include "model/CircularRegion.h"
#include "platform/Placemark.h"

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

    virtual ~PlaceMonitoringInterface() = default;

    static std::shared_ptr<PlaceMonitoringInterface> shared() { return s_shared.lock(); }
    // Held weakly: the controller that installs itself stays its own owner.
    static void setShared(const std::shared_ptr<PlaceMonitoringInterface> &monitoring) { s_shared = monitoring; }

    // Answers once on the main thread, at once when the answer is known.
    virtual void geocodeLocation(const GeoPoint &location, GeocodeHandler handler) = 0;
    virtual void startMonitoringForRegion(const CircularRegion &region) = 0;
    virtual void stopMonitoringForRegion(const CircularRegion &region) = 0;

private:
    static inline std::weak_ptr<PlaceMonitoringInterface> s_shared;
};
