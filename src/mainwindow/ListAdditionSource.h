#pragma once

#include <QList>
#include <QObject>

#include <memory>
#include <vector>

class AdditionType;
class ManagedObjectContext;

// An addition source as the search list sees it: its AdditionType (whose activation decides
// whether it is asked, and whose posts the list filters) and the items it offers.
class ListAdditionSource {
public:
    // The order in which the search list shows the sources' items.
    enum class Order { Reminders = 0, Events = 1, Contexts = 2, Things = 3, Places = 4 };

    virtual ~ListAdditionSource() = default;

    virtual AdditionType *additionType() const = 0;
    // Whether the search list asks this source now; by default while it is activated.
    virtual bool offersItemsInSearch() const;
    // Called before the items are asked for (places start a look-up whose answer comes later
    // as "ModelChangedNotification").
    virtual void prepareForSearch() { }
    // The items now, owned by the source.
    virtual QList<QObject *> searchItems(ManagedObjectContext *context) = 0;
};

// The sources the search list asks, in their order. Empty until the sources register.
class ListAdditionSources {
public:
    static ListAdditionSources *shared();

    void registerSource(ListAdditionSource::Order order, std::shared_ptr<ListAdditionSource> source);
    void clear();
    // Sorted by order; equal orders keep the order of registration.
    QList<ListAdditionSource *> sources() const;

private:
    struct Registered {
        ListAdditionSource::Order order;
        std::shared_ptr<ListAdditionSource> source;
    };
    std::vector<Registered> m_sources;
};
