/*
 * Finds or makes the addition of a place where work-times ended, by handing this class's own meta
 * object and entity name to the lookup it shares with start places, and marks each new record as
 * an end place.
 */
#include "model/AdditionJourneyMO.h"

#include "model/LocationMO.h"

AdditionJourneyMO *AdditionJourneyMO::additionForLocation(const GeoPoint &location, ManagedObjectContext *context)
{
    return qobject_cast<AdditionJourneyMO *>(
        additionOfPlace(LocationMO::getLocationForLocation(location, context, LocationMO::Create::IfNeeded),
            staticMetaObject, EntityName, Create::IfNeeded));
}

AdditionJourneyMO *AdditionJourneyMO::additionForPlacemark(
    const Placemark &placemark, ManagedObjectContext *context, Create create)
{
    return qobject_cast<AdditionJourneyMO *>(
        additionOfPlace(placeFor(placemark, context, create), staticMetaObject, EntityName, create));
}

AdditionJourneyMO::AdditionJourneyMO() = default;

void AdditionJourneyMO::awakeFromInsert()
{
    AdditionLocationMO::awakeFromInsert();
    // Runs at insertion only, after the base has assigned the buid; later loads rely on the stored
    // value.
    setEndLocation(true);
}
