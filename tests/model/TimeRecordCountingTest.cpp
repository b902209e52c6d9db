/*
 * Takes work-times through their life against a store and fake hooks: starting on a text, an item,
 * an addition or an older work-time, stopping in different modes, and gaining places and journeys.
 * A start reads the current timeline from the fake engine and two preferences, and stops the
 * work-times it replaces. The fakes note what they were told, and the tests compare that with the
 * stored values. Lengths come out exact because time passes when a test moves the manual clock.
 * `init` and `cleanup` frame each data row as well, so a row has its own store and fakes.
 */
#include "model/AdditionContextMO.h"
#include "model/AdditionEventMO.h"
#include "model/AdditionJourneyMO.h"
#include "model/AdditionLocationMO.h"
#include "model/AdditionReminderMO.h"
#include "model/AdditionThingsMO.h"
#include "model/LocationMO.h"
#include "model/ModelKeys.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/ModelNotifications.h"
#include "support/ModelFakeHooks.h"
#include "support/ModelFakeHostInformation.h"
#include "support/ModelStoreFixture.h"

#include <QTest>

using Kind = CountableItemInterface::Kind;
using StopMode = TimeRecordMO::StopMode;
using State = TimeRecordMO::WorkTimeState;
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(StopMode)
Q_DECLARE_METATYPE(State)

class TimeRecordCountingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_hooks = std::make_unique<ModelFakeHooks>();
        // With location off, a start leaves no request for a place pending; tests about places
        // turn it on before they start.
        m_hooks->location->isActivated = false;
        auto host = std::make_unique<ModelFakeHostInformation>();
        host->user = QStringLiteral("ada");
        host->host = QStringLiteral("desk");
        HostInformation::setShared(std::move(host));
        // With these values a start on an item takes the item's timeline, and work-times on other
        // timelines go on counting. Tests of the opposite set the preference themselves.
        UserDefaults::standardUserDefaults()->registerDefaults(
            { { QStringLiteral("UseSelectedTimeline"), false }, { QStringLiteral("multiTimelineTracking"), true } });
        // Needs the store to exist. The rate of 50 EUR differs from the rates tests give to other
        // timelines, which shows where a record's rate came from.
        m_current = timeline(QStringLiteral("Current"), 50, QStringLiteral("EUR"));
        m_hooks->engine->current = m_current;
    }

    void cleanup()
    {
        // The fakes go before the store: the engine holds plain pointers to a timeline and to
        // records made in the store's context.
        HostInformation::setShared(nullptr);
        m_hooks.reset();
        m_store.reset();
    }

    void startTakesTheCurrentTimelineAndRecordsWhoAndWhere()
    {
        TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(QStringLiteral("Write letters"), context());
        QVERIFY(record);
        QCOMPARE(record->title(), QStringLiteral("Write letters"));
        QCOMPARE(record->cState(), State::Counting);
        // Exact equality works because the clock stands still until a test moves it.
        QCOMPARE(record->cStartDate(), Clock::now());
        QVERIFY(ModelObject::isBuidShaped(record->buid()));
        QCOMPARE(record->timeline(), m_current);
        QCOMPARE(record->revenueBase(), 50.0f);
        QCOMPARE(record->currency(), QStringLiteral("EUR"));
        QVERIFY(!record->revenueFixed());
        const QVariantMap info { { TimeRecordMO::UserNameKey, QStringLiteral("ada") },
            { TimeRecordMO::HostNameKey, QStringLiteral("desk") } };
        QCOMPARE(record->additionalInfo(), info);

        // Without a current timeline the work-time still starts, without timeline and rate.
        m_hooks->engine->current = nullptr;
        // The cast selects the overload for objects. A null item is allowed: the record gets the
        // default title and, with no current timeline, a rate of 0.
        TimeRecordMO *orphan = TimeRecordMO::startCountingWithAddition(static_cast<QObject *>(nullptr), context());
        QCOMPARE(orphan->title(), TimeRecordMO::DefaultTitle);
        QVERIFY(!orphan->timeline());
        QCOMPARE(orphan->revenueBase(), 0.0f);
    }

    void startStopsTheRunningOnes_data()
    {
        QTest::addColumn<bool>("multiTimeline");
        QTest::addColumn<bool>("otherTimelineStops");
        // When timelines are tracked separately, starting in B leaves the work-times of the first
        // timeline counting; otherwise it stops them.
        QTest::newRow("per timeline") << true << false;
        QTest::newRow("all timelines") << false << true;
    }

    void startStopsTheRunningOnes()
    {
        QFETCH(bool, multiTimeline);
        QFETCH(bool, otherTimelineStops);
        UserDefaults::standardUserDefaults()->setBool(multiTimeline, QStringLiteral("multiTimelineTracking"));
        TimelineMO *other = timeline(QStringLiteral("B"), 10, QStringLiteral("USD"));
        TimeRecordMO *a1 = TimeRecordMO::startCountingWithAddition(QStringLiteral("a1"), context());
        m_store->env().advance(60);
        // Made without the start operation, which would have stopped a1. Now two work-times count
        // on one timeline, and a single start has to end both.
        TimeRecordMO *a2 = running(QStringLiteral("a2"), m_current);
        m_hooks->engine->current = other;
        TimeRecordMO *b = TimeRecordMO::startCountingWithAddition(QStringLiteral("b"), context());
        QCOMPARE(b->timeline(), other);
        QCOMPARE(a1->cState(), otherTimelineStops ? State::Stopped : State::Counting);
        m_store->env().advance(600);
        m_hooks->engine->current = m_current;

        TimeRecordMO *a3 = TimeRecordMO::startCountingWithAddition(QStringLiteral("a3"), context());
        // Each ends exactly where the work-time that replaced it begins.
        const QDateTime replacedAt = otherTimelineStops ? b->cStartDate() : a3->cStartDate();
        // Tracked per timeline, a3 ends them: a1 after 660 s, a2 after 600 s. Otherwise b has
        // ended them already: a1 after 60 s, a2 after 0 s, as b and a2 begin at the same moment.
        for (TimeRecordMO *stopped : { a1, a2 }) {
            QCOMPARE(stopped->cState(), State::Stopped);
            QCOMPARE(stopped->endDate(), replacedAt);
            QVERIFY(m_hooks->engine->publishedStops.contains(stopped));
            QVERIFY(m_hooks->engine->removedFromCounting.contains(stopped));
        }
        QCOMPARE(b->cState(), otherTimelineStops ? State::Stopped : State::Counting);
        if (otherTimelineStops)
            QCOMPARE(b->endDate(), a3->cStartDate());
        QCOMPARE(a3->cState(), State::Counting);
    }

    void aReplacedWorkTimeThatStartedLaterGetsNoNegativeLength()
    {
        TimeRecordMO *later = running(QStringLiteral("later"), m_current);
        // Ending this one at the new start would give -300 s. The stop stores 0 instead, and the
        // new work-time begins regardless.
        later->setCStartDate(Clock::now().addSecs(300));
        TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(QStringLiteral("now"), context());
        QCOMPARE(later->cState(), State::Stopped);
        QCOMPARE(later->storedDuration(), 0.0f);
        QCOMPARE(record->cState(), State::Counting);
    }

    void startOnItems_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("entity");
        QTest::addColumn<int>("mainType");
        QTest::addColumn<bool>("snapshotAndTold");
        // The last column is true for the kinds whose item is told which addition the record took;
        // a place and a proposal are not told.
        QTest::newRow("reminder") << Kind::Reminder << AdditionReminderMO::EntityName << 1 << true;
        QTest::newRow("event") << Kind::Event << AdditionEventMO::EntityName << 2 << true;
        QTest::newRow("things") << Kind::Things << AdditionThingsMO::EntityName << 6 << true;
        QTest::newRow("place") << Kind::Location << AdditionLocationMO::EntityName << 3 << false;
        // An empty entity name leads to an item without an addition, hence main type 0.
        QTest::newRow("proposal") << Kind::NewWorkTime << QString() << 0 << false;
    }

    void startOnItems()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, entity);
        QFETCH(int, mainType);
        QFETCH(bool, snapshotAndTold);
        AdditionMO *addition = nullptr;
        if (!entity.isEmpty()) {
            addition = qobject_cast<AdditionMO *>(context()->insertNewObject(entity));
            // A place lends the record the title of its location, so the record is expected to be
            // called Office and not Item title.
            if (auto place = qobject_cast<AdditionLocationMO *>(addition)) {
                auto location = context()->insertNewObject<LocationMO>(LocationMO::EntityName);
                location->setTitle(QStringLiteral("Office"));
                place->setLocation(location);
            }
        }
        // A previous work-time on the item sets timeline, rate and currency.
        TimelineMO *earlier = timeline(QStringLiteral("T"), 80, QStringLiteral("USD"));
        // The state is set directly, since the test needs a finished predecessor and not the
        // effects of a stop. Through the shared addition the start finds 80 USD; the proposal has
        // no such link and falls back to the current timeline's 50 EUR.
        if (addition) {
            TimeRecordMO *previous = running(QStringLiteral("old"), earlier);
            previous->setCState(State::Stopped);
            previous->addAdditionsObject(addition);
        }
        // Switched on just before the start, so the pending count at the end measures that start.
        m_hooks->location->isActivated = true;

        ModelFakeCountableItem item(kind, QStringLiteral("Item title"), addition);
        TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(&item, context());

        QCOMPARE(record->mainAdditionType(), mainType);
        QCOMPARE(record->title(), kind == Kind::Location ? QStringLiteral("Office") : QStringLiteral("Item title"));
        QCOMPARE(record->additions().contains(addition), addition != nullptr);
        QCOMPARE(item.toldAddition, snapshotAndTold ? addition : nullptr);
        QCOMPARE(record->timeline(), addition ? earlier : m_current);
        QCOMPARE(record->revenueBase(), addition ? 80.0f : 50.0f);
        QCOMPARE(record->currency(), addition ? QStringLiteral("USD") : QStringLiteral("EUR"));
        // The start asks for the place on every item but a place.
        QCOMPARE(m_hooks->location->pending.size(), kind == Kind::Location ? 0 : 1);
    }

    void startOnContextWithSelectedTimeline_data()
    {
        QTest::addColumn<bool>("useSelected");
        QTest::newRow("item's timeline") << false;
        QTest::newRow("selected timeline") << true;
    }

    void startOnContextWithSelectedTimeline()
    {
        QFETCH(bool, useSelected);
        // When this is on, the current timeline wins over the one the item was last used with.
        UserDefaults::standardUserDefaults()->setBool(useSelected, QStringLiteral("UseSelectedTimeline"));
        auto contextAddition = context()->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        contextAddition->setTitle(QStringLiteral("Meetings"));
        TimelineMO *earlier = timeline(QStringLiteral("T"), 80, QStringLiteral("USD"));
        TimeRecordMO *previous = running(QStringLiteral("old"), earlier);
        previous->addAdditionsObject(contextAddition);
        previous->stopCountingWithDuration(TimeRecordMO::DurationUpToNow, StopMode::User);

        TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(contextAddition, context());
        QCOMPARE(record->title(), QStringLiteral("Meetings"));
        QCOMPARE(record->mainAdditionType(), 5);
        QCOMPARE(record->mainAddition(), contextAddition);
        QCOMPARE(record->timeline(), useSelected ? m_current : earlier);
        // Rate and currency go with the chosen timeline, 50 EUR or 80 USD, and not with the
        // previous work-time when the two differ.
        QCOMPARE(record->revenueBase(), useSelected ? 50.0f : 80.0f);
        QCOMPARE(record->currency(), useSelected ? QStringLiteral("EUR") : QStringLiteral("USD"));
    }

    void continueCarriesOverContentButNoPlaces()
    {
        TimelineMO *earlier = timeline(QStringLiteral("T"), 80, QStringLiteral("USD"));
        TimeRecordMO *old = running(QStringLiteral("Report"), earlier);
        old->setNote(QStringLiteral("note"));
        old->setUrl(QStringLiteral("https://example.org"));
        old->setRevenueFixed(true);
        old->setMainAdditionType(TimeRecordMO::MainAdditionType::Reminder);
        auto reminder = context()->insertNewObject<AdditionReminderMO>(AdditionReminderMO::EntityName);
        // The reminder has to reach the new record, and the journey has to stay behind.
        auto journey = context()->insertNewObject<AdditionJourneyMO>(AdditionJourneyMO::EntityName);
        old->addAdditionsObject(reminder);
        old->addAdditionsObject(journey);
        old->stopCountingWithDuration(TimeRecordMO::DurationUpToNow, StopMode::User);

        TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(old, context());
        QCOMPARE(record->title(), QStringLiteral("Report"));
        QCOMPARE(record->note(), QStringLiteral("note"));
        QCOMPARE(record->url(), QStringLiteral("https://example.org"));
        QVERIFY(record->revenueFixed());
        QCOMPARE(record->mainAdditionType(), 1);
        QCOMPARE(record->additions(), QList<AdditionMO *> { reminder });
        QCOMPARE(record->timeline(), earlier);
        QCOMPARE(record->revenueBase(), 80.0f);
        QCOMPARE(record->currency(), QStringLiteral("USD"));
        // Carrying over shares the reminder instead of moving it, so the old record keeps both
        // additions.
        QCOMPARE(old->additions().size(), 2);
    }

    void continueWithoutAdditionMakesAFavouriteContext()
    {
        // This record has no addition. Continuing it creates a context named after it and attaches
        // the same object to the old and the new record, which links the two from then on.
        TimeRecordMO *old = running(QStringLiteral("Call"), m_current);
        old->stopCountingWithDuration(TimeRecordMO::DurationUpToNow, StopMode::User);
        QList<QObject *> posted;
        // Declared after the list and so destroyed before it; the observer's lambda refers to that
        // local list.
        QObject owner;
        NotificationCenter::defaultCenter()->addObserver(&owner, ModelNotifications::ModelChangedNotification, nullptr,
            [&posted](const Notification &note) { posted.append(note.object.data()); });

        TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(old, context());
        auto call = qobject_cast<AdditionContextMO *>(record->mainAddition());
        QVERIFY(call);
        QCOMPARE(call->title(), QStringLiteral("Call"));
        QVERIFY(call->favorite());
        QCOMPARE(old->mainAddition(), call);
        QCOMPARE(old->mainAdditionType(), 5);
        QCOMPARE(record->mainAdditionType(), 5);
        QVERIFY(posted.contains(record));
    }

    void stopModes_data()
    {
        QTest::addColumn<StopMode>("mode");
        QTest::addColumn<float>("duration");
        QTest::addColumn<State>("state");
        QTest::addColumn<float>("stored");
        QTest::addColumn<bool>("reported");
        // Started 600 s ago with 100 s stored by the engine's last tick.
        QTest::newRow("user, up to now") << StopMode::User << -1.0f << State::Stopped << 600.0f << true;
        // Idle and Launch leave the record in the Idle state and publish no stop; User and
        // IdleResolved finish it and publish one.
        QTest::newRow("idle, up to now") << StopMode::Idle << -1.0f << State::Idle << 600.0f << false;
        QTest::newRow("resolved, kept") << StopMode::IdleResolved << -2.0f << State::Stopped << 100.0f << true;
        QTest::newRow("launch, kept") << StopMode::Launch << -2.0f << State::Idle << 100.0f << false;
        QTest::newRow("given length") << StopMode::User << 42.0f << State::Stopped << 42.0f << true;
        // -1 and -2 are special values, for up to now and for keeping the stored length. Another
        // negative number, such as -1.5, is taken as a length and raised to 0.
        QTest::newRow("negative length") << StopMode::User << -1.5f << State::Stopped << 0.0f << true;
    }

    void stopModes()
    {
        QFETCH(StopMode, mode);
        QFETCH(float, duration);
        QFETCH(State, state);
        QFETCH(float, stored);
        QFETCH(bool, reported);
        TimeRecordMO *record = running(QStringLiteral("r"), m_current);
        // 100 s stored against 600 s elapsed tells whether the stop worked out the length anew or
        // kept it.
        record->setCDuration(100);
        m_store->env().advance(600);
        QVERIFY(record->stopCountingWithDuration(duration, mode));
        QCOMPARE(record->cState(), state);
        QCOMPARE(record->storedDuration(), stored);
        // The record leaves counting in each mode, published or not, and just once: the list must
        // hold it alone.
        QCOMPARE(m_hooks->engine->removedFromCounting, QList<TimeRecordMO *> { record });
        QCOMPARE(m_hooks->engine->publishedStops.contains(record), reported);
    }

    void stopAfterTheClockWentBackStoresNoNegativeLength()
    {
        TimeRecordMO *record = running(QStringLiteral("r"), m_current);
        // One hour before the start, so the plain difference would be -3600 s.
        m_store->env().clock()->setDateTime(Clock::now().addSecs(-3600));
        record->stopCountingWithDuration(TimeRecordMO::DurationUpToNow, StopMode::User);
        QCOMPARE(record->storedDuration(), 0.0f);
    }

    void stopAdjustsEvents_data()
    {
        QTest::addColumn<int>("adjustment");
        QTest::addColumn<bool>("eventKnown");
        QTest::newRow("event takes the work-time's times") << 1 << true;
        QTest::newRow("work-time takes the event's times") << 2 << true;
        QTest::newRow("event gone") << 2 << false;
    }

    void stopAdjustsEvents()
    {
        QFETCH(int, adjustment);
        QFETCH(bool, eventKnown);
        m_hooks->sources->adjustment = static_cast<AdditionSourcesInterface::EventAdjustment>(adjustment);
        // An event of 30 minutes that began two hours before the work-time, so its times cannot be
        // mistaken for the record's.
        const QDateTime eventStart = Clock::now().addSecs(-7200);
        if (eventKnown)
            m_hooks->sources->eventTimes
                = AdditionSourcesInterface::EventTimes { eventStart, eventStart.addSecs(1800) };
        TimeRecordMO *record = running(QStringLiteral("r"), m_current);
        auto event = context()->insertNewObject<AdditionEventMO>(AdditionEventMO::EntityName);
        record->addAdditionsObject(event);
        record->setMainAdditionType(TimeRecordMO::MainAdditionType::Event);
        // Read before the stop, which may replace the start by the event's.
        const QDateTime start = record->cStartDate();
        m_store->env().advance(600);

        record->stopCountingWithDuration(TimeRecordMO::DurationUpToNow, StopMode::User);
        // With 1 the event is given the record's start and its 600 s. With 2 the record moves to
        // the event's start and takes its 1800 s, or keeps its own start and 600 s when no event
        // times are found.
        if (adjustment == 1) {
            QCOMPARE(m_hooks->sources->savedEventTimes.size(), 1);
            QCOMPARE(m_hooks->sources->savedEventTimes.first().start, start);
            QCOMPARE(m_hooks->sources->savedEventTimes.first().end, start.addSecs(600));
        } else {
            QVERIFY(m_hooks->sources->savedEventTimes.isEmpty());
            QCOMPARE(record->cStartDate(), eventKnown ? eventStart : start);
            QCOMPARE(record->storedDuration(), eventKnown ? 1800.0f : 600.0f);
        }
    }

    void placeAtStart_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("position") << true;
        QTest::newRow("location error") << false;
    }

    void placeAtStart()
    {
        QFETCH(bool, answered);
        // Has to be on before the start, as that is when the place is asked for.
        m_hooks->location->isActivated = true;
        TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(QStringLiteral("r"), context());
        // True while the answer is outstanding and false afterwards, for an error too, so a failed
        // position does not leave the record waiting.
        QVERIFY(record->refreshInformation());
        QVERIFY(
            m_hooks->location->answerLocation(answered ? Result<GeoPoint>(GeoPoint { 52.5, 13.4 })
                                                       : Result<GeoPoint>(Error::make(u"loc"_qs, 1, u"no fix"_qs))));
        QVERIFY(!record->refreshInformation());
        QCOMPARE(record->additionWithClassName(QStringLiteral("AdditionLocationMO")) != nullptr, answered);
    }

    void journeyAtTheEnd_data()
    {
        QTest::addColumn<double>("metresNorth");
        QTest::addColumn<double>("radius");
        QTest::addColumn<bool>("journey");
        // 15 m is beyond the radius of 10 and still makes no journey, so leaving the radius is not
        // enough over a short distance. The other two rows differ in the radius alone.
        QTest::newRow("15 m, radius 10: noise") << 15.0 << 10.0 << false;
        QTest::newRow("500 m, radius 100") << 500.0 << 100.0 << true;
        QTest::newRow("500 m, radius 1000") << 500.0 << 1000.0 << false;
    }

    void journeyAtTheEnd()
    {
        QFETCH(double, metresNorth);
        QFETCH(double, radius);
        QFETCH(bool, journey);
        m_hooks->location->isActivated = true;
        m_hooks->location->placeRadius = radius;
        TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(QStringLiteral("r"), context());
        // The end point differs in latitude only, so its distance is the one in the table: 500 m
        // become 500 / 111195, about 0.0045 degrees.
        const GeoPoint start { 52.5, 13.4 };
        QVERIFY(m_hooks->location->answerLocation(start));
        record->stopCountingWithDuration(TimeRecordMO::DurationUpToNow, StopMode::User);

        // Called on the stopped record: the second position is then measured against the one from
        // the start to decide on a journey.
        record->addCurrentLocation();
        QVERIFY(record->refreshInformation());
        // One degree of latitude is about 111.2 km.
        QVERIFY(
            m_hooks->location->answerLocation(GeoPoint { start.latitude + metresNorth / 111195.0, start.longitude }));
        QVERIFY(!record->refreshInformation());
        QCOMPARE(record->additionWithClassName(QStringLiteral("AdditionJourneyMO")) != nullptr, journey);
    }

private:
    ManagedObjectContext *context() const { return m_store->context(); }

    TimelineMO *timeline(const QString &title, float rate, const QString &currency)
    {
        auto timeline = context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        timeline->setTitle(title);
        timeline->setRevenuePerHour(rate);
        timeline->setCurrency(currency);
        return timeline;
    }

    // A work-time counting since now, made without the start operation.
    TimeRecordMO *running(const QString &title, TimelineMO *timeline)
    {
        // Stops no other work-time and asks for no place, which lets a test build states that a
        // start would prevent. The timeline must not be null, since rate and currency are copied
        // from it here.
        auto record = context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setTitle(title);
        record->setCStartDate(Clock::now());
        record->setCState(State::Counting);
        record->setTimeline(timeline);
        record->setRevenueBase(timeline->revenuePerHour());
        record->setCurrency(timeline->currency());
        return record;
    }

    // Declared before the hooks so that it is destroyed after them, the same order as in
    // `cleanup`.
    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<ModelFakeHooks> m_hooks;
    TimelineMO *m_current = nullptr;
};

QTEST_GUILESS_MAIN(TimeRecordCountingTest)
#include "TimeRecordCountingTest.moc"
