/*
 * Collects the old values of edits into steps and writes them back in reverse. The note functions
 * filter what objects report and pass it to noteChange(), which adds it to the open step;
 * endUndoGrouping() closes that step under a serial number and trims the stack. undo() closes the
 * open step too, takes the newest one and feeds its changes to revert(). Scope, Nesting and
 * m_undoing suspend the noting while they are in force.
 */
#include "platform/objectstore/UndoManager.h"

#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/ObjectStoreLog.h"

#include <algorithm>

namespace {
QVariant idVariant(const ManagedObjectID &id)
{
    return id.isNull() ? QVariant() : QVariant::fromValue(id);
}
} // namespace

UndoManager::UndoManager(ManagedObjectContext *context)
    : m_context(context)
{
}

UndoManager::Scope::Scope(ManagedObjectContext *context, Kind kind)
    : m_context(context)
{
    // A null context makes the scope do nothing. The QPointer also turns null when the context
    // dies first, so the destructor then touches no manager.
    if (!m_context)
        return;
    UndoManager *manager = m_context->undoManager();
    if (kind == Kind::Barrier)
        manager->removeAllActions();
    ++manager->m_scopes;
}

UndoManager::Scope::~Scope()
{
    if (m_context)
        --m_context->undoManager()->m_scopes;
}

UndoManager::Continuation::Continuation(ManagedObjectContext *context, quint64 step)
    : m_context(context)
{
    if (!m_context)
        return;
    UndoManager *manager = m_context->undoManager();
    // Kept so that an inner continuation gives way to the outer one again; this needs them
    // destroyed in the reverse order of their making.
    m_previous = manager->m_continuedStep;
    manager->m_continuedStep = step;
}

UndoManager::Continuation::~Continuation()
{
    if (m_context)
        m_context->undoManager()->m_continuedStep = m_previous;
}

UndoManager::Nesting::Nesting(UndoManager *manager)
    : m_manager(manager)
{
    if (m_manager)
        ++m_manager->m_nesting;
}

UndoManager::Nesting::~Nesting()
{
    if (m_manager)
        --m_manager->m_nesting;
}

bool UndoManager::canUndo() const
{
    return !m_open.isEmpty() || !m_steps.isEmpty();
}

void UndoManager::endUndoGrouping()
{
    if (m_openBarred) {
        removeAllActions();
        return;
    }
    if (m_open.isEmpty())
        return;
    // The step keeps the number openStep() gave while it was open: the first is stored as 1 and
    // the next opens as 2. A Continuation can therefore still find it after it closes.
    m_steps.append({ m_openSerial++, m_open });
    m_open.clear();
    trim();
}

bool UndoManager::undo()
{
    // Changes of the present turn are undone first. If one of them has a barrier key, this empties
    // the stack and there is nothing to undo.
    endUndoGrouping();
    if (m_steps.isEmpty())
        return false;
    const Step step = m_steps.takeLast().changes;
    // Makes isRecording() false, so the writes below do not become a new step.
    m_undoing = true;
    // Newest first, so that a key changed twice in the step ends at its first old value.
    QList<std::pair<ManagedObjectID, QSet<QString>>> reverted;
    // A key that went 1, 2, 3 has the old values 1 and 2 noted; this writes 2, then 1.
    for (auto it = step.crbegin(); it != step.crend(); ++it) {
        if (!revert(*it))
            continue;
        // Gathers the keys by object, so that each object is told once, and only of keys that were
        // really written back.
        const auto found = std::find_if(reverted.begin(), reverted.end(),
            [&it](const std::pair<ManagedObjectID, QSet<QString>> &entry) { return entry.first == it->objectID; });
        if (found == reverted.end())
            reverted.append({ it->objectID, { it->key } });
        else
            found->second.insert(it->key);
    }
    // Once the whole step is back, so that each object sees its values as they now stand.
    for (const auto &[id, keys] : std::as_const(reverted)) {
        // Looked up again, since reverting the rest of the step may have deleted or dropped the
        // object.
        ManagedObject *object = m_context->registeredObject(id);
        if (object && !object->isDeleted() && object->m_state != ManagedObject::State::Invalid)
            object->didRevertChanges(keys);
    }
    m_undoing = false;
    // True means a step was used up, even if revert() skipped its changes.
    return true;
}

bool UndoManager::revert(const Change &change)
{
    ManagedObject *object = m_context->registeredObject(change.objectID);
    if (!object || object->isDeleted() || object->m_state == ManagedObject::State::Invalid) {
        qCDebug(lcObjectStore) << "Undo skips an object no longer in the context";
        return false;
    }
    // Asked again here because the object may have become protected since the change was noted.
    if (isProtected(object))
        return false;
    if (change.kind == Change::Kind::Value) {
        object->setStoredValue(change.key, change.oldValue, true);
        return true;
    }
    const RelationshipDescription *relationship = object->entity()->relationship(change.key);
    if (!relationship)
        return false;
    const ManagedObjectID otherID = change.oldValue.value<ManagedObjectID>();
    ManagedObject *other = otherID.isNull() ? nullptr : m_context->objectWithID(otherID);
    // An ID whose object is gone leaves the relationship as it is; going on would set it to none,
    // which was not its old value.
    if (!otherID.isNull() && (!other || other->isDeleted())) {
        qCDebug(lcObjectStore) << "Undo skips a relationship to an object no longer in the store";
        return false;
    }
    if (isProtected(other))
        return false;
    switch (change.kind) {
    case Change::Kind::ToOne:
        // The present target loses the object when the old one gets it back, so it must not be
        // protected either.
        if (isProtected(object->toOne(change.key)))
            return false;
        object->setToOneInternal(relationship, other, true);
        return true;
    case Change::Kind::Added:
        // The opposite of what was noted: an added member is taken out, a removed one is put back.
        object->removeToManyInternal(relationship, otherID, true);
        return true;
    case Change::Kind::Removed:
        object->addToManyInternal(relationship, otherID, true);
        return true;
    case Change::Kind::Value:
        break;
    }
    return false;
}

void UndoManager::removeAllActions()
{
    m_steps.clear();
    m_open.clear();
    m_openBarred = false;
}

void UndoManager::setLevelsOfUndo(int levels)
{
    // Zero or less counts as 1. A lower limit drops the oldest steps at once.
    m_levels = std::max(1, levels);
    trim();
}

bool UndoManager::isRecording() const
{
    // What willSave writes and what a timer rewrites are not the user's edits either.
    return !m_undoing && m_scopes == 0 && m_nesting == 0 && !m_context->m_saving && m_context->m_liveUpdates == 0;
}

bool UndoManager::isProtected(const ManagedObject *object) const
{
    return object && m_isProtected && m_isProtected(object);
}

void UndoManager::noteValueChange(const ManagedObject *object, const QString &key, const QVariant &oldValue)
{
    if (object->m_state != ManagedObject::State::Fetched || !isRecording())
        return;
    noteChange({ Change::Kind::Value, object->objectID(), key, oldValue }, { object->objectID() });
}

void UndoManager::noteToOneChange(const ManagedObject *object, const RelationshipDescription *relationship,
    const ManagedObjectID &oldID, const ManagedObjectID &newID)
{
    if (object->m_state != ManagedObject::State::Fetched || !isRecording())
        return;
    // Both the old and the new target are passed on, as the edit changes their side too; if either
    // is protected, nothing is noted.
    noteChange({ Change::Kind::ToOne, object->objectID(), relationship->name, idVariant(oldID) },
        { object->objectID(), oldID, newID });
}

void UndoManager::noteToManyChange(const ManagedObject *object, const RelationshipDescription *relationship,
    const ManagedObjectID &memberID, Change::Kind kind)
{
    if (object->m_state != ManagedObject::State::Fetched || !isRecording())
        return;
    // Where the inverse is to-one and the member is registered, the change is noted on the member.
    // If M moves from A to B, the note says that M had A, and undo sets A again; a plain Added
    // note would only take M out of B.
    const RelationshipDescription *inverse = object->entity()->model()->inverse(object->entity(), relationship);
    ManagedObject *member = inverse ? m_context->registeredObject(memberID) : nullptr;
    if (member && !inverse->isToMany()) {
        // The member's to-one side says where it was (it may have left another owner for this
        // one): undo puts it back there.
        const ManagedObjectID oldOwner = kind == Change::Kind::Added
            ? member->storedValue(inverse->name).value<ManagedObjectID>()
            : object->objectID();
        const ManagedObjectID newOwner = kind == Change::Kind::Added ? object->objectID() : ManagedObjectID();
        noteChange(
            { Change::Kind::ToOne, memberID, inverse->name, idVariant(oldOwner) }, { memberID, oldOwner, newOwner });
        return;
    }
    // Reached when the inverse is to-many or missing, or the member is not registered.
    noteChange({ kind, object->objectID(), relationship->name, idVariant(memberID) }, { object->objectID(), memberID });
}

void UndoManager::noteChange(const Change &change, const QList<ManagedObjectID> &reached)
{
    for (const ManagedObjectID &id : reached) {
        if (!id.isNull() && isProtected(m_context->registeredObject(id)))
            return;
    }
    // The change still goes into the open step, and endUndoGrouping() does the dropping, so
    // changes noted later in the same step go with it.
    if (m_barrierKeys.contains(change.key)) {
        // With step 4 continued, 5 as the open serial, nothing open and 4 on top of the stack, the
        // change is added to step 4. If another step has closed since, or 4 was undone, it goes
        // into the open step. Serials start at 1, so 0 stands for no continuation.
        m_openBarred = true;
    } else if (m_continuedStep != 0 && m_continuedStep != m_openSerial && m_open.isEmpty() && !m_steps.isEmpty()
        && m_steps.last().serial == m_continuedStep) {
        m_steps.last().changes.append(change);
        return;
    }
    m_open.append(change);
}

void UndoManager::trim()
{
    while (m_steps.size() > m_levels)
        m_steps.removeFirst();
}
