/*
 * Runs ManagedObjectContext against a store file: contexts opened on one coordinator edit objects,
 * and the tests then check the signals, the pending-change lists and what a fresh context reads
 * back. Each test gets its own environment, folder and store from init(). Delayed work such as
 * autosaves, gathered change signals and queued blocks is moved along by m_env->advance(), so the
 * place of those calls decides what each check may expect. Full-disk failures come from a page
 * limit set on the store's own connection and lifted again before the retry.
 */
#include "StoreTestModel.h"

#include "platform/Scheduler.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/StoreError.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "support/TestEnvironment.h"

using namespace StoreTestModel;

namespace {
// SQLite's primary result code for a full database. Extended codes carry the primary one in their
// low byte, so the native code is masked with 0xff before it is compared.
constexpr int SqliteFull = 13;

// Counts through a context made for this one call, so edits still pending in the test's own
// contexts are not seen. A failed count gives -1, which no expected count can equal.
int storedCount(PersistentStoreCoordinator *store, const QString &entity)
{
    ManagedObjectContext reader(store);
    return reader.countForFetchRequest(FetchRequest::forEntity(entity)).valueOr(-1);
}

// Caps the file at its present size, so the next save that needs a new page fails.
void fillTheDisk(PersistentStoreCoordinator *store)
{
    SqliteDatabase &db = store->database();
    QVERIFY(store->checkpoint());
    const qint64 pages = db.scalar(u"PRAGMA page_count"_qs)->toLongLong();
    // SQLite holds this limit per connection and does not write it to the file, so it has to be
    // set on the connection the saves use. Small writes can still fit into free space on existing
    // pages, so callers must have plenty of data pending. A failing QVERIFY leaves only this
    // helper, not the calling test.
    QVERIFY(db.exec(u"PRAGMA max_page_count = "_qs + QString::number(pages)));
}

// Lifts the limit on the same connection, so a retried save can grow the file again.
void freeTheDisk(PersistentStoreCoordinator *store)
{
    QVERIFY(store->database().exec(u"PRAGMA max_page_count = 1073741823"_qs));
}
} // namespace

// Qt Test runs the private slots in turn and calls init() and cleanup() around each of them, so no
// test depends on rows written by another.
class ManagedObjectContextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void identityMapHasOneObjectPerRow();
    void failedSaveKeepsEveryChange();
    void mergeKeepsOwnEditsOnTop();
    void autosaveIsDebounced();
    void failedAutosaveIsReported();
    void changeSignalsAreCoalesced();
    void performRunsLaterInOrder();
    void refreshAndReset();
    void undoRevertsEditsAndDeletionsStepByStep();
    void undoLeavesLiveUpdatesAndInsertsAlone();

private:
    // Members are destroyed in reverse order of declaration, so even without cleanup() the store
    // goes before the folder that holds its file, and the environment goes last.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<Folder> m_folder;
    std::unique_ptr<PersistentStoreCoordinator> m_store;
};

void ManagedObjectContextTest::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_folder = std::make_unique<Folder>();
    m_store = open(m_folder->storePath());
    // When init() fails, Qt Test does not run the test function, so the tests can use m_store
    // without checking it.
    QVERIFY(m_store);
}

void ManagedObjectContextTest::cleanup()
{
    m_store.reset();
    m_folder.reset();
    m_env.reset();
}

// Within one context a row is represented by one object, however it is reached; two contexts never
// share an object.
void ManagedObjectContextTest::identityMapHasOneObjectPerRow()
{
    ManagedObjectContext context(m_store.get());
    ManagedObject *timeline = context.insertNewObject(u"Timeline"_qs);
    ManagedObject *record = context.insertNewObject(u"Record"_qs);
    record->setToOne(u"timeline"_qs, timeline);
    QVERIFY(context.save());

    const FetchRequest all = FetchRequest::forEntity(u"Record"_qs);
    // These checks compare pointers, not values: a fetch that built a second object for the row
    // would fail here even if both held the same data.
    QCOMPARE(context.executeFetchRequest(all)->first(), record);
    QCOMPARE(context.objectWithID(record->objectID()), record);

    ManagedObjectContext other(m_store.get());
    ManagedObject *first = other.executeFetchRequest(all)->first();
    QVERIFY(first != record);
    QCOMPARE(other.executeFetchRequest(all)->first(), first);
    QCOMPARE(first->toOne(u"timeline"_qs), other.objectWithID(timeline->objectID()));
    QCOMPARE(first->toOne(u"timeline"_qs)->managedObjectContext(), &other);
    // The two are the record from the fetch and the timeline reached through it. The repeated
    // fetch and the lookup by ID added nothing.
    QCOMPARE(other.registeredObjects().size(), 2);
}

// A save is all or nothing. After a failure the context still holds its inserts, updates and
// deletions, so the caller can remove the cause and call save() again without redoing any edit.
void ManagedObjectContextTest::failedSaveKeepsEveryChange()
{
    ManagedObjectContext context(m_store.get());
    ManagedObject *kept = context.insertNewObject(u"Record"_qs);
    kept->setValue(u"title"_qs, u"saved before"_qs);
    ManagedObject *gone = context.insertNewObject(u"Record"_qs);
    QVERIFY(context.save());

    kept->setValue(u"title"_qs, u"edited"_qs);
    context.deleteObject(gone);
    QList<ManagedObject *> inserted;
    // Fifty notes of 2000 characters make about 100,000 characters, far more than the free space
    // left in a file this small, so the save has to ask for new pages.
    for (int i = 0; i < 50; ++i) {
        inserted.append(context.insertNewObject(u"Record"_qs));
        inserted.last()->setValue(u"note"_qs, QString(2000, u'x'));
    }
    fillTheDisk(m_store.get());
    // Attached after the first save, so it counts only the failed attempt, which must stay silent,
    // and the retry.
    QSignalSpy saved(&context, &ManagedObjectContext::saved);
    auto result = context.save();
    QVERIFY(!result);
    QCOMPARE(result.error().code, int(StoreError::SaveFailed));
    QCOMPARE(result.error().nativeCode & 0xff, SqliteFull);
    QVERIFY(saved.isEmpty());
    QVERIFY(m_store->database().isAutocommit()); // nothing left open

    // Every change is still pending, and nothing of it reached the file.
    QVERIFY(context.hasChanges());
    // The lists are compared element by element, so insertedObjects() must also keep the order of
    // insertion.
    QCOMPARE(context.insertedObjects(), inserted);
    QCOMPARE(context.updatedObjects(), ManagedObjectList { kept });
    QCOMPARE(context.deletedObjects(), ManagedObjectList { gone });
    QCOMPARE(kept->value(u"title"_qs).toString(), u"edited"_qs);
    // The saved value is kept beside the edited one and must not move forward on a failed save, or
    // later change tracking would compare against a title the file never held.
    QCOMPARE(kept->committedValues({ u"title"_qs }).value(u"title"_qs).toString(), u"saved before"_qs);
    // Still the two rows of the first save: neither the fifty inserts nor the deletion got
    // through.
    QCOMPARE(storedCount(m_store.get(), u"Record"_qs), 2);

    freeTheDisk(m_store.get());
    QVERIFY(context.save());
    QCOMPARE(saved.size(), 1);
    const ObjectChanges changes = saved.first().first().value<ObjectChanges>();
    QCOMPARE(changes.inserted.size(), 50);
    QCOMPARE(changes.updated, QList<ManagedObjectID> { kept->objectID() });
    QCOMPARE(changes.deleted, QList<ManagedObjectID> { gone->objectID() });
    // Only the key that was edited is listed, so receivers can tell which values of the row to
    // look at.
    QCOMPARE(changes.updatedKeys.value(kept->objectID()), QSet<QString> { u"title"_qs });
    // Two rows from the first save, less the deleted one, plus fifty new ones: 2 - 1 + 50 = 51.
    QCOMPARE(storedCount(m_store.get(), u"Record"_qs), 51);
    ManagedObjectContext reader(m_store.get());
    QCOMPARE(reader.objectWithID(kept->objectID())->value(u"title"_qs).toString(), u"edited"_qs);

    // A required value that is missing stops the save before anything is written.
    ManagedObject *client = context.insertNewObject(u"Client"_qs);
    auto invalid = context.save();
    QVERIFY(!invalid);
    QCOMPARE(invalid.error().code, int(StoreError::ValidationFailed));
    // The rejected object stays pending in the context, so giving it a name is all the next save
    // needs.
    QVERIFY(client->isInserted());
    client->setValue(u"name"_qs, u"Acme"_qs);
    QVERIFY(context.save());
}

// Two contexts edit different keys of the same record. The merge must bring in the background's
// values while main's own unsaved note stays, both in memory and as a pending change.
void ManagedObjectContextTest::mergeKeepsOwnEditsOnTop()
{
    ManagedObjectContext main(m_store.get());
    ManagedObjectContext background(m_store.get(), ConcurrencyType::PrivateQueue);
    // The checks run straight after background.save() with no event loop turn between, so the
    // merge has to be complete by the time that call returns.
    connect(&background, &ManagedObjectContext::saved, &main, &ManagedObjectContext::mergeChangesFromSave);

    ManagedObject *timeline = main.insertNewObject(u"Timeline"_qs);
    ManagedObject *record = main.insertNewObject(u"Record"_qs);
    ManagedObject *doomed = main.insertNewObject(u"Record"_qs);
    record->setToOne(u"timeline"_qs, timeline);
    doomed->setToOne(u"timeline"_qs, timeline);
    QVERIFY(main.save());
    // Reading the relationship now gives the merge a membership already in memory to correct:
    // {record, doomed} has to become {record, fresh}.
    QCOMPARE(timeline->toMany(u"timeRecords"_qs).size(), 2); // loaded before the merge

    record->setValue(u"note"_qs, u"main's unsaved note"_qs);
    QSignalSpy values(record, &ManagedObject::valueChanged);
    QSignalSpy changed(&main, &ManagedObjectContext::objectsChanged);

    ManagedObject *theirs = background.objectWithID(record->objectID());
    theirs->setValue(u"title"_qs, u"from background"_qs);
    theirs->setValue(u"cDuration"_qs, 60);
    background.deleteObject(background.objectWithID(doomed->objectID()));
    ManagedObject *fresh = background.insertNewObject(u"Record"_qs);
    fresh->setToOne(u"timeline"_qs, background.objectWithID(timeline->objectID()));
    // Taken before the save, because the merge drops main's object for this row. From then on
    // `doomed` must not be dereferenced; the ID and the guarded pointer stand in for it.
    const ManagedObjectID doomedID = doomed->objectID();
    QPointer<ManagedObject> doomedPointer = doomed;
    QVERIFY(background.save());

    QCOMPARE(record->value(u"title"_qs).toString(), u"from background"_qs);
    QCOMPARE(record->value(u"note"_qs).toString(), u"main's unsaved note"_qs);
    QVERIFY(record->isUpdated());
    // The merged title counts as a saved value, not as an edit made here, so the note is the only
    // change left to save.
    QCOMPARE(record->changedValues().keys(), QStringList { u"note"_qs });
    // At least title, cDuration and duration, which is computed from cDuration. The background
    // never set duration itself, so its signal shows that a merge also notifies derived keys.
    QVERIFY(values.count() >= 3);
    QStringList keys;
    for (const auto &arguments : values)
        keys.append(arguments.first().toString());
    QVERIFY(keys.contains(u"title"_qs) && keys.contains(u"duration"_qs));

    QVERIFY(!main.registeredObject(doomedID));
    QVERIFY(!main.objectWithID(doomedID));
    // No event loop is running inside the test, so deferred deletions have to be delivered by hand
    // before the guarded pointer can become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the dropped object goes
    QVERIFY(!doomedPointer);
    QSet<ManagedObjectID> members;
    for (const ManagedObject *member : timeline->toMany(u"timeRecords"_qs))
        members.insert(member->objectID());
    // `fresh` was created in the other context and reaches main's loaded set only through the
    // merge. IDs are compared because the object pointers differ between contexts.
    QCOMPARE(members, (QSet<ManagedObjectID> { record->objectID(), fresh->objectID() }));
    auto fetched = main.executeFetchRequest(FetchRequest::forEntity(u"Record"_qs));
    QCOMPARE(fetched->size(), 2);
    QVERIFY(!changed.isEmpty());
    const ObjectChanges merged = changed.last().first().value<ObjectChanges>();
    QCOMPARE(merged.deleted, QList<ManagedObjectID> { doomedID });
    QVERIFY(merged.updated.contains(record->objectID()));

    // Writes main's note. If main had kept its old title and written that too, the background's
    // title would be lost in the file.
    QVERIFY(main.save());
    ManagedObjectContext reader(m_store.get());
    ManagedObject *stored = reader.objectWithID(record->objectID());
    QCOMPARE(stored->value(u"title"_qs).toString(), u"from background"_qs);
    QCOMPARE(stored->value(u"note"_qs).toString(), u"main's unsaved note"_qs);
}

// The insert happens at 0 s and the edit at 1.5 s. At 3.0 s nothing is saved although the insert
// is 3 s old, because the wait restarted with the edit. At 3.6 s, 2.1 s after the edit, one save
// has run. The test thus accepts a delay of more than 1.5 s and up to 2.1 s.
void ManagedObjectContextTest::autosaveIsDebounced()
{
    ManagedObjectContext context(m_store.get());
    context.setAutosave(Autosave::Debounced);
    QSignalSpy saved(&context, &ManagedObjectContext::saved);
    ManagedObject *record = context.insertNewObject(u"Record"_qs);
    m_env->advance(1.5);
    record->setValue(u"title"_qs, u"typing"_qs);
    m_env->advance(1.5);
    QVERIFY(saved.isEmpty()); // each change re-arms the save
    m_env->advance(0.6);
    QCOMPARE(saved.size(), 1);
    QVERIFY(!context.hasChanges());
    QCOMPARE(storedCount(m_store.get(), u"Record"_qs), 1);
    m_env->advance(10);
    QCOMPARE(saved.size(), 1); // nothing new, no save
}

// An autosave has no caller to hand a result to, so its error arrives through saveFailed. The
// objects stay pending, and a later autosave can still write them.
void ManagedObjectContextTest::failedAutosaveIsReported()
{
    ManagedObjectContext context(m_store.get());
    context.setAutosave(Autosave::Debounced);
    QSignalSpy failed(&context, &ManagedObjectContext::saveFailed);
    for (int i = 0; i < 20; ++i)
        context.insertNewObject(u"Record"_qs)->setValue(u"note"_qs, QString(4000, u'y'));
    // Set after the inserts and before the delay runs out, so the autosave is the first save to
    // meet the limit. Twenty notes of 4000 characters, about 80,000 in all, cannot fit without new
    // pages.
    fillTheDisk(m_store.get());
    m_env->advance(2.1);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().value<Error>().code, int(StoreError::SaveFailed));
    QCOMPARE(context.insertedObjects().size(), 20);

    freeTheDisk(m_store.get());
    // Another change arms the autosave again. That save takes all twenty pending objects, not just
    // the one edited here.
    context.insertedObjects().first()->setValue(u"title"_qs, u"retry"_qs);
    m_env->advance(2.1);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!context.hasChanges());
    QCOMPARE(storedCount(m_store.get(), u"Record"_qs), 20);
}

// Changes made within one turn of the loop are gathered and told in a single objectsChanged.
void ManagedObjectContextTest::changeSignalsAreCoalesced()
{
    ManagedObjectContext context(m_store.get());
    ManagedObject *saved = context.insertNewObject(u"Timeline"_qs);
    QVERIFY(context.save());
    // Lets the signal for the first insert go out before the spy is attached, so the counts below
    // start from zero.
    m_env->advance(0);
    QSignalSpy changed(&context, &ManagedObjectContext::objectsChanged);
    ManagedObject *record = context.insertNewObject(u"Record"_qs);
    record->setValue(u"title"_qs, u"a"_qs);
    record->setValue(u"title"_qs, u"b"_qs);
    saved->setValue(u"title"_qs, u"c"_qs);
    QVERIFY(changed.isEmpty());
    m_env->advance(0);
    QCOMPARE(changed.size(), 1);
    const ObjectChanges changes = changed.first().first().value<ObjectChanges>();
    // The record was inserted and then edited twice before the signal, yet it is listed as
    // inserted only. An ID does not show up in both lists.
    QCOMPARE(changes.inserted, QList<ManagedObjectID> { record->objectID() });
    QCOMPARE(changes.updated, QList<ManagedObjectID> { saved->objectID() });

    // A live update (a running second) arms nothing of its own, and is told with the next change.
    {
        ManagedObjectContext::LiveUpdate live(&context);
        saved->setValue(u"title"_qs, u"live"_qs);
    }
    // Zero means the live edit queued no task at all. Checking only that no signal came would not
    // show this, since a queued one would simply not have run yet.
    QCOMPARE(m_env->scheduler()->runPending(), 0);
    QCOMPARE(changed.size(), 1);
    record->setValue(u"title"_qs, u"d"_qs);
    m_env->advance(0);
    QCOMPARE(changed.size(), 2);
    const ObjectChanges later = changed.last().first().value<ObjectChanges>();
    // Still listed as inserted, because this record is never saved in the test.
    QCOMPARE(later.inserted, QList<ManagedObjectID> { record->objectID() });
    // Only the live edit touched this object since the last signal, so its presence here proves
    // that the change was kept and not dropped.
    QCOMPARE(later.updated, QList<ManagedObjectID> { saved->objectID() });
}

// perform() queues its block for a later turn, while performAndWait() runs its block at once,
// ahead of blocks queued earlier. The blocks capture `ran` by reference, so they must run before
// it goes out of scope; advance(0) sees to that.
void ManagedObjectContextTest::performRunsLaterInOrder()
{
    ManagedObjectContext background(m_store.get(), ConcurrencyType::PrivateQueue);
    QStringList ran;
    background.perform([&] { ran.append(u"first"_qs); });
    background.perform([&] { ran.append(u"second"_qs); });
    background.performAndWait([&] { ran.append(u"now"_qs); });
    QCOMPARE(ran, QStringList { u"now"_qs });
    m_env->advance(0);
    QCOMPARE(ran, (QStringList { u"now"_qs, u"first"_qs, u"second"_qs }));
}

void ManagedObjectContextTest::refreshAndReset()
{
    ManagedObjectContext context(m_store.get());
    ManagedObject *record = context.insertNewObject(u"Record"_qs);
    record->setValue(u"title"_qs, u"saved"_qs);
    QVERIFY(context.save());

    ManagedObjectContext other(m_store.get());
    other.objectWithID(record->objectID())->setValue(u"note"_qs, u"theirs"_qs);
    QVERIFY(other.save()); // not merged into `context`

    record->setValue(u"title"_qs, u"mine"_qs);
    // KeepChanges reads the row again and lays the pending edits on top: the note comes from the
    // file and the title from this context.
    context.refreshObject(record, RefreshMode::KeepChanges);
    QCOMPARE(record->value(u"note"_qs).toString(), u"theirs"_qs);
    QCOMPARE(record->value(u"title"_qs).toString(), u"mine"_qs);
    // DiscardChanges gives up the pending title as well, which leaves the object equal to its row
    // and the context without changes.
    context.refreshObject(record, RefreshMode::DiscardChanges);
    QCOMPARE(record->value(u"title"_qs).toString(), u"saved"_qs);
    QVERIFY(!context.hasChanges());

    QPointer<ManagedObject> pointer = record;
    context.insertNewObject(u"Record"_qs);
    // reset() destroys the registered objects within the call, so the pointer is null without any
    // event being delivered. Every object taken from this context before, `record` included, is
    // unusable afterwards.
    context.reset();
    QVERIFY(!pointer);
    QVERIFY(!context.hasChanges());
    QVERIFY(context.registeredObjects().isEmpty());
    // The saved row is untouched; the second record was never saved and is gone.
    QCOMPARE(*context.countForFetchRequest(FetchRequest::forEntity(u"Record"_qs)), 1);
}

// Each turn of the main loop is one step; undo goes back one step at a time and the reverted
// values are saved like any edit.
void ManagedObjectContextTest::undoRevertsEditsAndDeletionsStepByStep()
{
    ManagedObjectContext context(m_store.get());
    ManagedObject *record = context.insertNewObject(u"Record"_qs);
    record->setValue(u"title"_qs, u"Write"_qs);
    QVERIFY(context.save());
    m_env->advance(0);
    UndoManager *undo = context.undoManager();
    // Creating and first saving an object leaves no step behind, so undo() has nothing to do and
    // returns false.
    QVERIFY(!undo->canUndo());
    QVERIFY(!undo->undo());

    record->setValue(u"title"_qs, u"Draft"_qs);
    record->setValue(u"title"_qs, u"Review"_qs);
    record->setValue(u"note"_qs, u"chapter 2"_qs);
    // Ends the step. The three edits above belong to it together, so one undo will take the title
    // from "Review" straight to "Write" without stopping at "Draft".
    m_env->advance(0);
    record->setValue(u"defunct"_qs, true); // the list's deletion
    m_env->advance(0);
    // A save does not clear the undo history: the undo below reverts a value that is already in
    // the file, which makes the context changed again.
    QVERIFY(context.save());

    QSignalSpy changed(record, &ManagedObject::valueChanged);
    QVERIFY(undo->undo());
    QCOMPARE(record->value(u"defunct"_qs).toBool(), false);
    QCOMPARE(record->value(u"title"_qs).toString(), u"Review"_qs);
    // Undo reports through the same signal as an ordinary edit, so observers need no separate path
    // for it.
    QVERIFY(changed.contains(QVariantList { u"defunct"_qs }));
    QVERIFY(context.hasChanges());

    QVERIFY(undo->undo()); // both edits of the title in one step
    QCOMPARE(record->value(u"title"_qs).toString(), u"Write"_qs);
    QVERIFY(record->value(u"note"_qs).isNull());
    QVERIFY(!undo->canUndo());
    QVERIFY(context.save()); // the undone values are saved like any edit
    ManagedObjectContext reader(m_store.get());
    QCOMPARE(reader.objectWithID(record->objectID())->value(u"title"_qs).toString(), u"Write"_qs);

    // Bounded: the oldest steps go.
    undo->setLevelsOfUndo(2);
    // The steps write 1, 2, 3, 4 and 5, one per turn. With two levels only 3 to 4 and 4 to 5 are
    // kept, so two undos end at 3 and the third returns false.
    for (int i = 0; i < 5; ++i) {
        record->setValue(u"sequence"_qs, i + 1);
        m_env->advance(0);
    }
    QVERIFY(undo->undo());
    QVERIFY(undo->undo());
    QVERIFY(!undo->undo());
    QCOMPARE(record->value(u"sequence"_qs).toInt(), 3);

    // A row another context deleted is skipped, the rest of the step still undone.
    ManagedObject *other = context.insertNewObject(u"Record"_qs);
    QVERIFY(context.save());
    record->setValue(u"title"_qs, u"One"_qs);
    other->setValue(u"title"_qs, u"Two"_qs);
    context.deleteObject(other);
    // No advance() came after these edits, so undo() also takes in the turn still under way. The
    // title goes back, while the deleted object stays deleted.
    QVERIFY(undo->undo());
    QCOMPARE(record->value(u"title"_qs).toString(), u"Write"_qs);
    QVERIFY(other->isDeleted());

    // A barrier key's step and everything before it cannot be undone.
    undo->setBarrierKeys({ u"cState"_qs });
    record->setValue(u"note"_qs, u"before"_qs);
    m_env->advance(0);
    record->setValue(u"cState"_qs, 0);
    record->setValue(u"cDuration"_qs, 5.0);
    m_env->advance(0);
    // The step that wrote cState is gone as a whole, including its cDuration, and so is the
    // earlier step with the note.
    QVERIFY(!undo->canUndo());
    record->setValue(u"defunct"_qs, true);
    // Steps made after the barrier can be undone as usual; the next undo() stops at it and cState
    // keeps its 0.
    QVERIFY(undo->undo());
    QVERIFY(!record->value(u"defunct"_qs).toBool());
    QCOMPARE(record->value(u"cState"_qs).toInt(), 0);
    QVERIFY(!undo->undo());

    context.reset();
    QVERIFY(!undo->canUndo());
}

// Undo covers only the user-style edits of this context. Values set by a live update or merged
// from another context must survive it, even when they arrive close to an edit that is undone.
void ManagedObjectContextTest::undoLeavesLiveUpdatesAndInsertsAlone()
{
    ManagedObjectContext context(m_store.get());
    ManagedObject *record = context.insertNewObject(u"Record"_qs);
    record->setValue(u"title"_qs, u"new"_qs); // an unsaved object is not undone
    QVERIFY(context.save());
    m_env->advance(0);
    QVERIFY(!context.undoManager()->canUndo());

    record->setValue(u"title"_qs, u"edited"_qs);
    {
        // In the same turn as the title edit, so both would land in one step if the guard did not
        // keep this write out of the history.
        ManagedObjectContext::LiveUpdate live(&context);
        record->setValue(u"cDuration"_qs, 61.0);
    }
    m_env->advance(0);
    ManagedObjectContext other(m_store.get());
    other.objectWithID(record->objectID())->setValue(u"note"_qs, u"from elsewhere"_qs);
    // The connection is kept so that it can be cut after this one save; only that save is merged.
    auto otherSave
        = connect(&other, &ManagedObjectContext::saved, &context, &ManagedObjectContext::mergeChangesFromSave);
    QVERIFY(other.save());
    disconnect(otherSave);
    QCOMPARE(record->value(u"note"_qs).toString(), u"from elsewhere"_qs);

    QVERIFY(context.undoManager()->undo());
    QCOMPARE(record->value(u"title"_qs).toString(), u"new"_qs);
    QCOMPARE(record->value(u"cDuration"_qs).toDouble(), 61.0);
    QCOMPARE(record->value(u"note"_qs).toString(), u"from elsewhere"_qs);
    // Neither the live update nor the merge left a step of its own.
    QVERIFY(!context.undoManager()->canUndo());
}

// Starts a QCoreApplication without any GUI. The .moc include that follows is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ManagedObjectContextTest)
#include "ManagedObjectContextTest.moc"
