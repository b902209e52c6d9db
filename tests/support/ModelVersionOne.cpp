/*
 * Builds a model in code from entities that refer to each other by name. Small helpers make the
 * relationships and the two usual kinds of entity, and create() fills each entity completely
 * before moving it into the model. Once all are added, the model is resolved as a whole. Names are
 * plain strings, so a misspelt one is not caught by the compiler.
 */
#include "support/ModelVersionOne.h"

#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectModel.h"

namespace {

// The inverse is the name of the relationship on the destination that leads back: TimeRecord's
// "timeline" names "timeRecords", and Timeline's "timeRecords" names "timeline". Both ends have to
// be changed together.
RelationshipDescription toOne(const char *name, const char *destination, const char *inverse)
{
    return RelationshipDescription(QString::fromLatin1(name), QString::fromLatin1(destination),
                                   QString::fromLatin1(inverse), RelationshipKind::ToOne);
}

RelationshipDescription toMany(const char *name, const char *destination, const char *inverse)
{
    return RelationshipDescription(QString::fromLatin1(name), QString::fromLatin1(destination),
                                   QString::fromLatin1(inverse), RelationshipKind::ToMany);
}

EntityDescription syncedEntity(const char *name, EntityKind kind = EntityKind::Concrete)
{
    EntityDescription entity(QString::fromLatin1(name), kind);
    // Has no default and is not required, unlike the flag below, which starts as false.
    entity.addAttribute(AttributeDescription(QStringLiteral("buid"), AttributeType::String, {}, AttributeOption::Indexed));
    entity.addAttribute(AttributeDescription(QStringLiteral("defunct"), AttributeType::Boolean, false,
                                             AttributeOption::Required));
    return entity;
}

// Adds no attributes of its own: buid and defunct are declared on the topmost parent, Addition.
EntityDescription subEntity(const char *name, const char *parent)
{
    EntityDescription entity(QString::fromLatin1(name));
    entity.setParentEntityName(QString::fromLatin1(parent));
    return entity;
}

} // namespace

namespace ModelVersionOne {

std::shared_ptr<ManagedObjectModel> create()
{
    auto model = std::make_shared<ManagedObjectModel>(1);

    EntityDescription timeRecord = syncedEntity("TimeRecord");
    timeRecord.addRelationship(toOne("timeline", "Timeline", "timeRecords"));
    // To-many at both ends: one addition can belong to several time records.
    timeRecord.addRelationship(toMany("additions", "Addition", "timeRecords"));
    timeRecord.addRelationship(toMany("extensionIdentifier", "ExtensionIdentifier", "timeRecord"));
    timeRecord.addRelationship(toMany("keywords", "Keyword", ""));
    // Both ends of this pair lie on TimeRecord itself, forming a tree: a record has at most one
    // parent and any number of children.
    timeRecord.addRelationship(toOne("parent", "TimeRecord", "children"));
    timeRecord.addRelationship(toMany("children", "TimeRecord", "parent"));
    model->addEntity(std::move(timeRecord));

    EntityDescription timeline = syncedEntity("Timeline");
    timeline.addAttribute(AttributeDescription(QStringLiteral("displayPosition"), AttributeType::Integer16, 0));
    timeline.addRelationship(toMany("timeRecords", "TimeRecord", "timeline"));
    timeline.addRelationship(toOne("client", "Client", "timelines"));
    timeline.addRelationship(toMany("reports", "Report", "timeline"));
    // Leads to TimelineLocation, an entity apart from the Location that additions use.
    timeline.addRelationship(toMany("locations", "TimelineLocation", "timelines"));
    model->addEntity(std::move(timeline));

    EntityDescription client = syncedEntity("Client");
    client.addRelationship(toMany("timelines", "Timeline", "client"));
    model->addEntity(std::move(client));

    EntityDescription report = syncedEntity("Report");
    report.addAttribute(AttributeDescription(QStringLiteral("displayPosition"), AttributeType::Integer16, 0));
    report.addRelationship(toOne("timeline", "Timeline", "reports"));
    model->addEntity(std::move(report));

    // Abstract, so only its sub-entities are meant to have objects, yet TimeRecord's "additions"
    // can name it as the destination for all of them.
    EntityDescription addition = syncedEntity("Addition", EntityKind::Abstract);
    addition.addRelationship(toMany("timeRecords", "TimeRecord", "additions"));
    model->addEntity(std::move(addition));
    model->addEntity(subEntity("AdditionEvent", "Addition"));
    model->addEntity(subEntity("AdditionReminder", "Addition"));
    model->addEntity(subEntity("AdditionThings", "Addition"));
    model->addEntity(subEntity("AdditionContext", "Addition"));
    EntityDescription additionLocation = subEntity("AdditionLocation", "Addition");
    // Declared here and not on Addition, so events, reminders and the other kinds have no place.
    // Location's "additions" names AdditionLocation as its destination to match.
    additionLocation.addRelationship(toOne("location", "Location", "additions"));
    model->addEntity(std::move(additionLocation));
    // Two levels below Addition: its parent is AdditionLocation, which is where the "location"
    // relationship is declared.
    model->addEntity(subEntity("AdditionJourney", "AdditionLocation"));

    EntityDescription location = syncedEntity("Location");
    location.addRelationship(toMany("additions", "AdditionLocation", "location"));
    model->addEntity(std::move(location));

    EntityDescription timelineLocation = syncedEntity("TimelineLocation");
    timelineLocation.addRelationship(toMany("timelines", "Timeline", "locations"));
    model->addEntity(std::move(timelineLocation));

    // Made without syncedEntity(), so it has neither buid nor defunct.
    EntityDescription extensionIdentifier(QStringLiteral("ExtensionIdentifier"));
    extensionIdentifier.addRelationship(toOne("timeRecord", "TimeRecord", "extensionIdentifier"));
    model->addEntity(std::move(extensionIdentifier));

    // Declares no relationship, so TimeRecord's "keywords" can be followed in one direction only.
    model->addEntity(EntityDescription(QStringLiteral("Keyword")));

    // Has to come last, since entities name others that are added later, as TimeRecord does with
    // Timeline. A caller must check for nullptr, the answer when this step fails.
    if (!model->resolve())
        return nullptr;
    return model;
}

} // namespace ModelVersionOne
