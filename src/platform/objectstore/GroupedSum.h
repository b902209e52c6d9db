#pragma once

#include <QVariant>
#include <QVariantMap>

// One group of ManagedObjectContext::sums(): the values of the grouping keys (attribute values,
// or the related object's ManagedObjectID for a to-one key), the sum and the row count.
struct GroupedSum {
    QVariantMap groupValues;
    double sum = 0;
    qint64 count = 0;
};
