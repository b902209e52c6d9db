/*
 * Checks the object store against real database files in a temporary folder. A typical test opens
 * a store with the model from StoreTestModel, writes through a ManagedObjectContext, lets both go
 * out of scope, then opens the same path again and compares what comes back, either as objects or
 * by plain SQL on the store's own connection. The model version is the lever: writing with version
 * 1 and opening with 2 gives a migration, the reverse a refusal. Inside a scope the context is
 * declared after its store, so it is destroyed first.
 */
#include "StoreTestModel.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/StoreError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace StoreTestModel;

namespace {
// An unreadable file gives an empty array, which can't equal the 32 bytes of a real digest.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Collects the first column of each row. SQL that can't be prepared gives a single "error: ..."
// entry instead, so the comparison in the calling test fails with the reason in its output. A
// failing step ends the list just as the last row does.
QStringList column(SqliteDatabase &db, const QString &sql)
{
    QStringList values;
    auto statement = db.prepare(sql);
    if (!statement)
        return { QStringLiteral("error: ") + statement.error().failureReason };
    while (statement->step().valueOr(false))
        values.append(statement->columnText(0));
    return values;
}
} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table of rows for its
// namesake and is not a test itself. Each test makes its own Folder, so none depends on what
// another left behind.
class PersistentStoreCoordinatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void schemaFollowsTheConvention();
    void valuesRoundTripThroughTheFile();
    void objectIDsArePermanentAndResolve();
    void unusableFilesAreReportedAndLeftAlone_data();
    void unusableFilesAreReportedAndLeftAlone();
    void olderStoreIsMigratedAfterABackup();
    void failedMigrationLeavesTheFileAsItWas();
    void updatesKeepOneCopyOfTheStore_data();
    void updatesKeepOneCopyOfTheStore();
};

void PersistentStoreCoordinatorTest::schemaFollowsTheConvention()
{
    Folder folder;
    auto store = open(folder.storePath());
    QVERIFY(store);
    SqliteDatabase &db = store->database();

    // SQLite keeps the WAL mode in the file, but synchronous and foreign_keys belong to a
    // connection. They have to be asked of the store's own database object; a second connection
    // would report its own settings.
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode"))->toString(), QStringLiteral("wal"));
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA synchronous"))->toInt(), 2); // FULL
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA foreign_keys"))->toInt(), 1);

    const QStringList tables
        = column(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    // One table per root entity; sub-entities share their root's; one join table per
    // many-to-many pair, one per to-many without inverse; a one-to-many has none.
    QCOMPARE(tables,
        (QStringList { u"Addition"_qs, u"Addition_timeRecords"_qs, u"Client"_qs, u"Keyword"_qs, u"Record"_qs,
            u"Record_keywords"_qs, u"Timeline"_qs, u"vorlo_metadata"_qs, u"vorlo_primarykeys"_qs }));

    // One table serves the whole Addition family: after the key and the entity name come the
    // root's attributes, then those of the sub-entities: eventTitle from AdditionEvent, placeName
    // from AdditionPlace, distance from AdditionJourney. The to-many timeRecords gives no column.
    const QStringList additionColumns = column(db, QStringLiteral("SELECT name FROM pragma_table_info('Addition')"));
    QCOMPARE(additionColumns,
        (QStringList {
            u"pk"_qs, u"entity"_qs, u"buid"_qs, u"defunct"_qs, u"eventTitle"_qs, u"placeName"_qs, u"distance"_qs }));
    // Record has no sub-entities, so it needs no entity column. Its to-one timeline is a column
    // here, while the to-many additions lives in a join table.
    const QStringList recordColumns = column(db, QStringLiteral("SELECT name FROM pragma_table_info('Record')"));
    QVERIFY(!recordColumns.contains(u"entity"_qs));
    QVERIFY(recordColumns.contains(u"timeline"_qs));
    QVERIFY(!recordColumns.contains(u"additions"_qs));
    // Addition.timeRecords and Record.additions are two ends of one relationship and share this
    // table. The columns are named after the entities, not after the relationships.
    QCOMPARE(column(db, QStringLiteral("SELECT name FROM pragma_table_info('Addition_timeRecords')")),
        (QStringList { u"Addition"_qs, u"Record"_qs }));
    QCOMPARE(column(db, QStringLiteral("SELECT name FROM pragma_table_info('Record_keywords')")),
        (QStringList { u"Record"_qs, u"Keyword"_qs }));

    // Indexes that SQLite makes by itself for keys and unique constraints have names starting with
    // sqlite_ and are left out.
    const QStringList indexed = column(db,
        QStringLiteral("SELECT tbl_name || '.' || name FROM sqlite_master WHERE type = "
                       "'index' AND name NOT LIKE 'sqlite_%' ORDER BY 1"));
    // Tested by containment, so further indexes, such as those of cState and defunct, don't
    // disturb the test. The timeline and client indexes come from to-one relationships, which the
    // model doesn't mark as indexed; the last two cover the second column of a join table.
    for (const QString &expected : { u"Record.Record_buid_index"_qs, u"Record.Record_cStartDate_index"_qs,
             u"Record.Record_timeline_index"_qs, u"Timeline.Timeline_client_index"_qs,
             u"Addition.Addition_entity_index"_qs, u"Addition_timeRecords.Addition_timeRecords_Record_index"_qs,
             u"Record_keywords.Record_keywords_Keyword_index"_qs })
        QVERIFY2(indexed.contains(expected), qPrintable(expected));
    // The model declares title without the Indexed option.
    QVERIFY(!indexed.contains(u"Record.Record_title_index"_qs));
}

void PersistentStoreCoordinatorTest::valuesRoundTripThroughTheFile()
{
    Folder folder;
    const QVariantMap info { { u"userName"_qs, u"anna"_qs }, { u"hostName"_qs, u"desk"_qs } };
    // Half an hour after European summer time begins on that day (01:00 UTC), so a detour through
    // local time could shift it. The 250 ms need the fraction of the stored seconds.
    const QDateTime start(QDate(2026, 3, 29), QTime(1, 30, 15, 250), Qt::UTC);
    // Declared outside the block because the ID has to outlive the store that issued it.
    ManagedObjectID recordID;
    {
        auto store = open(folder.storePath());
        QVERIFY(store);
        ManagedObjectContext context(store.get());
        ManagedObject *record = context.insertNewObject(u"Record"_qs);
        record->setValue(u"cStartDate"_qs, start.toOffsetFromUtc(3600)); // stored as the same moment
        record->setValue(u"cDuration"_qs, 1800.5);
        record->setValue(u"cState"_qs, 2);
        record->setValue(u"title"_qs, u"Grüße, 'quoted' \"text\""_qs);
        record->setValue(u"defunct"_qs, true);
        record->setValue(u"additionalInfo"_qs, info);
        // The length is given because the array starts with a zero byte; without it the
        // constructor would stop there and make an empty array.
        record->setValue(u"snapshot"_qs, QByteArray("\x00\x01\xff", 3));
        // 2^53 + 1, the first whole number a double can't hold: a trip through REAL would bring
        // back 9007199254740992.
        record->setValue(u"sequence"_qs, Q_INT64_C(9007199254740993));
        recordID = record->objectID();
        ManagedObject *timeline = context.insertNewObject(u"Timeline"_qs);
        timeline->setValue(u"displayColor"_qs, QVariantList { 0.5, 0.5, 0.5, 1.0 });
        record->setToOne(u"timeline"_qs, timeline);
        QVERIFY(context.save());
        SqliteDatabase &db = store->database();
        // The stored forms: REAL seconds since 1970, 0/1, CBOR.
        QCOMPARE(db.scalar(u"SELECT cStartDate FROM Record"_qs)->toDouble(), start.toMSecsSinceEpoch() / 1000.0);
        // Joining typeof and value checks both at once: a REAL would read "real1.0", a text
        // "text...".
        QCOMPARE(db.scalar(u"SELECT typeof(defunct) || defunct FROM Record"_qs)->toString(), u"integer1"_qs);
        // additionalInfo is Transformable but names no transformer, so it is stored as CBOR;
        // displayColor below names one and takes that one's text form.
        QCOMPARE(
            db.scalar(u"SELECT additionalInfo FROM Record"_qs)->toByteArray(), QCborValue::fromVariant(info).toCbor());
        // The transformer hands over bytes, yet the column must hold text, as its storage setting
        // asks. The last component is written "1" because QString::number drops the empty fraction
        // of 1.0.
        QCOMPARE(db.scalar(u"SELECT typeof(displayColor) || ':' || displayColor FROM Timeline"_qs)->toString(),
            u"text:0.5|0.5|0.5|1"_qs);
    }
    // The first context and store are gone by now, so the values below can only come from the
    // file.
    auto store = open(folder.storePath());
    QVERIFY(store);
    ManagedObjectContext context(store.get());
    ManagedObject *record = context.objectWithID(recordID);
    QVERIFY(record);
    QCOMPARE(record->value(u"cStartDate"_qs).toDateTime(), start);
    // QDateTime compares moments, so the line above would also pass for a local time or an offset.
    // This one pins the time spec.
    QCOMPARE(record->value(u"cStartDate"_qs).toDateTime().timeSpec(), Qt::UTC);
    QCOMPARE(record->value(u"cDuration"_qs).toFloat(), 1800.5f);
    QCOMPARE(record->value(u"cState"_qs).toInt(), 2);
    QCOMPARE(record->value(u"title"_qs).toString(), u"Grüße, 'quoted' \"text\""_qs);
    QCOMPARE(record->value(u"defunct"_qs), QVariant(true));
    QCOMPARE(record->value(u"additionalInfo"_qs).toMap(), info);
    // A key path reaches into the stored map here, and through a to-one relationship for
    // timeline.displayColor below.
    QCOMPARE(record->value(u"additionalInfo.userName"_qs).toString(), u"anna"_qs);
    QCOMPARE(record->value(u"snapshot"_qs).toByteArray(), QByteArray("\x00\x01\xff", 3));
    QCOMPARE(record->value(u"sequence"_qs).toLongLong(), Q_INT64_C(9007199254740993));
    // billed was never set and has no default, so it reads as an invalid QVariant, not as an empty
    // date.
    QVERIFY(!record->value(u"billed"_qs).isValid());
    QCOMPARE(record->value(u"timeline.displayColor"_qs).toList(), (QVariantList { 0.5, 0.5, 0.5, 1.0 }));
    // The cast works because the model's factory makes a RecordObject for Record. All the reads
    // above must have left the counter at 1.
    QCOMPARE(qobject_cast<RecordObject *>(record)->fetchAwakes, 1);
}

void PersistentStoreCoordinatorTest::objectIDsArePermanentAndResolve()
{
    Folder folder;
    QString uri;
    QString storeUUID;
    {
        auto store = open(folder.storePath());
        QVERIFY(store);
        storeUUID = store->storeUUID();
        // fromString gives a null UUID for text it can't parse, so this checks the form of the
        // identifier.
        QVERIFY(QUuid::fromString(storeUUID).isNull() == false);
        ManagedObjectContext context(store.get());
        ManagedObject *journey = context.insertNewObject(u"AdditionJourney"_qs);
        // The identity is final before any save.
        uri = journey->objectID().uriRepresentation();
        // The URI names the concrete entity, AdditionJourney, although the row is kept in the
        // table of the root, Addition.
        QCOMPARE(
            uri, u"x-vorlo://"_qs + storeUUID + u"/AdditionJourney/p"_qs + QString::number(journey->objectID().pk()));
        QVERIFY(context.save());
        // Sub-entities of one root draw from the same run of keys: if the journey got 1, the event
        // gets 2.
        QCOMPARE(context.insertNewObject(u"AdditionEvent"_qs)->objectID().pk(), journey->objectID().pk() + 1);
        // The event is never saved; its key is still never handed out again.
    }
    auto store = open(folder.storePath());
    QVERIFY(store);
    QCOMPARE(store->storeUUID(), storeUUID);
    ManagedObjectContext context(store.get());
    ManagedObject *journey = context.objectWithURIRepresentation(uri);
    QVERIFY(journey);
    QCOMPARE(journey->entity()->name(), u"AdditionJourney"_qs);
    QCOMPARE(journey->objectID().uriRepresentation(), uri);
    // Strictly above the unsaved event's key: with journey 1 and event 2, the place must get at
    // least 3. Only the order is tested, since keys may be skipped between two openings.
    QVERIFY(context.insertNewObject(u"AdditionPlace"_qs)->objectID().pk() > journey->objectID().pk() + 1);

    // Entity and key stay the same and only the store's UUID changes, so a match on the rest of
    // the URI is not enough to resolve it.
    QString foreign = uri;
    foreign.replace(storeUUID, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    QVERIFY(!context.objectWithURIRepresentation(foreign));
    QVERIFY(store->managedObjectIDForURIRepresentation(foreign).isNull());
    QVERIFY(store->managedObjectIDForURIRepresentation(u"x-vorlo://"_qs + storeUUID + u"/Nothing/p1"_qs).isNull());
    // Addition is abstract, so no object can have it as its entity, and the URI is refused like
    // one with an unknown name.
    QVERIFY(store->managedObjectIDForURIRepresentation(u"x-vorlo://"_qs + storeUUID + u"/Addition/p1"_qs).isNull());
    QVERIFY(store->managedObjectIDForURIRepresentation(u"not a uri"_qs).isNull());
    QVERIFY(!context.objectWithURIRepresentation(u"x-vorlo://"_qs + storeUUID + u"/Record/p999"_qs));
    // A well-formed ID without a row. existingObjectWithID reports the cause as an error, where
    // the URI lookup above just gives no object.
    auto missing = context.existingObjectWithID(ManagedObjectID(storeUUID, u"Record"_qs, 999));
    QVERIFY(!missing);
    QCOMPARE(missing.error().code, int(StoreError::ObjectNotFound));
}

void PersistentStoreCoordinatorTest::unusableFilesAreReportedAndLeftAlone_data()
{
    // kind picks how the test prepares the file; code is the StoreError it must get, held as an
    // int to match error().code.
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("not a database") << QByteArray("garbage") << int(StoreError::Damaged);
    QTest::newRow("damaged pages") << QByteArray("damaged") << int(StoreError::Damaged);
    QTest::newRow("newer model") << QByteArray("newer") << int(StoreError::NewerModel);
    QTest::newRow("another program's database") << QByteArray("foreign") << int(StoreError::ForeignStore);
}

void PersistentStoreCoordinatorTest::unusableFilesAreReportedAndLeftAlone()
{
    QFETCH(QByteArray, kind);
    QFETCH(int, code);
    Folder folder;
    const QString path = folder.storePath();
    // 8192 bytes of "x" have no SQLite header, so nothing in the file can be read as a database.
    if (kind == "garbage") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    } else if (kind == "foreign") {
        // A valid SQLite database, but without the store's metadata table.
        SqliteDatabase db;
        QVERIFY(db.open(path, OpenMode::ReadWriteCreate));
        QVERIFY(db.exec(u"CREATE TABLE things (a)"_qs));
    } else {
        {
            // For "newer" the store is written with model 2 and later opened with model 1. The
            // damaged one has the matching version, so the damage is the only thing wrong with it.
            auto store = open(path, kind == "newer" ? 2 : 1);
            QVERIFY(store);
            ManagedObjectContext context(store.get());
            // 200 notes of 200 characters are 40,000 bytes before keys and indexes, enough to push
            // the file past the size checked below.
            for (int i = 0; i < 200; ++i)
                context.insertNewObject(u"Record"_qs)->setValue(u"note"_qs, QString(200, u'n'));
            QVERIFY(context.save());
            // Moves the pages from the write-ahead log into the main file, since that is the file
            // which gets damaged and hashed.
            QVERIFY(store->checkpoint());
        }
        if (kind == "damaged") {
            // Overwrite the middle of the table's pages.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The write covers bytes 24,576 to 57,344. A file larger than 65,536 bytes contains
            // that whole range, so it isn't extended, and the header on the first page stays
            // intact.
            QVERIFY(file.size() > 16 * 4096);
            file.seek(6 * 4096);
            file.write(QByteArray(8 * 4096, '\x7f'));
        }
    }
    const QByteArray before = fileHash(path);
    // Calls the coordinator directly, because the helper open() turns a failure into a null
    // pointer and the test needs the error.
    auto store = PersistentStoreCoordinator::open(path, make(1));
    QVERIFY(!store);
    QCOMPARE(store.error().domain, ErrorDomain::Store);
    QCOMPARE(store.error().code, code);
    QCOMPARE(fileHash(path), before);
    // A refused file must not get as far as the backup that precedes a migration.
    QVERIFY(!QFile::exists(path + u".v1.bak"_qs));
}

void PersistentStoreCoordinatorTest::olderStoreIsMigratedAfterABackup()
{
    Folder folder;
    const QString path = folder.storePath();
    ManagedObjectID timelineID;
    {
        auto store = open(path, 1);
        QVERIFY(store);
        ManagedObjectContext context(store.get());
        ManagedObject *timeline = context.insertNewObject(u"Timeline"_qs);
        timeline->setValue(u"title"_qs, u"Old"_qs);
        timelineID = timeline->objectID();
        QVERIFY(context.save());
    }
    auto store = open(path, 2);
    QVERIFY(store);
    // openedVersion tells what was found in the file on opening, so it stays 1 although the
    // metadata already says 2.
    QCOMPARE(store->openedVersion(), 1);
    QCOMPARE(store->migrationBackupPath(), path + u".v1.bak"_qs);
    SqliteDatabase &db = store->database();
    QCOMPARE(db.scalar(u"SELECT value FROM vorlo_metadata WHERE key = 'modelVersion'"_qs)->toInt(), 2);
    // What version 2 adds: a table, the index of its to-one relationship, the index of a new
    // attribute on an existing table, and an index over several columns.
    QCOMPARE(column(db,
                 u"SELECT name FROM sqlite_master WHERE name IN ('Report', 'Report_timeline_index', "
                 u"'Timeline_goalPerDay_index', 'Record_totals_index') ORDER BY name"_qs),
        (QStringList {
            u"Record_totals_index"_qs, u"Report"_qs, u"Report_timeline_index"_qs, u"Timeline_goalPerDay_index"_qs }));

    ManagedObjectContext context(store.get());
    ManagedObject *timeline = context.objectWithID(timelineID);
    QVERIFY(timeline);
    QCOMPARE(timeline->value(u"title"_qs).toString(), u"Old"_qs);
    QCOMPARE(timeline->value(u"goalPerDay"_qs).toFloat(), 8.0f); // the new column's default
    // The new entity must be usable at once and able to point to a row from before the migration.
    ManagedObject *report = context.insertNewObject(u"Report"_qs);
    report->setToOne(u"timeline"_qs, timeline);
    QVERIFY(context.save());

    // The copy is a complete store of the old version.
    auto old = PersistentStoreCoordinator::open(path + u".v1.bak"_qs, make(1));
    QVERIFY(old);
    QCOMPARE((*old)->openedVersion(), 1);
    ManagedObjectContext oldContext(old.value().get());
    QCOMPARE(*oldContext.countForFetchRequest(FetchRequest::forEntity(u"Timeline"_qs)), 1);
}

void PersistentStoreCoordinatorTest::failedMigrationLeavesTheFileAsItWas()
{
    Folder folder;
    const QString path = folder.storePath();
    {
        auto store = open(path, 1);
        QVERIFY(store);
        ManagedObjectContext context(store.get());
        context.insertNewObject(u"Timeline"_qs);
        QVERIFY(context.save());
        // Something in the file that makes the update of the schema fail half-way.
        QVERIFY(store->database().exec(u"CREATE TRIGGER refuse BEFORE UPDATE ON vorlo_metadata "
                                       u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_qs));
        // The trigger aborts updates of vorlo_metadata, which holds modelVersion, so a migration
        // can't record its new version. The checkpoint puts row and trigger into the main file.
        QVERIFY(store->checkpoint());
    }
    auto store = PersistentStoreCoordinator::open(path, make(2));
    QVERIFY(!store);
    QCOMPARE(store.error().code, int(StoreError::MigrationFailed));
    // Version 1 still opens with the trigger in place, as there is nothing to migrate.
    auto again = open(path, 1);
    QVERIFY(again);
    QCOMPARE(again->openedVersion(), 1);
    // SQLite can roll back schema changes with the rest of a transaction, so no Report table may
    // remain, and the old row must still be there.
    QCOMPARE(again->database().scalar(u"SELECT count(*) FROM sqlite_master WHERE name = 'Report'"_qs)->toInt(), 0);
    QCOMPARE(again->database().scalar(u"SELECT count(*) FROM Timeline"_qs)->toInt(), 1);
}

// Each attempt at an update copies the store first; attempts that fail (a crash loop) overwrite
// the one copy of the version rather than adding another, and an update that commits removes
// the copies of older versions and those that earlier attempts numbered. Files of other names
// are left alone.
void PersistentStoreCoordinatorTest::updatesKeepOneCopyOfTheStore_data()
{
    // failedAttempts counts the updates that are made to fail first; leftOver lists the suffixes
    // of copies that already lie beside the store.
    QTest::addColumn<int>("failedAttempts");
    QTest::addColumn<QStringList>("leftOver");
    QTest::newRow("one update") << 0 << QStringList();
    QTest::newRow("three failed attempts, then one that commits") << 3 << QStringList();
    // Two numbered copies of version 1 and one of version 0. One failed attempt comes first, to
    // show that failure removes none of them.
    QTest::newRow("copies of earlier attempts and versions")
        << 1 << QStringList { u".v1.1.bak"_qs, u".v1.12.bak"_qs, u".v0.bak"_qs };
}

void PersistentStoreCoordinatorTest::updatesKeepOneCopyOfTheStore()
{
    QFETCH(int, failedAttempts);
    QFETCH(QStringList, leftOver);
    Folder folder;
    const QString path = folder.storePath();
    const QString name = QFileInfo(path).fileName();
    // Lists *.part as well, so that a half-written copy left behind would show up in the
    // comparisons.
    const auto copies = [&] {
        return QDir(folder.dir.path()).entryList({ u"*.bak"_qs, u"*.part"_qs }, QDir::Files, QDir::Name);
    };
    {
        auto store = open(path, 1);
        QVERIFY(store);
        ManagedObjectContext context(store.get());
        context.insertNewObject(u"Timeline"_qs);
        QVERIFY(context.save());
        if (failedAttempts > 0)
            QVERIFY(store->database().exec(u"CREATE TRIGGER refuse BEFORE UPDATE ON vorlo_metadata "
                                           u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_qs));
        QVERIFY(store->checkpoint());
    }
    // Plain text under the names of backups: the test counts these files by name and never opens
    // them.
    for (const QString &suffix : leftOver) {
        QFile file(path + suffix);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an earlier copy");
    }
    // Ends like a backup of version 0 but starts with another store's name, so it must outlast the
    // clean-up.
    QFile unrelated(folder.dir.filePath(u"Other.storedata.v0.bak"_qs));
    QVERIFY(unrelated.open(QIODevice::WriteOnly));
    unrelated.close();

    QStringList expected = leftOver;
    expected.append(u".v1.bak"_qs);
    // Runs before the unrelated file is added, because that entry is already a full name.
    for (QString &suffix : expected)
        suffix.prepend(name);
    expected.append(u"Other.storedata.v0.bak"_qs);
    expected.sort();
    // Matters for a row that lists .v1.bak itself: the attempt would overwrite that file, not add
    // a second.
    expected.removeDuplicates();
    for (int attempt = 0; attempt < failedAttempts; ++attempt) {
        QVERIFY(!PersistentStoreCoordinator::open(path, make(2)));
        // The same list is expected after the first attempt and after the third: one .v1.bak,
        // nothing removed.
        QCOMPARE(copies(), expected);
    }
    if (failedAttempts > 0) {
        // Opened at version 1 to drop the trigger, since version 2 can't open while it exists. The
        // block closes this store before the update that should commit.
        auto store = open(path, 1);
        QVERIFY(store);
        QVERIFY(store->database().exec(u"DROP TRIGGER refuse"_qs));
    }
    auto store = open(path, 2);
    QVERIFY(store);
    QCOMPARE(store->migrationBackupPath(), path + u".v1.bak"_qs);
    // After the commit the left-over copies are gone; the new backup and the other store's file
    // remain.
    QCOMPARE(copies(), (QStringList { u"Other.storedata.v0.bak"_qs, name + u".v1.bak"_qs }));
    auto old = PersistentStoreCoordinator::open(path + u".v1.bak"_qs, make(1));
    QVERIFY(old);
    QCOMPARE((*old)->openedVersion(), 1);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include follows
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(PersistentStoreCoordinatorTest)
#include "PersistentStoreCoordinatorTest.moc"
