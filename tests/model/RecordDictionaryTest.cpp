/*
 * Checks the dictionary form in which records and timelines travel between devices.
 * dictForEntity() writes an object's synced keys, with each reference as a map from buid to entity
 * name, and updateWithDict() applies such a map, finding or creating the objects it names. The
 * tests look at each direction alone and at round trips, through the property-list codec and
 * through a restarted store. A table of malformed entries shows that a bad value is dropped
 * without harm to the good one beside it. Each test works in a store of its own, made by init().
 */
#include "model/AdditionContextMO.h"
#include "model/AdditionReminderMO.h"
#include "model/ModelKeys.h"
#include "model/RecordDictionary.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/PropertyList.h"
#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/ManagedObjectExtended.h"
#include "support/ModelStoreFixture.h"

#include <QColor>
#include <QTest>

#include <cmath>
#include <limits>

namespace K = ModelKeys;

class RecordDictionaryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_store = std::make_unique<ModelStoreFixture>(); }
    void cleanup() { m_store.reset(); }

    void workTimeDictionary()
    {
        TimeRecordMO *record = newRecord();
        auto reminder = insert<AdditionReminderMO>(AdditionReminderMO::EntityName);
        record->addAdditionsObject(reminder);
        record->setTitle(u"Draft"_qs);
        record->setCDuration(120);
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);

        QVariantMap dict = RecordDictionary::dictForEntity(record);
        // The entity name travels with the buid because a receiver that lacks the object needs it
        // to create one of the right kind.
        QCOMPARE(dict.value(K::additions).toMap(), (QVariantMap{{reminder->buid(), u"AdditionReminder"_qs}}));
        // What is unset is left out instead of being sent empty. For a receiver, a missing key
        // leaves the value as it is, while an empty map cuts the link, as
        // referencesCreateLinkAndUnlink() shows.
        QVERIFY(!dict.contains(K::timeline));
        QVERIFY(!dict.contains(K::note));
        QCOMPARE(dict.value(K::title).toString(), u"Draft"_qs);
        QCOMPARE(dict.value(K::cDuration).toDouble(), 120.0);
        // Only synced keys travel.
        QVERIFY(!dict.contains(K::extensionIdentifier));
        QVERIFY(!dict.contains(K::keywords));

        auto timeline = insert<TimelineMO>(TimelineMO::EntityName);
        record->setTimeline(timeline);
        dict = RecordDictionary::dictForEntity(record);
        // A to-one reference has the same form as a to-many one, with a single entry.
        QCOMPARE(dict.value(K::timeline).toMap(), (QVariantMap{{timeline->buid(), u"Timeline"_qs}}));
    }

    void applyingTheOwnDictionaryChangesNothing()
    {
        TimeRecordMO *record = newRecord();
        record->addAdditionsObject(insert<AdditionReminderMO>(AdditionReminderMO::EntityName));
        auto timeline = insert<TimelineMO>(TimelineMO::EntityName);
        record->setTimeline(timeline);
        record->setNote(u"note"_qs);
        record->setBilled(Clock::now());
        // Saved first, so that hasChanges() starts out false and can only be set by the updates
        // below.
        QVERIFY(m_store->save());

        QVERIFY(RecordDictionary::updateWithDict(record, RecordDictionary::dictForEntity(record)));
        QVERIFY(RecordDictionary::updateWithDict(timeline, RecordDictionary::dictForEntity(timeline)));
        // Writing equal values must not mark the objects as changed. The updates still return
        // true.
        QVERIFY(!m_store->context()->hasChanges());
    }

    void referencesCreateLinkAndUnlink()
    {
        TimeRecordMO *record = newRecord();
        auto kept = insert<AdditionReminderMO>(AdditionReminderMO::EntityName);
        auto dropped = insert<AdditionReminderMO>(AdditionReminderMO::EntityName);
        record->addAdditionsObject(kept);
        record->addAdditionsObject(dropped);
        auto deletedTimeline = insert<TimelineMO>(TimelineMO::EntityName);
        // A defunct timeline is only marked as deleted. The object stays in the store and can be
        // found by its buid.
        deletedTimeline->setDefunct(true);
        QVERIFY(m_store->save());

        const QString newContext = ModelObject::newBuid();
        // The map stands for the whole set of additions: kept is named and stays, dropped is not
        // named and loses its link, and the new buid has no object yet, so one is created. The
        // number of additions is 2 before and after, which is why each is checked by itself.
        RecordDictionary::updateWithDict(
            record, {{K::additions, QVariantMap{{kept->buid(), u"AdditionReminder"_qs}, {newContext, u"AdditionContext"_qs}}},
                     {K::timeline, QVariantMap{{deletedTimeline->buid(), u"Timeline"_qs}}}});

        QCOMPARE(record->additions().size(), 2);
        QVERIFY(record->additions().contains(kept));
        QVERIFY(!record->additions().contains(dropped));
        auto made = qobject_cast<AdditionContextMO *>(
            ManagedObjectExtended::getItemWithName(AdditionContextMO::EntityName, newContext, m_store->context()));
        QVERIFY(made);
        QVERIFY(record->additions().contains(made));
        // A reference carries identity and entity only, so the created addition is empty until its
        // own dictionary arrives.
        QVERIFY(made->title().isEmpty());
        QCOMPARE(record->timeline(), deletedTimeline);
        // Being referred to brings the deleted timeline back.
        QVERIFY(!deletedTimeline->defunct());

        RecordDictionary::updateWithDict(record, {{K::timeline, QVariantMap()}});
        QVERIFY(!record->timeline());

        // What another device sent is not the user's edit: undo does not take it back.
        m_store->env().advance(0);
        // undo() returns false when there is nothing to take back, although the context was
        // changed just now.
        QVERIFY(!m_store->context()->undoManager()->undo());
        QVERIFY(!record->timeline());
        QVERIFY(!record->additions().contains(dropped));
    }

    // What another device sends has been through the property-list codec: its numbers come
    // back as 64-bit integers and doubles. Such a dictionary makes a fresh record the same.
    void aDictionaryThroughThePropertyListCodec()
    {
        auto timeline = insert<TimelineMO>(TimelineMO::EntityName);
        timeline->setTitle(u"Writing"_qs);
        // 7.5 here and 5400.25 below are exact in a float, so widening them to double and
        // narrowing them again cannot blur the comparison.
        timeline->setGoalPerDay(7.5f);
        timeline->setDisplayPosition(3);
        timeline->setArchived(true);
        TimeRecordMO *record = newRecord();
        record->setTimeline(timeline);
        record->setCDuration(5400.25f);
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setMainAdditionType(5);
        record->setRevenueFixed(true);
        record->setBilled(Clock::now());
        record->setAdditionalInfo({{TimeRecordMO::HostNameKey, u"desk"_qs}});
        record->addAdditionsObject(insert<AdditionContextMO>(AdditionContextMO::EntityName));

        for (ManagedObject *source : std::initializer_list<ManagedObject *>{record, timeline}) {
            const QVariantMap dict = RecordDictionary::dictForEntity(source);
            const auto xml = PropertyList::toXml(dict);
            QVERIFY(xml.hasValue());
            const auto decoded = PropertyList::fromData(xml.value());
            QVERIFY(decoded.hasValue());

            ManagedObject *copy = m_store->context()->insertNewObject(source->entity()->name());
            // An identity is not taken from a dictionary, see the "identity" row below, so the
            // copy gets its buid by hand.
            copy->setValue(K::buid, source->value(K::buid));
            RecordDictionary::updateWithDict(copy, decoded.value().toMap());
            // Comparing whole dictionaries covers every synced key at once: a number refused or
            // altered for its wider type would show here.
            QCOMPARE(RecordDictionary::dictForEntity(copy), dict);
        }
    }

    void colourText()
    {
        auto timeline = insert<TimelineMO>(TimelineMO::EntityName);
        RecordDictionary::updateWithDict(timeline, {{K::displayColor, u"0.5|0.5|0.5|1"_qs}});
        const QColor grey = timeline->displayColor();
        QCOMPARE(grey.redF(), grey.greenF());
        QCOMPARE(grey.greenF(), grey.blueF());
        // QColor holds 16 bits a channel, and 0.5 * 65535 is 32767.5, so one half cannot be met
        // exactly.
        QVERIFY(std::abs(grey.redF() - 0.5f) < 0.001f);
        QCOMPARE(grey.alphaF(), 1.0f);
    }

    // A colour text comes back as it went in, at the six places it is written with, whatever
    // precision its sender wrote: through the dictionary, and through a save and a restart.
    void colourTextReadsBackUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("six places") << u"0.123456|0.654321|0.1|1"_qs << u"0.123456|0.654321|0.100000|1.000000"_qs;
        // 0.000001 is smaller than QColor's step of 1/65535, about 0.000015. The text could not be
        // written again from the painted colour alone.
        QTest::newRow("written form") << u"0.987654|0.000001|0.500000|0.999999"_qs
                                      << u"0.987654|0.000001|0.500000|0.999999"_qs;
        // Rounded at the sixth place, not cut off: 0.1234567 becomes 0.123457, and 0.0000004
        // becomes zero.
        QTest::newRow("more places") << u"0.1234567|0.7654321|0.0000004|1"_qs
                                     << u"0.123457|0.765432|0.000000|1.000000"_qs;
        // Each channel is clamped by itself to 0 to 1, so 0.333333 stays while its neighbours move
        // to the nearest limit.
        QTest::newRow("out of range is clamped")
            << u"1.5|-0.25|0.333333|2"_qs << u"1.000000|0.000000|0.333333|1.000000"_qs;
    }
    void colourTextReadsBackUnchanged()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        auto timeline = insert<TimelineMO>(TimelineMO::EntityName);
        RecordDictionary::updateWithDict(timeline, { { K::displayColor, text } });
        QCOMPARE(RecordDictionary::dictForEntity(timeline).value(K::displayColor).toString(), written);
        QVERIFY(m_store->save());
        // Kept as text, since the object must not be used after the restart.
        const QString buid = timeline->buid();

        m_store->restart();
        auto *read = qobject_cast<TimelineMO *>(
            ManagedObjectExtended::getItemWithName(TimelineMO::EntityName, buid, m_store->context()));
        QVERIFY(read);
        QCOMPARE(RecordDictionary::dictForEntity(read).value(K::displayColor).toString(), written);
        // What the window paints is the nearest colour it can hold.
        QVERIFY(std::abs(read->displayColor().redF() - written.section(u'|', 0, 0).toFloat()) < 1e-4f);
    }

    // Each row sends one bad entry next to a good title: the bad one is skipped, the title
    // still arrives, and nothing crashes.
    void badEntriesAreSkipped_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // A valid buid that no object has. The rows using it can only be refused for their entity
        // or their number of entries, and a wrongly accepted one would create an object.
        const QString good = ModelObject::newBuid();
        const auto references = [](const QString &buid, const QString &entity) {
            return QVariant(QVariantMap{{buid, entity}});
        };
        QTest::newRow("identity") << K::buid << QVariant(ModelObject::newBuid());
        QTest::newRow("text that is a number") << K::note << QVariant(42);
        QTest::newRow("state out of range") << K::cState << QVariant(7);
        // Cut to 16 bits, 70000 would become 4464 and pass for a real value.
        QTest::newRow("16-bit overflow") << K::mainAdditionType << QVariant(70000);
        QTest::newRow("fractional integer") << K::mainAdditionType << QVariant(2.5);
        QTest::newRow("boolean that is text") << K::revenueFixed << QVariant(u"YES"_qs);
        // Comparisons such as "less than zero" and "greater than the limit" are false for NaN, so
        // range checks written that way let it through.
        QTest::newRow("not a number") << K::revenueBase << QVariant(std::numeric_limits<double>::quiet_NaN());
        // Beyond the largest float, about 3.4e38. The next row's 1e9 does fit a float, so it has
        // to be refused by a limit on the value.
        QTest::newRow("float overflow") << K::revenueBase << QVariant(1e300);
        QTest::newRow("rate beyond any real one") << K::revenueBase << QVariant(1e9);
        QTest::newRow("negative rate") << K::revenueBase << QVariant(-5.0);
        QTest::newRow("negative duration") << K::cDuration << QVariant(-5.0);
        QTest::newRow("date that is text") << K::billed << QVariant(u"yesterday"_qs);
        QTest::newRow("dictionary that is a list") << K::additionalInfo << QVariant(QVariantList{1});
        QTest::newRow("relationship that is text") << K::additions << QVariant(u"all"_qs);
        QTest::newRow("reference not a UUID") << K::additions << references(u"1 OR 1=1"_qs, u"AdditionContext"_qs);
        // This and the next two rows have a good buid: the entity is one without instances, one of
        // the wrong kind, or one that does not exist.
        QTest::newRow("abstract entity") << K::additions << references(good, u"Addition"_qs);
        QTest::newRow("entity the relationship cannot hold") << K::additions << references(good, u"Timeline"_qs);
        QTest::newRow("unknown entity") << K::additions << references(good, u"Nothing"_qs);
        QTest::newRow("entity name not text") << K::additions << QVariant(QVariantMap{{good, 5}});
        // Neither entry is taken; choosing one would let the order of the buids decide.
        QTest::newRow("to-one with two entries")
            << K::timeline
            << QVariant(QVariantMap{{good, u"Timeline"_qs}, {ModelObject::newBuid(), u"Timeline"_qs}});
        // The children are not part of the dictionary, so the test looks at them directly at its
        // end.
        QTest::newRow("key that is not synced") << K::children << references(good, u"TimeRecord"_qs);
        QTest::newRow("unknown key") << u"pk"_qs << QVariant(1);
    }

    void badEntriesAreSkipped()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        TimeRecordMO *record = newRecord();
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setCDuration(30);
        auto addition = insert<AdditionReminderMO>(AdditionReminderMO::EntityName);
        // The link gives the bad additions rows something to lose.
        record->addAdditionsObject(addition);
        QVERIFY(m_store->save());
        const QVariantMap before = RecordDictionary::dictForEntity(record);
        // Catches an object that was created for a bad reference and then never linked, which the
        // dictionary would not show.
        const int objectsBefore = int(m_store->context()->registeredObjects().size());

        QVERIFY(RecordDictionary::updateWithDict(record, {{key, value}, {K::title, u"Arrived"_qs}}));

        QCOMPARE(record->title(), u"Arrived"_qs);
        QVariantMap after = RecordDictionary::dictForEntity(record);
        // The title is the one value meant to change. With the old one put back, everything else
        // can be compared in one go.
        after.insert(K::title, before.value(K::title));
        QCOMPARE(after, before);
        QCOMPARE(int(m_store->context()->registeredObjects().size()), objectsBefore);
        QCOMPARE(record->children().size(), 0);
    }

private:
    template<typename T>
    T *insert(const QString &entity)
    {
        return m_store->context()->insertNewObject<T>(entity);
    }

    // The record is left unsaved; a test that needs a context without changes saves it itself.
    TimeRecordMO *newRecord()
    {
        auto record = insert<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setBuid(ModelObject::newBuid());
        record->setCStartDate(Clock::now());
        return record;
    }

    std::unique_ptr<ModelStoreFixture> m_store;
};

// No GUI application is needed: QColor is a plain value type.
QTEST_GUILESS_MAIN(RecordDictionaryTest)
#include "RecordDictionaryTest.moc"
