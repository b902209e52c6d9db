#include "model/AdditionThingsMO.h"
#include "model/AdditionContextMO.h"
#include "model/AdditionEventMO.h"
#include "model/AdditionJourneyMO.h"
#include "model/AdditionLocationMO.h"
#include "model/AdditionReminderMO.h"
#include "model/LocationMO.h"
#include "model/ThingsSourceInterface.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/ModelStoreFixture.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The to-do source as the records see it: answers from a table, and records what it is asked.
class FakeThingsSource : public ThingsSourceInterface {
public:
    QHash<QString, QVariantMap> toDos;
    int reads = 0;
    int refreshes = 0;
    QStringList actions;

    std::optional<QVariantMap> getItemWithEntryId(const QString &itemIdent) override
    {
        ++reads;
        // An absent to-do is nullopt, not an empty map, so that an unreachable to-do differs from
        // one without fields.
        if (!toDos.contains(itemIdent))
            return std::nullopt;
        return toDos.value(itemIdent);
    }
    void showItem(const QVariantMap &record) override { log(u"show"_s, record); }
    void completeItem(const QVariantMap &record) override { log(u"complete"_s, record); }
    void updateTitleForItem(const QVariantMap &record) override
    {
        actions << u"title %1 %2"_s.arg(
            record.value(u"itemIdent"_s).toString(), record.value(u"itemName"_s).toString());
    }
    void updateNotesForItem(const QVariantMap &record) override
    {
        actions << u"notes %1"_s.arg(record.value(u"itemNotes"_s).toString());
    }
    void requestToDos() override { ++refreshes; }

private:
    void log(const QString &what, const QVariantMap &record)
    {
        // The entry ends with the number of fields passed, so "show gone 1" means a map that held
        // itemIdent alone.
        actions << what + u' ' + record.value(u"itemIdent"_s).toString() + u' ' + QString::number(record.size());
    }
};

QVariantMap toDo(const QString &ident, const QString &name)
{
    // The addition takes itemIdent as its identGlobal and keeps itemName and itemDueDate as title
    // and dueDate in its snapshot.
    return { { u"itemIdent"_s, ident }, { u"itemName"_s, name }, { u"itemNotes"_s, u"n"_s },
        { u"itemDueDate"_s, QDateTime(QDate(2026, 1, 7), QTime(0, 0), Qt::UTC) } };
}

} // namespace

// The to-do addition record against a fake source, and the titles every addition kind gives
// its report group.
class AdditionThingsMOTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_source = std::make_shared<FakeThingsSource>();
        ThingsSourceInterface::setShared(m_source);
    }
    void cleanup()
    {
        m_source.reset();
        m_store.reset();
    }

    void recordReadsItsToDoAtMostEveryTwoSeconds()
    {
        m_source->toDos.insert(u"t1"_s, toDo(u"t1"_s, u"Call"_s));
        AdditionThingsMO *addition = AdditionThingsMO::additionForThingsItem(
            toDo(u"t1"_s, u"Call"_s), m_store->context(), AdditionThingsMO::Creation::Create);
        QVERIFY(addition);
        QCOMPARE(addition->identGlobal(), u"t1"_s);
        // Found again, not made twice.
        QCOMPARE(AdditionThingsMO::additionForThingsItem(
                     toDo(u"t1"_s, u"x"_s), m_store->context(), AdditionThingsMO::Creation::Find),
            addition);
        for (int i = 0; i < 3; ++i)
            QVERIFY(addition->associatedItem());
        // One read covers creation, the search by identifier and three calls of associatedItem(),
        // since the clock has not moved.
        QCOMPARE(m_source->reads, 1);
        QCOMPARE(addition->snapshot().value(u"title"_s).toString(), u"Call"_s);
        QCOMPARE(
            addition->snapshot().value(u"dueDate"_s).toDateTime(), QDateTime(QDate(2026, 1, 7), QTime(0, 0), Qt::UTC));
        // 2.5 s is past the two-second limit, so the next call reads the source again.
        m_store->env().advance(2.5);
        addition->associatedItem();
        QCOMPARE(m_source->reads, 2);

        // A record loaded from the store reads twice on its first use.
        QVERIFY(m_store->save());
        // The id is taken before the restart, and the record is then fetched from the new context
        // instead of through the old pointer.
        const ManagedObjectID id = addition->objectID();
        m_store->restart();
        ThingsSourceInterface::setShared(m_source);
        auto loaded = m_store->context()->existingObjectWithID(id);
        QVERIFY(loaded);
        auto *again = qobject_cast<AdditionThingsMO *>(loaded.value());
        m_source->reads = 0;
        QCOMPARE(again->title(), u"Call"_s);
        QCOMPARE(m_source->reads, 2);
    }

    void unreachableToDo()
    {
        auto *addition = m_store->context()->insertNewObject<AdditionThingsMO>(AdditionThingsMO::EntityName);
        addition->setIdentGlobal(u"gone"_s);
        addition->setSnapshot({ { u"title"_s, u"Old title"_s } });
        // The fake's table is empty here, so the title has to come from the snapshot.
        QCOMPARE(addition->title(), u"Old title"_s);
        addition->setTitle(u"New"_s);
        // With no to-do to rename, setTitle() leaves the snapshot as it is and sends no command.
        QCOMPARE(addition->snapshot().value(u"title"_s).toString(), u"Old title"_s);
        QVERIFY(m_source->actions.isEmpty());
        QVERIFY(addition->showInThings());
        QVERIFY(addition->completeToDo());
        // Showing and completing work from the identifier alone and report success although the
        // to-do is not found; together they ask for one refresh.
        QCOMPARE(m_source->actions, (QStringList { u"show gone 1"_s, u"complete gone 1"_s }));
        QCOMPARE(m_source->refreshes, 1);
        QVERIFY(!addition->deleteToDo());
        QCOMPARE(addition->additionMenuActionForTag(2), false);
    }

    void renameReachesTheSourceAndTheSnapshot()
    {
        m_source->toDos.insert(u"t1"_s, toDo(u"t1"_s, u"Call"_s));
        AdditionThingsMO *addition = AdditionThingsMO::additionForThingsItem(
            toDo(u"t1"_s, u"Call"_s), m_store->context(), AdditionThingsMO::Creation::Create);
        // Takes the old title into the snapshot first, so that the checks below show it being
        // replaced.
        addition->makeSnapshot();
        addition->setTitle(u"Call Bob"_s);
        addition->setNotes(u"about the offer"_s);
        QCOMPARE(m_source->actions, (QStringList { u"title t1 Call Bob"_s, u"notes about the offer"_s }));
        QCOMPARE(addition->snapshot().value(u"title"_s).toString(), u"Call Bob"_s);
        QCOMPARE(addition->snapshot().value(u"notes"_s).toString(), u"about the offer"_s);
        // The table still says "Call", so the new title comes from what the record keeps and not
        // from another read.
        QCOMPARE(addition->title(), u"Call Bob"_s);
    }

    void everyKindGivesItsReportTitle()
    {
        ManagedObjectContext *context = m_store->context();
        auto *event = context->insertNewObject<AdditionEventMO>(AdditionEventMO::EntityName);
        // The kinds draw their titles from different places: the event from its snapshot, the
        // reminder and the to-do from the persistent display string, the context from its own
        // title.
        event->setSnapshot({ { u"title"_s, u"Standup"_s } });
        auto *reminder = context->insertNewObject<AdditionReminderMO>(AdditionReminderMO::EntityName);
        reminder->setPersistentDisplayString(u"Pay rent"_s);
        auto *things = context->insertNewObject<AdditionThingsMO>(AdditionThingsMO::EntityName);
        things->setPersistentDisplayString(u"Call"_s);
        auto *contextRecord = context->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        contextRecord->setTitle(u"Writing"_s);
        auto *place = context->insertNewObject<LocationMO>(LocationMO::EntityName);
        place->setTitle(u"Office, Berlin, Germany"_s);
        // The place's title and Name both hold "Office", but the expected report title uses City
        // and Country only: "Berlin, Germany".
        place->setLocationDict(
            { { u"Name"_s, u"Office"_s }, { u"City"_s, u"Berlin"_s }, { u"Country"_s, u"Germany"_s } });
        auto *start = context->insertNewObject<AdditionLocationMO>(AdditionLocationMO::EntityName);
        start->setLocation(place);
        auto *journey = context->insertNewObject<AdditionJourneyMO>(AdditionJourneyMO::EntityName);
        journey->setLocation(place);
        QVERIFY(m_store->save());
        const QList<std::pair<AdditionMO *, QString>> expected { { event, u"Standup"_s }, { reminder, u"Pay rent"_s },
            { things, u"Call"_s }, { contextRecord, u"Writing"_s }, { start, u"Berlin, Germany"_s },
            { journey, u"Berlin, Germany"_s } };
        // Read by key through the base type, so the caller need not know which kind it holds.
        for (const auto &[addition, title] : expected)
            QCOMPARE(addition->value(u"title"_s).toString(), title);
    }

private:
    std::unique_ptr<ModelStoreFixture> m_store;
    std::shared_ptr<FakeThingsSource> m_source;
};

QTEST_MAIN(AdditionThingsMOTest)
#include "AdditionThingsMOTest.moc"
