#pragma once

#include "platform/objectstore/AttributeDescription.h"
#include "platform/objectstore/RelationshipDescription.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ManagedObject;
class ManagedObjectModel;

enum class EntityKind { Concrete, Abstract };

// Describes one entity: its attributes and relationships, its place in a single-inheritance
// tree, the class its objects are made of and which keys change along with others.
// Built in code, handed to a ManagedObjectModel; after ManagedObjectModel::resolve() the
// inherited properties, parent and sub-entities are filled in and the entity is read-only.
class EntityDescription {
public:
    using Factory = std::function<ManagedObject *()>;

    explicit EntityDescription(const QString &name, EntityKind kind = EntityKind::Concrete);

    const QString &name() const { return m_name; }
    bool isAbstract() const { return m_kind == EntityKind::Abstract; }

    // Parent by name; the parent's properties are inherited.
    void setParentEntityName(const QString &parentName) { m_parentName = parentName; }
    const QString &parentEntityName() const { return m_parentName; }

    void addAttribute(AttributeDescription attribute);
    void addRelationship(RelationshipDescription relationship);

    // An index over several columns of the entity's table (attributes or to-one relationships),
    // named "<Entity>_<name>_index" in the store. A range of its first column is read from it
    // alone, without the rows, by a query that reads nothing else of them: the store's sums take
    // such an index where one holds every column they read.
    struct Index {
        QString name;
        QStringList columns;
    };
    void addIndex(Index index) { m_indexes.append(std::move(index)); }
    // Declared on this entity (not inherited).
    const QList<Index> &indexes() const { return m_indexes; }

    // Makes the object for rows of this entity; sub-entities without a factory use the parent's.
    // Without any factory a plain ManagedObject is made.
    void setFactory(Factory factory) { m_factory = std::move(factory); }
    ManagedObject *createObject() const;

    // A change of any of `affectingKeys` also signals `key` (a derived or computed key).
    void setKeyPathsForValuesAffecting(const QString &key, const QStringList &affectingKeys);
    // Keys that also change when `key` changes (the reverse of the table above).
    QStringList keysAffectedBy(const QString &key) const;
    // `key` and every key that changes with it, directly or through other derived keys, each once,
    // nearest first; worked out when the table is set, so that a change signals without searching.
    QStringList keysNotifiedBy(const QString &key) const;
    const QHash<QString, QStringList> &keyPathsForValuesAffecting() const { return m_affecting; }

    // Own and inherited properties, parents' first.
    const QList<AttributeDescription> &attributes() const { return m_attributes; }
    const QList<RelationshipDescription> &relationships() const { return m_relationships; }
    const AttributeDescription *attribute(const QString &name) const;
    const RelationshipDescription *relationship(const QString &name) const;
    bool hasProperty(const QString &name) const { return attribute(name) || relationship(name); }

    // Filled in by ManagedObjectModel::resolve().
    const EntityDescription *parentEntity() const { return m_parent; }
    const EntityDescription *rootEntity() const;
    const QList<const EntityDescription *> &subentities() const { return m_subentities; }
    // This entity and every entity below it.
    QList<const EntityDescription *> selfAndDescendants() const;
    QStringList selfAndDescendantNames() const;
    bool isKindOf(const EntityDescription *other) const;
    const ManagedObjectModel *model() const { return m_model; }

private:
    friend class ManagedObjectModel;

    QString m_name;
    EntityKind m_kind;
    QString m_parentName;
    QList<AttributeDescription> m_attributes;
    QList<RelationshipDescription> m_relationships;
    QList<Index> m_indexes;
    QHash<QString, int> m_attributeIndex;
    QHash<QString, int> m_relationshipIndex;
    Factory m_factory;
    QHash<QString, QStringList> m_affecting; // key -> keys it depends on
    QHash<QString, QStringList> m_affectedBy; // key -> keys that depend on it
    QHash<QString, QStringList> m_notifiedBy; // key -> itself and all keys that depend on it
    const EntityDescription *m_parent = nullptr;
    QList<const EntityDescription *> m_subentities;
    const ManagedObjectModel *m_model = nullptr;
};
