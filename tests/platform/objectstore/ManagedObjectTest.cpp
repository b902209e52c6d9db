/*
 * Tests single managed objects and their relationships: access by key and key path, change
 * signals, inverses, tracking against the saved state, and deletion. Each test works in m_context
 * and, where persistence matters, saves and reads the rows again through a second context, which
 * shares no objects with the first. One helper counts the rows SQLite returns, which lets a test
 * prove that a save did not load a large relationship.
 */
#include "StoreTestModel.h"

#include "platform/objectstore/EntityDescription.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"

#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include "support/TestEnvironment.h"

using namespace StoreTestModel;

namespace {
// Sorted, because the checks are about which objects are members and not about the order a
// relationship returns them in.
QStringList titles(const QList<ManagedObject *> &objects, const QString &key = u"title"_qs)
{
    QStringList result;
    for (const ManagedObject *object : objects)
        result.append(object->value(key).toString());
    result.sort();
    return result;
}

// Counts the rows the store's statements answer while it lives.
class RowCounter {
public:
    explicit RowCounter(PersistentStoreCoordinator *store)
        : m_db(store->database().handle())
    {
        // SQLite keeps `this` as the callback's argument, so the counter has to stay at its
        // address while tracing; that is why copying is deleted. A connection has one trace
        // callback, so a second counter on the same store would replace the first.
        sqlite3_trace_v2(m_db, SQLITE_TRACE_ROW, &RowCounter::count, this);
    }
    // An empty event mask and a null callback switch tracing off, so SQLite cannot call into a
    // destroyed counter.
    ~RowCounter() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    RowCounter(const RowCounter &) = delete;
    RowCounter &operator=(const RowCounter &) = delete;
    int rows() const { return m_rows; }

private:
    // Static, since SQLite takes a plain function pointer; the object comes back through the
    // second argument. Only row events were asked for, so the event type needs no check.
    static int count(unsigned, void *counter, void *, void *)
    {
        ++static_cast<RowCounter *>(counter)->m_rows;
        return 0;
    }
    sqlite3 *m_db;
    int m_rows = 0;
};

// Keeps the order and any repeats of the signals, so a comparison with its result also checks
// which key was told first.
QStringList signalKeys(const QSignalSpy &spy)
{
    QStringList keys;
    for (const QList<QVariant> &arguments : spy)
        keys.append(arguments.at(0).toString());
    return keys;
}
} // namespace

class ManagedObjectTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void keyValueAccessFollowsKeyPaths();
    void valueChangedCoversDerivedKeys();
    void inversesStayInStepAndPersist();
    void changeTrackingFollowsTheSavedState();
    void newMembersAreSavedWithoutReadingTheSavedOnes_data();
    void newMembersAreSavedWithoutReadingTheSavedOnes();
    void deleteNullifiesAndCascades();

private:
    // The order follows the dependencies: the context works on the store, and the store's file
    // lies in the folder. Destruction runs the other way round, as cleanup() does.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<Folder> m_folder;
    std::unique_ptr<PersistentStoreCoordinator> m_store;
    std::unique_ptr<ManagedObjectContext> m_context;
};

void ManagedObjectTest::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_folder = std::make_unique<Folder>();
    m_store = open(m_folder->storePath());
    QVERIFY(m_store);
    m_context = std::make_unique<ManagedObjectContext>(m_store.get());
}

void ManagedObjectTest::cleanup()
{
    // The context goes first because it was built on a plain pointer to the store and does not
    // keep it alive.
    m_context.reset();
    m_store.reset();
    m_folder.reset();
    m_env.reset();
}

void ManagedObjectTest::keyValueAccessFollowsKeyPaths()
{
    ManagedObject *record = m_context->insertNewObject(u"Record"_qs);
    ManagedObject *timeline = m_context->insertNewObject(u"Timeline"_qs);
    QVERIFY(qobject_cast<RecordObject *>(record));
    QCOMPARE(record->value(u"cState"_qs).toInt(), 1); // default
    QCOMPARE(
        record->value(u"buid"_qs).toString(), u"B-"_qs + QString::number(record->objectID().pk())); // awakeFromInsert

    record->setValue(u"cState"_qs, u"2"_qs); // converted to the attribute's type
    QCOMPARE(record->value(u"cState"_qs).typeId(), QMetaType::Int);
    QCOMPARE(record->value(u"cState"_qs).toInt(), 2);

    record->setValue(u"timeline"_qs, QVariant::fromValue(timeline));
    // The path is followed through the relationship, and the last key is written on the object it
    // leads to, here the timeline.
    record->setValue(u"timeline.title"_qs, u"Garden"_qs);
    QCOMPARE(timeline->value(u"title"_qs).toString(), u"Garden"_qs);
    QCOMPARE(record->value(u"timeline.title"_qs).toString(), u"Garden"_qs);
    QCOMPARE(record->value(u"timeline"_qs).value<ManagedObject *>(), timeline);

    record->setValue(u"additionalInfo"_qs, QVariantMap { { u"userName"_qs, u"anna"_qs } });
    // On an attribute that holds a map, the part after the dot is a key inside the map. The write
    // adds to the map and leaves userName in place.
    record->setValue(u"additionalInfo.hostName"_qs, u"desk"_qs);
    QCOMPARE(record->value(u"additionalInfo"_qs).toMap(),
        (QVariantMap { { u"userName"_qs, u"anna"_qs }, { u"hostName"_qs, u"desk"_qs } }));
    QCOMPARE(record->value(u"additionalInfo.userName"_qs).toString(), u"anna"_qs);
    QVERIFY(!record->value(u"additionalInfo.missing"_qs).isValid());

    // The computed key answers and takes writes through the subclass.
    record->setValue(u"cDuration"_qs, 5400);
    // duration is cDuration divided by 60: 5400 reads as 90, and writing 30 stores 1800.
    QCOMPARE(record->value(u"duration"_qs).toDouble(), 90.0);
    record->setValue(u"duration"_qs, 30.0);
    QCOMPARE(record->value(u"cDuration"_qs).toFloat(), 1800.0f);

    // Unknown keys and paths that cannot be followed to the end give an invalid QVariant, not an
    // error, so callers must check isValid() where that difference matters.
    QVERIFY(!record->value(u"noSuchKey"_qs).isValid());
    QVERIFY(!record->value(u"client.name"_qs).isValid());
    // The timeline is set, but its client is not, so the path breaks off in the middle.
    QVERIFY(!record->value(u"timeline.client.name"_qs).isValid());
    QCOMPARE(timeline->value(u"timeRecords"_qs).value<ManagedObjectList>(), ManagedObjectList { record });
    ManagedObject *other = m_context->insertNewObject(u"Timeline"_qs);
    // A to-many relationship takes a list of objects. A record has one timeline, so listing it
    // under `other` also takes it out of the first timeline.
    other->setValue(u"timeRecords"_qs, QVariantList { QVariant::fromValue(record) });
    QCOMPARE(record->toOne(u"timeline"_qs), other);
    QVERIFY(timeline->toMany(u"timeRecords"_qs).isEmpty());
}

// Writing a stored key must also notify the keys computed from it, with the stored key first.
// Writes that change nothing, primitive writes and live updates are the exceptions.
void ManagedObjectTest::valueChangedCoversDerivedKeys()
{
    ManagedObject *record = m_context->insertNewObject(u"Record"_qs);
    QSignalSpy spy(record, &ManagedObject::valueChanged);
    record->setValue(u"cDuration"_qs, 60);
    QCOMPARE(signalKeys(spy), (QStringList { u"cDuration"_qs, u"duration"_qs }));
    spy.clear();
    // Values are compared after conversion to the attribute's type, so the integer 60 set before
    // and this 60.0 are equal.
    record->setValue(u"cDuration"_qs, 60.0); // no change, no signal
    record->setPrimitiveValue(u"cDuration"_qs, 120); // silent by design
    QVERIFY(spy.isEmpty());
    QCOMPARE(record->value(u"cDuration"_qs).toFloat(), 120.0f);
    // A value re-set on a timer (a running second) tells its own observers only.
    {
        // The guard acts for as long as it lives, so the braces limit it to the one write.
        const ManagedObjectContext::LiveUpdate live(m_context.get());
        record->setValue(u"cDuration"_qs, 121);
    }
    QCOMPARE(signalKeys(spy), QStringList { u"cDuration"_qs });
    spy.clear();
    // With the guard gone, duration is told again. The value has to differ from 121, or there
    // would be no signal at all.
    record->setValue(u"cDuration"_qs, 122);
    QCOMPARE(signalKeys(spy), (QStringList { u"cDuration"_qs, u"duration"_qs }));
    spy.clear();
    record->setValue(u"title"_qs, u"A"_qs);
    QCOMPARE(signalKeys(spy), QStringList { u"title"_qs });
}

// Setting one side of a relationship must update the other side at once in memory, and both sides
// must read the same from the file after a save.
void ManagedObjectTest::inversesStayInStepAndPersist()
{
    ManagedObject *garden = m_context->insertNewObject(u"Timeline"_qs);
    garden->setValue(u"title"_qs, u"Garden"_qs);
    ManagedObject *kitchen = m_context->insertNewObject(u"Timeline"_qs);
    kitchen->setValue(u"title"_qs, u"Kitchen"_qs);
    ManagedObject *a = m_context->insertNewObject(u"Record"_qs);
    a->setValue(u"title"_qs, u"a"_qs);
    ManagedObject *b = m_context->insertNewObject(u"Record"_qs);
    b->setValue(u"title"_qs, u"b"_qs);
    ManagedObject *event = m_context->insertNewObject(u"AdditionEvent"_qs);
    event->setValue(u"eventTitle"_qs, u"meeting"_qs);
    ManagedObject *journey = m_context->insertNewObject(u"AdditionJourney"_qs);
    journey->setValue(u"placeName"_qs, u"road"_qs);
    ManagedObject *keyword = m_context->insertNewObject(u"Keyword"_qs);

    // One-to-many, from either side; moving leaves the old owner.
    a->setToOne(u"timeline"_qs, garden);
    garden->addObject(u"timeRecords"_qs, b);
    QCOMPARE(titles(garden->toMany(u"timeRecords"_qs)), (QStringList { u"a"_qs, u"b"_qs }));
    QCOMPARE(b->toOne(u"timeline"_qs), garden);
    // A record belongs to one timeline, so adding `a` here also removes it from the garden's
    // members.
    kitchen->addObject(u"timeRecords"_qs, a);
    QCOMPARE(a->toOne(u"timeline"_qs), kitchen);
    QCOMPARE(titles(garden->toMany(u"timeRecords"_qs)), QStringList { u"b"_qs });
    b->setToOne(u"timeline"_qs, nullptr);
    QVERIFY(garden->toMany(u"timeRecords"_qs).isEmpty());

    // Many-to-many, both sides.
    a->addObject(u"additions"_qs, event);
    a->addObject(u"additions"_qs, journey);
    journey->addObject(u"timeRecords"_qs, b);
    QCOMPARE(titles(event->toMany(u"timeRecords"_qs)), QStringList { u"a"_qs });
    QCOMPARE(titles(journey->toMany(u"timeRecords"_qs)), (QStringList { u"a"_qs, u"b"_qs }));
    QCOMPARE(b->toMany(u"additions"_qs), ManagedObjectList { journey });
    // Removed from the record's side and checked from the journey's side, where only b may be
    // left.
    a->removeObject(u"additions"_qs, journey);
    QCOMPARE(titles(journey->toMany(u"timeRecords"_qs)), QStringList { u"b"_qs });
    a->setToMany(u"keywords"_qs, { keyword }); // no inverse
    QVERIFY(m_context->save());

    // Another context reads the same from the file, from both sides.
    ManagedObjectContext other(m_store.get());
    ManagedObject *otherA = other.objectWithID(a->objectID());
    ManagedObject *otherJourney = other.objectWithID(journey->objectID());
    QCOMPARE(otherA->toOne(u"timeline"_qs)->value(u"title"_qs).toString(), u"Kitchen"_qs);
    QCOMPARE(titles(otherA->toMany(u"additions"_qs), u"eventTitle"_qs), QStringList { u"meeting"_qs });
    // The relationship leads to Addition, but the object read back must have its concrete entity;
    // otherwise keys such as eventTitle would not be found on it.
    QCOMPARE(otherA->toMany(u"additions"_qs).first()->entity()->name(), u"AdditionEvent"_qs);
    QCOMPARE(titles(otherJourney->toMany(u"timeRecords"_qs)), QStringList { u"b"_qs });
    QCOMPARE(otherA->toManyIDs(u"keywords"_qs), QSet<ManagedObjectID> { keyword->objectID() });
    // Clearing a to-one must hold in the file as well, not only in the first context.
    QVERIFY(!other.objectWithID(b->objectID())->toOne(u"timeline"_qs));

    // A removal after a save is written too.
    journey->removeObject(u"timeRecords"_qs, b);
    QVERIFY(m_context->save());
    ManagedObjectContext third(m_store.get());
    // The link existed in the file from the first save, so the second one had to take it out.
    QVERIFY(third.objectWithID(b->objectID())->toMany(u"additions"_qs).isEmpty());
}

void ManagedObjectTest::changeTrackingFollowsTheSavedState()
{
    // The typed insert gives access to the subclass's counters and to stampOnSave without a cast.
    auto *record = m_context->insertNewObject<RecordObject>(u"Record"_qs);
    QVERIFY(record->isInserted());
    QVERIFY(record->hasChanges());
    QCOMPARE(record->insertAwakes, 1);
    record->setValue(u"title"_qs, u"first"_qs);
    record->stampOnSave = u"stamped"_qs;
    QVERIFY(m_context->save());
    // The stamp is an edit made from within the save. It must neither trigger willSave a second
    // time nor leave the record changed afterwards.
    QCOMPARE(record->willSaves, 1);
    QVERIFY(!record->isInserted());
    QVERIFY(!record->hasChanges());
    QVERIFY(!m_context->hasChanges());

    record->setValue(u"title"_qs, u"second"_qs);
    QVERIFY(record->isUpdated());
    QCOMPARE(m_context->updatedObjects(), ManagedObjectList { record });
    QCOMPARE(record->changedValues(), (QVariantHash { { u"title"_qs, u"second"_qs } }));
    QCOMPARE(record->committedValues({ u"title"_qs, u"note"_qs }),
        (QVariantHash { { u"title"_qs, u"first"_qs }, { u"note"_qs, u"stamped"_qs } })); // willSave's edit was saved
    // Changes are judged against the saved value and not by counting writes: first, second, first
    // ends with nothing to save.
    record->setValue(u"title"_qs, u"first"_qs); // back to the saved value
    QVERIFY(!record->isUpdated());
    QVERIFY(!m_context->hasChanges());

    m_context->deleteObject(record);
    QVERIFY(record->isDeleted());
    QCOMPARE(m_context->deletedObjects(), ManagedObjectList { record });
    QVERIFY(m_context->save());
    QCOMPARE(*m_context->countForFetchRequest(FetchRequest::forEntity(u"Record"_qs)), 0);

    // Inserted, then deleted before any save: nothing is written.
    ManagedObject *brief = m_context->insertNewObject(u"Record"_qs);
    m_context->deleteObject(brief);
    // The row never reached the file, so there is nothing to delete there, and the object just
    // leaves the insert list.
    QVERIFY(m_context->deletedObjects().isEmpty());
    QVERIFY(m_context->save());
    QCOMPARE(*m_context->countForFetchRequest(FetchRequest::forEntity(u"Record"_qs)), 0);
}

void ManagedObjectTest::newMembersAreSavedWithoutReadingTheSavedOnes_data()
{
    QTest::addColumn<QString>("how");
    // 200 members are saved beforehand. The new record makes 201 when it stays and 200 when it is
    // removed or deleted before the save.
    QTest::addColumn<int>("members");
    QTest::newRow("joins through its to-one") << u"to-one"_qs << 201;
    QTest::newRow("added to the to-many") << u"to-many"_qs << 201;
    QTest::newRow("added, then removed") << u"removed"_qs << 200;
    QTest::newRow("added, then deleted") << u"deleted"_qs << 200;
}

// A timeline with a long history gains a work-time: the save reads none of the saved members.
void ManagedObjectTest::newMembersAreSavedWithoutReadingTheSavedOnes()
{
    QFETCH(QString, how);
    QFETCH(int, members);
    ManagedObject *timeline = m_context->insertNewObject(u"Timeline"_qs);
    for (int i = 0; i < 200; ++i)
        m_context->insertNewObject(u"Record"_qs)->setToOne(u"timeline"_qs, timeline);
    QVERIFY(m_context->save());
    const ManagedObjectID timelineID = timeline->objectID();

    // A fresh context, because m_context already holds all 200 members in memory and would have no
    // need to read them.
    ManagedObjectContext context(m_store.get());
    ManagedObject *line = context.objectWithID(timelineID);
    QSignalSpy changed(line, &ManagedObject::valueChanged);
    ObjectChanges saved;
    connect(&context, &ManagedObjectContext::saved, this, [&saved](const ObjectChanges &changes) { saved = changes; });
    {
        // The braces end the counting before toMany() below, which does have to read the members.
        const RowCounter counter(m_store.get());
        ManagedObject *record = context.insertNewObject(u"Record"_qs);
        if (how == u"to-one")
            record->setToOne(u"timeline"_qs, line);
        else
            line->addObject(u"timeRecords"_qs, record);
        if (how == u"removed")
            line->removeObject(u"timeRecords"_qs, record);
        if (how == u"deleted")
            context.deleteObject(record);
        // In the two rows that take the new member away again, adding and removing cancel out and
        // the timeline must not count as changed.
        QCOMPARE(line->hasChanges(), members == 201);
        QVERIFY(context.save());
        // Leaves room for the few rows the save may read for its own needs, but reading the 200
        // members would go far beyond it.
        QVERIFY(counter.rows() < 10);
    }
    // Observers are told in all four cases, even where the membership ends as it began.
    QVERIFY(signalKeys(changed).contains(u"timeRecords"_qs));
    // When the timeline is not in the map, value() returns an empty set, which is what the removed
    // and deleted rows expect.
    QCOMPARE(
        saved.updatedKeys.value(timelineID), members == 201 ? QSet<QString> { u"timeRecords"_qs } : QSet<QString>());
    // Now the saved members are loaded and joined with the new one, which must be counted exactly
    // once.
    QCOMPARE(line->toMany(u"timeRecords"_qs).size(), members);
    ManagedObjectContext reader(m_store.get());
    QCOMPARE(reader.objectWithID(timelineID)->toMany(u"timeRecords"_qs).size(), members);
}

// Deleting an object must leave no reference to it. References with an inverse are cleared at once
// in memory, those without one when the deletion is saved, and a cascading relationship deletes
// its members too.
void ManagedObjectTest::deleteNullifiesAndCascades()
{
    ManagedObject *client = m_context->insertNewObject(u"Client"_qs);
    client->setValue(u"name"_qs, u"Acme"_qs);
    ManagedObject *timeline = m_context->insertNewObject(u"Timeline"_qs);
    ManagedObject *record = m_context->insertNewObject(u"Record"_qs);
    ManagedObject *event = m_context->insertNewObject(u"AdditionEvent"_qs);
    timeline->setToOne(u"client"_qs, client);
    record->setToOne(u"timeline"_qs, timeline);
    record->addObject(u"additions"_qs, event);
    ManagedObject *keyword = m_context->insertNewObject(u"Keyword"_qs);
    record->addObject(u"keywords"_qs, keyword);
    QVERIFY(m_context->save());

    // Without an inverse, the reference goes when the deletion is saved.
    m_context->deleteObject(keyword);
    QVERIFY(m_context->save());
    QVERIFY(record->toManyIDs(u"keywords"_qs).isEmpty());
    // Dropping the keyword was part of the save, so it must not leave the record with a change of
    // its own.
    QVERIFY(!record->hasChanges());

    m_context->deleteObject(event);
    // Additions have an inverse, so the record loses the event right away, before any save.
    QVERIFY(record->toMany(u"additions"_qs).isEmpty());
    m_context->deleteObject(client); // cascades to its timelines, which nullify their records
    QVERIFY(timeline->isDeleted());
    QVERIFY(!record->toOne(u"timeline"_qs));
    // Clearing the timeline is a real edit of the record, and it has to be pending so that the
    // next save writes it.
    QVERIFY(record->isUpdated());
    QVERIFY(m_context->save());

    ManagedObjectContext other(m_store.get());
    QCOMPARE(*other.countForFetchRequest(FetchRequest::forEntity(u"Timeline"_qs)), 0);
    QCOMPARE(*other.countForFetchRequest(FetchRequest::forEntity(u"Addition"_qs)), 0);
    ManagedObject *stored = other.objectWithID(record->objectID());
    QVERIFY(stored);
    QVERIFY(!stored->toOne(u"timeline"_qs));
    QVERIFY(stored->toMany(u"additions"_qs).isEmpty());
    // Looks at the join table directly, because a leftover row pointing to a deleted event might
    // not show through the objects.
    QCOMPARE(m_store->database().scalar(u"SELECT count(*) FROM Addition_timeRecords"_qs)->toInt(), 0);
}

// These tests also need no GUI, only the core application object.
QTEST_GUILESS_MAIN(ManagedObjectTest)
#include "ManagedObjectTest.moc"
