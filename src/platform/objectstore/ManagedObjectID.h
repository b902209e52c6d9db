#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

// The permanent identity of one object: its concrete entity, its primary key and the UUID of
// the store it lives in. It is assigned at insertion and never changes.
class ManagedObjectID {
public:
    ManagedObjectID() = default;
    ManagedObjectID(const QString &storeUUID, const QString &entityName, qint64 pk)
        : m_storeUUID(storeUUID)
        , m_entityName(entityName)
        , m_pk(pk)
    {
    }

    bool isNull() const { return m_pk <= 0; }
    const QString &storeUUID() const { return m_storeUUID; }
    const QString &entityName() const { return m_entityName; }
    qint64 pk() const { return m_pk; }

    // "x-vorlo://<store UUID>/<Entity>/p<pk>"
    QString uriRepresentation() const;
    // Parses the text form; a null ID when it is not one. Whether it belongs to a particular
    // store is for PersistentStoreCoordinator::managedObjectIDForURIRepresentation to say.
    static ManagedObjectID fromURIRepresentation(const QString &text);

    friend bool operator==(const ManagedObjectID &a, const ManagedObjectID &b)
    {
        return a.m_pk == b.m_pk && a.m_entityName == b.m_entityName && a.m_storeUUID == b.m_storeUUID;
    }
    friend bool operator!=(const ManagedObjectID &a, const ManagedObjectID &b) { return !(a == b); }
    friend size_t qHash(const ManagedObjectID &id, size_t seed = 0)
    {
        return qHashMulti(seed, id.m_pk, id.m_entityName);
    }

private:
    QString m_storeUUID;
    QString m_entityName;
    qint64 m_pk = 0;
};

Q_DECLARE_METATYPE(ManagedObjectID)
