#include "model/AdditionLocationMO.h"

#include "model/LocationMO.h"

namespace K = ModelKeys;

AdditionLocationMO::AdditionLocationMO() = default;

LocationMO *AdditionLocationMO::location() const
{
    return qobject_cast<LocationMO *>(toOne(K::location));
}

void AdditionLocationMO::setLocation(LocationMO *location)
{
    if (toOne(K::location) != location)
        setToOne(K::location, location);
}

void AdditionLocationMO::setEndLocation(bool end)
{
    setValueIfChanged(K::endLocation, end);
}
