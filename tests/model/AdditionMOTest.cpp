/*
 * Checks addition records in a fixture's store: which work-time counts as an addition's last, what
 * some kinds answer to the base operations, how additions are found by kind and time range, and
 * what completing a context changes. Each test gets its own ModelStoreFixture, so no record
 * carries over into the next one. Additions go in through insert() and work-times through
 * record(), and a test then overrides single values on the returned work-time where it needs
 * another state or duration. Offsets are seconds relative to Clock::now(), negative ones lying in
 * the past.
 */
#include "model/AdditionContextMO.h"
#include "model/AdditionEventMO.h"
#include "model/AdditionJourneyMO.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/ModelKeys.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/ModelNotifications.h"
#include "support/ModelStoreFixture.h"

#include <QTest>

class AdditionMOTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_store = std::make_unique<ModelStoreFixture>(); }
    void cleanup() { m_store.reset(); }

    void lastTimeRecord()
    {
        auto event = insert<AdditionEventMO>(AdditionEventMO::EntityName);
        auto timeline = insert<TimelineMO>(TimelineMO::EntityName);
        // Only the work-time just made, still without timeline: none.
        TimeRecordMO *fresh = record(event, nullptr, 300);
        // fresh starts 300 s ahead and so is the latest, yet a work-time without a timeline does
        // not qualify and the result is null.
        QVERIFY(!event->lastTimeRecord());

        TimeRecordMO *older = record(event, timeline, -3600);
        TimeRecordMO *deletedNewer = record(event, timeline, -60);
        deletedNewer->setDefunct(true);
        // The one at -60 is later but defunct, and fresh still has no timeline, which leaves the
        // one at -3600. Giving fresh a timeline is then enough to make its +300 win.
        QCOMPARE(event->lastTimeRecord(), older);
        fresh->setTimeline(timeline);
        QCOMPARE(event->lastTimeRecord(), fresh);
    }

    void neutralOperationsOfTheBase()
    {
        auto event = insert<AdditionEventMO>(AdditionEventMO::EntityName);
        QCOMPARE(event->nameOfClass(), u"AdditionEventMO"_qs);
        QCOMPARE(event->menuItemsForAddition(), QStringList({u"Delete Event"_qs, u"Show in Calendar"_qs}));
        QVERIFY(!event->additionMenuActionForTag(1));
        // Without its event the snapshot stays as it is.
        QVERIFY(!event->makeSnapshot());
        auto journey = insert<AdditionJourneyMO>(AdditionJourneyMO::EntityName);
        QCOMPARE(journey->nameOfClass(), u"AdditionJourneyMO"_qs);
        QVERIFY(journey->endLocation());
        auto link = insert<ExtensionIdentifierMO>(ExtensionIdentifierMO::EntityName);
        // Exact equality needs the clock to stand still between the insert and this check.
        QCOMPARE(link->timestamp(), Clock::now());
    }

    void getAdditionsOfAKind_data()
    {
        QTest::addColumn<int>("fromOffset");
        QTest::addColumn<int>("toOffset");
        QTest::addColumn<bool>("found");
        // The counting work-time started an hour ago, a stopped one a day ago.
        QTest::newRow("range holds both") << -90000 << 0 << true;
        // The range is inverted: the start at -3600 lies after -7200, the start at -86400 before
        // -80000. Each bound is tested against the addition's work-times on its own, so the two
        // together give a match.
        QTest::newRow("conditions met by different work-times") << -7200 << -80000 << true;
        QTest::newRow("all started before the range") << -60 << 0 << false;
        QTest::newRow("all started after the range") << -200000 << -100000 << false;
    }

    void getAdditionsOfAKind()
    {
        QFETCH(int, fromOffset);
        QFETCH(int, toOffset);
        QFETCH(bool, found);
        auto event = insert<AdditionEventMO>(AdditionEventMO::EntityName);
        record(event, nullptr, -3600)->setCState(TimeRecordMO::WorkTimeState::Counting);
        record(event, nullptr, -86400);
        auto deleted = insert<AdditionEventMO>(AdditionEventMO::EntityName);
        deleted->setDefunct(true);
        record(deleted, nullptr, -3600)->setCState(TimeRecordMO::WorkTimeState::Counting);
        // A stopped work-time alone does not qualify, even within the range: the addition needs a
        // counting one.
        auto idle = insert<AdditionEventMO>(AdditionEventMO::EntityName);
        record(idle, nullptr, -3600);
        auto otherKind = insert<AdditionContextMO>(AdditionContextMO::EntityName);
        record(otherKind, nullptr, -3600)->setCState(TimeRecordMO::WorkTimeState::Counting);
        QVERIFY(m_store->save());

        const QDateTime now = Clock::now();
        const QList<AdditionMO *> additions = AdditionMO::getAdditions(u"Event"_qs, now.addSecs(fromOffset),
                                                                      now.addSecs(toOffset), m_store->context());
        // The exact list also shows that an event matched by two work-times is returned once, and
        // that defunct, idle and other-kind additions stay out.
        QCOMPARE(additions, found ? QList<AdditionMO *>{event} : QList<AdditionMO *>{});
    }

    void contexts()
    {
        auto context = insert<AdditionContextMO>(AdditionContextMO::EntityName);
        // A new context, as continuing a work-time makes one, is offered in the main list.
        QVERIFY(context->favorite());
        QCOMPARE(context->menuItemsForAddition(), QStringList{u"Complete Context"_qs});
        record(context, nullptr, -7200)->setCDuration(3725);
        record(context, nullptr, -3600)->setDefunct(true);
        // Only the live work-time is summed; the defunct one's 600 s would give 4325.
        QCOMPARE(context->cDuration(), 3725.0);

        int posts = 0;
        QObject owner;
        NotificationCenter::defaultCenter()->addObserver(&owner, ModelNotifications::ModelChangedNotification, context,
                                                         [&posts](const auto &...) { ++posts; });
        // Tag 1 completes the context although the call returns false: the favorite flag is
        // cleared, one change notification goes out and the menu entry disappears. The work-times
        // stay attached, the defunct one included.
        QVERIFY(!context->additionMenuActionForTag(1));
        QVERIFY(!context->favorite());
        QCOMPARE(posts, 1);
        QVERIFY(context->menuItemsForAddition().isEmpty());
        QCOMPARE(context->timeRecords().size(), 2);
    }

private:
    template<typename T>
    T *insert(const QString &entity)
    {
        return m_store->context()->insertNewObject<T>(entity);
    }

    // A stopped work-time of ten minutes that started `offset` seconds from now.
    TimeRecordMO *record(AdditionMO *addition, TimelineMO *timeline, int offset)
    {
        auto record = insert<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setBuid(ModelObject::newBuid());
        record->setCStartDate(Clock::now().addSecs(offset));
        record->setCDuration(600);
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setTimeline(timeline);
        record->addAdditionsObject(addition);
        return record;
    }

    std::unique_ptr<ModelStoreFixture> m_store;
};

QTEST_GUILESS_MAIN(AdditionMOTest)
#include "AdditionMOTest.moc"
