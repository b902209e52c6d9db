#pragma once

#include "model/LocationInterface.h"

#include <QObject>

#include <memory>

// Wraps the location service so that every request for the current position answers exactly
// once: at once with an error while the places source is off, and with a timeout error when the
// service has not answered in time. A work-time waits for its place before it is reported to
// the extensions, so a request that never answered would hold its reports back for ever.
class BoundedLocationLookup final : public LocationInterface {
public:
    static constexpr double DefaultTimeoutSeconds = 30.0;

    explicit BoundedLocationLookup(
        std::shared_ptr<LocationInterface> inner, double timeoutSeconds = DefaultTimeoutSeconds);
    ~BoundedLocationLookup() override;

    // Installs `inner` wrapped as the shared location service (nothing for none).
    static void install(std::shared_ptr<LocationInterface> inner, double timeoutSeconds = DefaultTimeoutSeconds);

    bool activated() const override { return m_inner->activated(); }
    bool trackOnStart() const override { return m_inner->trackOnStart(); }
    bool trackJourneys() const override { return m_inner->trackJourneys(); }
    void requestCurrentLocationWithcompletionHandler(LocationHandler handler) override;
    AdditionLocationMO *additionForLocation(const GeoPoint &location, ManagedObjectContext *context) override
    {
        return m_inner->additionForLocation(location, context);
    }
    AdditionJourneyMO *journeyForLocation(const GeoPoint &location, ManagedObjectContext *context) override
    {
        return m_inner->journeyForLocation(location, context);
    }

private:
    std::shared_ptr<LocationInterface> m_inner;
    double m_timeoutSeconds;
    // The scheduler's target for the time limits.
    std::unique_ptr<QObject> m_timers;
    quint64 m_nextRequest = 1;
};
