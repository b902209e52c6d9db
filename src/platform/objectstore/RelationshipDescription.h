#pragma once

#include <QString>

enum class RelationshipKind { ToOne, ToMany };

// What happens to the related objects when the source object is deleted.
enum class DeleteRule { Nullify, Cascade };

// One relationship of an entity. An empty inverseName means no inverse is kept.
//   {u"timeline"_qs, u"Timeline"_qs, u"timeRecords"_qs}
//   {u"additions"_qs, u"Addition"_qs, u"timeRecords"_qs, RelationshipKind::ToMany}
struct RelationshipDescription {
    RelationshipDescription(const QString &name, const QString &destinationEntity, const QString &inverseName = {},
        RelationshipKind kind = RelationshipKind::ToOne, DeleteRule deleteRule = DeleteRule::Nullify)
        : name(name)
        , destinationEntity(destinationEntity)
        , inverseName(inverseName)
        , kind(kind)
        , deleteRule(deleteRule)
    {
    }

    QString name;
    QString destinationEntity;
    QString inverseName;
    RelationshipKind kind = RelationshipKind::ToOne;
    DeleteRule deleteRule = DeleteRule::Nullify;

    bool isToMany() const { return kind == RelationshipKind::ToMany; }
};
