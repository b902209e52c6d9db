#pragma once

#include "platform/objectstore/ManagedObjectID.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantHash>
#include <QVariantMap>

#include <optional>

class EntityDescription;
class ManagedObjectContext;
struct RelationshipDescription;

// One record of the store, as seen by one context. Stored keys are read and written by name
// (`value`, `setValue`); entity classes derive from it and add typed accessors and computed keys.
// Objects are made and owned by their context (it is their QObject parent); there is at most one
// object per record per context.
//
// Values: attributes hold their type (Date: QDateTime in UTC, Transformable: the decoded
// value, e.g. a QVariantMap); a to-one relationship holds a ManagedObject * (QVariant of
// ManagedObject *, or an invalid QVariant for none); a to-many relationship answers
// a ManagedObjectList (QList<ManagedObject *>, in no particular order).
class ManagedObject : public QObject {
    Q_OBJECT

public:
    ManagedObject();
    ~ManagedObject() override;

    const EntityDescription *entity() const { return m_entity; }
    ManagedObjectContext *managedObjectContext() const { return m_context; }
    ManagedObjectID objectID() const { return m_objectID; }

    // A key, or a key path through to-one relationships and into dictionary values
    // ("timeline.title", "additionalInfo.userName"). Keys the entity does not store are asked of
    // computedValue(); an unknown key answers an invalid QVariant.
    QVariant value(const QString &keyPath) const;
    // Converts to the attribute's type; signals valueChanged for the key and its derived keys
    // when the value really changes. A key path sets the last key on the object it reaches
    // (or the dictionary entry, writing the dictionary back).
    void setValue(const QString &keyPath, const QVariant &value);

    // Relationship access. Changes keep the inverse relationship in step on the other objects.
    ManagedObject *toOne(const QString &key) const;
    void setToOne(const QString &key, ManagedObject *object);
    QList<ManagedObject *> toMany(const QString &key) const;
    QSet<ManagedObjectID> toManyIDs(const QString &key) const;
    void addObject(const QString &key, ManagedObject *object);
    void removeObject(const QString &key, ManagedObject *object);
    void setToMany(const QString &key, const QList<ManagedObject *> &objects);

    // Stored values without signals and without the computed-key hook; for entity classes that
    // refresh a stored value while it is read.
    QVariant primitiveValue(const QString &key) const;
    void setPrimitiveValue(const QString &key, const QVariant &value);

    bool isInserted() const { return m_state == State::Inserted; }
    bool isUpdated() const;
    bool isDeleted() const { return m_state == State::Deleted || m_state == State::InsertedThenDeleted; }
    bool hasChanges() const;
    // Keys whose value differs from the saved one, with their new values (to-one as
    // ManagedObjectID, to-many as a QVariantList of ManagedObjectID).
    QVariantHash changedValues() const;
    // The keys of changedValues(), without reading a to-many relationship's members.
    QSet<QString> changedKeys() const;
    // The saved values of `keys` (all stored keys when empty), in the same form.
    QVariantHash committedValues(const QStringList &keys = {}) const;

Q_SIGNALS:
    // The key changed; also sent for every key the entity declares affected by it.
    void valueChanged(const QString &key);

protected:
    // Called once when the object is inserted, after the defaults are set.
    virtual void awakeFromInsert() { }
    // Called once when the object is made from a stored row.
    virtual void awakeFromFetch() { }
    // Called once when the object is deleted from its context, before its relationships are
    // cleared: the place to let go of what lives outside the store (a monitored region).
    virtual void prepareForDeletion() { }
    // Called on every inserted or changed object at the start of a save; changes made here are
    // saved with it.
    virtual void willSave() { }
    // Called once an undo step has written back the stored values of `keys` (relationships by
    // their name), past the setters: the place to pass the change on where an edit's setter
    // would have (an item outside the store). What it changes in the context is not noted.
    virtual void didRevertChanges(const QSet<QString> &keys) { Q_UNUSED(keys); }
    // Asked first for every key read through value(): answers computed keys the entity does not
    // store (e.g. "duration"), or a stored key refreshed on reading; nothing means "use the
    // stored value".
    virtual std::optional<QVariant> computedValue(const QString &key) const;
    // Asked first for every key written through setValue(); answers true when it took the write.
    virtual bool setComputedValue(const QString &key, const QVariant &value);

    // Emits valueChanged(key) and the signals of its derived keys.
    void notifyValueChanged(const QString &key);
    // Moves whenever a stored value may have changed (an edit, an undo, a read from the store):
    // what a subclass works out from its stored values holds while this stays.
    quint64 storedValuesRevision() const { return m_revision; }

private:
    friend class ManagedObjectContext;
    friend class UndoManager;

    enum class State { Inserted, Fetched, Deleted, InsertedThenDeleted, Invalid };

    struct ToManyState {
        // Loaded on first use. Objects inserted in this context are added and removed without
        // loading it, as none of them can be among the saved members.
        std::optional<QSet<ManagedObjectID>> committed;
        QSet<ManagedObjectID> added;
        QSet<ManagedObjectID> removed;
    };

    QVariant storedValue(const QString &key) const;
    void setStoredValue(const QString &key, const QVariant &value, bool notify);
    void setToOneInternal(const RelationshipDescription *relationship, ManagedObject *object, bool maintainInverse);
    void addToManyInternal(
        const RelationshipDescription *relationship, const ManagedObjectID &id, bool maintainInverse);
    void removeToManyInternal(
        const RelationshipDescription *relationship, const ManagedObjectID &id, bool maintainInverse);
    ToManyState &toManyState(const RelationshipDescription *relationship) const;
    QSet<ManagedObjectID> currentToMany(const RelationshipDescription *relationship) const;
    static bool toManyContains(const ToManyState &state, const ManagedObjectID &id);
    // Inserted since the last save: no saved row holds it.
    static bool isUnsaved(const ManagedObject *object);
    void didChange(const QString &key);

    const EntityDescription *m_entity = nullptr;
    ManagedObjectContext *m_context = nullptr; // the parent: it outlives the object
    ManagedObjectID m_objectID;
    State m_state = State::Invalid;
    // Attributes and to-one relationships (as ManagedObjectID) as saved, and the edits on top.
    QVariantMap m_committed;
    QVariantMap m_changes;
    quint64 m_revision = 0;
    mutable QHash<QString, ToManyState> m_toMany;
};

using ManagedObjectList = QList<ManagedObject *>;

Q_DECLARE_METATYPE(ManagedObject *)
