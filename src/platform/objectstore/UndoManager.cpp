#include "platform/objectstore/UndoManager.h"

#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ObjectStoreLog.h"

#include <algorithm>

UndoManager::UndoManager(ManagedObjectContext *context)
    : m_context(context)
{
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
    m_steps.append(m_open);
    m_open.clear();
    trim();
}

bool UndoManager::undo()
{
    endUndoGrouping();
    if (m_steps.isEmpty())
        return false;
    const Step step = m_steps.takeLast();
    m_undoing = true;
    // Newest first, so that a key changed twice in the step ends at its first old value.
    for (auto it = step.crbegin(); it != step.crend(); ++it) {
        ManagedObject *object = m_context->registeredObject(it->objectID);
        if (!object || object->isDeleted()) {
            qCDebug(lcObjectStore) << "Undo skips an object no longer in the context";
            continue;
        }
        object->setStoredValue(it->key, it->oldValue, true);
    }
    m_undoing = false;
    return true;
}

void UndoManager::removeAllActions()
{
    m_steps.clear();
    m_open.clear();
    m_openBarred = false;
}

void UndoManager::setLevelsOfUndo(int levels)
{
    m_levels = std::max(1, levels);
    trim();
}

bool UndoManager::isRecording() const
{
    return !m_undoing;
}

void UndoManager::noteChange(const ManagedObjectID &objectID, const QString &key, const QVariant &oldValue)
{
    if (!isRecording())
        return;
    if (m_barrierKeys.contains(key))
        m_openBarred = true;
    m_open.append({ objectID, key, oldValue });
}

void UndoManager::trim()
{
    while (m_steps.size() > m_levels)
        m_steps.removeFirst();
}
