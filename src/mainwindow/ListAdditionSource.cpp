/*
 * Keeps one process-wide registry of the sources the search list asks. Registration sorts the
 * registry, so reading it only copies pointers in stored order.
 */
#include "mainwindow/ListAdditionSource.h"

#include "additions/AdditionType.h"

#include <algorithm>

bool ListAdditionSource::offersItemsInSearch() const
{
    const AdditionType *type = additionType();
    return type && type->activated();
}

ListAdditionSources *ListAdditionSources::shared()
{
    static ListAdditionSources sources;
    return &sources;
}

void ListAdditionSources::registerSource(ListAdditionSource::Order order, std::shared_ptr<ListAdditionSource> source)
{
    if (!source)
        return;
    // A stable sort after each insertion keeps the vector ordered: with Events registered before
    // Reminders, Reminders (0) still comes first.
    m_sources.push_back({ order, std::move(source) });
    std::stable_sort(
        m_sources.begin(), m_sources.end(), [](const Registered &a, const Registered &b) { return a.order < b.order; });
}

void ListAdditionSources::clear()
{
    m_sources.clear();
}

QList<ListAdditionSource *> ListAdditionSources::sources() const
{
    // The pointers are borrowed. The registry's shared_ptr holds the sources, so a list must not
    // be kept across clear().
    QList<ListAdditionSource *> sources;
    for (const Registered &registered : m_sources)
        sources.append(registered.source.get());
    return sources;
}
