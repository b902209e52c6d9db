#pragma once

#include "model/AdditionMO.h"

class LocationMO;

// The link of work-times to the place where they started.
class AdditionLocationMO : public AdditionMO
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("AdditionLocation");

    AdditionLocationMO();

    LocationMO *location() const;
    void setLocation(LocationMO *location);
    // False for a start place, true for a journey's end place.
    bool endLocation() const { return boolValue(ModelKeys::endLocation); }
    void setEndLocation(bool end);
};
