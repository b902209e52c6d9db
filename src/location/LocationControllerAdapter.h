#pragma once

#include "model/LocationInterface.h"

#include <functional>

class LocationController;

// What work-times ask of location, answered by the location controller and the places source's
// settings. Every request answers exactly once: an error when location services are off or the
// fix fails or times out.
class LocationControllerAdapter : public LocationInterface {
public:
    // The places source's settings, asked on every use.
    struct PlacesSettings {
        bool activated = false;
        bool trackOnStart = false;
        bool trackJourneys = false;
    };

    LocationControllerAdapter(LocationController *controller, std::function<PlacesSettings()> placesSettings);

    bool activated() const override;
    bool trackOnStart() const override;
    bool trackJourneys() const override;
    void requestCurrentLocationWithcompletionHandler(LocationHandler handler) override;
    AdditionLocationMO *additionForLocation(const GeoPoint &location, ManagedObjectContext *context) override;
    AdditionJourneyMO *journeyForLocation(const GeoPoint &location, ManagedObjectContext *context) override;

private:
    LocationController *m_controller;
    std::function<PlacesSettings()> m_placesSettings;
};
