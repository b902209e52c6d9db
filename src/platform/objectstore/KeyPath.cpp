/*
 * Turns a dotted key path into checked pointers to descriptions, or into an error that names the
 * offending key. resolve() walks the keys from left to right and moves to the destination entity
 * after each to-one step, until the last key decides the kind of result. The pointers belong to
 * the model's entities, so a KeyPath must not outlive the model.
 */
#include "platform/objectstore/KeyPath.h"

#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/StoreError.h"

namespace {
Error keyError(const QString &keyPath, const QString &reason)
{
    return Error::make(ErrorDomain::Store, StoreError::InvalidRequest,
        QStringLiteral("The request names a key the store cannot use."), keyPath % u": " % reason);
}

// The entity (this one or a descendant) that has the property.
const EntityDescription *holder(const EntityDescription *entity, const QString &key)
{
    // The entity itself comes first, so its own or inherited property wins; among sub-entities the
    // first in tree order is taken.
    for (const EntityDescription *e : entity->selfAndDescendants()) {
        if (e->hasProperty(key))
            return e;
    }
    return nullptr;
}
} // namespace

Result<KeyPath> KeyPath::resolve(const EntityDescription *entity, const QString &keyPath)
{
    KeyPath result;
    const QStringList keys = keyPath.split(u'.');
    const EntityDescription *current = entity;
    for (int i = 0; i < keys.size(); ++i) {
        const QString &key = keys.at(i);
        const bool last = i == keys.size() - 1;
        // Tested before the properties, so a property of this name cannot be reached. It stands
        // for the object the path has led to.
        if (key == u"self") {
            if (!last)
                return keyError(keyPath, QStringLiteral("\"self\" must come last"));
            result.entities.append(current);
            result.final = Final::Self;
            return result;
        }
        const EntityDescription *owner = holder(current, key);
        if (!owner)
            return keyError(keyPath, u"unknown key " % key);
        if (const AttributeDescription *attribute = owner->attribute(key)) {
            if (!last)
                return keyError(keyPath, u"attribute " % key % u" has no keys");
            // With a to-one key a and an attribute b, "a.b" ends with steps [a] and entities
            // [holder of a, holder of b]: one entity more than steps.
            result.entities.append(owner);
            result.final = Final::Attribute;
            result.attribute = attribute;
            return result;
        }
        // Not null here: the owner has the key, and it is not an attribute.
        const RelationshipDescription *relationship = owner->relationship(key);
        if (last) {
            result.entities.append(owner);
            result.final = relationship->isToMany() ? Final::ToMany : Final::ToOne;
            result.relationship = relationship;
            return result;
        }
        // Each step must lead to at most one object, so a to-many key is accepted only at the end.
        if (relationship->isToMany())
            return keyError(keyPath, u"to-many relationship " % key % u" inside a key path");
        result.entities.append(owner);
        result.steps.append(relationship);
        current = entity->model()->entity(relationship->destinationEntity);
    }
    return keyError(keyPath, QStringLiteral("empty key path"));
}
