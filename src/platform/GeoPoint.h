#pragma once

#include <algorithm>
#include <cmath>

// A position on the earth, in degrees.
struct GeoPoint {
    double latitude = 0;
    double longitude = 0;

    // Great-circle distance in metres (haversine on a sphere of the earth's mean radius).
    double distanceTo(const GeoPoint &other) const
    {
        constexpr double EarthRadiusMetres = 6371008.8;
        constexpr double Radians = 3.14159265358979323846 / 180.0;
        const double dLat = (other.latitude - latitude) * Radians;
        const double dLon = (other.longitude - longitude) * Radians;
        const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
            + std::cos(latitude * Radians) * std::cos(other.latitude * Radians) * std::sin(dLon / 2)
                * std::sin(dLon / 2);
        return 2 * EarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(a)));
    }
};
