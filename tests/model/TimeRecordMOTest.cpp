/*
 * Tests a single work-time against a store fixture: live duration, revenue, main addition,
 * keywords, and what loading repairs or forgets. Records come from newRecord(), which leaves them
 * counting, or from stoppedRecord(), which freezes a given length. Time moves through advance() on
 * the fixture's environment, so durations can be compared exactly. Tests of loading save first,
 * keep the object ID, restart the store and fetch the record again by that ID from the context the
 * fixture then has.
 */
#include "model/AdditionContextMO.h"
#include "model/AdditionJourneyMO.h"
#include "model/AdditionLocationMO.h"
#include "model/KeywordMO.h"
#include "model/ModelKeys.h"
#include "model/TimeRecordMO.h"
#include "platform/Clock.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/ModelFakeHostInformation.h"
#include "support/ModelStoreFixture.h"

#include <QSignalSpy>
#include <QTest>

class TimeRecordMOTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        auto host = std::make_unique<ModelFakeHostInformation>();
        // The raw pointer is taken before the move, since HostInformation then owns the object. It
        // lets a test change the user or host names and is valid until cleanup() clears the shared
        // instance.
        m_host = host.get();
        HostInformation::setShared(std::move(host));
    }

    void cleanup()
    {
        HostInformation::setShared(nullptr);
        m_store.reset();
    }

    // A counting record works out its duration from the start and the clock when it is read. After
    // 90 seconds it reads 90 through the getter and through the key, yet the stored value is still
    // 0 and the record has no unsaved changes.
    void countingDurationIsLiveWithoutWriting()
    {
        TimeRecordMO *record = newRecord();
        record->setCStartDate(Clock::now());
        QVERIFY(m_store->save());

        m_store->env().advance(90);
        QCOMPARE(record->cDuration(), 90.0f);
        QCOMPARE(record->value(ModelKeys::cDuration).toFloat(), 90.0f);
        QCOMPARE(record->endDate(), Clock::now());
        QVERIFY(!record->hasChanges());
        QCOMPARE(record->storedDuration(), 0.0f);

        // Stopped at that moment, it keeps 90 seconds however late it is read.
        record->setCDuration(record->cDuration());
        // The live 90 is stored before the state changes. Once stopped, the stored value is what
        // cDuration() returns, so the other order would freeze 0 here.
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        m_store->env().advance(3600);
        QCOMPARE(record->cDuration(), 90.0f);
        // The end is the start plus 90 seconds, which by now lies 3600 seconds back.
        QCOMPARE(record->endDate(), Clock::now().addSecs(-3600));
    }

    // The running duration is counted from the start and state as they stand now, however they
    // changed since the last read: by a setter, an undo, or a refresh from the store.
    void liveDurationFollowsEveryChangeOfStartAndState_data()
    {
        // The duration read after the change, and after what follows it.
        QTest::addColumn<int>("change");
        QTest::addColumn<float>("changed");
        QTest::addColumn<float>("duration");
        // The record is saved with 30 stored seconds and has run for 90 when the change comes. A
        // start 600 seconds earlier gives 90 + 600 = 690.
        QTest::newRow("start moved earlier") << int(Change::StartEarlier) << 690.0f << 690.0f;
        // With no start there is nothing to count from, so the stored 30 is returned, although
        // counting() stays true.
        QTest::newRow("start cleared") << int(Change::StartCleared) << 30.0f << 30.0f;
        QTest::newRow("stopped") << int(Change::Stopped) << 30.0f << 30.0f;
        QTest::newRow("moved start undone") << int(Change::StartEarlierUndone) << 690.0f << 90.0f;
        // The refresh goes back to the saved start, so 690 drops to 90 again.
        QTest::newRow("moved start discarded by a refresh") << int(Change::StartEarlierRefreshed) << 690.0f << 90.0f;
        QTest::newRow("stop undone") << int(Change::StoppedUndone) << 30.0f << 90.0f;
    }

    void liveDurationFollowsEveryChangeOfStartAndState()
    {
        QFETCH(int, change);
        QFETCH(float, changed);
        QFETCH(float, duration);
        ManagedObjectContext *context = m_store->context();
        TimeRecordMO *record = newRecord();
        record->setCStartDate(Clock::now());
        // A stored 30 differs from both live results, 90 and 690, so the test can tell which
        // source a read used.
        record->setCDuration(30);
        QVERIFY(m_store->save());
        // Empties the undo stack so that undo() cannot reach back to the record's creation or its
        // first values.
        context->undoManager()->removeAllActions();
        m_store->env().advance(90);
        // This read before the change matters: a result remembered from here would show up as a
        // wrong value further down.
        QCOMPARE(record->cDuration(), 90.0f);

        // Grouping is ended here and, in the undo rows, again after the change, so that undo()
        // takes back that change alone.
        context->undoManager()->endUndoGrouping();
        switch (Change(change)) {
        case Change::StartEarlier:
        case Change::StartEarlierUndone:
        case Change::StartEarlierRefreshed:
            record->setCStartDate(record->cStartDate().addSecs(-600));
            break;
        case Change::StartCleared:
            record->setCStartDate({});
            break;
        case Change::Stopped:
        case Change::StoppedUndone:
            record->setCState(TimeRecordMO::WorkTimeState::Stopped);
            break;
        }
        QCOMPARE(record->cDuration(), changed);
        if (Change(change) == Change::StartEarlierUndone || Change(change) == Change::StoppedUndone) {
            context->undoManager()->endUndoGrouping();
            QVERIFY(context->undoManager()->undo());
        }
        if (Change(change) == Change::StartEarlierRefreshed)
            context->refreshObject(record, RefreshMode::DiscardChanges);
        QCOMPARE(record->cDuration(), duration);
        // Only the row that stays stopped ends up not counting; a cleared start leaves the state
        // alone.
        QCOMPARE(record->counting(), Change(change) != Change::Stopped);
    }

    void revenue_data()
    {
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<float>("base");
        QTest::addColumn<float>("seconds");
        QTest::addColumn<float>("revenue");
        // 5400 seconds are 1.5 hours, so 60 an hour gives 90. A fixed base is the whole revenue
        // whatever the length, even at 0 seconds.
        QTest::newRow("hourly") << false << 60.0f << 5400.0f << 90.0f;
        QTest::newRow("fixed") << true << 250.0f << 5400.0f << 250.0f;
        QTest::newRow("fixed, no time") << true << 250.0f << 0.0f << 250.0f;
    }

    void revenue()
    {
        QFETCH(bool, fixed);
        QFETCH(float, base);
        QFETCH(float, seconds);
        QFETCH(float, revenue);
        TimeRecordMO *record = stoppedRecord(seconds);
        record->setRevenueFixed(fixed);
        record->setRevenueBase(base);
        QCOMPARE(record->revenue(), revenue);
    }

    void mainAddition_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("image");
        QTest::newRow("journey") << 4 << u"AdditionJourneyMO"_qs << u"Trip"_qs << u"additionJourey"_qs;
        QTest::newRow("start place, not the journey")
            << 3 << u"AdditionLocationMO"_qs << u"Location"_qs << u"additionLocation"_qs;
        QTest::newRow("context") << 5 << u"AdditionContextMO"_qs << u"Context"_qs << u"additionContext"_qs;
        // No event is attached, so mainAddition() finds nothing, yet kind and image still follow
        // from the number alone.
        QTest::newRow("kind not linked") << 2 << QString() << u"Event"_qs << u"additionEvent"_qs;
        // A number with no kind of its own falls back to the interruption text and image.
        QTest::newRow("unknown type") << 7 << QString() << u"Interruption"_qs << u"additionInterruption"_qs;
    }

    void mainAddition()
    {
        QFETCH(int, type);
        QFETCH(QString, className);
        QFETCH(QString, kind);
        QFETCH(QString, image);
        TimeRecordMO *record = newRecord();
        ManagedObjectContext *context = m_store->context();
        // The same three additions are attached in every row, so the type alone decides which one
        // is found.
        record->addAdditionsObject(context->insertNewObject<AdditionJourneyMO>(AdditionJourneyMO::EntityName));
        record->addAdditionsObject(context->insertNewObject<AdditionLocationMO>(AdditionLocationMO::EntityName));
        record->addAdditionsObject(context->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName));
        record->setMainAdditionType(type);

        AdditionMO *found = record->mainAddition();
        // A null result is written as an empty class name, which lets the table cover it too.
        QCOMPARE(found ? found->nameOfClass() : QString(), className);
        QCOMPARE(TimeRecordMO::timeRecordKindForType(type), kind);
        QCOMPARE(TimeRecordMO::imageNameForType(type), image);
    }

    void currencyIsNormalisedOnLoad_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<bool>("changed");
        // Loading replaces a locale identifier by that locale's currency and leaves the record
        // with unsaved changes; the other rows load untouched.
        QTest::newRow("locale identifier") << u"de_DE"_qs << u"EUR"_qs << true;
        QTest::newRow("currency code") << u"CHF"_qs << u"CHF"_qs << false;
        QTest::newRow("unknown value is kept") << u"bogus"_qs << u"bogus"_qs << false;
        QTest::newRow("none") << QString() << QString() << false;
    }

    void currencyIsNormalisedOnLoad()
    {
        QFETCH(QString, stored);
        QFETCH(QString, loaded);
        QFETCH(bool, changed);
        TimeRecordMO *record = stoppedRecord(60);
        record->setCurrency(stored);
        QVERIFY(m_store->save());
        const ManagedObjectID id = record->objectID();

        // The restart forces a load from the store. From here on the ID is used, not the earlier
        // pointer.
        m_store->restart();
        auto again = qobject_cast<TimeRecordMO *>(m_store->context()->objectWithID(id));
        QVERIFY(again);
        QCOMPARE(again->currency(), loaded);
        QCOMPARE(again->hasChanges(), changed);
    }

    // Saved with an empty buid, the record is given a well-formed one on load. After a save and a
    // second restart the same value returns with nothing left to save, so it was written and not
    // made up again.
    void workTimeWithoutIdentityGetsOneOnLoad()
    {
        TimeRecordMO *record = stoppedRecord(60);
        record->setBuid(QString());
        QVERIFY(m_store->save());
        const ManagedObjectID id = record->objectID();

        m_store->restart();
        auto again = qobject_cast<TimeRecordMO *>(m_store->context()->objectWithID(id));
        QVERIFY(again);
        const QString given = again->buid();
        QVERIFY(ModelObject::isBuidShaped(given));
        QVERIFY(m_store->save());
        m_store->restart();
        again = qobject_cast<TimeRecordMO *>(m_store->context()->objectWithID(id));
        QCOMPARE(again->buid(), given);
        QVERIFY(!again->hasChanges());
    }

    void keywordTitleString()
    {
        TimeRecordMO *record = newRecord();
        QCOMPARE(record->keywordTitleString(), u"Add Tags"_qs);

        ManagedObjectContext *context = m_store->context();
        auto area = context->insertNewObject<KeywordMO>(KeywordMO::EntityName);
        area->setLabel(u"Area"_qs);
        auto home = context->insertNewObject<KeywordMO>(KeywordMO::EntityName);
        home->setLabel(u"Home"_qs);
        home->setParentKeyword(area);
        auto colour = context->insertNewObject<KeywordMO>(KeywordMO::EntityName);
        colour->setLabel(u"Colour"_qs);
        // Under a parent with multible set, a keyword's title is its own label alone; otherwise
        // the parent's label goes in front, as in Area:Home.
        colour->setMultible(true);
        auto red = context->insertNewObject<KeywordMO>(KeywordMO::EntityName);
        red->setLabel(u"Red"_qs);
        red->setParentKeyword(colour);

        record->setKeywordArray({red, home});
        // Handed in as red, home and read back as home, red: the getter does not simply repeat the
        // order it was given.
        QCOMPARE(record->keywordArray(), (QList<KeywordMO *>{home, red}));
        QStringList parts = record->keywordTitleString().split(u", "_qs);
        // The order within the title is not part of the expectation, so the parts are sorted
        // before they are compared.
        parts.sort();
        QCOMPARE(parts, (QStringList{u"Area:Home"_qs, u"Red"_qs}));

        // Setting the array replaces the earlier keywords, so Red is gone from the title.
        record->setKeywordArray({home});
        QCOMPARE(record->keywordTitleString(), u"Area:Home"_qs);
    }

    void billedActionToggles()
    {
        TimeRecordMO *record = stoppedRecord(60);
        // The first call stamps the current time, the second clears it to an invalid date.
        record->billedAction();
        QCOMPARE(record->billed(), Clock::now());
        record->billedAction();
        QVERIFY(!record->billed().isValid());
    }

    void whoAndWhere()
    {
        m_host->user = u"ada"_qs;
        m_host->fullUser = u"Ada Lovelace"_qs;
        m_host->host = u"desk"_qs;
        // No wlan name has been set by the test at this point, and the map has just these three
        // entries.
        const QVariantMap info = TimeRecordMO::currentAdditionalInfo();
        QCOMPARE(info, (QVariantMap{{u"userName"_qs, u"ada"_qs},
                                    {u"fullUserName"_qs, u"Ada Lovelace"_qs},
                                    {u"hostName"_qs, u"desk"_qs}}));

        TimeRecordMO *record = newRecord();
        record->setAdditionalInfo(info);
        m_host->user = u"grace"_qs;
        m_host->wlan = u"Cafe"_qs;
        // The properties read now; the stored dictionary keeps the start's values.
        QCOMPARE(record->userName(), u"grace"_qs);
        QCOMPARE(record->wLANName(), u"Cafe"_qs);
        QCOMPARE(record->value(u"additionalInfo.userName"_qs).toString(), u"ada"_qs);
    }

    void transientStateAndDerivedKeys()
    {
        TimeRecordMO *record = newRecord();
        // A new record shows its additions, a loaded one does not, as the check after the restart
        // confirms.
        QVERIFY(record->additionsVisible());
        QSignalSpy changes(record, &ManagedObject::valueChanged);
        record->setDateEditMode(TimeRecordMO::DateEditMode::End);
        QVERIFY(changes.contains({u"startDateModeImage"_qs}));
        QVERIFY(changes.contains({u"endDateModeImage"_qs}));
        // Drops the signals of the edit mode, so the keys below can only come from setting the
        // start.
        changes.clear();
        record->setCStartDate(Clock::now());
        for (const char *key : {"endDate", "revenue", "startDate", "startTimeString", "subText3"})
            QVERIFY2(changes.contains({QString::fromLatin1(key)}), key);

        // The save below must not carry these values over to the loaded record. The edit mode, set
        // to End above, likewise comes back as Start.
        record->setIsShowingDetails(true);
        record->setRefreshInformation(true);
        record->setSubText1(u"Today"_qs);
        QVERIFY(m_store->save());
        const ManagedObjectID id = record->objectID();
        m_store->restart();
        auto again = qobject_cast<TimeRecordMO *>(m_store->context()->objectWithID(id));
        QVERIFY(again);
        QCOMPARE(again->dateEditMode(), TimeRecordMO::DateEditMode::Start);
        QVERIFY(!again->additionsVisible());
        QVERIFY(!again->isShowingDetails());
        QVERIFY(!again->refreshInformation());
        QVERIFY(again->subText1().isEmpty());
    }

private:
    // Travels through the data table as an int, so this private enum needs no metatype
    // declaration; the test casts it back.
    enum class Change { StartEarlier, StartCleared, Stopped, StartEarlierUndone, StartEarlierRefreshed, StoppedUndone };

    TimeRecordMO *newRecord()
    {
        auto record = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        // Loading gives a record without a buid a new one, which would count as a change and upset
        // the tests that expect a loaded record to have none.
        record->setBuid(ModelObject::newBuid());
        return record;
    }

    TimeRecordMO *stoppedRecord(float seconds)
    {
        // The length is set while the record still counts; stopping it then makes cDuration()
        // return that length however far the clock moves.
        TimeRecordMO *record = newRecord();
        record->setCStartDate(Clock::now());
        record->setCDuration(seconds);
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        return record;
    }

    std::unique_ptr<ModelStoreFixture> m_store;
    ModelFakeHostInformation *m_host = nullptr;
};

QTEST_GUILESS_MAIN(TimeRecordMOTest)
#include "TimeRecordMOTest.moc"
