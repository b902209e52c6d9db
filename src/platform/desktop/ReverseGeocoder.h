#pragma once

#include "platform/Placemark.h"

#include <QList>

#include <functional>
#include <optional>

// Turns positions into addresses.
class ReverseGeocoder {
public:
    // Nothing on failure.
    using Handler = std::function<void(const std::optional<QList<Placemark>> &placemarks)>;

    virtual ~ReverseGeocoder() = default;
    // Answers exactly once, on the main thread, never before returning.
    virtual void reverseGeocodeLocation(const GeoPoint &location, Handler handler) = 0;
};
