#pragma once

#include "platform/Result.h"
#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/SumSummary.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

// The set of entities a store holds, with a version number that grows with every change of
// the schema. Add the entities, then resolve() once; a resolved model is shared read-only
// by the store coordinator and its contexts.
class ManagedObjectModel {
public:
    explicit ManagedObjectModel(int version = 1);
    ManagedObjectModel(const ManagedObjectModel &) = delete;
    ManagedObjectModel &operator=(const ManagedObjectModel &) = delete;

    int version() const { return m_version; }

    void addEntity(EntityDescription entity);

    // Links parents and inverses and copies inherited properties into sub-entities.
    // Fails on unknown parents, destinations or inverses, inheritance cycles, an inverse that
    // does not point back, or a property name used twice along a branch.
    Result<void> resolve();
    bool isResolved() const { return m_resolved; }

    const EntityDescription *entity(const QString &name) const;
    QList<const EntityDescription *> entities() const;
    // The inverse of `relationship` of `entity`, or nullptr when none is kept.
    const RelationshipDescription *inverse(
        const EntityDescription *entity, const RelationshipDescription *relationship) const;

    // The sums a store of this model keeps beside its rows (see SumSummary); at most one.
    void setSumSummary(SumSummaryDescription description) { m_sumSummary = std::move(description); }
    const SumSummaryDescription *sumSummary() const { return m_sumSummary.name.isEmpty() ? nullptr : &m_sumSummary; }

private:
    int m_version;
    SumSummaryDescription m_sumSummary;
    bool m_resolved = false;
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
    QHash<QString, EntityDescription *> m_byName;
};
