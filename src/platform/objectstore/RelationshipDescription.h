#pragma once

#include <QString>

enum class RelationshipKind { ToOne, ToMany };

// What happens to the related objects when the source object is deleted.
enum class DeleteRule { Nullify, Cascade };

// One relationship of an entity. An empty inverseName means no inverse is kept.
//   {.name = u"timeline"_qs, .destinationEntity = u"Timeline"_qs, .inverseName = u"timeRecords"_qs}
struct RelationshipDescription
{
    QString name;
    QString destinationEntity;
    QString inverseName;
    RelationshipKind kind = RelationshipKind::ToOne;
    DeleteRule deleteRule = DeleteRule::Nullify;

    bool isToMany() const { return kind == RelationshipKind::ToMany; }
};
