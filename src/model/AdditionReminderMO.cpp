#include "model/AdditionReminderMO.h"

namespace K = ModelKeys;

AdditionReminderMO::AdditionReminderMO() = default;

void AdditionReminderMO::setIdentLocal(const QString &identifier)
{
    setOptionalString(K::identLocal, identifier);
}

void AdditionReminderMO::setIdentGlobal(const QString &identifier)
{
    setOptionalString(K::identGlobal, identifier);
}

void AdditionReminderMO::setPersistentDisplayString(const QString &text)
{
    setOptionalString(K::persistentDisplayString, text);
}

void AdditionReminderMO::setCompleted(bool completed)
{
    setValueIfChanged(K::completed, completed);
}
