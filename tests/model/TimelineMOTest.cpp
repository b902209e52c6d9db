/*
 * Runs TimelineMO against a store on disk and checks how the current timeline is chosen, what a
 * new one starts with, how totals are summed and how deletion and places show. A fixture built
 * before and dropped after each data row holds the store, its error presenter and the test's event
 * handling. The choice of timeline travels through the user defaults under one key, which the
 * helpers at the end read and write. Rows that need work-times build them with addRecord(), and a
 * table of made-up rates replaces real currency conversion. Where a test restarts the store,
 * objects are found again by id.
 */
#include "model/TimelineMO.h"
#include "model/AdditionContextMO.h"
#include "model/ClientMO.h"
#include "model/ModelKeys.h"
#include "model/RateProvider.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineLocationMO.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/CoreDataController.h"
#include "store/ManagedObjectExtended.h"
#include "store/ModelNotifications.h"
#include "support/LocaleDigits.h"
#include "support/ModelStoreFixture.h"

#include <QColor>
#include <QHash>
#include <QTest>

#include <sqlite3.h>

#include <functional>

namespace {

// Borrowed pointers to the objects of one undo row; the context made them. Qt Test runs a _data
// function before init(), so the edits cannot capture objects and are handed this struct when they
// run.
struct UndoObjects {
    TimelineMO *lineA = nullptr;
    TimelineMO *lineB = nullptr;
    ClientMO *anna = nullptr;
    ClientMO *bea = nullptr;
    TimeRecordMO *record = nullptr;
    TimeRecordMO *other = nullptr;
    AdditionContextMO *call = nullptr;
};
using UndoEdit = std::function<void(const UndoObjects &)>;

// A rate table under the test's control. A pair that was not inserted has no rate, which lets a
// test play the case of an amount that cannot be converted.
class FakeRates : public RateProvider
{
public:
    std::optional<double> knownFactor(const QString &from, const QString &to) override
    {
        // Equal currencies need no entry, so EUR amounts still convert to EUR after the table is
        // cleared.
        if (from == to)
            return 1.0;
        // Keys have a direction: "USD>EUR" says nothing about "EUR>USD", and no inverse is worked
        // out.
        const auto it = rates.constFind(from + u'>' + to);
        if (it == rates.cend())
            return std::nullopt;
        return *it;
    }
    QHash<QString, double> rates;
};

} // namespace

// Lets an edit travel in a QVariant, as addColumn() and QFETCH need. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(UndoEdit)

class TimelineMOTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_store = std::make_unique<ModelStoreFixture>(); }
    void cleanup() { m_store.reset(); }

    void aFreshStoreGetsTheInitialTimeline()
    {
        TimelineMO *current = TimelineMO::currentTimeline();
        QVERIFY(current);
        QCOMPARE(current->title(), u"My Timeline"_qs);
        QCOMPARE(current->buid(), TimelineMO::InitialTimelineBuid);
        QCOMPARE(current->displayPosition(), 1);
        // Creating the timeline also records it as the chosen one.
        QCOMPARE(defaultTimeline(), TimelineMO::InitialTimelineBuid);
        // A second call must find the timeline made by the first; the count of one below would be
        // two if it made another.
        QCOMPARE(TimelineMO::currentTimeline(), current);
        QCOMPARE(TimelineMO::allTimelinesInContext().size(), 1);
        QVERIFY(m_store->presenter().errors.isEmpty());
    }

    void anOldStoreGetsANewIdentity()
    {
        // Asking for the context is enough to create the store file. The test inserts no timeline,
        // so after the restart the store counts as existing although it has none to offer.
        QVERIFY(m_store->context());
        m_store->restart();
        QVERIFY(m_store->controller()->mainQueueContext());
        QVERIFY(m_store->controller()->storeExisted());
        TimelineMO *current = TimelineMO::currentTimeline();
        QVERIFY(current);
        // The fixed identity belongs to a fresh store only; here a generated one is expected.
        QVERIFY(current->buid() != TimelineMO::InitialTimelineBuid);
        QVERIFY(ModelObject::isBuidShaped(current->buid()));
    }

    void currentTimelineResolvesOnlyToALiveOne_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("live") << u"low"_qs << u"low"_qs;
        QTest::newRow("soft-deleted") << u"deleted"_qs << u"high"_qs;
        QTest::newRow("unknown") << u"unknown"_qs << u"high"_qs;
        // An empty string means that no choice is written at all, unlike "unknown", where a
        // well-formed identity is stored that no timeline has.
        QTest::newRow("none") << QString() << u"high"_qs;
    }

    void currentTimelineResolvesOnlyToALiveOne()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QHash<QString, TimelineMO *> byTitle;
        // The deleted timeline has the highest position on purpose. The fallback is the highest
        // live one, so code that forgot to skip deleted timelines would return "deleted" instead
        // of "high".
        for (const auto &[title, position] : {std::pair{u"low"_qs, 1}, {u"high"_qs, 2}, {u"deleted"_qs, 3}}) {
            auto timeline = m_store->context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
            timeline->setTitle(title);
            timeline->setDisplayPosition(position);
            byTitle.insert(title, timeline);
        }
        byTitle.value(u"deleted"_qs)->markDefunct();
        if (!stored.isEmpty())
            setDefaultTimeline(byTitle.contains(stored) ? byTitle.value(stored)->buid() : ModelObject::newBuid());

        TimelineMO *current = TimelineMO::currentTimeline();
        QVERIFY(current);
        QCOMPARE(current->title(), expected);
        // The fallback is written back, so the stored identity no longer points to a deleted or
        // unknown timeline.
        QCOMPARE(defaultTimeline(), current->buid());
    }

    void initialTimelinesAreNumbered_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("title");
        // "my timeline" differs from "My Timeline" only in case, and the expected number is still
        // 1, not 2.
        QTest::newRow("one other") << QStringList{u"My Timeline"_qs, u"Work"_qs, u"my timeline"_qs}
                                   << u"My Timeline 1"_qs;
        QTest::newRow("two others") << QStringList{u"My Timeline"_qs, u"My Timeline 1"_qs} << u"My Timeline 2"_qs;
        QTest::newRow("none") << QStringList{u"Work"_qs} << u"My Timeline"_qs;
    }

    void initialTimelinesAreNumbered()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, title);
        for (const QString &name : existing) {
            auto timeline = m_store->context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
            timeline->setTitle(name);
        }
        TimelineMO *made = TimelineMO::createInitialTimeline(TimelineMO::InitialIdentity::New);
        QVERIFY(made);
        QCOMPARE(made->title(), title);
        // The new position is one past the number of timelines: with three existing ones it is 4.
        // The new timeline also leads the list.
        QCOMPARE(made->displayPosition(), existing.size() + 1);
        QCOMPARE(TimelineMO::allTimelinesInContext().first(), made);
    }

    // The settings file may hold any number: a default rate beyond any real one (an edited or
    // imported file) gives a new timeline no rate, never an infinite one.
    void anImpossibleDefaultRateIsNone_data()
    {
        QTest::addColumn<double>("stored");
        // The largest float is about 3.4e38, so 1e39 would turn into infinity when narrowed. 5e9
        // would fit a float and is refused all the same, so the limit lies well below the range of
        // the type.
        QTest::newRow("beyond single precision") << 1e39;
        QTest::newRow("beyond any rate") << 5e9;
        QTest::newRow("negative") << -20.0;
    }
    void anImpossibleDefaultRateIsNone()
    {
        QFETCH(double, stored);
        UserDefaults::standardUserDefaults()->setDouble(stored, ModelDefaultsKeys::DefaultRevenuePerHour);
        auto timeline = m_store->context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        QCOMPARE(timeline->revenuePerHour(), 0.0f);
    }

    void insertDefaultsAndCurrencyOnLoad()
    {
        // Registered defaults apply while the user has set nothing; insertion must take rate and
        // currency from them. 45.5 has an exact float form, so narrowing does not change it.
        UserDefaults::standardUserDefaults()->registerDefaults(
            {{ModelDefaultsKeys::DefaultRevenuePerHour, 45.5}, {ModelDefaultsKeys::DefaultCurrency, u"CHF"_qs}});
        auto timeline = m_store->context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        QCOMPARE(timeline->revenuePerHour(), 45.5f);
        QCOMPARE(timeline->currency(), u"CHF"_qs);
        QCOMPARE(timeline->displayColor(), QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3, 1));
        QVERIFY(!timeline->defunct());
        QVERIFY(ModelObject::isBuidShaped(timeline->buid()));

        // A locale name in place of a currency code is saved as it is and becomes a code on
        // loading: de_DE gives EUR.
        timeline->setCurrency(u"de_DE"_qs);
        QVERIFY(m_store->save());
        // The id carries the timeline across the restart, and it is read after the save.
        const ManagedObjectID id = timeline->objectID();
        m_store->restart();
        auto again = qobject_cast<TimelineMO *>(m_store->context()->objectWithID(id));
        QVERIFY(again);
        QCOMPARE(again->currency(), u"EUR"_qs);
    }

    void aFailedFetchIsNoEmptyStore()
    {
        QVERIFY(m_store->context());
        // Saving first makes sure the open store is in a settled state before its table is renamed
        // by the second connection.
        QVERIFY(m_store->save());
        // Another connection takes the table away under the open store.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(m_store->storePath().toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "ALTER TABLE Timeline RENAME TO Gone", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        // Asked twice, because a repeated failure must not be reported again: three failing
        // fetches leave one error in the presenter.
        QVERIFY(!TimelineMO::currentTimeline());
        QVERIFY(!TimelineMO::currentTimeline());
        QVERIFY(TimelineMO::allTimelinesInContext().isEmpty());
        QCOMPARE(m_store->presenter().errors.size(), 1);
        // Taking the failure for an empty store would insert an initial timeline here and
        // overwrite the user's choice below.
        QVERIFY(m_store->context()->insertedObjects().isEmpty());
        QVERIFY(defaultTimeline().isEmpty());
    }

    void totalsConvertIntoOneCurrency()
    {
        auto timeline = m_store->context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        // An hour at a base of 60 per hour earns 60. With the fixed flag, as in the next record,
        // the base is the whole amount whatever the duration.
        addRecord(timeline, 3600, 60, u"EUR"_qs);          // 60 EUR
        addRecord(timeline, 1800, 100, u"USD"_qs, true);   // 100 USD, fixed
        // A deleted work-time must count in neither sum; its 600 seconds and 1000 EUR would be
        // easy to spot.
        addRecord(timeline, 600, 1000, u"EUR"_qs, true)->setDefunct(true);
        FakeRates rates;
        rates.rates.insert(u"USD>EUR"_qs, 0.5);

        // 3600 + 1800 seconds. The revenue below is 60 EUR plus 100 USD at 0.5, which makes 110.
        QCOMPARE(timeline->totalDuration(), 5400.0);
        const std::optional<double> total = timeline->totalRevenueInCurrency(u"EUR"_qs, rates);
        QVERIFY(total.has_value());
        QCOMPARE(*total, 110.0);
        // The text form takes no currency argument and uses the default currency. Locales write
        // the euro as a sign or as a code, so either passes.
        UserDefaults::standardUserDefaults()->setObject(u"EUR"_qs, ModelDefaultsKeys::DefaultCurrency);
        const QString text = timeline->totalRevenueString(rates);
        QVERIFY2(text.contains(inLocaleDigits(u"110"_qs)) && (text.contains(u"€"_qs) || text.contains(u"EUR"_qs)),
            qPrintable(text));

        // An amount that cannot be converted is no reason to show a wrong sum.
        rates.rates.clear();
        QVERIFY(!timeline->totalRevenueInCurrency(u"EUR"_qs, rates).has_value());
        QVERIFY(timeline->totalRevenueString(rates).isEmpty());
    }

    // Totals read right away after an undo: timelines', clients' and contexts' alike.
    void totalsFollowAnUndoAtOnce_data()
    {
        QTest::addColumn<UndoEdit>("edit");
        // Moves the hour from lineA, and so from anna, to lineB and bea.
        QTest::newRow("timeline change") << UndoEdit([](const UndoObjects &o) { o.record->setTimeline(o.lineB); });
        QTest::newRow("addition added") << UndoEdit([](const UndoObjects &o) { o.other->addAdditionsObject(o.call); });
        QTest::newRow("addition removed")
            << UndoEdit([](const UndoObjects &o) { o.record->removeAdditionsObject(o.call); });
        QTest::newRow("client change") << UndoEdit([](const UndoObjects &o) { o.lineA->setClient(o.bea); });
        QTest::newRow("deletion of a work-time with additions")
            << UndoEdit([](const UndoObjects &o) { o.record->setDefunct(true); });
    }
    void totalsFollowAnUndoAtOnce()
    {
        QFETCH(UndoEdit, edit);
        ManagedObjectContext *context = m_store->context();
        UndoObjects o;
        o.lineA = context->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        o.lineB = context->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        o.anna = context->insertNewObject<ClientMO>(ClientMO::EntityName);
        o.bea = context->insertNewObject<ClientMO>(ClientMO::EntityName);
        o.call = context->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        o.record = addRecord(o.lineA, 3600, 60, u"EUR"_qs);
        o.other = addRecord(o.lineB, 600, 60, u"EUR"_qs);
        // From here the context has the hour of one record; the two addition edits give it the
        // second record or take the first away.
        o.record->addAdditionsObject(o.call);
        o.lineA->setClient(o.anna);
        o.lineB->setClient(o.bea);
        // The single undo further down must take back the edit and nothing of this setup, so the
        // setup is saved and pending work is run before the totals are first read.
        QVERIFY(m_store->save());
        m_store->env().advance(0);
        // Reads the objects anew at each call. The context's duration is in the list because the
        // two addition edits leave timelines and clients as they are.
        const auto totals = [&o] {
            return QStringList { o.lineA->totalWorkingHours(), o.lineA->totalRevenue(), o.lineB->totalWorkingHours(),
                o.anna->totalWorkingHours(), o.anna->totalRevenue(), o.bea->totalWorkingHours(),
                QString::number(o.call->cDuration()) };
        };
        const QStringList before = totals();

        edit(o);
        m_store->env().advance(0);
        // Without a visible change, the last comparison would pass even if undo did nothing.
        QVERIFY(totals() != before);
        QVERIFY(context->undoManager()->undo());
        // No events are run between the undo and this reading, so a total cached before the undo
        // would show up here.
        QCOMPARE(totals(), before);
    }

    void timelinesAreSoftDeleted()
    {
        auto timeline = m_store->context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        auto other = m_store->context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        QVERIFY(m_store->save());
        int posts = 0;
        QObject owner;
        // Listens for this timeline only. The counter is captured by reference, and the owner is a
        // local object of the test.
        NotificationCenter::defaultCenter()->addObserver(&owner, ModelNotifications::ModelChangedNotification, timeline,
                                                         [&posts](const auto &...) { ++posts; });
        timeline->markDefunct();
        // The post comes within markDefunct(), before pending work is run.
        QCOMPARE(posts, 1);
        m_store->env().advance(0);
        // The test does not save the deletion itself; once pending work has run, nothing is left
        // unsaved.
        QVERIFY(!m_store->context()->hasChanges());

        QCOMPARE(TimelineMO::allTimelinesInContext(), (QList<TimelineMO *>{other}));
        // Deleted means hidden from the list, not gone: a look-up by identity still finds it.
        QCOMPARE(ManagedObjectExtended::getItemWithName(TimelineMO::EntityName, timeline->buid(), m_store->context()),
                 timeline);
    }

    void locationImageFollowsThePlaces()
    {
        auto timeline = m_store->context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        QCOMPARE(timeline->locationImage(), u"timelineLocationButton"_qs);
        auto place = m_store->context()->insertNewObject<TimelineLocationMO>(TimelineLocationMO::EntityName);
        QCOMPARE(place->radius(), TimelineLocationMO::DefaultRadius);
        timeline->addLocationsObject(place);
        // Adding the same place twice must leave one member.
        timeline->addLocationsObject(place);
        QCOMPARE(timeline->locations().size(), 1);
        // One place that reports being inside is enough to switch both image and tip.
        place->setInsideLocation(1);
        QCOMPARE(timeline->locationImage(), u"timelineLocationButtonOn"_qs);
        QCOMPARE(timeline->locationImageTipText(), u"Remove from current location"_qs);
    }

    void subTitle()
    {
        auto timeline = m_store->context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        timeline->setRevenuePerHour(80);
        timeline->setCurrency(u"EUR"_qs);
        // Only the digits and the ending are checked, since the place of the currency sign depends
        // on the locale.
        QVERIFY2(timeline->titleSub().endsWith(u"/h"_qs) && timeline->titleSub().contains(inLocaleDigits(u"80"_qs)),
            qPrintable(timeline->titleSub()));
        auto client = m_store->context()->insertNewObject<ClientMO>(ClientMO::EntityName);
        client->setTitle(u"Acme"_qs);
        timeline->setClient(client);
        QVERIFY2(timeline->titleSub().endsWith(u"/h - Acme"_qs), qPrintable(timeline->titleSub()));
        // Access by key must give the same text as the getter.
        QCOMPARE(timeline->value(u"titleSub"_qs).toString(), timeline->titleSub());
    }

private:
    // Empty when no choice is stored.
    static QString defaultTimeline()
    {
        return UserDefaults::standardUserDefaults()->stringForKey(ModelDefaultsKeys::DefaultTimeline);
    }

    static void setDefaultTimeline(const QString &buid)
    {
        UserDefaults::standardUserDefaults()->setObject(buid, ModelDefaultsKeys::DefaultTimeline);
    }

    // Builds a finished work-time. The state is Stopped because a counting one computes its
    // duration, and the identity is set by hand because insertion gives work-times none. The
    // context keeps the record.
    TimeRecordMO *addRecord(TimelineMO *timeline, float seconds, float base, const QString &currency,
                            bool fixed = false)
    {
        auto record = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setBuid(ModelObject::newBuid());
        record->setCStartDate(Clock::now());
        record->setCDuration(seconds);
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setRevenueBase(base);
        record->setRevenueFixed(fixed);
        record->setCurrency(currency);
        record->setTimeline(timeline);
        return record;
    }

    std::unique_ptr<ModelStoreFixture> m_store;
};

// A core application is enough here, since QColor needs no GUI. The moc file is included below
// because the test class is declared in this source file.
QTEST_GUILESS_MAIN(TimelineMOTest)
#include "TimelineMOTest.moc"
