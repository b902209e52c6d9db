#include "model/AdditionEventMO.h"

namespace K = ModelKeys;

AdditionEventMO::AdditionEventMO() = default;

void AdditionEventMO::setIdentLocal(const QString &identifier)
{
    setOptionalString(K::identLocal, identifier);
}

void AdditionEventMO::setIdentGlobal(const QString &identifier)
{
    setOptionalString(K::identGlobal, identifier);
}

void AdditionEventMO::setPersistentDisplayString(const QString &text)
{
    setOptionalString(K::persistentDisplayString, text);
}
