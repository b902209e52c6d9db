#pragma once

#include "platform/Result.h"

#include <QList>
#include <QString>

struct AttributeDescription;
class EntityDescription;
struct RelationshipDescription;

// A key path checked against an entity: to-one steps, then a final key.
struct KeyPath {
    enum class Final { Self, Attribute, ToOne, ToMany };

    QList<const RelationshipDescription *> steps; // to-one relationships walked first
    QList<const EntityDescription *> entities; // the entity before each step, then the final one
    Final final = Final::Self;
    const AttributeDescription *attribute = nullptr;
    const RelationshipDescription *relationship = nullptr;

    const EntityDescription *finalEntity() const { return entities.last(); }

    // Keys may be declared on the entity or on one of its sub-entities (for fetches of a parent
    // entity that test a key of one kind).
    static Result<KeyPath> resolve(const EntityDescription *entity, const QString &keyPath);
};
