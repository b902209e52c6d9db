#pragma once

#include "platform/objectstore/AttributeDescription.h"
#include "platform/objectstore/KeyPath.h"

#include <QList>
#include <QString>
#include <QVariant>

class ManagedObject;

// Values in the form the store keeps them (NULL, integer, real, text, blob), compared the way
// SQLite compares them, so that memory and SQL order and match alike.
namespace StorageValue {
bool isNull(const QVariant &value);
// SQLite's order of storage classes and values: NULL < numbers < text < blob; texts by code point.
int compare(const QVariant &a, const QVariant &b);

// What a key path reaches from an object, in stored form: attribute values as the store keeps
// them, objects as their primary key; `final` and `type` tell how constants convert.
struct Operand {
    QVariant value;
    KeyPath::Final final = KeyPath::Final::Self;
    AttributeType type = AttributeType::Integer64;
    QList<ManagedObject *> members; // for a to-many final key
};
Operand resolve(const ManagedObject *object, const QString &keyPath);
} // namespace StorageValue
