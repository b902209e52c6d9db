/*
 * Stores an entity's properties in lists with a name-to-position index beside each, and answers
 * questions about the inheritance tree by following m_parent upwards or m_subentities downwards.
 * Those links start out empty, so before they are filled in an entity counts as its own root
 * without descendants. The table of dependent keys is worked out in full on each change to it,
 * which leaves a plain lookup for every later notification.
 */
#include "platform/objectstore/EntityDescription.h"

#include "platform/objectstore/ManagedObject.h"

EntityDescription::EntityDescription(const QString &name, EntityKind kind)
    : m_name(name)
    , m_kind(kind)
{
}

void EntityDescription::addAttribute(AttributeDescription attribute)
{
    // The size before the append is the new element's position, so the third attribute gets 2. The
    // name must be read before the attribute is moved from. A name added twice stays in the list
    // twice, and the index finds the later one.
    m_attributeIndex.insert(attribute.name, int(m_attributes.size()));
    m_attributes.append(std::move(attribute));
}

void EntityDescription::addRelationship(RelationshipDescription relationship)
{
    m_relationshipIndex.insert(relationship.name, int(m_relationships.size()));
    m_relationships.append(std::move(relationship));
}

ManagedObject *EntityDescription::createObject() const
{
    for (const EntityDescription *entity = this; entity; entity = entity->m_parent) {
        if (entity->m_factory)
            return entity->m_factory();
    }
    return new ManagedObject;
}

void EntityDescription::setKeyPathsForValuesAffecting(const QString &key, const QStringList &affectingKeys)
{
    m_affecting.insert(key, affectingKeys);
    for (const QString &affecting : affectingKeys) {
        QStringList &affected = m_affectedBy[affecting];
        if (!affected.contains(key))
            affected.append(key);
    }
    // Each key's whole chain of derived keys, in the order the chain is walked.
    m_notifiedBy.clear();
    // All chains are rebuilt, since one new dependency can lengthen the chain of any key that
    // leads to it.
    for (auto it = m_affectedBy.cbegin(); it != m_affectedBy.cend(); ++it) {
        QStringList chain { it.key() };
        // The list grows while it is walked, hence the index instead of an iterator. If b depends
        // on a, and c on b, the chain of a goes from [a] to [a, b] to [a, b, c]. The contains()
        // check also ends cycles.
        for (qsizetype i = 0; i < chain.size(); ++i) {
            for (const QString &next : m_affectedBy.value(chain.at(i))) {
                if (!chain.contains(next))
                    chain.append(next);
            }
        }
        m_notifiedBy.insert(it.key(), chain);
    }
}

QStringList EntityDescription::keysAffectedBy(const QString &key) const
{
    return m_affectedBy.value(key);
}

QStringList EntityDescription::keysNotifiedBy(const QString &key) const
{
    const auto it = m_notifiedBy.constFind(key);
    return it != m_notifiedBy.cend() ? *it : QStringList { key };
}

const AttributeDescription *EntityDescription::attribute(const QString &name) const
{
    const auto it = m_attributeIndex.constFind(name);
    // Points into the list, so the pointer must not be kept across a further addAttribute(), which
    // may move the elements.
    return it == m_attributeIndex.cend() ? nullptr : &m_attributes.at(*it);
}

const RelationshipDescription *EntityDescription::relationship(const QString &name) const
{
    const auto it = m_relationshipIndex.constFind(name);
    return it == m_relationshipIndex.cend() ? nullptr : &m_relationships.at(*it);
}

const EntityDescription *EntityDescription::rootEntity() const
{
    const EntityDescription *entity = this;
    while (entity->m_parent)
        entity = entity->m_parent;
    return entity;
}

QList<const EntityDescription *> EntityDescription::selfAndDescendants() const
{
    QList<const EntityDescription *> result { this };
    for (const EntityDescription *sub : m_subentities)
        result += sub->selfAndDescendants();
    return result;
}

QStringList EntityDescription::selfAndDescendantNames() const
{
    QStringList names;
    for (const EntityDescription *entity : selfAndDescendants())
        names.append(entity->name());
    return names;
}

bool EntityDescription::isKindOf(const EntityDescription *other) const
{
    // Entities are compared by address, starting with this one, so an entity is a kind of itself.
    // A null `other` gives false.
    for (const EntityDescription *entity = this; entity; entity = entity->m_parent) {
        if (entity == other)
            return true;
    }
    return false;
}
