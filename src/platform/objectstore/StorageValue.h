#pragma once

#include <QVariant>

// Values in the form the store keeps them (NULL, integer, real, text, blob), compared the way
// SQLite compares them, so that memory and SQL order and match alike.
namespace StorageValue {
bool isNull(const QVariant &value);
// SQLite's order of storage classes and values: NULL < numbers < text < blob; texts by code point.
int compare(const QVariant &a, const QVariant &b);
} // namespace StorageValue
