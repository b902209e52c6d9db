/*
 * Ties work-times to a place record, with at most one addition per place and class. The public
 * finders first resolve a position or placemark to a place, then pass it to additionOfPlace, which
 * reuses the place's addition or inserts one. The journey class goes through the same two helpers
 * with its own class and entity name. Titles are read from the linked place each time.
 */
#include "model/AdditionLocationMO.h"

#include "model/AdditionJourneyMO.h"
#include "model/LocationMO.h"
#include "platform/Placemark.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace K = ModelKeys;

namespace {
const QString TitleKey = QStringLiteral("title");
} // namespace

AdditionLocationMO *AdditionLocationMO::additionOfPlace(
    LocationMO *place, const QMetaObject &kind, const QString &entityName, Create create)
{
    if (!place)
        return nullptr;
    // Matched by class name, because a journey addition is also an AdditionLocationMO and a cast
    // could not tell the two kinds of one place apart.
    if (AdditionLocationMO *found = place->additionWithClassName(QString::fromLatin1(kind.className())))
        return found;
    ManagedObjectContext *context = place->managedObjectContext();
    if (create == Create::Never || !context)
        return nullptr;
    // Inserted into the place's own context, so that both ends of the link belong together. The
    // entity name, not the template argument, selects the kind.
    auto *addition = context->insertNewObject<AdditionLocationMO>(entityName);
    if (addition)
        addition->setLocation(place);
    return addition;
}

LocationMO *AdditionLocationMO::placeFor(const Placemark &placemark, ManagedObjectContext *context, Create create)
{
    return LocationMO::getLocationForPlacemark(
        placemark, context, create == Create::IfNeeded ? LocationMO::Create::IfNeeded : LocationMO::Create::Never);
}

AdditionLocationMO *AdditionLocationMO::additionForLocation(const GeoPoint &location, ManagedObjectContext *context)
{
    return additionOfPlace(LocationMO::getLocationForLocation(location, context, LocationMO::Create::IfNeeded),
        staticMetaObject, EntityName, Create::IfNeeded);
}

AdditionLocationMO *AdditionLocationMO::additionForPlacemark(
    const Placemark &placemark, ManagedObjectContext *context, Create create)
{
    return additionOfPlace(placeFor(placemark, context, create), staticMetaObject, EntityName, create);
}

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

QString AdditionLocationMO::title() const
{
    LocationMO *place = location();
    return place ? place->shortTitle() : QString();
}

std::optional<QVariant> AdditionLocationMO::computedValue(const QString &key) const
{
    // Answered before the base class, which would look for a title in the snapshot; makeSnapshot
    // stores none for places.
    if (key == TitleKey)
        return QVariant(title());
    return AdditionMO::computedValue(key);
}
