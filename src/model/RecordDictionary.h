#pragma once

#include <QStringList>
#include <QVariantMap>

class EntityDescription;
class ManagedObject;

// The property-list form in which a record travels between devices: its synced attributes as
// plain values, its relationships as {buid: entity name} references.
class RecordDictionary
{
public:
    // The synced keys of the record's class; empty for entities that are never written.
    static QStringList iCloudAttributeNames(const EntityDescription *entity);

    static QVariantMap dictForEntity(const ManagedObject *object);

    // Applies a received dictionary. Every entry is checked before it is applied: unknown keys,
    // values of the wrong type or out of range, the record's own `buid`, and reference lists
    // with an entry that is not UUID-shaped or names an entity the relationship cannot hold are
    // skipped (and logged); the rest is applied. Answers true.
    static bool updateWithDict(ManagedObject *object, const QVariantMap &dict);
};
