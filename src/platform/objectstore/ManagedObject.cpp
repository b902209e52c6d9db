/*
 * Keeps an object's values as a committed snapshot plus pending changes, and reads and writes them
 * by key or dotted path. Attributes and to-one links are looked up in m_changes before
 * m_committed; a to-many link is its committed set plus the added and minus the removed IDs.
 * Writers first tell the context's undo manager, then change the state, then report to the context
 * and signal observers. Relationship writers also bring the other side of the link into line; the
 * maintainInverse flag and the early returns for "no change" keep the two sides from calling each
 * other forever.
 */
#include "platform/objectstore/ManagedObject.h"

#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/ObjectStoreLog.h"
#include "platform/objectstore/StoreSchema.h"

namespace {

// A number for a numeric attribute that its type cannot hold as a finite value (an infinity,
// NaN, or a double beyond single precision): a write of it is refused, the value stays.
bool isImpossibleNumber(const AttributeDescription &attribute, const QVariant &value, const QVariant &normalized)
{
    if (attribute.type != AttributeType::Double && attribute.type != AttributeType::Float)
        return false;
    // An empty input clears the value and is no refusal; a valid normalized value fits the type.
    if (!value.isValid() || value.isNull() || normalized.isValid())
        return false;
    // Tells a number that does not fit from input that is no number at all: 1e300 for a Float
    // counts as one, the text "abc" does not.
    bool isNumber = false;
    value.toDouble(&isNumber);
    return isNumber;
}

std::pair<QString, QString> splitKeyPath(const QString &keyPath)
{
    // Cuts at the first dot only: "a.b.c" gives "a" and "b.c", and a key without a dot gives an
    // empty rest.
    const qsizetype dot = keyPath.indexOf(u'.');
    if (dot < 0)
        return { keyPath, QString() };
    return { keyPath.left(dot), keyPath.mid(dot + 1) };
}

// Goes down one map level per key. Anything that is not a map on the way gives an invalid value.
QVariant dictionaryValue(const QVariant &container, const QString &keyPath)
{
    const auto [head, rest] = splitKeyPath(keyPath);
    QVariant value;
    if (container.typeId() == QMetaType::QVariantMap)
        value = container.toMap().value(head);
    else if (container.typeId() == QMetaType::QVariantHash)
        value = container.toHash().value(head);
    else
        return {};
    return rest.isEmpty() ? value : dictionaryValue(value, rest);
}

QVariant withDictionaryValue(const QVariant &container, const QString &keyPath, const QVariant &value)
{
    const auto [head, rest] = splitKeyPath(keyPath);
    // Works on a copy, which the caller has to store. A missing level starts as an empty map, so
    // writing "b.c" into no value creates both levels.
    QVariantMap map = container.toMap();
    const QVariant inner = rest.isEmpty() ? value : withDictionaryValue(map.value(head), rest, value);
    // An invalid value removes its key. The map that held it stays, even when that leaves it
    // empty.
    if (inner.isValid())
        map.insert(head, inner);
    else
        map.remove(head);
    return map;
}

// A null ID becomes an invalid variant, the same as a link that was never set, so setStoredValue()
// sees no change between the two.
QVariant idVariant(const ManagedObjectID &id)
{
    return id.isNull() ? QVariant() : QVariant::fromValue(id);
}

} // namespace

ManagedObject::ManagedObject() = default;

ManagedObject::~ManagedObject() = default;

QVariant ManagedObject::value(const QString &keyPath) const
{
    const auto [key, rest] = splitKeyPath(keyPath);
    if (!m_entity)
        return {};
    // Computed keys come first, so a subclass can put its own answer in front of a stored property
    // of the same name.
    if (std::optional<QVariant> computed = computedValue(key)) {
        if (rest.isEmpty())
            return *computed;
        // Only a variant holding exactly ManagedObject * is followed. A pointer stored under a
        // subclass type is handed to dictionaryValue() and gives an invalid value.
        if (computed->metaType() == QMetaType::fromType<ManagedObject *>()) {
            const ManagedObject *target = computed->value<ManagedObject *>();
            return target ? target->value(rest) : QVariant();
        }
        return dictionaryValue(*computed, rest);
    }
    if (m_entity->attribute(key)) {
        const QVariant stored = storedValue(key);
        return rest.isEmpty() ? stored : dictionaryValue(stored, rest);
    }
    if (const RelationshipDescription *relationship = m_entity->relationship(key)) {
        if (relationship->isToMany()) {
            const QList<ManagedObject *> members = toMany(key);
            if (rest.isEmpty())
                return QVariant::fromValue(members);
            // Gives one entry per member, invalid ones included. The order is not fixed, because
            // the members come from a set.
            QVariantList values;
            for (const ManagedObject *member : members)
                values.append(member->value(rest));
            return values;
        }
        ManagedObject *target = toOne(key);
        if (rest.isEmpty())
            return target ? QVariant::fromValue(target) : QVariant();
        return target ? target->value(rest) : QVariant();
    }
    return {};
}

void ManagedObject::setValue(const QString &keyPath, const QVariant &value)
{
    if (!m_entity || m_state == State::Invalid)
        return;
    const auto [key, rest] = splitKeyPath(keyPath);
    if (!rest.isEmpty()) {
        // A path is written through to-one links only. With no object at the far end the write is
        // dropped without a message, while a path through a to-many link ends in the warning
        // below.
        if (const RelationshipDescription *relationship = m_entity->relationship(key);
            relationship && !relationship->isToMany()) {
            if (ManagedObject *target = toOne(key))
                target->setValue(rest, value);
            return;
        }
        if (m_entity->attribute(key)) {
            // One entry is changed by writing the whole dictionary again, so it passes the same
            // checks, undo note and signal as a plain write.
            setValue(key, withDictionaryValue(storedValue(key), rest, value));
            return;
        }
        qCWarning(lcObjectStore) << "Cannot set key path" << keyPath << "on" << m_entity->name();
        return;
    }
    // True means that the subclass has dealt with the write, and nothing is stored here.
    if (setComputedValue(key, value))
        return;
    if (const AttributeDescription *attribute = m_entity->attribute(key)) {
        const QVariant normalized = StoreSchema::normalized(*attribute, value);
        if (isImpossibleNumber(*attribute, value, normalized)) {
            qCWarning(lcObjectStore) << "Refused a number that is not finite for" << m_entity->name() << key;
            return;
        }
        // Unlike a refused number, a value of the wrong type is only logged; what gets stored is
        // the invalid variant, so the attribute loses its old value.
        if (value.isValid() && !value.isNull() && !normalized.isValid())
            qCWarning(lcObjectStore) << "Value of the wrong type for" << m_entity->name() << key;
        setStoredValue(key, normalized, true);
        return;
    }
    if (const RelationshipDescription *relationship = m_entity->relationship(key)) {
        if (relationship->isToMany()) {
            // Takes a typed list or a QVariantList. Items that hold no object turn into null
            // pointers, which setToMany() passes over.
            QList<ManagedObject *> objects = value.value<QList<ManagedObject *>>();
            if (value.typeId() == QMetaType::QVariantList) {
                for (const QVariant &item : value.toList())
                    objects.append(item.value<ManagedObject *>());
            }
            setToMany(key, objects);
        } else
            setToOneInternal(relationship, value.value<ManagedObject *>(), true);
        return;
    }
    qCWarning(lcObjectStore) << "Unknown key" << key << "on" << m_entity->name();
}

ManagedObject *ManagedObject::toOne(const QString &key) const
{
    const ManagedObjectID id = storedValue(key).value<ManagedObjectID>();
    // Null stands for no link, no context, or an ID for which the context gives no object.
    if (id.isNull() || !m_context)
        return nullptr;
    return m_context->objectWithID(id);
}

void ManagedObject::setToOne(const QString &key, ManagedObject *object)
{
    const RelationshipDescription *relationship = m_entity ? m_entity->relationship(key) : nullptr;
    if (!relationship || relationship->isToMany()) {
        qCWarning(lcObjectStore) << "No to-one relationship" << key;
        return;
    }
    setToOneInternal(relationship, object, true);
}

QList<ManagedObject *> ManagedObject::toMany(const QString &key) const
{
    QList<ManagedObject *> result;
    if (!m_context)
        return result;
    for (const ManagedObjectID &id : toManyIDs(key)) {
        // IDs without an object are left out, so this list can be shorter than the set from
        // toManyIDs().
        if (ManagedObject *object = m_context->objectWithID(id))
            result.append(object);
    }
    return result;
}

QSet<ManagedObjectID> ManagedObject::toManyIDs(const QString &key) const
{
    const RelationshipDescription *relationship = m_entity ? m_entity->relationship(key) : nullptr;
    if (!relationship || !relationship->isToMany())
        return {};
    return currentToMany(relationship);
}

void ManagedObject::addObject(const QString &key, ManagedObject *object)
{
    const RelationshipDescription *relationship = m_entity ? m_entity->relationship(key) : nullptr;
    if (!relationship || !relationship->isToMany() || !object) {
        qCWarning(lcObjectStore) << "Cannot add to" << key;
        return;
    }
    addToManyInternal(relationship, object->objectID(), true);
}

void ManagedObject::removeObject(const QString &key, ManagedObject *object)
{
    const RelationshipDescription *relationship = m_entity ? m_entity->relationship(key) : nullptr;
    if (!relationship || !relationship->isToMany() || !object)
        return;
    removeToManyInternal(relationship, object->objectID(), true);
}

void ManagedObject::setToMany(const QString &key, const QList<ManagedObject *> &objects)
{
    const RelationshipDescription *relationship = m_entity ? m_entity->relationship(key) : nullptr;
    if (!relationship || !relationship->isToMany())
        return;
    // As a set, duplicates in `objects` count once.
    QSet<ManagedObjectID> wanted;
    for (const ManagedObject *object : objects) {
        if (object)
            wanted.insert(object->objectID());
    }
    // A copy taken before the edits below. Only differences are applied: from {A, B} to {B, C}
    // removes A and adds C, while B causes no undo note and no signal.
    const QSet<ManagedObjectID> current = currentToMany(relationship);
    for (const ManagedObjectID &id : current) {
        if (!wanted.contains(id))
            removeToManyInternal(relationship, id, true);
    }
    for (const ManagedObjectID &id : std::as_const(wanted)) {
        if (!current.contains(id))
            addToManyInternal(relationship, id, true);
    }
}

QVariant ManagedObject::primitiveValue(const QString &key) const
{
    return storedValue(key);
}

void ManagedObject::setPrimitiveValue(const QString &key, const QVariant &value)
{
    // Relationships are not accepted, since writing one here would bypass its inverse.
    const AttributeDescription *attribute = m_entity ? m_entity->attribute(key) : nullptr;
    if (!attribute || m_state == State::Invalid)
        return;
    const QVariant normalized = StoreSchema::normalized(*attribute, value);
    if (isImpossibleNumber(*attribute, value, normalized)) {
        qCWarning(lcObjectStore) << "Refused a number that is not finite for" << m_entity->name() << key;
        return;
    }
    // Only the valueChanged signal is left out; the undo manager and the context still hear of the
    // change.
    setStoredValue(key, normalized, false);
}

bool ManagedObject::isUpdated() const
{
    // Inserted and deleted objects have changes too, but do not count as updated.
    return m_state == State::Fetched && hasChanges();
}

bool ManagedObject::hasChanges() const
{
    if (m_state == State::Inserted || m_state == State::Deleted)
        return true;
    if (m_state != State::Fetched)
        return false;
    if (!m_changes.isEmpty())
        return true;
    // An entry exists as soon as a relationship has been read, so only a non-empty added or
    // removed set means a change.
    for (const ToManyState &state : std::as_const(m_toMany)) {
        if (!state.added.isEmpty() || !state.removed.isEmpty())
            return true;
    }
    return false;
}

QVariantHash ManagedObject::changedValues() const
{
    QVariantHash result;
    for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it)
        result.insert(it.key(), *it);
    for (auto it = m_toMany.cbegin(); it != m_toMany.cend(); ++it) {
        if (it->added.isEmpty() && it->removed.isEmpty())
            continue;
        // A changed to-many key reports its full present set of IDs, not the difference.
        QVariantList ids;
        for (const ManagedObjectID &id : currentToMany(m_entity->relationship(it.key())))
            ids.append(QVariant::fromValue(id));
        result.insert(it.key(), ids);
    }
    return result;
}

QSet<QString> ManagedObject::changedKeys() const
{
    QSet<QString> keys;
    for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it)
        keys.insert(it.key());
    // Gives the same keys as changedValues() without building the ID sets, and so without loading
    // anything from the store.
    for (auto it = m_toMany.cbegin(); it != m_toMany.cend(); ++it) {
        if (!it->added.isEmpty() || !it->removed.isEmpty())
            keys.insert(it.key());
    }
    return keys;
}

QVariantHash ManagedObject::committedValues(const QStringList &keys) const
{
    QVariantHash result;
    const auto add = [&](const QString &key) {
        if (const RelationshipDescription *relationship = m_entity->relationship(key);
            relationship && relationship->isToMany()) {
            QVariantList ids;
            // May load the set from the store on first use, even though the method is const.
            const ToManyState &state = toManyState(relationship);
            for (const ManagedObjectID &id : state.committed.value_or(QSet<ManagedObjectID>()))
                ids.append(QVariant::fromValue(id));
            result.insert(key, ids);
        } else if (m_entity->hasProperty(key)) {
            // A property without a committed value is reported with an invalid variant; a key the
            // entity does not know is left out.
            result.insert(key, m_committed.value(key));
        }
    };
    // No keys means every property of the entity.
    if (keys.isEmpty()) {
        for (const AttributeDescription &attribute : m_entity->attributes())
            add(attribute.name);
        for (const RelationshipDescription &relationship : m_entity->relationships())
            add(relationship.name);
    } else {
        for (const QString &key : keys)
            add(key);
    }
    return result;
}

std::optional<QVariant> ManagedObject::computedValue(const QString &) const
{
    // No optional means "not computed, look further"; an optional holding an invalid variant would
    // be a final answer of no value.
    return std::nullopt;
}

bool ManagedObject::setComputedValue(const QString &, const QVariant &)
{
    return false;
}

void ManagedObject::notifyValueChanged(const QString &key)
{
    // A value re-set on a timer to what every read already computes (the live duration of a
    // running work-time, each second) tells its own observers only: whatever shows a key derived
    // from it reads that key again when it hears of it, and the derived keys' other observers would
    // each be told a dozen times a second.
    if (!m_entity || (m_context && m_context->m_liveUpdates > 0)) {
        Q_EMIT valueChanged(key);
        return;
    }
    const QStringList keys = m_entity->keysNotifiedBy(key);
    for (const QString &next : keys)
        Q_EMIT valueChanged(next);
}

QVariant ManagedObject::storedValue(const QString &key) const
{
    // The entry is searched for instead of testing its value: a pending change to "no value" is
    // stored as an invalid variant and must still hide the committed one.
    const auto it = m_changes.constFind(key);
    return it != m_changes.cend() ? *it : m_committed.value(key);
}

void ManagedObject::setStoredValue(const QString &key, const QVariant &value, bool notify)
{
    // Setting the same value again has no effect at all: no undo step, no new revision, no signal.
    if (storedValue(key) == value)
        return;
    // Must come before the change, while storedValue() still gives the old value.
    if (m_context)
        m_context->m_undoManager.noteValueChange(this, key, storedValue(key));
    // Going back to the committed value drops the pending change: with 5 committed, writing 7 and
    // then 5 leaves m_changes empty and the object unmodified. In other states the value is always
    // recorded as a change.
    if (m_state == State::Fetched && m_committed.value(key) == value)
        m_changes.remove(key);
    else
        m_changes.insert(key, value);
    ++m_revision;
    didChange(key);
    if (notify)
        notifyValueChanged(key);
}

void ManagedObject::didChange(const QString &key)
{
    if (m_context)
        m_context->objectDidChange(this, key);
}

void ManagedObject::setToOneInternal(
    const RelationshipDescription *relationship, ManagedObject *object, bool maintainInverse)
{
    const ManagedObjectID oldID = storedValue(relationship->name).value<ManagedObjectID>();
    const ManagedObjectID newID = object ? object->objectID() : ManagedObjectID();
    if (oldID == newID)
        return;
    // Links are kept as IDs and looked up through this object's own context, so the target must
    // belong to the same one. A null object, which clears the link, passes.
    if (object && object->m_context != m_context) {
        qCWarning(lcObjectStore) << "Relationship" << relationship->name << "to an object of another context";
        return;
    }
    UndoManager *undo = m_context ? &m_context->m_undoManager : nullptr;
    // Noted by the side that starts the change; updates made with maintainInverse false add no
    // relationship note of their own.
    if (maintainInverse && undo)
        undo->noteToOneChange(this, relationship, oldID, newID);
    // The other side's updates and the stored value belong to the change just noted.
    const UndoManager::Nesting nested(undo);
    const RelationshipDescription *inverse = m_entity->model()->inverse(m_entity, relationship);
    if (maintainInverse && inverse && m_context) {
        // The old partner lets go first, from its set or its single link. Its call passes false,
        // so it does not come back here.
        if (ManagedObject *old = oldID.isNull() ? nullptr : m_context->objectWithID(oldID)) {
            if (inverse->isToMany())
                old->removeToManyInternal(inverse, m_objectID, false);
            else
                old->setToOneInternal(inverse, nullptr, false);
        }
        if (object) {
            if (inverse->isToMany()) {
                object->addToManyInternal(inverse, m_objectID, false);
            } else {
                // One-to-one: the new partner leaves its previous partner.
                if (ManagedObject *previous = object->toOne(inverse->name); previous && previous != this)
                    previous->setToOneInternal(relationship, nullptr, false);
                object->setToOneInternal(inverse, this, false);
            }
        }
    }
    // Stored last, after both partners are updated, so a slot run by their signals still reads the
    // old link from this object.
    setStoredValue(relationship->name, idVariant(newID), true);
}

ManagedObject::ToManyState &ManagedObject::toManyState(const RelationshipDescription *relationship) const
{
    ToManyState &state = m_toMany[relationship->name];
    // An unset `committed` means "not loaded yet", as opposed to an empty set. Loading waits until
    // someone needs it.
    if (!state.committed) {
        // An object that was never saved has no stored members, so no query is made.
        if (m_state == State::Inserted || m_state == State::InsertedThenDeleted || !m_context) {
            state.committed = QSet<ManagedObjectID>();
        } else {
            auto loaded = m_context->loadToMany(this, relationship->name);
            // A failed load counts as an empty set, and is not tried again while this entry keeps
            // it.
            state.committed = loaded ? *loaded : QSet<ManagedObjectID>();
        }
    }
    return state;
}

bool ManagedObject::isUnsaved(const ManagedObject *object)
{
    return object->m_state == State::Inserted || object->m_state == State::InsertedThenDeleted;
}

bool ManagedObject::toManyContains(const ToManyState &state, const ManagedObjectID &id)
{
    // `committed` is dereferenced without a test, so callers must make sure that it is loaded
    // whenever the ID is not in `added`.
    return state.added.contains(id) || (state.committed->contains(id) && !state.removed.contains(id));
}

QSet<ManagedObjectID> ManagedObject::currentToMany(const RelationshipDescription *relationship) const
{
    const ToManyState &state = toManyState(relationship);
    // The order of union and subtraction does not matter, as the writers never leave an ID in both
    // `added` and `removed`.
    QSet<ManagedObjectID> result = *state.committed;
    result.unite(state.added);
    result.subtract(state.removed);
    return result;
}

void ManagedObject::addToManyInternal(
    const RelationshipDescription *relationship, const ManagedObjectID &id, bool maintainInverse)
{
    if (id.isNull() || m_state == State::Invalid)
        return;
    // Without a context no target can be found, so an object outside one cannot gain members.
    ManagedObject *target = m_context ? m_context->objectWithID(id) : nullptr;
    if (!target) {
        qCWarning(lcObjectStore) << "Cannot add a missing object to" << relationship->name;
        return;
    }
    // An unsaved target cannot be in the stored set, so the entry is used as it is and the load is
    // spared. That is why `committed` may be unset in the check below.
    ToManyState &state = isUnsaved(target) ? m_toMany[relationship->name] : toManyState(relationship);
    if (state.added.contains(id) || (state.committed && toManyContains(state, id)))
        return;
    UndoManager *undo = m_context ? &m_context->m_undoManager : nullptr;
    if (maintainInverse && undo)
        undo->noteToManyChange(this, relationship, id, UndoManager::Change::Kind::Added);
    const UndoManager::Nesting nested(undo);
    // Adding back a removed member only cancels the removal, which leaves no change to save. This
    // must happen before the target is told: a to-one target calls back with its own ID, and the
    // membership check above then ends the round.
    if (state.removed.contains(id))
        state.removed.remove(id);
    else
        state.added.insert(id);
    if (maintainInverse) {
        if (const RelationshipDescription *inverse = m_entity->model()->inverse(m_entity, relationship)) {
            if (inverse->isToMany())
                target->addToManyInternal(inverse, m_objectID, false);
            else
                target->setToOneInternal(inverse, this, true); // also leaves its previous owner
        }
    }
    didChange(relationship->name);
    notifyValueChanged(relationship->name);
}

void ManagedObject::removeToManyInternal(
    const RelationshipDescription *relationship, const ManagedObjectID &id, bool maintainInverse)
{
    if (m_state == State::Invalid)
        return;
    // Asks only for a registered object. If there is none, the member is treated as saved and the
    // committed set is loaded.
    const ManagedObject *member = m_context ? m_context->registeredObject(id) : nullptr;
    ToManyState &state = member && isUnsaved(member) ? m_toMany[relationship->name] : toManyState(relationship);
    // Removing an ID that is not a member does nothing, which also ends calls coming back from the
    // other side.
    if (!state.added.contains(id) && !(state.committed && toManyContains(state, id)))
        return;
    UndoManager *undo = m_context ? &m_context->m_undoManager : nullptr;
    if (maintainInverse && undo)
        undo->noteToManyChange(this, relationship, id, UndoManager::Change::Kind::Removed);
    const UndoManager::Nesting nested(undo);
    // An addition that was never saved is simply forgotten; a committed member is marked as
    // removed. With {A} committed and B added, removing both leaves `added` empty and `removed` =
    // {A}.
    if (state.added.contains(id))
        state.added.remove(id);
    else
        state.removed.insert(id);
    if (maintainInverse && m_context) {
        const RelationshipDescription *inverse = m_entity->model()->inverse(m_entity, relationship);
        ManagedObject *target = inverse ? m_context->objectWithID(id) : nullptr;
        if (target) {
            if (inverse->isToMany())
                target->removeToManyInternal(inverse, m_objectID, false);
            else if (target->storedValue(inverse->name).value<ManagedObjectID>() == m_objectID)
                target->setToOneInternal(inverse, nullptr, false);
        }
    }
    didChange(relationship->name);
    notifyValueChanged(relationship->name);
}
