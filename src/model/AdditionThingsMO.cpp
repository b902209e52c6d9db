#include "model/AdditionThingsMO.h"

namespace K = ModelKeys;

AdditionThingsMO::AdditionThingsMO() = default;

void AdditionThingsMO::setIdentGlobal(const QString &identifier)
{
    setOptionalString(K::identGlobal, identifier);
}

void AdditionThingsMO::setPersistentDisplayString(const QString &text)
{
    setOptionalString(K::persistentDisplayString, text);
}
