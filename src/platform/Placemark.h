#pragma once

#include "platform/GeoPoint.h"

#include <QString>
#include <QVariantMap>

// One answer of reverse geocoding: a named place with its address and the size of its area.
struct Placemark {
    QString name;
    // Address keys as places store them: "Name", "Street", "City", "Locality", "Country", ...
    QVariantMap addressDictionary;
    GeoPoint location;
    double regionRadius = 0; // metres; 0 when the service gave none
};
