/*
 * Keeps the live objects of one context, gathers their edits, and writes them to SQLite as a
 * single transaction. Edits arrive through objectDidChange, which sorts objects into pending sets
 * for the next save and notes their ids for the next objectsChanged signal; both the signal and
 * the autosave run through the shared scheduler. A save asks willSave, writes everything, and only
 * after the commit folds the edits into the objects' saved values. Saves made by another context
 * come in through mergeChangesFromSave, which reloads rows while keeping local edits.
 */
#include "platform/objectstore/ManagedObjectContext.h"

#include "platform/Scheduler.h"
#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/ObjectStoreLog.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreSchema.h"

#include <map>

namespace {
// Each key is used together with the context pointer, so the autosave and the change signal can be
// checked, moved or cancelled separately from each other.
const QString AutosaveOperation = QStringLiteral("autosave");
const QString ChangesOperation = QStringLiteral("objectsChanged");
const QString PerformOperation = QStringLiteral("perform");

// Turns an unordered set into a repeatable order, so that willSave calls, written rows and
// returned lists do not depend on hashing. Equal pks are possible between entities, so the name
// decides: (2, A), (1, B), (1, A) becomes (1, A), (1, B), (2, A).
QList<ManagedObject *> sortedByID(const QSet<ManagedObject *> &objects)
{
    QList<ManagedObject *> list(objects.cbegin(), objects.cend());
    std::sort(list.begin(), list.end(), [](const ManagedObject *a, const ManagedObject *b) {
        return a->objectID().pk() < b->objectID().pk()
            || (a->objectID().pk() == b->objectID().pk() && a->objectID().entityName() < b->objectID().entityName());
    });
    return list;
}
} // namespace

ManagedObjectContext::ManagedObjectContext(
    PersistentStoreCoordinator *coordinator, ConcurrencyType type, QObject *parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_type(type)
{
    // Queued connections need the argument types of their signals registered with Qt's meta-object
    // system.
    qRegisterMetaType<ObjectChanges>();
    qRegisterMetaType<Error>();
}

ManagedObjectContext::~ManagedObjectContext()
{
    // The scheduled closures capture this context, so none may stay armed once it is gone.
    Scheduler::shared()->cancelAll(this);
}

void ManagedObjectContext::perform(std::function<void()> work)
{
    Scheduler::shared()->arm(this, PerformOperation, {}, 0, std::move(work));
}

void ManagedObjectContext::performAndWait(const std::function<void()> &work)
{
    // Runs in place on the calling thread; edits made by the work are there when the call returns,
    // and calls may be nested.
    work();
}

// Does not look for an object already registered under the id: callers must pass one that is not
// in m_objects, or the entry would be replaced and the record would have two objects. The state is
// still Invalid on return, so the caller has to set it. Entity, context and id are filled in after
// construction, so constructors of entity classes cannot use them.
ManagedObject *ManagedObjectContext::makeObject(const EntityDescription *entity, const ManagedObjectID &id)
{
    ManagedObject *object = entity->createObject();
    object->m_entity = entity;
    object->m_context = this;
    object->m_objectID = id;
    object->setParent(this);
    m_objects.insert(id, object);
    return object;
}

ManagedObject *ManagedObjectContext::insertNewObject(const QString &entityName)
{
    const EntityDescription *entity = m_coordinator->model()->entity(entityName);
    if (!entity || entity->isAbstract()) {
        qCWarning(lcObjectStore) << "Cannot insert an object of entity" << entityName;
        return nullptr;
    }
    ManagedObject *object = makeObject(entity, m_coordinator->newObjectID(entity));
    object->m_state = ManagedObject::State::Inserted;
    for (const AttributeDescription &attribute : entity->attributes()) {
        // Defaults are stored as edits, since nothing is saved yet and m_committed stays empty. A
        // default that normalizes to an invalid QVariant leaves no entry at all.
        const QVariant value = StoreSchema::normalized(attribute, attribute.defaultValue);
        if (value.isValid())
            object->m_changes.insert(attribute.name, value);
    }
    ++object->m_revision;
    // Registered as inserted before awakeFromInsert, so that the hook works on an object that
    // already counts as a pending change.
    m_inserted.insert(object);
    object->awakeFromInsert();
    objectDidChange(object, {});
    return object;
}

void ManagedObjectContext::deleteObject(ManagedObject *object)
{
    // The isDeleted test also ends cascades that lead back: if A cascades to B and B to A, the
    // second call for A returns here. The same holds for a target reached through two
    // relationships.
    if (!object || object->m_context != this || object->isDeleted() || object->m_state == ManagedObject::State::Invalid)
        return;
    // Before anything changes, so that the object can still read its values and relationships.
    object->prepareForDeletion();
    // A deletion is not undone; neither is what it clears on the objects it was related to.
    const UndoManager::Nesting nested(&m_undoManager);
    // Targets are collected while the relationships can still be read, because the loop below
    // clears them; they are deleted only after this object has its final state.
    QList<ManagedObject *> cascade;
    const EntityDescription *entity = object->entity();
    for (const RelationshipDescription &relationship : entity->relationships()) {
        if (relationship.deleteRule == DeleteRule::Cascade) {
            if (relationship.isToMany())
                cascade += object->toMany(relationship.name);
            else if (ManagedObject *target = object->toOne(relationship.name))
                cascade.append(target);
        }
        if (relationship.inverseName.isEmpty())
            continue; // the store drops join rows and clears references itself
        if (relationship.isToMany()) {
            // toManyIDs answers a set of its own, so members can be taken out of the relationship
            // while the loop runs over it.
            for (const ManagedObjectID &id : object->toManyIDs(relationship.name))
                object->removeToManyInternal(&relationship, id, true);
        } else {
            object->setToOneInternal(&relationship, nullptr, true);
        }
    }
    // An object that was never saved has no row to delete. It still goes into m_deleted, so that
    // the next save lets go of it, but its state keeps it out of the DELETE statements and of the
    // reported deletions.
    if (object->m_state == ManagedObject::State::Inserted) {
        object->m_state = ManagedObject::State::InsertedThenDeleted;
        m_inserted.remove(object);
    } else {
        object->m_state = ManagedObject::State::Deleted;
        m_updated.remove(object);
    }
    m_deleted.insert(object);
    // Deletion overrides what was noted earlier for this id, so one signal does not list it as
    // both inserted and deleted.
    m_noteInserted.remove(object->objectID());
    m_noteUpdated.remove(object->objectID());
    m_noteDeleted.insert(object->objectID());
    objectDidChange(object, {});
    for (ManagedObject *target : std::as_const(cascade))
        deleteObject(target);
}

void ManagedObjectContext::objectDidChange(ManagedObject *object, const QString &)
{
    switch (object->m_state) {
    case ManagedObject::State::Inserted:
        m_noteInserted.insert(object->objectID());
        break;
    case ManagedObject::State::Fetched:
        // Compares with the saved values rather than counting edits: a title changed from "A" to
        // "B" and back to "A" takes the object out of m_updated, and with no other edits
        // hasChanges() is false again.
        if (object->hasChanges())
            m_updated.insert(object);
        else
            m_updated.remove(object);
        // An object saved since the last signal is already Fetched while its insertion is still
        // untold; further edits stay part of that insertion.
        if (!m_noteInserted.contains(object->objectID()))
            m_noteUpdated.insert(object->objectID());
        break;
    default:
        break;
    }
    // A live update (the running second) is told with the next change of the context.
    if (m_liveUpdates == 0)
        scheduleChangeNotification();
    // Each change pushes the save back, so a run of edits closer together than
    // AutosaveDelaySeconds ends in one save after the last. Edits made by willSave or aboutToSave
    // handlers do not arm it, because the running save takes them along.
    if (m_autosave == Autosave::Debounced && !m_saving && m_liveUpdates == 0) {
        Scheduler::shared()->rearm(this, AutosaveOperation, {}, AutosaveDelaySeconds, [this] { handleAutosave(); });
    }
}

void ManagedObjectContext::scheduleChangeNotification()
{
    // The first change arms the signal and later ones join it. Unlike the autosave it is not
    // pushed back, so steady editing cannot hold it off.
    if (!Scheduler::shared()->isArmed(this, ChangesOperation))
        Scheduler::shared()->arm(this, ChangesOperation, {}, 0, [this] { emitPendingChanges(); });
}

void ManagedObjectContext::emitPendingChanges()
{
    ObjectChanges changes;
    changes.inserted = QList<ManagedObjectID>(m_noteInserted.cbegin(), m_noteInserted.cend());
    changes.updated = QList<ManagedObjectID>(m_noteUpdated.cbegin(), m_noteUpdated.cend());
    changes.deleted = QList<ManagedObjectID>(m_noteDeleted.cbegin(), m_noteDeleted.cend());
    // Emptied before the signal goes out, so that changes made by its receivers gather for the
    // next one instead of being lost or told twice.
    m_noteInserted.clear();
    m_noteUpdated.clear();
    m_noteDeleted.clear();
    // Ties undo steps to the signal: the edits gathered for one notification form one group. The
    // group is closed even if no ids were noted.
    m_undoManager.endUndoGrouping();
    if (!changes.isEmpty())
        Q_EMIT objectsChanged(changes);
}

void ManagedObjectContext::handleAutosave()
{
    if (!hasChanges())
        return;
    if (auto result = save(); !result) {
        qCWarning(lcObjectStore) << "Autosave failed, changes kept; SQLite code" << result.error().nativeCode;
        // Tried again by itself, so that the changes reach the store once space (or the lock)
        // is free again, even when nothing else changes meanwhile.
        if (m_autosave == Autosave::Debounced && !Scheduler::shared()->isArmed(this, AutosaveOperation))
            Scheduler::shared()->arm(this, AutosaveOperation, {}, AutosaveRetrySeconds, [this] { handleAutosave(); });
        // Sent after the retry is armed, so a receiver that switches autosave off also cancels the
        // retry.
        Q_EMIT saveFailed(result.error());
    }
}

// Counts instead of setting a flag, so live updates may be nested: notification and autosave stay
// held back until the outermost one ends. Its end schedules nothing by itself; the noted ids wait
// for the next ordinary change.
ManagedObjectContext::LiveUpdate::LiveUpdate(ManagedObjectContext *context)
    : m_context(context)
{
    if (m_context)
        ++m_context->m_liveUpdates;
}

ManagedObjectContext::LiveUpdate::~LiveUpdate()
{
    if (m_context)
        --m_context->m_liveUpdates;
}

void ManagedObjectContext::setAutosave(Autosave mode)
{
    m_autosave = mode;
    // Switching on looks for edits made while autosave was off, which would otherwise wait for
    // another change before being saved.
    if (mode == Autosave::Off)
        Scheduler::shared()->cancel(this, AutosaveOperation);
    else if (hasChanges())
        Scheduler::shared()->rearm(this, AutosaveOperation, {}, AutosaveDelaySeconds, [this] { handleAutosave(); });
}

bool ManagedObjectContext::hasChanges() const
{
    return !m_inserted.isEmpty() || !m_updated.isEmpty() || !m_deleted.isEmpty();
}

QList<ManagedObject *> ManagedObjectContext::insertedObjects() const
{
    return sortedByID(m_inserted);
}

QList<ManagedObject *> ManagedObjectContext::updatedObjects() const
{
    return sortedByID(m_updated);
}

QList<ManagedObject *> ManagedObjectContext::deletedObjects() const
{
    // Leaves out objects that were inserted and deleted between two saves, as no stored row is
    // going away for them.
    QSet<ManagedObject *> saved;
    for (ManagedObject *object : m_deleted) {
        if (object->m_state == ManagedObject::State::Deleted)
            saved.insert(object);
    }
    return sortedByID(saved);
}

QList<ManagedObject *> ManagedObjectContext::registeredObjects() const
{
    return sortedByID(QSet<ManagedObject *>(m_objects.cbegin(), m_objects.cend()));
}

// Looks only among objects already made in this context and never reads the store; an unknown id
// answers null.
ManagedObject *ManagedObjectContext::registeredObject(const ManagedObjectID &objectID) const
{
    return m_objects.value(objectID);
}

Result<void> ManagedObjectContext::save()
{
    // Stops a save started from aboutToSave or willSave, which would write a half-prepared set of
    // changes. The caller gets an error even when there is nothing to save.
    if (m_saving)
        return Error::make(ErrorDomain::Store, StoreError::SaveFailed, QStringLiteral("A save is already running."));
    if (!hasChanges())
        return {};
    m_saving = true;
    Q_EMIT aboutToSave();
    // willSave may change objects again; each object is asked once per save.
    QSet<ManagedObject *> asked;
    // Repeats until a pass finds nobody new, since willSave can insert or change other objects. If
    // A's willSave inserts B, the second pass asks B alone and the third finds nothing and ends
    // the loop.
    for (;;) {
        QList<ManagedObject *> pending;
        for (ManagedObject *object : sortedByID(m_inserted + m_updated)) {
            if (!asked.contains(object))
                pending.append(object);
        }
        if (pending.isEmpty())
            break;
        for (ManagedObject *object : std::as_const(pending)) {
            asked.insert(object);
            object->willSave();
        }
    }
    // Taken after the willSave passes, so that objects they added, or edits they undid, are
    // accounted for.
    const QList<ManagedObject *> inserted = sortedByID(m_inserted);
    const QList<ManagedObject *> updated = sortedByID(m_updated);
    const QList<ManagedObject *> deleted = sortedByID(m_deleted);
    const Result<void> written = writeChanges(inserted, updated, deleted);
    m_saving = false;
    // Nothing on the objects has been touched yet, so after a failure all edits and pending sets
    // are still there for another try.
    if (!written)
        return written;

    ObjectChanges changes;
    for (ManagedObject *object : inserted + updated) {
        // State and changedKeys() must be read before the edits are folded in below, which empties
        // m_changes and turns inserted objects into fetched ones. The key list is what
        // mergeChangesFromSave later uses to signal changes in another context.
        if (object->m_state == ManagedObject::State::Fetched) {
            changes.updated.append(object->objectID());
            changes.updatedKeys.insert(object->objectID(), object->changedKeys());
        } else {
            changes.inserted.append(object->objectID());
        }
        // An invalid edit means the value was cleared, so the key is dropped from the saved
        // values. Saved {a: 1, b: 2} with edits {a: 5, b: invalid} becomes {a: 5}.
        for (auto it = object->m_changes.cbegin(); it != object->m_changes.cend(); ++it) {
            if (it->isValid())
                object->m_committed.insert(it.key(), *it);
            else
                object->m_committed.remove(it.key());
        }
        object->m_changes.clear();
        ++object->m_revision;
        // In place: a long list of saved members is not copied for each save. One not loaded
        // yet is read from the store, which now holds the additions.
        for (auto it = object->m_toMany.begin(); it != object->m_toMany.end(); ++it) {
            if (it->committed) {
                it->committed->unite(it->added);
                it->committed->subtract(it->removed);
            }
            it->added.clear();
            it->removed.clear();
        }
        object->m_state = ManagedObject::State::Fetched;
    }
    QSet<ManagedObjectID> gone;
    for (ManagedObject *object : deleted) {
        if (object->m_state == ManagedObject::State::Deleted)
            changes.deleted.append(object->objectID());
        // Collects never-saved objects too, although they are not reported as deleted: registered
        // objects must not keep their ids either.
        gone.insert(object->objectID());
        forgetObject(object);
    }
    dropReferencesTo(gone);
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    Scheduler::shared()->cancel(this, AutosaveOperation);
    qCDebug(lcObjectStore) << "Saved" << changes.inserted.size() << "inserted," << changes.updated.size() << "updated,"
                           << changes.deleted.size() << "deleted";
    Q_EMIT saved(changes);
    return {};
}

// The store cleared references to deleted rows (to-one columns, join rows); the registered
// objects forget them too.
void ManagedObjectContext::dropReferencesTo(const QSet<ManagedObjectID> &gone)
{
    if (gone.isEmpty())
        return;
    // The deleted objects have been taken out of m_objects before this call, so only survivors are
    // visited. values() makes a list of its own, which keeps the loop independent of the registry.
    for (ManagedObject *object : m_objects.values()) {
        QStringList cleared;
        // To-one references can sit in the saved values, in the edits, or in both, and are
        // recognised by their stored type. The type test comes first so that attribute values are
        // not converted.
        for (auto *values : { &object->m_committed, &object->m_changes }) {
            for (auto it = values->begin(); it != values->end(); ++it) {
                if (it->metaType() == QMetaType::fromType<ManagedObjectID>()
                    && gone.contains(it->value<ManagedObjectID>())) {
                    *it = QVariant();
                    cleared.append(it.key());
                    ++object->m_revision;
                }
            }
        }
        for (auto it = object->m_toMany.begin(); it != object->m_toMany.end(); ++it) {
            // Checked before the ids are taken out, as afterwards nobody could tell whether the
            // set had held one. An id found only in `removed` was not a visible member, so losing
            // it sends no signal.
            const bool member = (it->committed && it->committed->intersects(gone)) || it->added.intersects(gone);
            if (it->committed)
                it->committed->subtract(gone);
            it->added.subtract(gone);
            it->removed.subtract(gone);
            if (member)
                cleared.append(it.key());
        }
        // A key cleared in both maps was listed twice, but is signalled once, and only after every
        // reference of the object is gone.
        cleared.removeDuplicates();
        for (const QString &key : std::as_const(cleared))
            object->notifyValueChanged(key);
    }
}

void ManagedObjectContext::forgetObject(ManagedObject *object)
{
    m_objects.remove(object->objectID());
    m_inserted.remove(object);
    m_updated.remove(object);
    m_deleted.remove(object);
    object->m_state = ManagedObject::State::Invalid;
    // Deferred, because callers further up the stack may still hold the pointer. Until then the
    // Invalid state makes deleteObject and refreshObject ignore it.
    object->deleteLater();
}

Result<void> ManagedObjectContext::writeChanges(const QList<ManagedObject *> &inserted,
    const QList<ManagedObject *> &updated, const QList<ManagedObject *> &deleted)
{
    SqliteDatabase &db = m_coordinator->database();
    const StoreSchema &schema = m_coordinator->schema();
    const auto failure = [&db](const Error &cause) {
        db.rollbackIfOpen();
        // Another program's lock: said as it is, and the next save tries again.
        if (cause.code == StoreError::InUse)
            return cause;
        return Error::make(ErrorDomain::Store, StoreError::SaveFailed,
            QStringLiteral("The changes could not be saved."),
            cause.failureReason.isEmpty() ? cause.description : cause.failureReason, cause.nativeCode);
    };

    // Checked before the transaction opens, so a missing value is reported without anything to
    // roll back. A key counts as missing when neither an edit nor a saved value gives it one.
    for (ManagedObject *object : inserted + updated) {
        for (const AttributeDescription &attribute : object->entity()->attributes()) {
            if (!attribute.optional && !object->storedValue(attribute.name).isValid()) {
                return Error::make(ErrorDomain::Store, StoreError::ValidationFailed,
                    QStringLiteral("The changes could not be saved."),
                    object->entity()->name() % u'.' % attribute.name % u" needs a value.");
            }
        }
    }

    if (const std::optional<Error> &refusal = m_coordinator->writeRefusal())
        return *refusal;
    // IMMEDIATE takes SQLite's write lock at the start, so another writer is met here rather than
    // halfway through the statements.
    if (auto r = db.exec(QStringLiteral("BEGIN IMMEDIATE")); !r)
        return failure(r.error());

    // A to-one relationship is stored as the target's pk, and as NULL when there is none;
    // attributes go through the schema's conversion.
    const auto columnValue = [&schema](const ManagedObject *object, const QString &name) -> QVariant {
        const EntityDescription *entity = object->entity();
        if (const AttributeDescription *attribute = entity->attribute(name))
            return schema.toStorage(*attribute, object->storedValue(name));
        const ManagedObjectID id = object->storedValue(name).value<ManagedObjectID>();
        return id.isNull() ? QVariant() : QVariant(id.pk());
    };

    // Kept prepared by the connection: preparing an insert compiles the table's triggers too.
    std::map<QString, QString> inserts;
    for (ManagedObject *object : inserted) {
        const EntityDescription *entity = object->entity();
        const EntityDescription *root = entity->rootEntity();
        QStringList names;
        for (const AttributeDescription &attribute : entity->attributes())
            names.append(attribute.name);
        for (const RelationshipDescription &relationship : entity->relationships()) {
            if (!relationship.isToMany())
                names.append(relationship.name);
        }
        // The SQL text is built once per entity and save. Its columns must follow the same order
        // as the binds below: pk, the entity column if the root table has one, then `names`. Two
        // attributes and one to-one relationship with an entity column make five placeholders.
        auto it = inserts.find(entity->name());
        if (it == inserts.end()) {
            QStringList columns { QStringLiteral("pk") };
            QStringList placeholders { QStringLiteral("?") };
            if (schema.hasEntityColumn(root)) {
                columns.append(QStringLiteral("entity"));
                placeholders.append(QStringLiteral("?"));
            }
            for (const QString &name : std::as_const(names)) {
                columns.append(StoreSchema::quoted(name));
                placeholders.append(QStringLiteral("?"));
            }
            it = inserts
                     .emplace(entity->name(),
                         u"INSERT INTO " % StoreSchema::quoted(root->name()) % u" (" % columns.join(u", ")
                             % u") VALUES (" % placeholders.join(u", ") % u')')
                     .first;
        }
        auto kept = db.keptStatement(it->second);
        if (!kept)
            return failure(kept.error());
        SqliteStatement &statement = **kept;
        statement.reset();
        int index = 1;
        statement.bind(index++, object->objectID().pk());
        if (schema.hasEntityColumn(root))
            statement.bind(index++, entity->name());
        for (const QString &name : std::as_const(names))
            statement.bind(index++, columnValue(object, name));
        const Result<void> ran = statement.run();
        // Reset before the result is checked, so the kept statement is ready for its next use on
        // the failing path as well.
        statement.reset();
        if (!ran)
            return failure(ran.error());
    }

    for (ManagedObject *object : updated) {
        const EntityDescription *entity = object->entity();
        QStringList assignments;
        QVariantList values;
        // Only edited columns are written, so unedited ones keep what the row holds. Keys that are
        // neither attribute nor relationship are passed over.
        for (auto change = object->m_changes.cbegin(); change != object->m_changes.cend(); ++change) {
            if (entity->attribute(change.key()) || entity->relationship(change.key())) {
                assignments.append(StoreSchema::quoted(change.key()) % u" = ?");
                values.append(columnValue(object, change.key()));
            }
        }
        // Happens when only to-many relationships changed; those have no column here and are
        // written as join rows below.
        if (assignments.isEmpty())
            continue;
        // Bound last, because the WHERE placeholder follows those of the assignments.
        values.append(object->objectID().pk());
        if (auto r = db.exec(u"UPDATE " % StoreSchema::quoted(schema.tableName(entity)) % u" SET "
                    % assignments.join(u", ") % u" WHERE pk = ?",
                values);
            !r)
            return failure(r.error());
    }

    // Join rows are written by the side that owns the join table; the other side mirrors it.
    for (ManagedObject *object : inserted + updated) {
        // Runs after all inserts, so rows on both ends of a new pair exist by now, and before the
        // deletes.
        for (auto it = object->m_toMany.cbegin(); it != object->m_toMany.cend(); ++it) {
            if (it->added.isEmpty() && it->removed.isEmpty())
                continue;
            const RelationshipDescription *relationship = object->entity()->relationship(it.key());
            const StoreSchema::JoinTable *join = schema.ownedJoinTable(object->entity(), relationship);
            if (!join)
                continue;
            const QString table = StoreSchema::quoted(join->name);
            const QString source = StoreSchema::quoted(join->sourceColumn);
            const QString destination = StoreSchema::quoted(join->destinationColumn);
            for (const ManagedObjectID &id : it->removed) {
                if (auto r
                    = db.exec(u"DELETE FROM " % table % u" WHERE " % source % u" = ? AND " % destination % u" = ?",
                        { object->objectID().pk(), id.pk() });
                    !r)
                    return failure(r.error());
            }
            for (const ManagedObjectID &id : it->added) {
                if (auto r = db.exec(
                        u"INSERT OR IGNORE INTO " % table % u" (" % source % u", " % destination % u") VALUES (?, ?)",
                        { object->objectID().pk(), id.pk() });
                    !r)
                    return failure(r.error());
            }
        }
    }

    for (ManagedObject *object : deleted) {
        if (object->m_state != ManagedObject::State::Deleted)
            continue;
        if (auto r
            = db.exec(u"DELETE FROM " % StoreSchema::quoted(schema.tableName(object->entity())) % u" WHERE pk = ?",
                { object->objectID().pk() });
            !r)
            return failure(r.error());
    }

    // Part of the same transaction as the rows, so a rollback takes both back. The coordinator is
    // told only once COMMIT has succeeded.
    if (auto r = m_coordinator->writeReservedKeys(); !r)
        return failure(r.error());
    if (auto r = db.exec(QStringLiteral("COMMIT")); !r)
        return failure(r.error());
    m_coordinator->reservedKeysCommitted();
    return {};
}

// Puts a freshly read row under the object and adds to changedKeys the keys whose visible value
// differs afterwards. It sends no signals itself; callers do so once the object is consistent.
// To-many relationships are not compared.
void ManagedObjectContext::refreshFromRow(
    ManagedObject *object, const QVariantMap &values, RefreshMode mode, QSet<QString> *changedKeys)
{
    QHash<QString, QVariant> before;
    const EntityDescription *entity = object->entity();
    for (const AttributeDescription &attribute : entity->attributes())
        before.insert(attribute.name, object->storedValue(attribute.name));
    for (const RelationshipDescription &relationship : entity->relationships()) {
        if (!relationship.isToMany())
            before.insert(relationship.name, object->storedValue(relationship.name));
    }
    object->m_committed = values;
    ++object->m_revision;
    if (mode == RefreshMode::DiscardChanges) {
        object->m_changes.clear();
        object->m_toMany.clear();
    } else {
        // Drops edits that the row now agrees with. With a local edit "B" over "A": if the row
        // says "B" the edit goes, and without other edits the object is no longer updated; if it
        // says "C" the edit stays, the visible value is still "B" and the key is not reported.
        for (auto it = object->m_changes.begin(); it != object->m_changes.end();) {
            if (object->m_committed.value(it.key()) == *it)
                it = object->m_changes.erase(it);
            else
                ++it;
        }
        for (auto it = object->m_toMany.begin(); it != object->m_toMany.end(); ++it)
            it->committed.reset(); // reloaded on next use; own additions and removals stay
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (object->storedValue(it.key()) != *it && changedKeys)
            changedKeys->insert(it.key());
    }
    if (object->m_state == ManagedObject::State::Fetched) {
        if (object->hasChanges())
            m_updated.insert(object);
        else
            m_updated.remove(object);
    }
}

void ManagedObjectContext::refreshObject(ManagedObject *object, RefreshMode mode)
{
    // An inserted object has no row to read yet, and an invalid one has left the context.
    if (!object || object->m_context != this || object->m_state == ManagedObject::State::Inserted
        || object->m_state == ManagedObject::State::Invalid)
        return;
    auto row = loadRow(object->objectID());
    if (!row)
        return;
    // The read worked but found no row: the record is gone from the store, so the object is let go
    // and reported as deleted. A failed read above leaves the object as it was.
    if (!row->has_value()) {
        ObjectChanges changes;
        changes.deleted.append(object->objectID());
        forgetObject(object);
        Q_EMIT objectsChanged(changes);
        return;
    }
    // Discarding changes takes back a pending deletion too. The state is set before
    // refreshFromRow, which updates m_updated only for fetched objects.
    if (mode == RefreshMode::DiscardChanges && object->m_state == ManagedObject::State::Deleted) {
        m_deleted.remove(object);
        object->m_state = ManagedObject::State::Fetched;
    }
    QSet<QString> keys;
    refreshFromRow(object, (*row)->values, mode, &keys);
    for (const QString &key : std::as_const(keys))
        object->notifyValueChanged(key);
}

void ManagedObjectContext::mergeChangesFromSave(const ObjectChanges &changes)
{
    if (changes.isEmpty())
        return;
    ObjectChanges merged;
    // Holds root entity names, since entities sharing a root share its table. It decides below
    // which loaded to-many sets are worth reading again.
    QSet<QString> touchedTables;
    const ManagedObjectModel *model = m_coordinator->model();
    const auto touch = [&](const ManagedObjectID &id) {
        if (const EntityDescription *entity = model->entity(id.entityName()))
            touchedTables.insert(entity->rootEntity()->name());
    };

    QSet<ManagedObjectID> gone;
    for (const ManagedObjectID &id : changes.deleted) {
        touch(id);
        gone.insert(id);
        if (ManagedObject *object = m_objects.value(id)) {
            merged.deleted.append(id);
            forgetObject(object);
        }
    }
    dropReferencesTo(gone);
    for (const ManagedObjectID &id : changes.inserted)
        touch(id);
    for (const ManagedObjectID &id : changes.updated) {
        touch(id);
        ManagedObject *object = m_objects.value(id);
        if (!object || object->m_state == ManagedObject::State::Inserted)
            continue;
        auto row = loadRow(id);
        if (!row || !row->has_value())
            continue;
        QSet<QString> keys;
        refreshFromRow(object, (*row)->values, RefreshMode::KeepChanges, &keys);
        // refreshFromRow does not report to-many keys; the saving context's key list supplies
        // them.
        keys.unite(changes.updatedKeys.value(id));
        merged.updated.append(id);
        for (const QString &key : std::as_const(keys))
            object->notifyValueChanged(key);
    }
    // To-many sets that the other context's rows may have changed are read again.
    for (ManagedObject *object : m_objects.values()) {
        for (auto it = object->m_toMany.begin(); it != object->m_toMany.end(); ++it) {
            // A set not loaded is read from the store on its next use anyway. That includes the
            // objects refreshed above, whose saved sets were reset.
            if (!it->committed)
                continue;
            const RelationshipDescription *relationship = object->entity()->relationship(it.key());
            const EntityDescription *destination = model->entity(relationship->destinationEntity);
            if (!touchedTables.contains(destination->rootEntity()->name())
                && !touchedTables.contains(object->entity()->rootEntity()->name()))
                continue;
            auto loaded = loadToMany(object, it.key());
            if (!loaded || *loaded == *it->committed)
                continue;
            it->committed = *loaded;
            // Local additions already stored and removals no longer stored have nothing left to
            // do. With saved {1, 2}, added {3}, removed {2} and a store now holding {1, 3}, the
            // saved set becomes {1, 3} and both edit sets end up empty.
            it->added.subtract(*loaded);
            it->removed.intersect(*loaded);
            if (!merged.updated.contains(object->objectID()))
                merged.updated.append(object->objectID());
            object->notifyValueChanged(it.key());
        }
    }
    // Sent directly instead of through the noted ids, as these are not edits of this context: they
    // arm no autosave and close no undo group.
    if (!merged.isEmpty())
        Q_EMIT objectsChanged(merged);
}

void ManagedObjectContext::reset()
{
    // Cancelled first, so neither a save nor a signal fires for the dropped edits. Work queued
    // through perform() stays armed.
    Scheduler::shared()->cancel(this, AutosaveOperation);
    Scheduler::shared()->cancel(this, ChangesOperation);
    m_undoManager.removeAllActions();
    const QList<ManagedObject *> objects = m_objects.values();
    m_objects.clear();
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    m_noteInserted.clear();
    m_noteUpdated.clear();
    m_noteDeleted.clear();
    // Deleted at once, not deferred, so pointers handed out earlier end with this call. The
    // registry and sets are emptied beforehand so they never hold a deleted object.
    for (ManagedObject *object : objects) {
        object->m_state = ManagedObject::State::Invalid;
        delete object;
    }
}
