/*
 * Checks the data model as a whole: which class each entity makes, which look-ups have an index,
 * how values turn into stored bytes and back, and what is left of them after a restart or a
 * migration. Each data row gets its own fixture store. The migration tests open a store with an
 * older model or turn the current one back by SQL, close it, then open it again and compare by
 * object id. portrait() reduces an object to comparable values, so that one loop can check objects
 * of different entities.
 */
#include "model/VorloModel.h"
#include "model/AdditionContextMO.h"
#include "model/AdditionEventMO.h"
#include "model/AdditionJourneyMO.h"
#include "model/AdditionLocationMO.h"
#include "model/AdditionReminderMO.h"
#include "model/AdditionThingsMO.h"
#include "model/ClientMO.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/KeywordMO.h"
#include "model/LocationMO.h"
#include "model/ModelKeys.h"
#include "model/ModelTransformerRegistry.h"
#include "model/ReportMO.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineLocationMO.h"
#include "model/TimelineMO.h"
#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/ValueTransformer.h"
#include "store/CoreDataController.h"
#include "support/ModelStoreFixture.h"
#include "support/ModelVersionOne.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace {

// Every stored key of the object, relationships as the identities of their targets.
QVariantMap portrait(const ManagedObject *object)
{
    QVariantMap result;
    // Goes by the entity's own description, so an attribute added to the model is compared without
    // a change here.
    for (const AttributeDescription &attribute : object->entity()->attributes()) {
        // The raw value is wanted: a counting work-time computes its duration, which could differ
        // between two readings, and the child work-time saved below keeps the state it was
        // inserted with.
        const QVariant value = object->primitiveValue(attribute.name);
        // Images are stored as JPEG, which loses detail, so pixels before and after a save need
        // not match. Only the size is kept for comparison.
        if (value.metaType() == QMetaType::fromType<QImage>())
            result.insert(attribute.name, value.value<QImage>().size());
        else
            result.insert(attribute.name, value);
    }
    for (const RelationshipDescription &relationship : object->entity()->relationships()) {
        if (relationship.isToMany()) {
            // The members of a relationship may come in another order after a reload, so their ids
            // are sorted before they are compared.
            QStringList ids;
            for (const ManagedObject *member : object->toMany(relationship.name))
                ids.append(member->objectID().uriRepresentation());
            std::sort(ids.begin(), ids.end());
            // An empty to-many relationship still gets an entry, an empty list. A to-one
            // relationship without a target gets none, and a lost target then shows as a missing
            // key.
            result.insert(relationship.name, ids);
        } else if (const ManagedObject *target = object->toOne(relationship.name)) {
            result.insert(relationship.name, target->objectID().uriRepresentation());
        }
    }
    return result;
}

// Times are in UTC, so results do not depend on the zone of the machine that runs the tests.
QDateTime at(int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 1, 5), QTime(hour, minute), QTimeZone::utc());
}

// The format has no alpha channel, which JPEG could not keep. The fill matters because a new
// QImage has uninitialised pixels.
QImage filledImage(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

} // namespace

class VorloModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row, so a row that damages its store does not affect the
    // next one.
    void init() { m_store = std::make_unique<ModelStoreFixture>(); }
    void cleanup() { m_store.reset(); }

    void entitiesMakeTheirClasses_data()
    {
        QTest::addColumn<QString>("entity");
        // The class name is compared as text; an empty one marks an entity of which no object may
        // be made.
        QTest::addColumn<QString>("className");
        QTest::newRow("work-time") << u"TimeRecord"_qs << u"TimeRecordMO"_qs;
        QTest::newRow("timeline") << u"Timeline"_qs << u"TimelineMO"_qs;
        QTest::newRow("client") << u"Client"_qs << u"ClientMO"_qs;
        QTest::newRow("report") << u"Report"_qs << u"ReportMO"_qs;
        QTest::newRow("event") << u"AdditionEvent"_qs << u"AdditionEventMO"_qs;
        QTest::newRow("reminder") << u"AdditionReminder"_qs << u"AdditionReminderMO"_qs;
        QTest::newRow("to-do") << u"AdditionThings"_qs << u"AdditionThingsMO"_qs;
        QTest::newRow("context") << u"AdditionContext"_qs << u"AdditionContextMO"_qs;
        QTest::newRow("start place") << u"AdditionLocation"_qs << u"AdditionLocationMO"_qs;
        QTest::newRow("journey") << u"AdditionJourney"_qs << u"AdditionJourneyMO"_qs;
        QTest::newRow("place") << u"Location"_qs << u"LocationMO"_qs;
        QTest::newRow("timeline place") << u"TimelineLocation"_qs << u"TimelineLocationMO"_qs;
        QTest::newRow("extension link") << u"ExtensionIdentifier"_qs << u"ExtensionIdentifierMO"_qs;
        QTest::newRow("keyword") << u"Keyword"_qs << u"KeywordMO"_qs;
        QTest::newRow("abstract addition") << u"Addition"_qs << QString();
    }

    void entitiesMakeTheirClasses()
    {
        QFETCH(QString, entity);
        QFETCH(QString, className);
        // Only the entity's name is passed, so the model alone decides which class is made.
        ManagedObject *object = m_store->context()->insertNewObject(entity);
        if (className.isEmpty()) {
            // An abstract entity gives a null pointer instead of a bare object.
            QVERIFY(!object);
            return;
        }
        QVERIFY(object);
        // The meta-object names the class the object really has, though the pointer is of the base
        // type.
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
        // Synced records carry an identity from their insertion on, except work-times, which
        // get theirs from the operation that starts them.
        const bool identified = object->entity()->attribute(ModelKeys::buid) && entity != u"TimeRecord"_qs;
        // Checked in both directions: an identity where one is due, and none for work-times or for
        // entities without the attribute, whose value converts to an empty text.
        QCOMPARE(ModelObject::isBuidShaped(object->value(ModelKeys::buid).toString()), identified);
    }

    void lookUpsUseAnIndex_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("key");
        QTest::newRow("work-time identity") << u"TimeRecord"_qs << u"buid"_qs;
        QTest::newRow("work-time start") << u"TimeRecord"_qs << u"cStartDate"_qs;
        QTest::newRow("work-time state") << u"TimeRecord"_qs << u"cState"_qs;
        QTest::newRow("timeline deletion") << u"Timeline"_qs << u"defunct"_qs;
        QTest::newRow("event item") << u"AdditionEvent"_qs << u"identLocal"_qs;
        QTest::newRow("client card") << u"Client"_qs << u"addressbookIdentifier"_qs;
    }

    void lookUpsUseAnIndex()
    {
        QFETCH(QString, entity);
        QFETCH(QString, key);
        // Asks SQLite how it would run the query. That needs no rows, and the "x" need not suit
        // the type of the column.
        const auto plan = m_store->context()->queryPlanForFetchRequest(
            FetchRequest::forEntity(entity, Predicate::equal(key, u"x"_qs)));
        QVERIFY(plan.hasValue());
        // SQLite names the index in its plan when it uses one; a plain scan of the table has no
        // such word. On failure the whole plan is printed.
        QVERIFY2(plan.value().join(u' ').contains(u"INDEX"_qs), qPrintable(plan.value().join(u'\n')));
    }

    void transformersRoundTrip_data()
    {
        QTest::addColumn<QString>("transformer");
        QTest::addColumn<QVariant>("value");
        // A colour is held as its text, which keeps more precision than a QColor.
        QTest::newRow("colour") << ModelTransformers::ColorToDataTransformer
                                << QVariant(u"0.250000|0.500000|0.123456|1.000000"_qs);
        // Mixes the kinds of value a nested dictionary must keep: a date, a time zone, a list of
        // several types and bytes. The length 2 is needed because the data starts with a zero
        // byte, at which a plain C string would end.
        const QVariantMap nested { { u"when"_qs, at(9, 30) },
            { u"zone"_qs, QVariant::fromValue(QTimeZone("Europe/Berlin")) },
            { u"list"_qs, QVariantList { 1, u"two"_qs, 3.5, true } }, { u"data"_qs, QByteArray("\x00\x01", 2) } };
        QTest::newRow("dictionary") << ModelTransformers::DictToDataTransformer
                                    << QVariant(QVariantMap { { u"title"_qs, u"Call"_qs }, { u"nested"_qs, nested } });
        QTest::newRow("list") << ModelTransformers::ArrayToDataTransformer
                              << QVariant(QVariantList { u"a"_qs, QVariantMap { { u"b"_qs, 2 } } });
    }

    void transformersRoundTrip()
    {
        QFETCH(QString, transformer);
        QFETCH(QVariant, value);
        // Transformers are found by name, so they must be registered before the look-up.
        ModelTransformerRegistry::registerAll();
        const auto named = ValueTransformer::transformer(transformer);
        QVERIFY(named.has_value());
        const QByteArray data = named->forward(value);
        QVERIFY(!data.isEmpty());
        // The reversed value must equal the one put in, nested parts included.
        QCOMPARE(named->reverse(data), value);
        // Garbage is no value, not a crash.
        QVERIFY(!named->reverse(QByteArray("\xff\xfe garbage")).isValid());
    }

    void imagesAreStoredAsJpeg()
    {
        ModelTransformerRegistry::registerAll();
        const auto named = ValueTransformer::transformer(ModelTransformers::ImageToDataTransformer);
        QVERIFY(named.has_value());
        // Images have their own test because a lossy format cannot pass the exact comparison
        // above. Neither 31 nor 17 is a multiple of 8, the side of a JPEG block, so padding that
        // was not cut off would change the size.
        const QByteArray data = named->forward(QVariant::fromValue(filledImage({ 31, 17 })));
        QVERIFY(data.startsWith("\xff\xd8")); // a JPEG stream
        const QImage back = named->reverse(data).value<QImage>();
        QCOMPARE(back.size(), QSize(31, 17));
        // Bytes that are no image give an invalid value, not an empty image.
        QVERIFY(!named->reverse(QByteArray("not an image")).isValid());
    }

    void everyEntitySurvivesARestart()
    {
        ManagedObjectContext *context = m_store->context();
        auto client = context->insertNewObject<ClientMO>(ClientMO::EntityName);
        client->setTitle(u"Ada Works"_qs);
        client->setTitleSub(u"Bern - Switzerland"_qs);
        // An image attribute; portrait() will compare its 12 by 12 size.
        client->setIcon(filledImage({ 12, 12 }));
        client->setAddressbookIdentifier(u"ABC:ABPerson"_qs);
        client->setVCardData("BEGIN:VCARD\r\nEND:VCARD\r\n");
        client->setClientID(u"C-7"_qs);

        auto timeline = context->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        timeline->setTitle(u"Writing"_qs);
        timeline->setNotes(u"notes"_qs);
        timeline->setLabel(u"label"_qs);
        // Archived is set to true here and the counter notifications to false below, the opposite
        // of what a migrated timeline shows when neither was set. A value lost on the way would
        // not be hidden by a matching default.
        timeline->setArchived(true);
        timeline->setRevenuePerHour(72.5f);
        timeline->setCurrency(u"CHF"_qs);
        // These channel values have exact binary forms, so rounding does not blur the comparison.
        timeline->setDisplayColor(QColor::fromRgbF(0.25f, 0.5f, 1.0f, 0.75f));
        timeline->setDisplayPosition(4);
        timeline->setCounterNotifications(false);
        timeline->setGoalPerDay(7.5f);
        timeline->setGoalPerMonth(150);
        // A list of mixed types, written by key.
        timeline->setValue(ModelKeys::accosiatedAdditions, QVariantList { u"x"_qs, 2 });
        timeline->setClient(client);

        auto place = context->insertNewObject<TimelineLocationMO>(TimelineLocationMO::EntityName);
        place->setLatitude(46.948);
        place->setLongitude(7.447);
        place->setRadius(120);
        place->setTitle(u"Office"_qs);
        place->setUserTitle(u"Mine"_qs);
        place->setLocationDict({ { u"City"_qs, u"Bern"_qs } });
        place->setInsideLocation(1);
        // Holds the timeline's identity as a plain value; the relationship is made separately by
        // the line below.
        place->setCurrentTimeline(timeline->buid());
        timeline->addLocationsObject(place);

        auto report = context->insertNewObject<ReportMO>(ReportMO::EntityName);
        report->setTitle(u"Week"_qs);
        report->setDateMode(2);
        report->setDateOffset(-7.5);
        report->setDateFromStored(at(0));
        report->setDateToStored(at(0));
        report->setAbsoluteDate(true);
        report->setGroupBy(1);
        report->setCombineTimelines(true);
        report->setCombineAdditions(true);
        report->setDisplayPosition(2);
        report->setBillingMode(2);
        report->setTimeline(timeline);

        auto location = context->insertNewObject<LocationMO>(LocationMO::EntityName);
        location->setLatitude(1.5);
        location->setLongitude(-2.25);
        location->setTitle(u"Somewhere"_qs);
        location->setLocationDict({ { u"Country"_qs, u"Nowhere"_qs } });
        auto start = context->insertNewObject<AdditionLocationMO>(AdditionLocationMO::EntityName);
        // Start place and journey share one location, so two objects must still point to the same
        // row after the restart.
        start->setLocation(location);
        auto journey = context->insertNewObject<AdditionJourneyMO>(AdditionJourneyMO::EntityName);
        journey->setLocation(location);
        auto event = context->insertNewObject<AdditionEventMO>(AdditionEventMO::EntityName);
        event->setIdentLocal(u"local"_qs);
        event->setIdentGlobal(u"global"_qs);
        event->setPersistentDisplayString(u"Meeting"_qs);
        // The snapshot carries a date, a zone other than UTC and a boolean, which must come back
        // equal from the stored dictionary.
        event->setSnapshot({ { u"title"_qs, u"Meeting"_qs }, { u"eventStartDate"_qs, at(10) },
            { u"timeZone"_qs, QVariant::fromValue(QTimeZone("America/New_York")) }, { u"allDay"_qs, false } });
        auto reminder = context->insertNewObject<AdditionReminderMO>(AdditionReminderMO::EntityName);
        reminder->setIdentLocal(u"r-local"_qs);
        reminder->setCompleted(true);
        auto things = context->insertNewObject<AdditionThingsMO>(AdditionThingsMO::EntityName);
        things->setIdentGlobal(u"todo-1"_qs);
        things->setPersistentDisplayString(u"Buy milk"_qs);
        auto contextAddition = context->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        contextAddition->setTitle(u"Admin"_qs);
        contextAddition->setNote(u"paperwork"_qs);
        contextAddition->setFavorite(false);

        auto parentKeyword = context->insertNewObject<KeywordMO>(KeywordMO::EntityName);
        parentKeyword->setLabel(u"Area"_qs);
        parentKeyword->setMultible(1);
        auto keyword = context->insertNewObject<KeywordMO>(KeywordMO::EntityName);
        keyword->setLabel(u"Home"_qs);
        // A keyword points to another of its own entity, as the child work-time further down does
        // with its parent.
        keyword->setParentKeyword(parentKeyword);

        auto record = context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setBuid(ModelObject::newBuid());
        record->setCStartDate(at(9));
        // 5400.5 has an exact float form and a fraction, so a duration cut to whole seconds would
        // be noticed.
        record->setCDuration(5400.5f);
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setTitle(u"Draft"_qs);
        record->setNote(u"first"_qs);
        record->setUrl(u"https://example.org/x"_qs);
        record->setRevenueBase(60);
        record->setRevenueFixed(true);
        record->setCurrency(u"EUR"_qs);
        record->setBilled(at(18));
        record->setMainAdditionType(TimeRecordMO::MainAdditionType::Event);
        record->setAdditionalInfo({ { TimeRecordMO::UserNameKey, u"ada"_qs } });
        record->setDeviceNameStart(u"desk"_qs);
        record->setTimeline(timeline);
        // The list names the base type because the six pointers have different types, from which
        // none could be deduced.
        for (AdditionMO *addition :
            std::initializer_list<AdditionMO *> { event, reminder, things, contextAddition, start, journey })
            record->addAdditionsObject(addition);
        record->setKeywordArray({ keyword });
        auto link = context->insertNewObject<ExtensionIdentifierMO>(ExtensionIdentifierMO::EntityName);
        link->setExtensionID(u"ext"_qs);
        link->setIdentifier(u"LINE:3"_qs);
        link->setCurrent(true);
        record->addExtensionIdentifierObject(link);
        // Left in its state at insertion, unlike its parent, and linked by key.
        auto child = context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        child->setBuid(ModelObject::newBuid());
        child->setToOne(ModelKeys::parent, record);

        QVERIFY(m_store->save());
        QHash<ManagedObjectID, QVariantMap> before;
        // Runs after the save, so the ids are those under which the rows can be found again. The
        // portraits hold values and id texts only, no pointers that the restart could leave
        // dangling.
        for (ManagedObject *object : context->registeredObjects())
            before.insert(object->objectID(), portrait(object));
        // One for each object inserted above: fourteen kinds, with a second keyword and a second
        // work-time. The count also keeps the loop below from passing on an empty table. Raise it
        // when the test inserts another object.
        QCOMPARE(before.size(), 16);

        m_store->restart();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            ManagedObject *object = m_store->context()->objectWithID(it.key());
            // The message names the id that was not found.
            QVERIFY2(object, qPrintable(it.key().uriRepresentation()));
            // Ties entity and class by the naming rule the first test also relies on: Keyword
            // gives KeywordMO.
            QCOMPARE(QString::fromLatin1(object->metaObject()->className()), object->entity()->name() + u"MO"_qs);
            QCOMPARE(portrait(object), it.value());
        }
        QVERIFY(m_store->presenter().errors.isEmpty());
    }

    void aFirstVersionStoreOpensUnderTheCurrentModel()
    {
        // A folder of its own next to the fixture's, so that the controllers here do not open the
        // fixture's store.
        const QString folder = m_store->folder() + u"-old"_qs;
        ManagedObjectID timelineID;
        ManagedObjectID recordID;
        {
            // The block ends the life of the old controller before the current one opens the same
            // folder. Only the ids leave it, since the objects belong to the old context.
            CoreDataController old(folder, &ModelVersionOne::create);
            ManagedObjectContext *context = old.mainQueueContext();
            QVERIFY(context);
            // Objects are made by entity name and filled by key, which needs none of the current
            // classes.
            ManagedObject *timeline = context->insertNewObject(u"Timeline"_qs);
            timeline->setValue(ModelKeys::buid, TimelineMO::InitialTimelineBuid);
            timeline->setValue(ModelKeys::displayPosition, 3);
            ManagedObject *record = context->insertNewObject(u"TimeRecord"_qs);
            record->setToOne(ModelKeys::timeline, timeline);
            QVERIFY(context->save().hasValue());
            timelineID = timeline->objectID();
            recordID = record->objectID();
        }
        CoreDataController current(folder, &VorloModel::create);
        QVERIFY(current.mainQueueContext());
        // Tells the version the file had when it was opened, not the one it has after migration.
        QCOMPARE(current.persistentStoreCoordinator()->openedVersion(), 1);
        // A copy of the file must exist before its rows were changed for the new model.
        QVERIFY(QFile::exists(current.persistentStoreCoordinator()->migrationBackupPath()));

        auto timeline = qobject_cast<TimelineMO *>(current.mainQueueContext()->objectWithID(timelineID));
        QVERIFY(timeline);
        QCOMPARE(timeline->buid(), TimelineMO::InitialTimelineBuid);
        QCOMPARE(timeline->displayPosition(), 3);
        // Neither this value nor archived was set in the old store; migration has to fill in the
        // defaults, true and false.
        QVERIFY(timeline->counterNotifications());
        QVERIFY(!timeline->archived());
        auto record = qobject_cast<TimeRecordMO *>(current.mainQueueContext()->objectWithID(recordID));
        QVERIFY(record);
        QCOMPARE(record->timeline(), timeline);
        // The old work-time was given no title and reads with the default one.
        QCOMPARE(record->title(), TimeRecordMO::DefaultTitle);
        // The older store's work-time was finished: it does not come back counting.
        QCOMPARE(record->cState(), TimeRecordMO::WorkTimeState::Stopped);
        // A new work-time starts out counting. That proves the Stopped above comes from the
        // migration and not from the default for new rows.
        auto *fresh = qobject_cast<TimeRecordMO *>(current.mainQueueContext()->insertNewObject(u"TimeRecord"_qs));
        QCOMPARE(fresh->cState(), TimeRecordMO::WorkTimeState::Counting);
        QVERIFY(m_store->presenter().errors.isEmpty());
    }

    // A store of the second version, which had every column but not the index the sums read,
    // gains it when opened, after a copy of the file is set aside.
    void aSecondVersionStoreGainsTheTotalsIndex()
    {
        ManagedObjectID recordID;
        {
            // The store is made by the current model and then turned back: the index is dropped
            // and the version number set to 2. The block keeps the database reference from being
            // used after the restart.
            ManagedObject *record = m_store->context()->insertNewObject(u"TimeRecord"_qs);
            record->setValue(ModelKeys::cDuration, 600);
            QVERIFY(m_store->save());
            recordID = record->objectID();
            SqliteDatabase &db = m_store->context()->persistentStoreCoordinator()->database();
            QVERIFY(db.exec(u"DROP INDEX TimeRecord_totals_index"_qs));
            // The version number makes the next opening treat the file as old; without this line
            // the dropped index might not be noticed.
            QVERIFY(db.exec(u"UPDATE vorlo_metadata SET value = 2 WHERE key = 'modelVersion'"_qs));
        }
        m_store->restart();
        PersistentStoreCoordinator *store = m_store->context()->persistentStoreCoordinator();
        QCOMPARE(store->openedVersion(), 2);
        QVERIFY(QFile::exists(store->migrationBackupPath()));
        // sqlite_master is SQLite's own list of tables and indexes. A count of one shows that the
        // index is back.
        QCOMPARE(store->database()
                     .scalar(u"SELECT count(*) FROM sqlite_master WHERE name = 'TimeRecord_totals_index'"_qs)
                     ->toInt(),
            1);
        auto record = qobject_cast<TimeRecordMO *>(m_store->context()->objectWithID(recordID));
        QVERIFY(record);
        // The saved row must come through with its value unchanged.
        QCOMPARE(record->cDuration(), 600.0f);
        QVERIFY(m_store->presenter().errors.isEmpty());
    }

    // The rows of a first-version store read as they meant there: a work-time linked to an item
    // is named by that item (a place, which a start may record beside any item, names none), a
    // journey's place is an end place, and a timeline has the colour every timeline starts with.
    void aFirstVersionStoreKeepsWhatItsRowsMeant_data()
    {
        QTest::addColumn<QStringList>("additions");
        QTest::addColumn<int>("mainAdditionType");
        QTest::newRow("no addition") << QStringList() << 0;
        QTest::newRow("event") << QStringList { u"AdditionEvent"_qs } << 2;
        // The start place is listed before the reminder, so code that named the work-time by its
        // first addition would be caught. The journey row does the same.
        QTest::newRow("reminder and its start place")
            << QStringList { u"AdditionLocation"_qs, u"AdditionReminder"_qs } << 1;
        QTest::newRow("to-do") << QStringList { u"AdditionThings"_qs } << 6;
        QTest::newRow("context and a journey") << QStringList { u"AdditionJourney"_qs, u"AdditionContext"_qs } << 5;
        // With nothing but a place the type stays 0, as with no addition at all.
        QTest::newRow("start place alone") << QStringList { u"AdditionLocation"_qs } << 0;
    }
    void aFirstVersionStoreKeepsWhatItsRowsMeant()
    {
        QFETCH(QStringList, additions);
        QFETCH(int, mainAdditionType);
        const QString folder = m_store->folder() + u"-old"_qs;
        ManagedObjectID timelineID;
        ManagedObjectID recordID;
        {
            CoreDataController old(folder, &ModelVersionOne::create);
            ManagedObjectContext *context = old.mainQueueContext();
            QVERIFY(context);
            ManagedObject *timeline = context->insertNewObject(u"Timeline"_qs);
            ManagedObject *record = context->insertNewObject(u"TimeRecord"_qs);
            record->setToOne(ModelKeys::timeline, timeline);
            for (const QString &entity : additions) {
                ManagedObject *addition = context->insertNewObject(entity);
                // Both kinds of place get a location to point to; the other additions need none.
                if (entity.startsWith(u"AdditionLocation") || entity == u"AdditionJourney")
                    addition->setToOne(ModelKeys::location, context->insertNewObject(u"Location"_qs));
                record->addObject(ModelKeys::additions, addition);
            }
            // Saved inside the block, so the rows are on disk before the current model opens them.
            QVERIFY(context->save().hasValue());
            timelineID = timeline->objectID();
            recordID = record->objectID();
        }
        CoreDataController current(folder, &VorloModel::create);
        QVERIFY(current.mainQueueContext());
        QCOMPARE(current.persistentStoreCoordinator()->openedVersion(), 1);

        auto record = qobject_cast<TimeRecordMO *>(current.mainQueueContext()->objectWithID(recordID));
        QVERIFY(record);
        QCOMPARE(record->mainAdditionType(), mainAdditionType);
        // Migration must not drop or double a link: the reminder row still has two additions.
        QCOMPARE(record->additions().size(), additions.size());
        for (AdditionMO *addition : record->additions()) {
            // Additions that are no place fail the cast and are passed over. Of the places, only
            // the journey is expected to be an end place.
            if (auto place = qobject_cast<AdditionLocationMO *>(addition))
                QCOMPARE(place->endLocation(), addition->entity()->name() == u"AdditionJourney");
        }
        auto timeline = qobject_cast<TimelineMO *>(current.mainQueueContext()->objectWithID(timelineID));
        QVERIFY(timeline);
        // Two thirds to six decimals, with full opacity. The comparison is made on the text
        // because that is the form in which a colour is held.
        QCOMPARE(timeline->value(ModelKeys::displayColor).toString(), u"0.666667|0.666667|0.666667|1.000000"_qs);
        QVERIFY(m_store->presenter().errors.isEmpty());
    }

    // A number that means nothing (an infinity another program or an older version left in the
    // store) reads as missing, and no write puts one there: an amount is never shown as "∞".
    void impossibleNumbersReadAsMissing_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        // 9e999 is beyond the range of a double, and SQLite reads such a literal as infinity, with
        // a minus sign as negative infinity.
        QTest::newRow("work-time revenue") << TimeRecordMO::EntityName << ModelKeys::revenueBase << u"9e999"_qs;
        QTest::newRow("work-time duration") << TimeRecordMO::EntityName << ModelKeys::cDuration << u"-9e999"_qs;
        QTest::newRow("timeline rate") << TimelineMO::EntityName << ModelKeys::revenuePerHour << u"9e999"_qs;
        QTest::newRow("goal per day") << TimelineMO::EntityName << ModelKeys::goalPerDay << u"-9e999"_qs;
        QTest::newRow("place radius") << TimelineLocationMO::EntityName << ModelKeys::radius << u"9e999"_qs;
    }
    void impossibleNumbersReadAsMissing()
    {
        QFETCH(QString, entity);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        ManagedObject *object = m_store->context()->insertNewObject(entity);
        if (auto record = qobject_cast<TimeRecordMO *>(object))
            record->setCState(TimeRecordMO::WorkTimeState::Stopped); // a counting one computes its duration
        // A usable value first, so that the row exists and can be altered behind the model's back;
        // the setters tested below would not let an infinity through.
        object->setValue(key, 5.0);
        QVERIFY(m_store->save());
        const ManagedObjectID id = object->objectID();
        SqliteDatabase &db = m_store->context()->persistentStoreCoordinator()->database();
        // SQLite can bind values but not names, so table and column are put into the text in
        // quotes; the row's key is bound.
        QVERIFY(db.exec(u"UPDATE \""_qs + entity + u"\" SET \""_qs + key + u"\" = "_qs + stored + u" WHERE pk = ?"_qs,
                      { id.pk() })
                    .hasValue());

        // The restart makes the value come from the file; the object in memory would still hold 5.
        m_store->restart();
        object = m_store->context()->objectWithID(id);
        QVERIFY(object);
        // Missing means an invalid value, not zero, so a reader can tell it from a real 0.
        QVERIFY(!object->value(key).isValid());

        // A good value to fall back on: a refused write must leave the 7 in place, neither
        // clearing it nor setting 0.
        object->setValue(key, 7.0);
        QList<double> impossible { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::quiet_NaN() };
        // 1e39 is a fair number for a double and is impossible only where the attribute is a
        // Float, so it is tried only there.
        if (object->entity()->attribute(key)->type == AttributeType::Float)
            impossible.append(1e39); // beyond single precision
        for (const double number : impossible) {
            object->setValue(key, number);
            QCOMPARE(object->value(key).toDouble(), 7.0);
            // The primitive setter is a second way in and has to refuse the same numbers.
            object->setPrimitiveValue(key, number);
            QCOMPARE(object->value(key).toDouble(), 7.0);
        }
    }

private:
    // Built in init() and dropped in cleanup(), so pointers to its objects must not be kept from
    // one row to the next.
    std::unique_ptr<ModelStoreFixture> m_store;
};

// No GUI application is needed: QImage and QColor work without one.
QTEST_GUILESS_MAIN(VorloModelTest)
#include "VorloModelTest.moc"
