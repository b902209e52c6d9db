#pragma once

#include "platform/GeoPoint.h"
#include "platform/Result.h"

#include <functional>
#include <memory>

class AdditionJourneyMO;
class AdditionLocationMO;
class ManagedObjectContext;

// What work-times ask of the places source and the location controller: whether places are
// tracked, the current position, and the place and journey records for a position.
// Installed at launch; with none installed no place is ever added.
class LocationInterface {
public:
    using LocationHandler = std::function<void(const Result<GeoPoint> &location)>;

    virtual ~LocationInterface() = default;

    static std::shared_ptr<LocationInterface> shared() { return s_shared; }
    static void setShared(std::shared_ptr<LocationInterface> location) { s_shared = std::move(location); }

    // The places source is switched on.
    virtual bool activated() const = 0;
    // The current place is added to a work-time when it starts.
    virtual bool trackOnStart() const = 0;
    // A journey is added to a work-time that ends away from its start place.
    virtual bool trackJourneys() const = 0;

    // Answers exactly once on the main thread, later or (when a current position is held) at once.
    virtual void requestCurrentLocationWithcompletionHandler(LocationHandler handler) = 0;
    // The start-place record for the position, made when missing; null when none can be had.
    virtual AdditionLocationMO *additionForLocation(const GeoPoint &location, ManagedObjectContext *context) = 0;
    // The journey record of the place at the position, made when missing; null when none can be had.
    virtual AdditionJourneyMO *journeyForLocation(const GeoPoint &location, ManagedObjectContext *context) = 0;

private:
    static inline std::shared_ptr<LocationInterface> s_shared;
};
