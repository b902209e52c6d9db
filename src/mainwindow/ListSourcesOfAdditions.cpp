/*
 * Feeds the list's search from three kinds of addition, each through a small adapter that holds no
 * data of its own. Registration hands one instance of each adapter to the shared registry under
 * its order key. After that, each call goes to the addition type's shared object, and the records
 * or items it returns are passed on as plain QObject pointers in the order received.
 */
#include "mainwindow/ListSourcesOfAdditions.h"

#include "additions/context/AdditionTypeContext.h"
#include "additions/location/AdditionTypeLocation.h"
#include "additions/location/LocationItem.h"
#include "additions/things/AdditionTypeThings.h"
#include "additions/things/ThingsItem.h"
#include "model/AdditionContextMO.h"

void ListSourcesOfAdditions::registerContextThingsAndPlaces()
{
    ListAdditionSources *sources = ListAdditionSources::shared();
    sources->registerSource(ListAdditionSource::Order::Contexts, std::make_shared<ContextListSource>());
    sources->registerSource(ListAdditionSource::Order::Things, std::make_shared<ThingsListSource>());
    sources->registerSource(ListAdditionSource::Order::Places, std::make_shared<PlacesListSource>());
}

AdditionType *ContextListSource::additionType() const
{
    return AdditionTypeContext::sharedAdditionType();
}

QList<QObject *> ContextListSource::searchItems(ManagedObjectContext *context)
{
    QList<QObject *> items;
    const auto contexts = AdditionTypeContext::sharedAdditionType()->arrayWithContextsInContext(context);
    // The lookup may give no list at all; that counts as an empty one, so the search gets no rows
    // from here.
    for (AdditionContextMO *record : contexts.value_or(QList<AdditionContextMO *>()))
        items.append(record);
    return items;
}

AdditionType *ThingsListSource::additionType() const
{
    return AdditionTypeThings::sharedAdditionType();
}

QList<QObject *> ThingsListSource::searchItems(ManagedObjectContext *)
{
    QList<QObject *> items;
    // The to-dos come from the addition type itself, so the context argument is left unused.
    for (ThingsItem *item : AdditionTypeThings::sharedAdditionType()->toDoSet())
        items.append(item);
    return items;
}

AdditionType *PlacesListSource::additionType() const
{
    return AdditionTypeLocation::sharedAdditionType();
}

bool PlacesListSource::offersItemsInSearch() const
{
    const AdditionTypeLocation *places = AdditionTypeLocation::sharedAdditionType();
    // Both switches must be on: places that are activated but not shown in search offer nothing.
    return places->activated() && places->showInSearch();
}

void PlacesListSource::prepareForSearch()
{
    // Asks for new locations ahead of the search; searchItems() itself only reads the set held at
    // that moment.
    AdditionTypeLocation::sharedAdditionType()->updateLocations();
}

QList<QObject *> PlacesListSource::searchItems(ManagedObjectContext *)
{
    QList<QObject *> items;
    const auto places = AdditionTypeLocation::sharedAdditionType()->locationSet();
    for (LocationItem *item : places.value_or(QList<LocationItem *>()))
        items.append(item);
    return items;
}
