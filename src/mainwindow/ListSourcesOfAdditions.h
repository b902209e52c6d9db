#pragma once

#include "mainwindow/ListAdditionSource.h"

// The search list's view of the contexts, to-do and places sources.
namespace ListSourcesOfAdditions {

// Registers the three with ListAdditionSources::shared(), each on its shared source.
void registerContextThingsAndPlaces();

} // namespace ListSourcesOfAdditions

// The favourite contexts, asked in the list's context.
class ContextListSource : public ListAdditionSource {
public:
    AdditionType *additionType() const override;
    QList<QObject *> searchItems(ManagedObjectContext *context) override;
};

// The offered to-dos; each read may start a refresh whose answer comes as a change post.
class ThingsListSource : public ListAdditionSource {
public:
    AdditionType *additionType() const override;
    QList<QObject *> searchItems(ManagedObjectContext *context) override;
};

// The places near the current position, while the source is on and "ShowInSearch" is set.
class PlacesListSource : public ListAdditionSource {
public:
    AdditionType *additionType() const override;
    bool offersItemsInSearch() const override;
    void prepareForSearch() override;
    QList<QObject *> searchItems(ManagedObjectContext *context) override;
};
