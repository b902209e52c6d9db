/*
 * Keeps a shared table from row kind to factory, which makeInspector() searches by the item's own
 * kind.
 */
#include "mainwindow/InspectorRegistry.h"

#include <QWidget>

InspectorRegistry *InspectorRegistry::shared()
{
    static InspectorRegistry registry;
    return &registry;
}

void InspectorRegistry::registerInspector(ListRowKind kind, Factory factory)
{
    // A second registration for the same kind replaces the first.
    m_factories.insert(int(kind), std::move(factory));
}

void InspectorRegistry::unregisterInspector(ListRowKind kind)
{
    m_factories.remove(int(kind));
}

void InspectorRegistry::clear()
{
    m_factories.clear();
}

bool InspectorRegistry::hasInspector(ListRowKind kind) const
{
    return m_factories.contains(int(kind));
}

QWidget *InspectorRegistry::makeInspector(QObject *item, QWidget *parent) const
{
    const auto found = m_factories.constFind(int(ListItemAccess::kind(item)));
    // An empty factory counts as none here, since calling an empty std::function throws.
    if (found == m_factories.cend() || !found.value())
        return nullptr;
    return found.value()(item, parent);
}
