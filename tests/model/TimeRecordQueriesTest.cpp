/*
 * Tests work-times as a set and as list rows: totals, ordered queries, recently used additions,
 * the item menu, removal and row texts. init() builds a store, fake hooks, a currency controller
 * with a rate, and a timeline. record() makes stopped work-times on that timeline without saving,
 * so a test saves by itself or relies on the tested call to do so. The fakes in m_hooks supply
 * extensions and the end of the working day, and they record removals and beeps for the tests to
 * read back.
 */
#include "model/AdditionContextMO.h"
#include "model/AdditionEventMO.h"
#include "model/AdditionReminderMO.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/ListItemInterface.h"
#include "model/ModelKeys.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/Predicate.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "services/CurrencyController.h"
#include "services/CurrencyItem.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
#include "store/ModelNotifications.h"
#include "support/ModelFakeHooks.h"
#include "support/ModelStoreFixture.h"

#include <QTest>

using State = TimeRecordMO::WorkTimeState;
// Needed for State as a test data column in removeItem_data(). The macro has to stand at global
// scope, which is why the one for the row list follows the anonymous namespace.
Q_DECLARE_METATYPE(State)

namespace {
// One work-time of a totals case: seconds, base, fixed rate, currency.
struct Row {
    float seconds;
    // An hourly rate while fixed is false, otherwise the whole sum: 250 counts as 250 for 60
    // seconds as for 7200.
    float base;
    bool fixed;
    QString currency;
};
} // namespace
Q_DECLARE_METATYPE(QList<Row>)

class TimeRecordQueriesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_hooks = std::make_unique<ModelFakeHooks>();
        CurrencyController::setSharedCurrencyController(std::make_unique<CurrencyController>());
        // One CHF converts to 2 EUR, the rate behind the converted totals below.
        CurrencyController::sharedCurrencyController()->appendItem(
            std::make_shared<CurrencyItem>(u"CHF"_qs, u"EUR"_qs, 2.0));
        m_timeline = context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
    }

    void cleanup()
    {
        // Taken down in the reverse order of init(), so the store goes last.
        CurrencyController::setSharedCurrencyController(nullptr);
        m_hooks.reset();
        m_store.reset();
    }

    void totals_data()
    {
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<float>("revenue");
        const QString eur = u"EUR"_qs;
        // 1800 seconds at 60 an hour are 30, twice, plus 60 for the full hour: 120.
        QTest::newRow("hourly") << QList<Row> { { 1800, 60, false, eur }, { 1800, 60, false, eur },
            { 3600, 60, false, eur } }
                                << eur << 7200.0 << 120.0f;
        // The CHF row earns 30, which converts to 60 EUR; with 30 and 60 more the total is 150.
        QTest::newRow("second currency converted")
            << QList<Row> { { 1800, 60, false, u"CHF"_qs }, { 1800, 60, false, eur }, { 3600, 60, false, eur } } << eur
            << 7200.0 << 150.0f;
        // XYZ has no rate, so its 60 is added unchanged to the other 60.
        QTest::newRow("no known rate counts 1")
            << QList<Row> { { 3600, 60, false, u"XYZ"_qs }, { 3600, 60, false, eur } } << eur << 7200.0 << 120.0f;
        QTest::newRow("fixed") << QList<Row> { { 60, 250, true, eur }, { 7200, 250, true, eur } } << eur << 7260.0
                               << 500.0f;
        // An empty currency means the default one.
        QTest::newRow("default currency")
            << QList<Row> { { 3600, 10, false, u"CHF"_qs } } << QString() << 3600.0 << 20.0f;
    }

    void totals()
    {
        QFETCH(QList<Row>, rows);
        QFETCH(QString, currency);
        QFETCH(double, seconds);
        QFETCH(float, revenue);
        // Matters to the row with an empty currency, where 10 CHF must come out as 20 EUR.
        UserDefaults::standardUserDefaults()->setObject(u"EUR"_qs, ModelDefaultsKeys::DefaultCurrency);
        for (const Row &row : rows) {
            TimeRecordMO *r = record(Clock::now().addSecs(-7200), row.seconds);
            r->setRevenueBase(row.base);
            r->setRevenueFixed(row.fixed);
            r->setCurrency(row.currency);
        }
        // Neither a soft-deleted one nor one of another timeline counts.
        record(Clock::now(), 999)->setDefunct(true);
        // Both extra records are 999 seconds long, so one slipping through the conditions would
        // show in the total of seconds.
        auto other = context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        record(Clock::now(), 999)->setTimeline(other);

        // None of the rows adds up to -1, so this start value shows whether the call wrote its
        // result.
        float total = -1;
        // The timeline goes in as a ManagedObject pointer because a variant remembers the exact
        // pointer type it was given.
        const QList<Predicate> conditions { Predicate::equal(ModelKeys::defunct, false),
            Predicate::equal(ModelKeys::timeline, QVariant::fromValue<ManagedObject *>(m_timeline)) };
        // The unsaved work-times count: the totals save first.
        QCOMPARE(TimeRecordMO::durationForPredicateArray(conditions, &total, currency, context()), seconds);
        QCOMPARE(total, revenue);
        QVERIFY(!context()->hasChanges());
    }

    // When the save that precedes a total fails, the call returns 0, leaves the revenue argument
    // alone, presents one error and keeps the pending changes. The first record is already saved
    // with 3600 seconds and a revenue of 60, so a total computed anyway would be noticed.
    void totalsReportAFailedSave()
    {
        record(Clock::now().addSecs(-3600), 3600)->setRevenueBase(60);
        QVERIFY(m_store->save());
        // A full disk: the next save cannot write.
        SqliteDatabase &db = context()->persistentStoreCoordinator()->database();
        // The checkpoint comes before the page count is read. That count then becomes the limit,
        // so the database cannot grow past its present size.
        QVERIFY(context()->persistentStoreCoordinator()->checkpoint());
        const qint64 pages = db.scalar(u"PRAGMA page_count"_qs)->toLongLong();
        QVERIFY(db.exec(u"PRAGMA max_page_count = "_qs + QString::number(pages)));
        // Fifty notes of 4000 characters make 200000 in all, which need new pages.
        for (int i = 0; i < 50; ++i)
            record(Clock::now(), 60)->setNote(QString(4000, u'y'));

        float revenue = -1;
        QCOMPARE(TimeRecordMO::durationForPredicateArray({}, &revenue, u"EUR"_qs, context()), 0.0);
        QCOMPARE(revenue, -1.0f);
        QCOMPARE(m_store->presenter().errors.size(), 1);
        QVERIFY(context()->hasChanges());
    }

    void queries()
    {
        TimeRecordMO *oldest = record(Clock::now().addSecs(-3000), 60);
        TimeRecordMO *idle = record(Clock::now().addSecs(-2000), 60);
        idle->setCState(State::Idle);
        TimeRecordMO *idleLater = record(Clock::now().addSecs(-1000), 60);
        idleLater->setCState(State::Idle);
        TimeRecordMO *deleted = record(Clock::now(), 60);
        deleted->setCState(State::Idle);
        // The newest record by start, yet soft-deleted, so it must be missing from the idle and
        // newest lists.
        deleted->setDefunct(true);

        // Idle records come oldest first, the newest list the other way round.
        QCOMPARE(
            TimeRecordMO::arrayWithIdleTimeRecordsInContext(context()), (QList<TimeRecordMO *> { idle, idleLater }));
        QCOMPARE(TimeRecordMO::arrayWithNewestTimeRecordsInContext(context(), 0, 2),
            (QList<TimeRecordMO *> { idleLater, idle }));
        // Skips two records and takes up to five, which leaves just the oldest.
        QCOMPARE(TimeRecordMO::arrayWithNewestTimeRecordsInContext(context(), 2, 5), QList<TimeRecordMO *> { oldest });
        // This query does not hide soft-deleted records by itself; callers who want them left out
        // must say so in the predicate.
        QCOMPARE(TimeRecordMO::arrayWithTimeRecordsForPredicate(Predicate::equal(ModelKeys::defunct, true), context()),
            QList<TimeRecordMO *> { deleted });
    }

    void newestAdditions()
    {
        auto meetings = context()->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        auto reminder = context()->insertNewObject<AdditionReminderMO>(AdditionReminderMO::EntityName);
        auto event = context()->insertNewObject<AdditionEventMO>(AdditionEventMO::EntityName);
        auto tooOld = context()->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        // Links an addition to a new work-time as its main one; the start of that work-time
        // decides how recent the use is.
        const auto on = [this](AdditionMO *addition, TimeRecordMO::MainAdditionType type, qint64 secondsAgo) {
            TimeRecordMO *r = record(Clock::now().addSecs(-secondsAgo), 60);
            r->addAdditionsObject(addition);
            r->setMainAdditionType(type);
        };
        on(meetings, TimeRecordMO::MainAdditionType::Context, 100);
        on(reminder, TimeRecordMO::MainAdditionType::Reminder, 200);
        // A second use of the same addition must not list it twice.
        on(meetings, TimeRecordMO::MainAdditionType::Context, 300);
        on(event, TimeRecordMO::MainAdditionType::Event, 400);
        on(tooOld, TimeRecordMO::MainAdditionType::Context, 240100);

        // Newest first, the meetings at 100 seconds and the reminder at 200 remain. The event at
        // 400 and the context at 240100 seconds are left out.
        const QList<QObject *> newest = TimeRecordMO::arrayWithNewestAdditionsInContext(context(), 7);
        QCOMPARE(newest.size(), 2);
        QCOMPARE(newest.first(), meetings);
        // The context is returned as itself but the reminder inside the fake's countable item, so
        // the wrapped object is what gets compared.
        auto item = qobject_cast<ModelFakeCountableItem *>(newest.last());
        QVERIFY(item);
        QCOMPARE(item->wrapped, reminder);
    }

    void representationStringFindsTheWorkTimeAgain()
    {
        TimeRecordMO *r = record(Clock::now(), 60);
        // Saved first, so that the string names a record the store holds.
        QVERIFY(m_store->save());
        const QString text = r->representationString();
        QVERIFY(text.startsWith(u"x-vorlo://"));
        QCOMPARE(TimeRecordMO::timeRecordForRepresentationString(text), r);
        // Empty text, another store's identity and plain words each give null.
        QVERIFY(!TimeRecordMO::timeRecordForRepresentationString(QString()));
        QVERIFY(!TimeRecordMO::timeRecordForRepresentationString(u"x-vorlo://other-store/TimeRecord/p1"_qs));
        QVERIFY(!TimeRecordMO::timeRecordForRepresentationString(u"not an identity"_qs));
    }

    void itemMenu_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("first");
        QTest::newRow("counting") << 0 << u"Stop Counting"_qs;
        QTest::newRow("stopped") << 1 << u"Start Counting"_qs;
        QTest::newRow("idle") << 2 << u"Resolve Idle"_qs;
        // A state outside the known three gets no counting or idle entry, so Show Info comes
        // first.
        QTest::newRow("unknown state") << 5 << u"Show Info"_qs;
    }

    void itemMenu()
    {
        QFETCH(int, state);
        QFETCH(QString, first);
        TimeRecordMO *r = record(Clock::now(), 60);
        // Written through the key as a plain int, so that a number such as 5 can be tried too.
        r->setValue(ModelKeys::cState, state);
        const ListItemMenu menu = r->menuForItem();
        QCOMPARE(menu.title, u"Item Menu"_qs);
        QCOMPARE(menu.entries.first().title, first);
        QCOMPARE(menu.entries.last().title, u"Delete Work-time"_qs);
        QCOMPARE(menu.entries.last().action, ListItemActions::removeListItem);
    }

    void itemMenuOffersTheMainAdditionsEntries()
    {
        TimeRecordMO *r = record(Clock::now(), 60);
        auto meetings = context()->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        // Must be set beforehand, or the check at the end that it was cleared would prove nothing.
        meetings->setFavorite(true);
        r->addAdditionsObject(meetings);
        r->setMainAdditionType(TimeRecordMO::MainAdditionType::Context);
        const ListItemMenu menu = r->menuForItem();
        // Three entries of the work-time's own, a separator at index 3, then the single entry of
        // the addition.
        QCOMPARE(menu.entries.size(), 5);
        QCOMPARE(menu.entries.at(3).type, ListItemMenuEntry::Type::Separator);
        QCOMPARE(menu.entries.at(4).title, meetings->menuItemsForAddition().first());
        // Tags count from 1: the addition's first item, index 0, carries tag 1, and the same
        // number goes back to additionMenuActionForTag().
        QCOMPARE(menu.entries.at(4).tag, 1);
        QCOMPARE(menu.entries.at(4).action, ListItemActions::additionMenuAction);
        // The tag reaches the addition: the context's entry takes it out of the main list.
        r->additionMenuActionForTag(1);
        QVERIFY(!meetings->favorite());
    }

    void removeItem_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("removed");
        // A counting work-time refuses removal: one beep, no notification, and the linked event
        // stays. A stopped one is marked defunct, its event is removed through the extension and
        // one notification goes out.
        QTest::newRow("counting") << State::Counting << false;
        QTest::newRow("stopped") << State::Stopped << true;
    }

    void removeItem()
    {
        QFETCH(State, state);
        QFETCH(bool, removed);
        auto calendar = std::make_shared<ModelFakeExtension>();
        m_hooks->engine->extensions.insert(u"calendar"_qs, calendar);
        TimeRecordMO *r = record(Clock::now(), 60);
        r->setCState(state);
        // The extension ID on the link has to match the key under which the fake was registered
        // above, or the removal could not reach it.
        auto link = context()->insertNewObject<ExtensionIdentifierMO>(ExtensionIdentifierMO::EntityName);
        link->setExtensionID(u"calendar"_qs);
        link->setIdentifier(u"event-1"_qs);
        link->setTimeRecord(r);
        // The observer is added after the setup, so only what removeItem() sets off is counted.
        // Its lambda holds a reference to this local.
        int posts = 0;
        QObject owner;
        NotificationCenter::defaultCenter()->addObserver(
            &owner, ModelNotifications::ModelChangedNotification, r, [&posts](const Notification &) { ++posts; });

        QCOMPARE(r->removeItem(), removed);
        QCOMPARE(r->defunct(), removed);
        QCOMPARE(calendar->removed, removed ? QStringList { u"event-1"_qs } : QStringList {});
        QCOMPARE(posts, removed ? 1 : 0);
        QCOMPARE(m_hooks->beep->beeps, removed ? 0 : 1);
    }

    void endTick_data()
    {
        QTest::addColumn<int>("minutesBeforeDayEnd");
        QTest::addColumn<float>("tick");
        // One hour is 38 ticks, so eight hours are 8 x 38 = 304. Nine hours would be 342 but give
        // -1 instead, and without a working day the result is 0.
        QTest::newRow("an hour") << 60 << 38.0f;
        QTest::newRow("eight hours") << 480 << 304.0f;
        QTest::newRow("nine hours") << 540 << -1.0f;
        QTest::newRow("no working day") << -1 << 0.0f;
    }

    void endTick()
    {
        QFETCH(int, minutesBeforeDayEnd);
        QFETCH(float, tick);
        // Started 600 seconds ago and 600 long, the record ends exactly now, so the table's
        // minutes hold from its end as well as from the clock.
        TimeRecordMO *r = record(Clock::now().addSecs(-600), 600);
        // The row with -1 leaves dayEnd unset.
        if (minutesBeforeDayEnd >= 0)
            m_hooks->engine->dayEnd = Clock::now().addSecs(minutesBeforeDayEnd * 60);
        QVERIFY(qAbs(r->endTick() - tick) < 0.01f);
    }

    void rowTexts()
    {
        TimeRecordMO *r = record(Clock::now(), 0);
        r->setTitle(u"Letters"_qs);
        QCOMPARE(r->cellIdentifier(), u"listCell"_qs);
        QCOMPARE(r->listTitle(), u"Letters"_qs);
        QCOMPARE(r->searchString(), u"Letters"_qs);
        QCOMPARE(r->subText2(), QString());
        // No placeholder for a work-time of no length.
        const QVariantMap units { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
            { FormatOptions::UnitsFormat, u"wk:day:hr:min:sec"_qs } };
        QCOMPARE(r->subText3(), Formatting::stringForDuration(0, units));
        // Even a work-time of no length gets a width.
        QCOMPARE(r->widthTick(), 5.0f);
        QCOMPARE(r->imageRightButton(), u"play"_qs);
        // No main addition type was set, so image and kind are those of an interruption.
        QCOMPARE(r->image(), u"additionInterruption"_qs);
        QCOMPARE(r->timeRecordKind(), u"Interruption"_qs);
        QCOMPARE(r->revenueLabelString(), u"hourly rate:"_qs);
        QCOMPARE(r->billedString(), u"Billable"_qs);
        QCOMPARE(r->billedLabel(), u"Mark as billed"_qs);
        // The texts above belong to a stopped record; counting swaps the button's image and
        // replaces the end date by a word.
        r->setCState(State::Counting);
        QCOMPARE(r->imageRightButton(), u"stop"_qs);
        QCOMPARE(r->endDateDateString(), u"counting..."_qs);
        // 125 seconds are 2 minutes and 5 seconds, with the seconds padded to two digits.
        QCOMPARE(TimeRecordMO::minSecTimeStringForSeconds(125), u"2:05"_qs);
        QCOMPARE(r->operationValue(u"subText3"_qs), QVariant(r->subText3()));
        QVERIFY(!r->operationValue(u"noSuchKey"_qs));
    }

private:
    ManagedObjectContext *context() const { return m_store->context(); }

    TimeRecordMO *record(const QDateTime &start, float seconds)
    {
        auto record = context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setCStartDate(start);
        record->setCDuration(seconds);
        // Stopped, so that cDuration() keeps the given seconds. Tests that need another state or
        // timeline set it afterwards.
        record->setCState(State::Stopped);
        record->setTimeline(m_timeline);
        return record;
    }

    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<ModelFakeHooks> m_hooks;
    // Made anew by init() in the current store, so it must not be used past cleanup().
    TimelineMO *m_timeline = nullptr;
};

QTEST_GUILESS_MAIN(TimeRecordQueriesTest)
#include "TimeRecordQueriesTest.moc"
