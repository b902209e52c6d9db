/*
 * Builds the schema of the object store: the entities with their attributes, relationships,
 * indexes and the values that rows of older stores receive. Small helpers make the descriptions,
 * one function per entity or entity family puts them together, and create() adds them to a model
 * and resolves it. Entities refer to each other by name, so one may name another that is added
 * later. A relationship with an inverse is declared on both sides, and the two declarations must
 * name each other. Names and types here also shape the SQL written for older rows, so a renamed
 * entity or relationship has to be followed there.
 */
#include "model/VorloModel.h"

#include "model/AdditionContextMO.h"
#include "model/AdditionEventMO.h"
#include "model/AdditionJourneyMO.h"
#include "model/AdditionLocationMO.h"
#include "model/AdditionReminderMO.h"
#include "model/AdditionThingsMO.h"
#include "model/ClientMO.h"
#include "model/ColorString.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/KeywordMO.h"
#include "model/LocationMO.h"
#include "model/ModelKeys.h"
#include "model/ModelLog.h"
#include "model/ModelTransformerRegistry.h"
#include "model/ReportMO.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineLocationMO.h"
#include "model/TimelineMO.h"
#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectModel.h"

namespace {

namespace K = ModelKeys;
namespace E = ModelEntities;

// Without a default the attribute gets an invalid QVariant, which is different from a default of 0
// or an empty text.
AttributeDescription attribute(const QString &name, AttributeType type, const QVariant &defaultValue = {})
{
    return AttributeDescription(name, type, defaultValue);
}

// Works on its own copy and returns it, so it can be wrapped around an Attr call in place.
AttributeDescription indexed(AttributeDescription description)
{
    description.indexed = true;
    return description;
}

// One maker per column type, so that entity functions read as a list of columns. Makers that
// require a default do so by having no default argument: a boolean or an int16 cannot be declared
// without one.
struct Attr {
    static AttributeDescription string(const QString &name, QVariant defaultValue = {})
    {
        return attribute(name, AttributeType::String, defaultValue);
    }
    static AttributeDescription boolean(const QString &name, bool defaultValue)
    {
        AttributeDescription description = attribute(name, AttributeType::Boolean, defaultValue);
        // A boolean is either true or false, never unset; together with the required default,
        // conditions such as "defunct = 0" need no case for a missing value.
        description.optional = false;
        return description;
    }
    static AttributeDescription int16(const QString &name, int defaultValue)
    {
        return attribute(name, AttributeType::Integer16, defaultValue);
    }
    static AttributeDescription float32(const QString &name, float defaultValue)
    {
        return attribute(name, AttributeType::Float, defaultValue);
    }
    static AttributeDescription real(const QString &name, QVariant defaultValue = {})
    {
        return attribute(name, AttributeType::Double, defaultValue);
    }
    static AttributeDescription date(const QString &name) { return attribute(name, AttributeType::Date); }
    static AttributeDescription binary(const QString &name) { return attribute(name, AttributeType::Binary); }
    static AttributeDescription transformable(const QString &name, const QString &transformer = {})
    {
        AttributeDescription description = attribute(name, AttributeType::Transformable);
        // Stays empty when the caller names no transformer, as for the accosiatedAdditions and
        // multible attributes.
        description.transformerName = transformer;
        return description;
    }
};

// `inverse` is the name of the relationship on the destination that points back; an empty one
// declares a one-way relationship. The delete rule says what happens to the destination's objects
// when the owner is deleted: Nullify clears the link, Cascade deletes them too.
RelationshipDescription relationship(const QString &name, const QString &destination, const QString &inverse,
    RelationshipKind kind, DeleteRule rule = DeleteRule::Nullify)
{
    return RelationshipDescription(name, destination, inverse, kind, rule);
}

// Takes no delete rule, so deleting the object on this side never deletes the one it points to.
RelationshipDescription toOne(const QString &name, const QString &destination, const QString &inverse)
{
    return relationship(name, destination, inverse, RelationshipKind::ToOne);
}

// The delete rule can be chosen here because an owner may have to take its dependants along, as a
// work-time does with its extension identifiers.
RelationshipDescription toMany(
    const QString &name, const QString &destination, const QString &inverse, DeleteRule rule = DeleteRule::Nullify)
{
    return relationship(name, destination, inverse, RelationshipKind::ToMany, rule);
}

// Ties an entity name to the C++ class made for its rows. An abstract entity gets no factory,
// since no row is of that entity itself. The kind is tested at run time, so `new T` must compile
// for an abstract entity's class as well.
template <typename T> EntityDescription entityOf(const QString &name, EntityKind kind = EntityKind::Concrete)
{
    EntityDescription entity(name, kind);
    if (kind == EntityKind::Concrete)
        entity.setFactory([] { return new T; });
    return entity;
}

// A synced record: identity (looked up by the record dictionary) and soft deletion (in every
// list fetch).
template <typename T> EntityDescription syncedEntity(const QString &name, EntityKind kind = EntityKind::Concrete)
{
    EntityDescription entity = entityOf<T>(name, kind);
    entity.addAttribute(indexed(Attr::string(K::buid)));
    entity.addAttribute(indexed(Attr::boolean(K::defunct, false)));
    return entity;
}

// Starts from entityOf() and not syncedEntity(): `buid` and `defunct` are declared once on the
// root entity and inherited, so adding them here would declare them twice.
template <typename T> EntityDescription subEntity(const QString &name, const QString &parent)
{
    EntityDescription entity = entityOf<T>(name);
    entity.setParentEntityName(parent);
    return entity;
}

// Older stores, written before the columns below, keep what their rows meant. The first
// store version had every relationship but no attributes besides identity, soft deletion and
// display order.

// A work-time is named by the item it was started on: a reminder, event, to-do or context
// linked to it (a place may be recorded beside any item, so a place alone names none).
QString mainAdditionTypeOfOlderRows()
{
    using Type = TimeRecordMO::MainAdditionType;
    // The order is the priority when a work-time has several items. A work-time linked to a
    // context and an event becomes an event, because the event stands at position 1 and the
    // context at position 3.
    const std::pair<QString, Type> kinds[] = { { E::AdditionReminder, Type::Reminder },
        { E::AdditionEvent, Type::Event }, { E::AdditionThings, Type::Things }, { E::AdditionContext, Type::Context } };
    // `types` maps an entity name to the number stored, `ranks` maps it to its position in
    // `kinds`, and `names` limits the search to these entities. All three come from the one list,
    // so a new kind needs only a new entry there.
    QString types;
    QString ranks;
    QStringList names;
    for (const auto &[entity, type] : kinds) {
        types += u" WHEN '" % entity % u"' THEN " % QString::number(int(type));
        // The size is read before the name is appended, so the ranks run 0, 1, 2, 3.
        ranks += u" WHEN '" % entity % u"' THEN " % QString::number(names.size());
        names.append(u'\'' % entity % u'\'');
    }
    // The join table of TimeRecord.additions and Addition.timeRecords.
    return u"COALESCE((SELECT CASE a.entity" % types
        % u" END FROM \"Addition_timeRecords\" j JOIN \"Addition\" a ON a.pk = j.\"Addition\""
          u" WHERE j.\"TimeRecord\" = \"TimeRecord\".pk AND a.defunct = 0 AND a.entity IN ("
        % names.join(u", ") % u") ORDER BY CASE a.entity" % ranks % u" END LIMIT 1), 0)";
}

// The central entity: timelines, additions, extension identifiers and keywords all hang on it. Two
// columns treat new and older rows differently, with the default for new rows and a migration
// value or expression for rows that existed before the column.
EntityDescription timeRecordEntity()
{
    EntityDescription e = syncedEntity<TimeRecordMO>(E::TimeRecord);
    e.addAttribute(indexed(Attr::date(K::cStartDate)));
    e.addAttribute(Attr::float32(K::cDuration, 0));
    // New work-times start counting; those of an older store without the column were finished.
    AttributeDescription state = indexed(Attr::int16(K::cState, 0));
    state.migrationValue = 1;
    e.addAttribute(state);
    e.addAttribute(Attr::string(K::title, TimeRecordMO::DefaultTitle));
    e.addAttribute(Attr::string(K::note));
    e.addAttribute(Attr::string(K::url));
    e.addAttribute(Attr::float32(K::revenueBase, 0));
    e.addAttribute(Attr::boolean(K::revenueFixed, false));
    e.addAttribute(Attr::string(K::currency));
    e.addAttribute(indexed(Attr::date(K::billed)));
    AttributeDescription mainType = Attr::int16(K::mainAdditionType, 0);
    // An SQL expression and not a fixed value, because the answer differs from row to row. Rows
    // without a live item of the four kinds get 0, the same as the default.
    mainType.migrationExpression = mainAdditionTypeOfOlderRows();
    e.addAttribute(mainType);
    e.addAttribute(Attr::transformable(K::additionalInfo, ModelTransformers::DictToDataTransformer));
    e.addAttribute(Attr::string(K::deviceNameStart));
    e.addRelationship(toOne(K::timeline, E::Timeline, K::timeRecords));
    e.addRelationship(toMany(K::additions, E::Addition, K::timeRecords));
    // A link means nothing without its work-time.
    e.addRelationship(toMany(K::extensionIdentifier, E::ExtensionIdentifier, K::timeRecord, DeleteRule::Cascade));
    // No inverse: a keyword does not know the work-times that use it.
    e.addRelationship(toMany(K::keywords, E::Keyword, {}));
    // Parent and children are the two ends of one relationship within the same entity. Deleting a
    // parent leaves its children in place without a parent.
    e.addRelationship(toOne(K::parent, E::TimeRecord, K::children));
    e.addRelationship(toMany(K::children, E::TimeRecord, K::parent));
    // Every column a sum over a period reads (reports, day and month totals): those read this
    // index alone, never the rows.
    e.addIndex({ QStringLiteral("totals"),
        { K::cStartDate, K::defunct, K::cState, K::timeline, K::billed, K::currency, K::revenueBase, K::revenueFixed,
            K::mainAdditionType, K::cDuration } });
    TimeRecordMO::describeDerivedKeys(e);
    return e;
}

// Deleting a timeline clears the links of its work-times, reports, client and places but deletes
// none of them, as every relationship here uses Nullify.
EntityDescription timelineEntity()
{
    EntityDescription e = syncedEntity<TimelineMO>(E::Timeline);
    e.addAttribute(indexed(Attr::boolean(K::archived, false)));
    e.addAttribute(Attr::string(K::title));
    e.addAttribute(Attr::string(K::notes));
    e.addAttribute(Attr::string(K::label));
    e.addAttribute(Attr::float32(K::revenuePerHour, 0));
    e.addAttribute(Attr::string(K::currency));
    // An older timeline has the colour every new one starts with.
    AttributeDescription color = Attr::transformable(K::displayColor, ModelTransformers::ColorToDataTransformer);
    // The value is given as the colour's text form, not as a QColor. It fills rows of older stores
    // only; the attribute itself has no default.
    color.migrationValue = ColorString::fromColor(TimelineMO::InitialColor);
    e.addAttribute(color);
    e.addAttribute(Attr::int16(K::displayPosition, 0));
    e.addAttribute(Attr::boolean(K::counterNotifications, true));
    e.addAttribute(Attr::float32(K::goalPerDay, 0));
    e.addAttribute(Attr::float32(K::goalPerMonth, 0));
    e.addAttribute(Attr::transformable(K::accosiatedAdditions));
    e.addRelationship(toMany(K::timeRecords, E::TimeRecord, K::timeline));
    e.addRelationship(toOne(K::client, E::Client, K::timelines));
    e.addRelationship(toMany(K::reports, E::Report, K::timeline));
    e.addRelationship(toMany(K::locations, E::TimelineLocation, K::timelines));
    TimelineMO::describeDerivedKeys(e);
    return e;
}

// `vCardData` holds the card as plain bytes, while `icon` goes through a transformer. The indexes
// are on the title and the address book identifier.
EntityDescription clientEntity()
{
    EntityDescription e = syncedEntity<ClientMO>(E::Client);
    e.addAttribute(indexed(Attr::string(K::title)));
    e.addAttribute(Attr::string(K::titleSub));
    e.addAttribute(Attr::transformable(K::icon, ModelTransformers::ImageToDataTransformer));
    e.addAttribute(indexed(Attr::string(K::addressbookIdentifier)));
    e.addAttribute(Attr::binary(K::vCardData));
    e.addAttribute(Attr::string(K::clientID));
    e.addRelationship(toMany(K::timelines, E::Timeline, K::client));
    return e;
}

// Holds the settings of a report, not its results: every attribute besides the title, the two
// stored dates, the identity and the soft deletion has a default, so a new report starts with a
// complete set.
EntityDescription reportEntity()
{
    EntityDescription e = syncedEntity<ReportMO>(E::Report);
    e.addAttribute(Attr::string(K::title));
    e.addAttribute(Attr::int16(K::dateMode, 0));
    e.addAttribute(Attr::float32(K::dateOffset, 0));
    e.addAttribute(Attr::date(K::dateFromStored));
    e.addAttribute(Attr::date(K::dateToStored));
    e.addAttribute(Attr::boolean(K::absoluteDate, false));
    e.addAttribute(Attr::int16(K::groupBy, 0));
    e.addAttribute(Attr::boolean(K::combineTimelines, false));
    e.addAttribute(Attr::boolean(K::combineAdditions, false));
    e.addAttribute(Attr::int16(K::displayPosition, 0));
    e.addAttribute(Attr::int16(K::billingMode, 0));
    e.addRelationship(toOne(K::timeline, E::Timeline, K::reports));
    ReportMO::describeDerivedKeys(e);
    return e;
}

// The items that can be linked to a work-time form one family below the abstract Addition, which
// carries identity, soft deletion, snapshot and the link to the work-times. The SQL for older rows
// reads them from the one table "Addition" and tells them apart by its `entity` column.
void addAdditionEntities(ManagedObjectModel &model)
{
    EntityDescription addition = syncedEntity<AdditionMO>(E::Addition, EntityKind::Abstract);
    addition.addAttribute(Attr::transformable(K::snapshot, ModelTransformers::DictToDataTransformer));
    // Declared on the root, so one relationship of a work-time reaches every kind of addition.
    addition.addRelationship(toMany(K::timeRecords, E::TimeRecord, K::additions));
    // The description is moved into the model, so the local one must not be used after this.
    model.addEntity(std::move(addition));

    // Events, reminders and to-dos are found again by their item's identifiers.
    const auto calendarItem = [](EntityDescription &e) {
        e.addAttribute(indexed(Attr::string(K::identLocal)));
        e.addAttribute(indexed(Attr::string(K::identGlobal)));
        e.addAttribute(Attr::string(K::persistentDisplayString));
    };
    EntityDescription event = subEntity<AdditionEventMO>(E::AdditionEvent, E::Addition);
    calendarItem(event);
    model.addEntity(std::move(event));

    EntityDescription reminder = subEntity<AdditionReminderMO>(E::AdditionReminder, E::Addition);
    calendarItem(reminder);
    reminder.addAttribute(Attr::boolean(K::completed, false));
    model.addEntity(std::move(reminder));

    EntityDescription things = subEntity<AdditionThingsMO>(E::AdditionThings, E::Addition);
    // To-dos have a global identifier but no local one, so they do not use `calendarItem`.
    things.addAttribute(indexed(Attr::string(K::identGlobal)));
    things.addAttribute(Attr::string(K::persistentDisplayString));
    model.addEntity(std::move(things));

    EntityDescription context = subEntity<AdditionContextMO>(E::AdditionContext, E::Addition);
    context.addAttribute(Attr::string(K::title));
    context.addAttribute(Attr::string(K::note));
    context.addAttribute(indexed(Attr::boolean(K::favorite, true)));
    // Both keys are derived from the title and not stored, so a change of the title has to count
    // as a change of them too.
    context.setKeyPathsForValuesAffecting(QStringLiteral("listTitle"), { K::title });
    context.setKeyPathsForValuesAffecting(QStringLiteral("searchString"), { K::title });
    model.addEntity(std::move(context));

    // A concrete entity that is also a parent: journeys inherit the location link and the end flag
    // from it.
    EntityDescription place = subEntity<AdditionLocationMO>(E::AdditionLocation, E::Addition);
    place.addRelationship(toOne(K::location, E::Location, K::additions));
    // A journey's place is where its work-time ended, in older stores too.
    AttributeDescription end = Attr::boolean(K::endLocation, false);
    // Compares the row's own entity name, so journey rows get 1 and plain place rows get 0,
    // although both share this column.
    end.migrationExpression = u"entity = '" % E::AdditionJourney % u"'";
    place.addAttribute(end);
    model.addEntity(std::move(place));

    // Adds no columns of its own; the separate entity gives these rows their own class and entity
    // name.
    model.addEntity(subEntity<AdditionJourneyMO>(E::AdditionJourney, E::AdditionLocation));
}

// What places and timeline places share.
void addPlaceAttributes(EntityDescription &e, QVariant defaultRadius)
{
    // Coordinates have no default, so a place without a position differs from one at 0, 0, which
    // is a real point.
    e.addAttribute(Attr::real(K::latitude));
    e.addAttribute(Attr::real(K::longitude));
    e.addAttribute(Attr::real(K::radius, std::move(defaultRadius)));
    e.addAttribute(Attr::string(K::title));
    e.addAttribute(Attr::string(K::userTitle));
    e.addAttribute(Attr::transformable(K::locationDict, ModelTransformers::DictToDataTransformer));
}

EntityDescription locationEntity()
{
    EntityDescription e = syncedEntity<LocationMO>(E::Location);
    // The empty value means no default radius; timeline places pass a real one.
    addPlaceAttributes(e, {});
    e.addRelationship(toMany(K::additions, E::AdditionLocation, K::location));
    return e;
}

// Unlike a Location, which belongs to additions, this place is shared between timelines: the
// relationship is to-many on both sides.
EntityDescription timelineLocationEntity()
{
    EntityDescription e = syncedEntity<TimelineLocationMO>(E::TimelineLocation);
    addPlaceAttributes(e, TimelineLocationMO::DefaultRadius);
    e.addAttribute(indexed(Attr::int16(K::insideLocation, 0)));
    // Kept as text and not as a relationship, so no inverse or delete rule looks after it when a
    // timeline goes away.
    e.addAttribute(Attr::string(K::currentTimeline));
    e.addRelationship(toMany(K::timelines, E::Timeline, K::locations));
    return e;
}

// Built with entityOf(), so it has neither `buid` nor `defunct`: it is no synced record of its own
// and is deleted for good together with its work-time.
EntityDescription extensionIdentifierEntity()
{
    EntityDescription e = entityOf<ExtensionIdentifierMO>(E::ExtensionIdentifier);
    e.addAttribute(indexed(Attr::string(K::extensionID)));
    e.addAttribute(Attr::string(K::identifier));
    e.addAttribute(Attr::date(K::timestamp));
    e.addAttribute(Attr::boolean(K::current, false));
    // Nullify on this side and Cascade on the other: deleting an identifier leaves the work-time
    // alone.
    e.addRelationship(toOne(K::timeRecord, E::TimeRecord, K::extensionIdentifier));
    return e;
}

// Also without identity and soft deletion. Keywords can form a tree, but it is linked upwards
// only: a keyword names its parent, and no relationship lists the children.
EntityDescription keywordEntity()
{
    EntityDescription e = entityOf<KeywordMO>(E::Keyword);
    e.addAttribute(Attr::string(K::label));
    e.addAttribute(Attr::transformable(K::multible));
    e.addRelationship(toOne(K::parent, E::Keyword, {}));
    return e;
}

} // namespace

namespace VorloModel {

// Null when the model does not resolve, so a caller must check the result before opening a store
// with it.
std::shared_ptr<ManagedObjectModel> create()
{
    // Attributes refer to their transformers by name, so the transformers are registered before
    // any entity is described.
    ModelTransformerRegistry::registerAll();

    auto model = std::make_shared<ManagedObjectModel>(CurrentVersion);
    model->addEntity(timeRecordEntity());
    model->addEntity(timelineEntity());
    model->addEntity(clientEntity());
    model->addEntity(reportEntity());
    addAdditionEntities(*model);
    model->addEntity(locationEntity());
    model->addEntity(timelineLocationEntity());
    model->addEntity(extensionIdentifierEntity());
    model->addEntity(keywordEntity());
    // The summary is handed over before resolve(), so the model is complete when it is checked.
    model->setSumSummary(ReportMO::monthSums());

    // Names used by relationships and parents can be matched only now that all entities are in the
    // model; timeRecordEntity(), for one, names entities that were added after it.
    if (auto resolved = model->resolve(); !resolved) {
        qCCritical(lcModel) << "the model does not resolve:" << resolved.error().description;
        return nullptr;
    }
    return model;
}

} // namespace VorloModel
