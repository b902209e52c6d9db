#pragma once

#include "platform/objectstore/Predicate.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// One group of ManagedObjectContext::sums(): the values of the grouping keys (attribute values,
// or the related object's ManagedObjectID for a to-one key), the sum and the row count.
struct GroupedSum {
    QVariantMap groupValues;
    double sum = 0;
    qint64 count = 0;
    // The date range of GroupedSumRequest::bucketBounds the group lies in; -1 without ranges.
    int bucket = -1;
};

// What ManagedObjectContext::sums() adds up: `sumKey` over the saved rows of `entityName` that
// meet `predicate`, one group per distinct combination of `groupByKeys` (attributes or to-one
// relationships).
struct GroupedSumRequest {
    QString entityName;
    QString sumKey;
    QStringList groupByKeys;
    Predicate predicate;
    // With a date attribute here, one group per half-open range [bucketBounds[i],
    // bucketBounds[i + 1]) (ascending bounds); rows outside every range are not counted. Each
    // range is read through the attribute's index.
    QString bucketKey;
    QList<QDateTime> bucketBounds;
    // With a to-many relationship here, the groups are also told apart by one related object
    // per row: the first (by key) of exactly the entity that `relatedEntities` names for the
    // row's value of the integer attribute `relatedSelectorKey` (groupValues[relatedKey]: its
    // ID, absent when there is none). The entities share one table.
    QString relatedKey;
    QString relatedSelectorKey;
    QMap<int, QString> relatedEntities;
};
