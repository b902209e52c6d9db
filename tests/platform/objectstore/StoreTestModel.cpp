/*
 * Supplies the model, the Record class and the helpers that the store tests share. make() builds
 * the entities in code for version 1 or 2, where 2 only adds to 1, so that a store written with
 * one can be opened with the other. open() passes such a model to the coordinator. Record objects
 * are made as RecordObject, whose counters and computed duration let tests watch the hooks and the
 * key handling.
 */
#include "StoreTestModel.h"

#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/ValueTransformer.h"

#include <QTest>

// Derives buid from the object's key, which is final at insertion: key 7 gives "B-7". The
// primitive setter writes the value directly, without going through setValue.
void RecordObject::awakeFromInsert()
{
    ++insertAwakes;
    setPrimitiveValue(QStringLiteral("buid"), QStringLiteral("B-%1").arg(objectID().pk()));
}

// Changes a value from inside the save when a test has filled stampOnSave; otherwise it only
// counts.
void RecordObject::willSave()
{
    ++willSaves;
    if (!stampOnSave.isEmpty())
        setValue(QStringLiteral("note"), stampOnSave);
}

// duration is cDuration divided by 60, so 1800 reads as 30. nullopt says that the key isn't
// computed here.
std::optional<QVariant> RecordObject::computedValue(const QString &key) const
{
    if (key == u"duration")
        return primitiveValue(QStringLiteral("cDuration")).toDouble() / 60.0;
    return std::nullopt;
}

// The reverse of computedValue: 30 is stored as 1800. False says that the key isn't handled here.
// Writing through setValue makes this an ordinary change of cDuration.
bool RecordObject::setComputedValue(const QString &key, const QVariant &value)
{
    if (key != u"duration")
        return false;
    setValue(QStringLiteral("cDuration"), value.toDouble() * 60.0);
    return true;
}

namespace StoreTestModel {

std::shared_ptr<ManagedObjectModel> make(int version)
{
    // Colours travel as their text: four numbers joined by "|".
    ValueTransformer colour;
    colour.storage = ValueTransformer::Storage::Text;
    colour.forward = [](const QVariant &value) {
        // QString::number keeps six significant digits by default, so 0.123456789 would be stored
        // as 0.123457.
        QStringList parts;
        for (const QVariant &component : value.toList())
            parts.append(QString::number(component.toDouble()));
        return parts.join(u'|').toUtf8();
    };
    // Turns "0.5|0.5|0.5|1" back into a list of four doubles.
    colour.reverse = [](const QByteArray &data) {
        QVariantList components;
        for (const QString &part : QString::fromUtf8(data).split(u'|'))
            components.append(part.toDouble());
        return QVariant(components);
    };
    // Entities refer to the transformer by this name, so it is registered before the model is
    // built, again on each call.
    ValueTransformer::registerTransformer(QStringLiteral("TestColorTransformer"), colour);

    auto model = std::make_shared<ManagedObjectModel>(version);
    using T = AttributeType;
    using K = RelationshipKind;

    EntityDescription timeline(QStringLiteral("Timeline"));
    timeline.addAttribute({ QStringLiteral("title"), T::String });
    timeline.addAttribute({ QStringLiteral("defunct"), T::Boolean, false });
    timeline.addAttribute({ QStringLiteral("displayPosition"), T::Integer16, 0 });
    timeline.addAttribute(
        { QStringLiteral("displayColor"), T::Transformable, {}, {}, QStringLiteral("TestColorTransformer") });
    // A relationship gives its name, its target and the name of its inverse there. The two ends
    // must name each other: timeRecords here, timeline on Record. Without a kind, as with client
    // below, it is to-one.
    timeline.addRelationship(
        { QStringLiteral("timeRecords"), QStringLiteral("Record"), QStringLiteral("timeline"), K::ToMany });
    timeline.addRelationship({ QStringLiteral("client"), QStringLiteral("Client"), QStringLiteral("timelines") });
    // The default also fills the rows that exist when a version 1 store is migrated.
    if (version >= 2)
        timeline.addAttribute({ QStringLiteral("goalPerDay"), T::Float, 8.0, AttributeOption::Indexed });
    model->addEntity(std::move(timeline));

    EntityDescription client(QStringLiteral("Client"));
    client.addAttribute({ QStringLiteral("name"), T::String, {}, AttributeOption::Required });
    // The only relationship here with a delete rule of its own: deleting a client takes its
    // timelines along.
    client.addRelationship({ QStringLiteral("timelines"), QStringLiteral("Timeline"), QStringLiteral("client"),
        K::ToMany, DeleteRule::Cascade });
    model->addEntity(std::move(client));

    EntityDescription record(QStringLiteral("Record"));
    record.addAttribute({ QStringLiteral("buid"), T::String, {}, AttributeOption::Indexed });
    record.addAttribute({ QStringLiteral("cStartDate"), T::Date, {}, AttributeOption::Indexed });
    record.addAttribute({ QStringLiteral("cDuration"), T::Float, 0 });
    // Indexed as the application's are: each of few values, so a poor choice for a period.
    record.addAttribute({ QStringLiteral("cState"), T::Integer16, 1, AttributeOption::Indexed });
    record.addAttribute({ QStringLiteral("title"), T::String });
    record.addAttribute({ QStringLiteral("note"), T::String });
    record.addAttribute({ QStringLiteral("billed"), T::Date });
    record.addAttribute({ QStringLiteral("revenueBase"), T::Float, 0 });
    record.addAttribute({ QStringLiteral("currency"), T::String });
    record.addAttribute({ QStringLiteral("defunct"), T::Boolean, false, AttributeOption::Indexed });
    record.addAttribute({ QStringLiteral("additionalInfo"), T::Transformable });
    record.addAttribute({ QStringLiteral("snapshot"), T::Binary });
    record.addAttribute({ QStringLiteral("sequence"), T::Integer64, 0 });
    record.addRelationship({ QStringLiteral("timeline"), QStringLiteral("Timeline"), QStringLiteral("timeRecords") });
    record.addRelationship(
        { QStringLiteral("additions"), QStringLiteral("Addition"), QStringLiteral("timeRecords"), K::ToMany });
    // The empty inverse makes this a one-sided to-many, which gets its own join table, as Keyword
    // has no column pointing back.
    record.addRelationship({ QStringLiteral("keywords"), QStringLiteral("Keyword"), {}, K::ToMany });
    // cStartDate comes first, so SQLite can seek a range of dates in the index. The other columns
    // let it answer a query that uses no more than these from the index alone.
    if (version >= 2)
        record.addIndex({ QStringLiteral("totals"),
            { QStringLiteral("cStartDate"), QStringLiteral("defunct"), QStringLiteral("cState"),
                QStringLiteral("timeline"), QStringLiteral("currency"), QStringLiteral("revenueBase"),
                QStringLiteral("sequence"), QStringLiteral("cDuration") } });
    // Lets tests cast a Record to RecordObject and read its counters.
    record.setFactory([] { return new RecordObject; });
    // Declares that a change of cDuration also changes the computed duration.
    record.setKeyPathsForValuesAffecting(QStringLiteral("duration"), { QStringLiteral("cDuration") });
    model->addEntity(std::move(record));

    // Root of a family that shares one table. It is abstract, so objects are made from the
    // sub-entities below, which name their parent.
    EntityDescription addition(QStringLiteral("Addition"), EntityKind::Abstract);
    addition.addAttribute({ QStringLiteral("buid"), T::String, {}, AttributeOption::Indexed });
    addition.addAttribute({ QStringLiteral("defunct"), T::Boolean, false });
    addition.addRelationship(
        { QStringLiteral("timeRecords"), QStringLiteral("Record"), QStringLiteral("additions"), K::ToMany });
    model->addEntity(std::move(addition));

    EntityDescription event(QStringLiteral("AdditionEvent"));
    event.setParentEntityName(QStringLiteral("Addition"));
    event.addAttribute({ QStringLiteral("eventTitle"), T::String });
    model->addEntity(std::move(event));

    EntityDescription place(QStringLiteral("AdditionPlace"));
    place.setParentEntityName(QStringLiteral("Addition"));
    place.addAttribute({ QStringLiteral("placeName"), T::String });
    model->addEntity(std::move(place));

    // Two levels down: it has placeName from AdditionPlace and buid, defunct and timeRecords from
    // Addition.
    EntityDescription journey(QStringLiteral("AdditionJourney"));
    journey.setParentEntityName(QStringLiteral("AdditionPlace"));
    journey.addAttribute({ QStringLiteral("distance"), T::Double });
    model->addEntity(std::move(journey));

    EntityDescription keyword(QStringLiteral("Keyword"));
    keyword.addAttribute({ QStringLiteral("label"), T::String });
    model->addEntity(std::move(keyword));

    // A whole new entity for migrations to create. Its timeline is to-one without an inverse, so
    // it needs a column but no join table.
    if (version >= 2) {
        EntityDescription report(QStringLiteral("Report"));
        report.addAttribute({ QStringLiteral("title"), T::String, QStringLiteral("Report") });
        report.addRelationship({ QStringLiteral("timeline"), QStringLiteral("Timeline") });
        model->addEntity(std::move(report));
    }
    return model;
}

// Days count from 1 January 2026 as day 1 and may run past the month: date(32, 9) is 1 February,
// 09:00 UTC.
QDateTime date(int day, int hour)
{
    return QDateTime(QDate(2026, 1, 1).addDays(day - 1), QTime(hour, 0), Qt::UTC);
}

// A failure is logged with its text and returned as null, so callers check the pointer before
// using it. Tests that need the error code call the coordinator themselves.
std::unique_ptr<PersistentStoreCoordinator> open(const QString &path, int version)
{
    auto store = PersistentStoreCoordinator::open(path, make(version));
    if (!store) {
        qWarning("store did not open: %s", qPrintable(store.error().displayText()));
        return nullptr;
    }
    // Moves the pointer out of the result, so the caller becomes the store's owner.
    return std::move(*store);
}

} // namespace StoreTestModel
