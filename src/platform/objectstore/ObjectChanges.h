#pragma once

#include "platform/objectstore/ManagedObjectID.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

// The objects one save (or one batch of edits) touched, by identity, so that another context
// can merge them. `updatedKeys` names the keys that changed on each updated object.
struct ObjectChanges {
    QList<ManagedObjectID> inserted;
    QList<ManagedObjectID> updated;
    QList<ManagedObjectID> deleted;
    QHash<ManagedObjectID, QSet<QString>> updatedKeys;

    bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
};

Q_DECLARE_METATYPE(ObjectChanges)
