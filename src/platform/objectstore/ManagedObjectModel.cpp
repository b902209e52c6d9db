/*
 * Holds the entity descriptions of one data model and turns them from separately declared entries
 * into a linked, checked hierarchy. Entities are added first, then resolve() links parents, copies
 * inherited properties down and validates relationships and indexes, stopping at the first error.
 * The model owns the entities, while the name lookup and the links between them are plain pointers
 * into that storage. Adding an entity after a successful resolve() trips an assertion, since it
 * would miss all of those passes.
 */
#include "platform/objectstore/ManagedObjectModel.h"

#include "platform/objectstore/StoreError.h"

#include <QSet>

namespace {
Error modelError(const QString &text)
{
    return Error::make(
        ErrorDomain::Store, StoreError::InvalidRequest, QStringLiteral("The data model is not valid."), text);
}
} // namespace

ManagedObjectModel::ManagedObjectModel(int version)
    : m_version(version)
{
}

void ManagedObjectModel::addEntity(EntityDescription entity)
{
    Q_ASSERT(!m_resolved);
    // Each entity gets its own heap allocation so the raw pointers in m_byName, m_parent and
    // m_subentities stay valid while m_entities grows.
    auto owned = std::make_unique<EntityDescription>(std::move(entity));
    m_byName.insert(owned->name(), owned.get());
    m_entities.push_back(std::move(owned));
}

Result<void> ManagedObjectModel::resolve()
{
    // Running the passes again would append every child to its parent's m_subentities a second
    // time.
    if (m_resolved)
        return {};
    for (const auto &entity : m_entities) {
        entity->m_model = this;
        if (entity->m_parentName.isEmpty())
            continue;
        // The lookup needs all entities to be added already, but a child may be added before its
        // parent.
        EntityDescription *parent = m_byName.value(entity->m_parentName);
        if (!parent)
            return modelError(u"Entity " % entity->name() % u" has an unknown parent " % entity->m_parentName);
        entity->m_parent = parent;
        parent->m_subentities.append(entity.get());
    }
    // Parent chains must end before properties are copied, because the copying step relies on a
    // finished parent. With A under B and B under A, the walk from A visits A, B, then A again and
    // fails.
    for (const auto &entity : m_entities) {
        QSet<const EntityDescription *> seen;
        for (const EntityDescription *e = entity.get(); e; e = e->m_parent) {
            if (seen.contains(e))
                return modelError(u"Entity " % entity->name() % u" inherits from itself");
            seen.insert(e);
        }
    }
    // Copy inherited properties, parents first, so each entity lists every property it has.
    QSet<EntityDescription *> done;
    // Recurses up to the root first, so a grandparent's properties reach the parent before the
    // parent is copied. Entities may therefore be stored in any order, and the done set keeps each
    // from being merged twice.
    std::function<Result<void>(EntityDescription *)> inherit = [&](EntityDescription *entity) -> Result<void> {
        if (done.contains(entity))
            return {};
        done.insert(entity);
        auto *parent = const_cast<EntityDescription *>(entity->m_parent);
        if (!parent)
            return {};
        if (auto r = inherit(parent); !r)
            return r;
        QList<AttributeDescription> attributes = parent->m_attributes;
        QList<RelationshipDescription> relationships = parent->m_relationships;
        for (const AttributeDescription &a : entity->m_attributes) {
            if (parent->hasProperty(a.name))
                return modelError(u"Entity " % entity->name() % u" repeats the key " % a.name);
            attributes.append(a);
        }
        for (const RelationshipDescription &r : entity->m_relationships) {
            if (parent->hasProperty(r.name))
                return modelError(u"Entity " % entity->name() % u" repeats the key " % r.name);
            relationships.append(r);
        }
        // The entity's own properties are already in the merged lists, so the old lists and
        // indexes are emptied to avoid holding them twice. A parent with "title" and a child with
        // "body" give the child "title", "body".
        entity->m_attributes.clear();
        entity->m_relationships.clear();
        entity->m_attributeIndex.clear();
        entity->m_relationshipIndex.clear();
        for (auto &a : attributes)
            entity->addAttribute(std::move(a));
        for (auto &r : relationships)
            entity->addRelationship(std::move(r));
        for (auto it = parent->m_affecting.cbegin(); it != parent->m_affecting.cend(); ++it) {
            // The entity's own entry for a key replaces the parent's entirely; the two are not
            // combined.
            if (!entity->m_affecting.contains(it.key()))
                entity->setKeyPathsForValuesAffecting(it.key(), it.value());
        }
        return {};
    };
    for (const auto &entity : m_entities) {
        if (auto r = inherit(entity.get()); !r)
            return r;
        // One set covers both kinds of property, so a relationship cannot share a name with an
        // attribute either.
        QSet<QString> names;
        for (const AttributeDescription &a : entity->m_attributes) {
            if (a.name == u"pk" || a.name == u"entity" || a.name == u"self" || names.contains(a.name))
                return modelError(u"Entity " % entity->name() % u" cannot use the key " % a.name);
            if (a.type == AttributeType::Transformable && !a.transformerName.isEmpty()
                && a.transformerName.contains(u'"'))
                return modelError(u"Bad transformer name on " % a.name);
            names.insert(a.name);
        }
        for (const RelationshipDescription &r : entity->m_relationships) {
            if (r.name == u"pk" || r.name == u"entity" || r.name == u"self" || names.contains(r.name))
                return modelError(u"Entity " % entity->name() % u" cannot use the key " % r.name);
            names.insert(r.name);
        }
    }
    // Runs after inheritance so that inverses and index columns can name inherited properties.
    for (const auto &entity : m_entities) {
        for (const RelationshipDescription &r : entity->m_relationships) {
            const EntityDescription *destination = m_byName.value(r.destinationEntity);
            if (!destination)
                return modelError(u"Relationship " % entity->name() % u'.' % r.name % u" has an unknown destination");
            if (r.inverseName.isEmpty())
                continue;
            const RelationshipDescription *inverse = destination->relationship(r.inverseName);
            if (!inverse)
                return modelError(u"Relationship " % entity->name() % u'.' % r.name % u" has an unknown inverse");
            const EntityDescription *back = m_byName.value(inverse->destinationEntity);
            // The inverse must name this relationship and lead back to this entity or an ancestor.
            // The ancestor case matters because a subentity holds a copy of its parent's
            // relationship, whose inverse still points at the parent.
            if (inverse->inverseName != r.name || !back || !entity->isKindOf(back))
                return modelError(u"Relationship " % entity->name() % u'.' % r.name % u" and its inverse disagree");
        }
        for (const EntityDescription::Index &index : entity->m_indexes) {
            if (index.name.isEmpty() || index.name.contains(u'"') || index.columns.isEmpty())
                return modelError(u"Entity " % entity->name() % u" has an index without a name or columns");
            for (const QString &column : index.columns) {
                const RelationshipDescription *relationship = entity->relationship(column);
                // An index column is an attribute or a to-one relationship; a to-many relationship
                // is rejected.
                if (!entity->attribute(column) && !(relationship && !relationship->isToMany()))
                    return modelError(
                        u"Index " % index.name % u" of " % entity->name() % u" names no column " % column);
            }
        }
    }
    // Set only once every check has passed, so a failed resolve() never marks the model as
    // resolved.
    m_resolved = true;
    return {};
}

const EntityDescription *ManagedObjectModel::entity(const QString &name) const
{
    return m_byName.value(name);
}

QList<const EntityDescription *> ManagedObjectModel::entities() const
{
    QList<const EntityDescription *> result;
    for (const auto &entity : m_entities)
        result.append(entity.get());
    return result;
}

// Returns null when no inverse is declared. An inverse that the destination inherits is found only
// after resolve() has copied it there.
const RelationshipDescription *ManagedObjectModel::inverse(
    const EntityDescription *, const RelationshipDescription *relationship) const
{
    if (relationship->inverseName.isEmpty())
        return nullptr;
    const EntityDescription *destination = entity(relationship->destinationEntity);
    return destination ? destination->relationship(relationship->inverseName) : nullptr;
}
