#pragma once

#include "platform/objectstore/Predicate.h"
#include "platform/objectstore/SortDescriptor.h"

#include <QList>
#include <QString>

enum class SubentityInclusion { Include, Exclude };

// What to fetch: objects of one entity (and by default its sub-entities) that meet the
// predicate, in the order of the sort descriptors (then by primary key), after skipping
// `fetchOffset` and at most `fetchLimit` of them (0: no limit).
struct FetchRequest {
    QString entityName;
    Predicate predicate;
    QList<SortDescriptor> sortDescriptors;
    int fetchLimit = 0;
    int fetchOffset = 0;
    SubentityInclusion subentities = SubentityInclusion::Include;

    static FetchRequest forEntity(
        const QString &entityName, const Predicate &predicate = {}, const QList<SortDescriptor> &sortDescriptors = {})
    {
        FetchRequest request;
        request.entityName = entityName;
        request.predicate = predicate;
        request.sortDescriptors = sortDescriptors;
        return request;
    }
};
