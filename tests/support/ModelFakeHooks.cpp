/*
 * Stands in for the services the model calls: requests are recorded in public lists, and answers
 * come from fields the test fills in. Location requests wait in a queue until the test answers
 * them, while places and reminder items are made at once. The hooks object ties the fakes together
 * by installing them as the shared instances.
 */
#include "support/ModelFakeHooks.h"

#include "model/AdditionJourneyMO.h"
#include "model/AdditionLocationMO.h"
#include "model/AdditionReminderMO.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/LocationMO.h"
#include "platform/objectstore/ManagedObjectContext.h"

void ModelFakeExtension::updateItemWithIdentifier(ExtensionIdentifierMO *link)
{
    updated.append(link->identifier());
}

void ModelFakeExtension::removeItemWithIdentifier(ExtensionIdentifierMO *link)
{
    removed.append(link->identifier());
}

void ModelFakeExtension::restoreItemWithIdentifier(ExtensionIdentifierMO *link)
{
    restored.append(link->identifier());
}

ExtensionInterface *ModelFakeCountingEngine::extensionWithUUID(const QString &uuid)
{
    // An unknown uuid gives an empty pointer, so the answer is nullptr; otherwise the hash keeps
    // its share of the ownership.
    return extensions.value(uuid).get();
}

void ModelFakeLocation::requestCurrentLocationWithcompletionHandler(LocationHandler handler)
{
    pending.append(std::move(handler));
}

namespace {
template <typename T>
T *placeAt(const GeoPoint &location, ManagedObjectContext *context, const QString &entity, std::optional<double> radius)
{
    auto place = context->insertNewObject<T>(entity);
    auto where = context->insertNewObject<LocationMO>(LocationMO::EntityName);
    where->setLatitude(location.latitude);
    where->setLongitude(location.longitude);
    // Without a radius the attribute is left untouched. Journeys pass none, so placeRadius affects
    // start places only.
    if (radius)
        where->setRadius(*radius);
    place->setLocation(where);
    return place;
}
} // namespace

AdditionLocationMO *ModelFakeLocation::additionForLocation(const GeoPoint &location, ManagedObjectContext *context)
{
    return placeAt<AdditionLocationMO>(location, context, AdditionLocationMO::EntityName, placeRadius);
}

AdditionJourneyMO *ModelFakeLocation::journeyForLocation(const GeoPoint &location, ManagedObjectContext *context)
{
    return placeAt<AdditionJourneyMO>(location, context, AdditionJourneyMO::EntityName, {});
}

bool ModelFakeLocation::answerLocation(const Result<GeoPoint> &location)
{
    if (pending.isEmpty())
        return false;
    // Taken off the queue before the call, so a request the handler makes in turn joins the end
    // and waits for the next answer.
    const LocationHandler handler = pending.takeFirst();
    handler(location);
    return true;
}

QObject *ModelFakeAdditionSources::reminderItemForAddition(AdditionReminderMO *addition)
{
    auto item = std::make_unique<ModelFakeCountableItem>(
        CountableItemInterface::Kind::Reminder, addition->persistentDisplayString(), addition);
    item->wrapped = addition;
    // The list owns the item. The pointer handed out stays good when the vector grows, as only the
    // unique_ptr moves.
    reminderItems.push_back(std::move(item));
    return reminderItems.back().get();
}

ModelFakeCountableItem::ModelFakeCountableItem(Kind kind, const QString &title, AdditionMO *addition)
    : m_kind(kind)
    , m_title(title)
    , m_addition(addition)
{
}

ModelFakeHooks::ModelFakeHooks()
{
    CountingEngineInterface::setShared(engine);
    LocationInterface::setShared(location);
    AdditionSourcesInterface::setShared(sources);
    SystemBeepInterface::setShared(beep);
}

ModelFakeHooks::~ModelFakeHooks()
{
    // Clears the shared instances instead of putting earlier ones back, so two of these objects
    // must not overlap.
    CountingEngineInterface::setShared(nullptr);
    LocationInterface::setShared(nullptr);
    AdditionSourcesInterface::setShared(nullptr);
    SystemBeepInterface::setShared(nullptr);
}
