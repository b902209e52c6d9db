/*
 * Checks undo on a managed object context backed by a store file in a temporary folder. A test
 * inserts objects, saves, ends the turn with `advance(0)`, then edits and compares the state after
 * `undo()` with the one before. `advance(0)` matters throughout: edits made on either side of it
 * land in separate undo steps, while edits without it between them share one unless a barrier
 * splits them. The relationship test describes the objects as text, so the same comparison also
 * works in a second context on the reopened store.
 */
#include "StoreTestModel.h"

#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

#include <QTest>

#include "support/TestEnvironment.h"

#include <functional>

using namespace StoreTestModel;

namespace {

// The relationships of the objects, both sides, as text: "Record/12 additions=[AdditionEvent/3]".
QStringList graph(ManagedObjectContext &context, const QList<ManagedObjectID> &ids)
{
    QStringList lines;
    // Names come from entity and key, not from pointers, so text taken in one context can be
    // compared with text from another. A null id prints as "-".
    const auto name = [](const ManagedObjectID &id) {
        return id.isNull() ? u"-"_qs : id.entityName() + u'/' + QString::number(id.pk());
    };
    // Lines follow the order of `ids`, so two snapshots compare equal only when both are taken
    // with the same list.
    for (const ManagedObjectID &id : ids) {
        ManagedObject *object = context.objectWithID(id);
        // An object that cannot be found becomes a line of its own, so a lost object shows up as a
        // difference in the comparison instead of a crash.
        if (!object) {
            lines.append(name(id) + u" missing"_qs);
            continue;
        }
        for (const RelationshipDescription &relationship : object->entity()->relationships()) {
            QStringList members;
            if (relationship.isToMany()) {
                for (const ManagedObjectID &member : object->toManyIDs(relationship.name))
                    members.append(name(member));
                // Sorting takes the order of the members out of the comparison. The order is that
                // of text, so Record/12 comes before Record/2, which does no harm as both
                // snapshots are sorted alike.
                members.sort();
            } else if (ManagedObject *target = object->toOne(relationship.name)) {
                // A to-one relationship without a target leaves `members` empty and prints as
                // "timeline=[]", so clearing it differs from any target.
                members.append(name(target->objectID()));
            }
            lines.append(name(id) + u' ' + relationship.name + u"=["_qs + members.join(u',') + u']');
        }
        // The deletion row of the test table sets this attribute, so the snapshot has to carry it
        // beside the relationships. Entities without the attribute get no such line.
        if (object->entity()->attribute(u"defunct"_qs))
            lines.append(name(id) + u" defunct=" + object->value(u"defunct"_qs).toString());
    }
    return lines;
}

// Borrowed pointers to the objects of one test run, handed to an edit. The table of edits is built
// before any object exists, so an edit receives its objects when it runs. They must not be used
// once their context is gone.
struct Objects {
    ManagedObject *lineA = nullptr;
    ManagedObject *lineB = nullptr;
    ManagedObject *anna = nullptr;
    ManagedObject *bea = nullptr;
    ManagedObject *record = nullptr;
    ManagedObject *event = nullptr;
    ManagedObject *place = nullptr;
};
using Edit = std::function<void(const Objects &)>;

} // namespace

// Lets an Edit travel through a test table column and QFETCH. It has to stand at global scope,
// after the alias.
Q_DECLARE_METATYPE(Edit)

class UndoManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The folder comes before the store, which is opened on a path inside it. A failed QVERIFY
    // here makes Qt Test skip the test function.
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_folder = std::make_unique<Folder>();
        m_store = open(m_folder->storePath());
        QVERIFY(m_store);
    }
    // Takes things down in reverse order: the store is closed before the folder holding its file
    // is deleted.
    void cleanup()
    {
        m_store.reset();
        m_folder.reset();
        m_env.reset();
    }

    void undoRestoresBothSidesOfARelationship_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("savedBeforeUndo");
        // Several edits reach the same relationship from opposite ends: the record's timeline is
        // set on the record in one row and by adding the record to `lineB` in the next. Undo has
        // to restore both ends whichever one was edited.
        const QList<std::pair<const char *, Edit>> edits {
            { "timeline change", [](const Objects &o) { o.record->setToOne(u"timeline"_qs, o.lineB); } },
            { "timeline change from the timeline",
                [](const Objects &o) { o.lineB->addObject(u"timeRecords"_qs, o.record); } },
            { "addition added", [](const Objects &o) { o.record->addObject(u"additions"_qs, o.place); } },
            { "addition removed", [](const Objects &o) { o.record->removeObject(u"additions"_qs, o.event); } },
            { "additions replaced", [](const Objects &o) { o.record->setToMany(u"additions"_qs, { o.place }); } },
            { "client change", [](const Objects &o) { o.lineA->setToOne(u"client"_qs, o.bea); } },
            { "client removed", [](const Objects &o) { o.anna->removeObject(u"timelines"_qs, o.lineA); } },
            { "deletion of a work-time with additions",
                [](const Objects &o) { o.record->setValue(u"defunct"_qs, true); } },
        };
        // Each edit runs twice, so the eight edits give sixteen rows. The second run saves between
        // edit and undo, which makes undo work back from a state already written to the store.
        for (const auto &[name, edit] : edits) {
            QTest::addRow("%s", name) << edit << false;
            QTest::addRow("%s, saved before undo", name) << edit << true;
        }
    }
    // After an undo every inverse relationship agrees with its other side, and what is saved
    // is what the next launch reads.
    void undoRestoresBothSidesOfARelationship()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, savedBeforeUndo);
        QList<ManagedObjectID> ids;
        QStringList before;
        {
            // The context lives in this inner block because it uses the store through a raw
            // pointer and must be gone before the store is reset below.
            ManagedObjectContext context(m_store.get());
            Objects o;
            o.lineA = context.insertNewObject(u"Timeline"_qs);
            o.lineB = context.insertNewObject(u"Timeline"_qs);
            o.anna = context.insertNewObject(u"Client"_qs);
            o.anna->setValue(u"name"_qs, u"Anna"_qs);
            o.bea = context.insertNewObject(u"Client"_qs);
            o.bea->setValue(u"name"_qs, u"Bea"_qs);
            o.record = context.insertNewObject(u"Record"_qs);
            o.event = context.insertNewObject(u"AdditionEvent"_qs);
            o.place = context.insertNewObject(u"AdditionPlace"_qs);
            o.record->setToOne(u"timeline"_qs, o.lineA);
            o.record->addObject(u"additions"_qs, o.event);
            o.lineA->setToOne(u"client"_qs, o.anna);
            QVERIFY(context.save());
            // Ends the turn of the setup, so the edit below does not share a step with the
            // insertions.
            m_env->advance(0);
            // The ids are collected after the save because they are looked up again in another
            // context, which knows the objects only from the store.
            for (const ManagedObject *object : { o.lineA, o.lineB, o.anna, o.bea, o.record, o.event, o.place })
                ids.append(object->objectID());
            before = graph(context, ids);

            edit(o);
            m_env->advance(0);
            // Guards the test itself: an edit that changed nothing would let the comparison after
            // the undo pass without proving anything.
            QVERIFY(graph(context, ids) != before);
            if (savedBeforeUndo)
                QVERIFY(context.save());
            QVERIFY(context.undoManager()->undo());
            QCOMPARE(graph(context, ids), before);
            // One undo must have used up the history. An edit that touches both ends or replaces a
            // whole set is therefore a single step, and the setup left none behind.
            QVERIFY(!context.undoManager()->canUndo());
            QVERIFY(context.save());
            QCOMPARE(graph(context, ids), before);
        }
        // The explicit reset closes the old store first. The assignment alone would open the
        // second one on the same path while the first was still open.
        m_store.reset();
        m_store = open(m_folder->storePath());
        ManagedObjectContext relaunched(m_store.get());
        QCOMPARE(graph(relaunched, ids), before);
    }

    // Work that is not the user's: a barrier's changes are not noted and undo never reaches
    // back past it; changes made aside are not noted and the earlier steps stay. A protected
    // object (a counting work-time) is changed by no undo, nor is a relationship reaching it.
    void scopesAndProtectedObjects()
    {
        ManagedObjectContext context(m_store.get());
        ManagedObject *record = context.insertNewObject(u"Record"_qs);
        record->setValue(u"title"_qs, u"Write"_qs);
        ManagedObject *other = context.insertNewObject(u"Record"_qs);
        ManagedObject *line = context.insertNewObject(u"Timeline"_qs);
        QVERIFY(context.save());
        m_env->advance(0);
        UndoManager *undo = context.undoManager();

        record->setValue(u"title"_qs, u"Edited"_qs);
        m_env->advance(0);
        {
            // The scope lasts until the closing brace. Both changes inside it, an attribute and a
            // relationship, are made aside.
            const UndoManager::Scope aside(&context, UndoManager::Scope::Kind::Aside);
            record->setValue(u"note"_qs, u"arrived later"_qs);
            line->addObject(u"timeRecords"_qs, record);
        }
        m_env->advance(0);
        // Takes the title from "Edited" back to "Write" and skips the newer changes made aside,
        // which keep their values.
        QVERIFY(undo->undo());
        QCOMPARE(record->value(u"title"_qs).toString(), u"Write"_qs);
        QCOMPARE(record->value(u"note"_qs).toString(), u"arrived later"_qs);
        QCOMPARE(record->toOne(u"timeline"_qs), line);
        QVERIFY(!undo->canUndo());

        record->setValue(u"title"_qs, u"Edited"_qs);
        {
            // There is no `advance(0)` between the title, the barrier and the note, so it is the
            // barrier alone that splits the turn.
            const UndoManager::Scope barrier(&context, UndoManager::Scope::Kind::Barrier);
            record->setValue(u"cState"_qs, 0);
        }
        record->setValue(u"note"_qs, u"after"_qs);
        m_env->advance(0);
        // Undo takes back the note, from "after" to "arrived later", and stops at the barrier. The
        // title stays "Edited" and the next undo returns false.
        QVERIFY(undo->undo());
        QCOMPARE(record->value(u"note"_qs).toString(), u"arrived later"_qs);
        QCOMPARE(record->value(u"title"_qs).toString(), u"Edited"_qs);
        QCOMPARE(record->value(u"cState"_qs).toInt(), 0);
        QVERIFY(!undo->undo());

        // `toInt()` reads an empty value as 0 too, so a Record without a cState would count as
        // protected. The undo of `other` below therefore relies on a fresh Record starting with
        // another value.
        undo->setProtectedObjects([](const ManagedObject *object) {
            return object->entity()->name() == u"Record" && object->value(u"cState"_qs).toInt() == 0;
        });
        other->setValue(u"title"_qs, u"Other"_qs);
        m_env->advance(0);
        record->setValue(u"title"_qs, u"Renamed"_qs);
        line->removeObject(u"timeRecords"_qs, record);
        m_env->advance(0);
        // The newest edits are the rename and the removal on the protected record, yet this one
        // undo reaches the older title of `other`. Edits to protected objects must not use up an
        // undo.
        QVERIFY(undo->undo());
        QVERIFY(other->value(u"title"_qs).isNull());
        QCOMPARE(record->value(u"title"_qs).toString(), u"Renamed"_qs);
        QVERIFY(!record->toOne(u"timeline"_qs));
        // Protected now, noted before: still not undone.
        other->setValue(u"title"_qs, u"Other"_qs);
        m_env->advance(0);
        // Setting cState to 0 makes `other` protected after its title change was noted as a step.
        other->setValue(u"cState"_qs, 0);
        // Both calls return true because the two steps exist, but neither changes `other`:
        // protection is judged when the undo runs, not just when the edit is made.
        QVERIFY(undo->undo());
        QVERIFY(undo->undo());
        QCOMPARE(other->value(u"title"_qs).toString(), u"Other"_qs);
        QCOMPARE(other->value(u"cState"_qs).toInt(), 0);
    }

    // The last part of one action, made in a later turn (an amount converted when its rate
    // arrives), joins the action's step while that is the newest; after another edit it is a
    // step of its own.
    void continuationJoinsItsStepWhileNewest()
    {
        ManagedObjectContext context(m_store.get());
        ManagedObject *record = context.insertNewObject(u"Record"_qs);
        record->setValue(u"currency"_qs, u"EUR"_qs);
        record->setValue(u"revenueBase"_qs, 100.0f);
        QVERIFY(context.save());
        m_env->advance(0);
        UndoManager *undo = context.undoManager();
        // The continuation lasts for the body of the lambda and names the step it wants to join by
        // the number from `openStep()`. The conversion takes the amount from 100 to 110.
        const auto convert = [&](quint64 step) {
            const UndoManager::Continuation continuation(&context, step);
            record->setValue(u"revenueBase"_qs, 110.0f);
        };

        // The number is fetched before the edit it belongs to, so the later conversion can refer
        // to that step.
        quint64 step = undo->openStep();
        record->setValue(u"currency"_qs, u"USD"_qs);
        m_env->advance(0);
        convert(step);
        m_env->advance(0);
        // The conversion came a turn later but joined the currency's step, so one undo brings back
        // both EUR and 100 and leaves nothing to undo.
        QVERIFY(undo->undo());
        QCOMPARE(record->value(u"currency"_qs).toString(), u"EUR"_qs);
        QCOMPARE(record->value(u"revenueBase"_qs).toFloat(), 100.0f);
        QVERIFY(!undo->canUndo());

        step = undo->openStep();
        record->setValue(u"currency"_qs, u"USD"_qs);
        m_env->advance(0);
        record->setValue(u"title"_qs, u"meanwhile"_qs);
        m_env->advance(0);
        // The title edit is now the newest step, so the conversion cannot join the currency's
        // step. The history holds three steps: currency, title, conversion.
        convert(step);
        m_env->advance(0);
        // Takes back the conversion alone, from 110 to 100. The title survives this undo and needs
        // the second one, the currency the third.
        QVERIFY(undo->undo());
        QCOMPARE(record->value(u"revenueBase"_qs).toFloat(), 100.0f);
        QCOMPARE(record->value(u"title"_qs).toString(), u"meanwhile"_qs);
        QVERIFY(undo->undo());
        QVERIFY(undo->undo());
        QCOMPARE(record->value(u"currency"_qs).toString(), u"EUR"_qs);
        QVERIFY(!undo->canUndo());
    }

private:
    // Members are destroyed in reverse order of declaration, so the store goes before its folder
    // here as well, even without `cleanup()`.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<Folder> m_folder;
    std::unique_ptr<PersistentStoreCoordinator> m_store;
};

// Runs without a GUI application, as no test here creates a widget. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(UndoManagerTest)
#include "UndoManagerTest.moc"
