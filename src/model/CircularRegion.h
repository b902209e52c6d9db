#pragma once

#include "model/LocationInterface.h"

#include <QString>

// A circle on the earth that is monitored for entering and leaving, named by its identifier.
struct CircularRegion {
    GeoPoint center;
    double radius = 0; // metres
    QString identifier;

    bool containsCoordinate(const GeoPoint &point) const { return center.distanceTo(point) <= radius; }
};
