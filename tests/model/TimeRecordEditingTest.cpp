/*
 * Edits the times of a work-time between its neighbours and checks where start, end and length
 * come to rest. The usual scene is one timeline with A from 9:00 to 10:00 and B from 10:30 to
 * 11:00, and a clock at 15:00. The previous end limits the start; the next start, or now if
 * nothing follows, limits the end; the edit mode decides which side gives way first. The last
 * tests follow an edit, a deletion and their undo to the extensions that hold items for the
 * record.
 */
#include "model/ExtensionIdentifierMO.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/UndoManager.h"
#include "support/ModelFakeHooks.h"
#include "support/ModelStoreFixture.h"

#include <QTest>

using Mode = TimeRecordMO::DateEditMode;
Q_DECLARE_METATYPE(Mode)

namespace {
// 5 January 2026, UTC.
QDateTime at(int hour, int minute, int msec = 0)
{
    // Milliseconds are added separately, so that a gap of 400 or of exactly 1000 can be written.
    return QDateTime(QDate(2026, 1, 5), QTime(hour, minute), Qt::UTC).addMSecs(msec);
}
} // namespace

class TimeRecordEditingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        // Now is the upper limit for B, which has no later neighbour unless a test adds one.
        m_store->env().clock()->setDateTime(at(15, 0));
        m_hooks = std::make_unique<ModelFakeHooks>();
        // Comes before the records, because `record` puts them on this timeline.
        m_timeline = context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        // A 9:00-10:00 and B 10:30-11:00 on one timeline.
        m_a = record(at(9, 0), 3600);
        m_b = record(at(10, 30), 1800);
    }

    void cleanup()
    {
        m_hooks.reset();
        m_store.reset();
    }

    void startProposalIsClampedToThePreviousEnd_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QDateTime>("end");
        QTest::newRow("start mode keeps the end") << Mode::Start << at(11, 0);
        // Start mode stretches B to 10:00-11:00; end mode keeps its 30 minutes, so it ends at
        // 10:30.
        QTest::newRow("end mode moves the whole") << Mode::End << at(10, 30);
    }

    void startProposalIsClampedToThePreviousEnd()
    {
        QFETCH(Mode, mode);
        QFETCH(QDateTime, end);
        m_b->setDateEditMode(mode);
        QVariant proposal(at(9, 45));
        // The validation rewrites the proposal in place and still returns true: a clamped value
        // counts as valid.
        QVERIFY(m_b->validateStartDate(proposal));
        QCOMPARE(proposal.toDateTime(), at(10, 0));
        QCOMPARE(m_hooks->beep->beeps, 1);
        m_b->setStartDate(proposal.toDateTime());
        QCOMPARE(m_b->cStartDate(), at(10, 0));
        QCOMPARE(m_b->endDate(), end);

        // Already at the bound: clamped again, without a beep.
        proposal = at(9, 45);
        m_b->validateStartDate(proposal);
        QCOMPARE(m_hooks->beep->beeps, 1);
    }

    void durationEdits_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("nextNeighbour");
        QTest::addColumn<float>("seconds");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<int>("beeps");
        QTest::newRow("end mode, room after") << Mode::End << true << 2700.0f << at(10, 30) << at(11, 15) << 0;
        // Both ends are held: the previous one stops the start, the next one the end.
        QTest::newRow("end mode, into the next") << Mode::End << true << 7200.0f << at(10, 0) << at(11, 30) << 1;
        // There is room forward to now, 15:00, and back to 10:00, so 5 of the 7 hours asked for
        // remain.
        QTest::newRow("end mode, past now") << Mode::End << false << 7.0f * 3600 << at(10, 0) << at(15, 0) << 1;
        // The end stays at 11:00 and the 45 minutes are counted back from it.
        QTest::newRow("start mode") << Mode::Start << true << 2700.0f << at(10, 15) << at(11, 0) << 0;
        QTest::newRow("start mode, held by the previous")
            << Mode::Start << true << 7200.0f << at(10, 0) << at(11, 0) << 1;
    }

    void durationEdits()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, nextNeighbour);
        QFETCH(float, seconds);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(int, beeps);
        // A work-time at 11:30 limits B's end; without it the limit is now.
        if (nextNeighbour)
            record(at(11, 30), 600);
        m_b->setDateEditMode(mode);
        m_b->setDuration(seconds);
        QCOMPARE(m_b->cStartDate(), start);
        QCOMPARE(m_b->endDate(), end);
        QCOMPARE(m_hooks->beep->beeps, beeps);
    }

    void endProposalOfAStoppedWorkTimeStopsAtNow()
    {
        m_b->setDateEditMode(Mode::End);
        QVariant proposal(at(16, 0));
        m_b->validateEndDate(proposal);
        QCOMPARE(proposal.toDateTime(), at(15, 0));
        QCOMPARE(m_b->nextTimeRecordDate(), at(15, 0));
        // 2 marks a side without a neighbour. B's next date then falls back to now, while A's
        // previous date is invalid.
        QCOMPARE(m_b->nextGapMode(), 2);
        QCOMPARE(m_a->previousGapMode(), 2);
        QVERIFY(!m_a->previousTimeRecordDate().isValid());
    }

    void partValidation_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("proposal");
        QTest::addColumn<double>("expected");
        QTest::newRow("hours 1200") << u"durationHours"_qs << QVariant(1200) << 999.0;
        QTest::newRow("hours none") << u"durationHours"_qs << QVariant() << 0.0;
        QTest::newRow("minutes 75") << u"durationMinutes"_qs << QVariant(75) << 59.0;
        QTest::newRow("minutes negative") << u"durationMinutes"_qs << QVariant(-3) << 0.0;
        QTest::newRow("seconds 60") << u"durationSeconds"_qs << QVariant(60.0) << 59.0;
        // A fraction under 60 is kept, whereas 60 itself drops to 59.
        QTest::newRow("seconds 59.5") << u"durationSeconds"_qs << QVariant(59.5) << 59.5;
        QTest::newRow("duration negative") << u"duration"_qs << QVariant(-20.0) << 0.0;
        // From the previous end (10:00) to now (15:00, no next work-time).
        QTest::newRow("duration beyond room") << u"duration"_qs << QVariant(86400.0) << 18000.0;
    }

    void partValidation()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, proposal);
        QFETCH(double, expected);
        QVERIFY(m_b->validateValueForKey(proposal, key));
        QCOMPARE(proposal.toDouble(), expected);
    }

    void durationParts_data()
    {
        QTest::addColumn<float>("seconds");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<float>("rest");
        // The parts are cut towards zero and carry the sign: -3725 is -3600 - 120 - 5.
        QTest::newRow("negative") << -3725.0f << -1 << -2 << -5.0f;
        QTest::newRow("with fraction") << 3725.5f << 1 << 2 << 5.5f;
        QTest::newRow("zero") << 0.0f << 0 << 0 << 0.0f;
    }

    void durationParts()
    {
        QFETCH(float, seconds);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(float, rest);
        QCOMPARE(TimeRecordMO::hoursOfDuration(seconds), hours);
        QCOMPARE(TimeRecordMO::minutesOfDuration(seconds), minutes);
        QCOMPARE(TimeRecordMO::secondsOfDuration(seconds), rest);
    }

    void partSettersKeepTheStart()
    {
        // In start mode `setDuration` moves the start, as `durationEdits` shows, but the part
        // setters must leave it at 10:30. B begins with 30 minutes, so its length becomes 2:30:00,
        // then 2:05:00, then 2:05:30.
        m_b->setDateEditMode(Mode::Start);
        m_b->setDurationHours(2);
        m_b->setDurationMinutes(5);
        m_b->setDurationSeconds(30);
        QCOMPARE(m_b->cStartDate(), at(10, 30));
        QCOMPARE(m_b->storedDuration(), 2 * 3600.0f + 5 * 60 + 30);
    }

    void gapsAndModeImages_data()
    {
        QTest::addColumn<int>("gapMsecs");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<int>("previousGap");
        QTest::addColumn<QString>("startImage");
        // 0.4 s counts as touching, gap mode 0. A full second is a gap, and there the edit mode
        // selects the image.
        QTest::newRow("0.4 s apart") << 400 << Mode::End << 0 << u"timeAdjustIconNoGap"_qs;
        QTest::newRow("1 s apart, start mode") << 1000 << Mode::Start << 1 << u"timeAdjustIconAdjust"_qs;
        QTest::newRow("1 s apart, end mode") << 1000 << Mode::End << 1 << u"timeAdjustIconNoAdjust"_qs;
    }

    void gapsAndModeImages()
    {
        QFETCH(int, gapMsecs);
        QFETCH(Mode, mode);
        QFETCH(int, previousGap);
        QFETCH(QString, startImage);
        // Starts just after A's end and is over by about 10:10, before B, so A is its previous
        // neighbour.
        TimeRecordMO *next = record(at(10, 0, gapMsecs), 600);
        next->setDateEditMode(mode);
        QCOMPARE(next->previousGapMode(), previousGap);
        QCOMPARE(next->startDateModeImage(), startImage);
        // m_a ends where nothing touches it until `next`.
        QCOMPARE(m_a->nextGapMode(), gapMsecs < 1000 ? 0 : 1);
    }

    void countingWorkTimeMovesItsStartInEitherMode()
    {
        TimeRecordMO *running = record(at(14, 0), 0);
        running->setCState(TimeRecordMO::WorkTimeState::Counting);
        // For a stopped record end mode keeps the length and shifts the end. While counting, the
        // end is now, so a start at 13:30 gives 1.5 h, which is 5400 s.
        running->setDateEditMode(Mode::End);
        running->setStartDate(at(13, 30));
        QCOMPARE(running->cDuration(), 5400.0f);
        QCOMPARE(running->endDate(), at(15, 0));
        QCOMPARE(running->endDateModeImage(), u"timeAdjustIconNoAdjust"_qs);
        QCOMPARE(running->startDateMax(), at(15, 0));
    }

    void editsReachTheExtensionsThatWroteItems()
    {
        auto calendar = std::make_shared<ModelFakeExtension>();
        m_hooks->engine->extensions.insert(u"calendar"_qs, calendar);
        // No extension is registered under the second name; its link must be passed over without
        // disturbing the first.
        for (const QString &extension : { u"calendar"_qs, u"gone"_qs }) {
            auto link = context()->insertNewObject<ExtensionIdentifierMO>(ExtensionIdentifierMO::EntityName);
            link->setExtensionID(extension);
            link->setIdentifier(extension + u":1");
            link->setTimeRecord(m_b);
        }
        m_b->setEndDate(at(11, 10));
        QCOMPARE(calendar->updated, QStringList { u"calendar:1"_qs });
        m_b->removeFromExtension();
        QCOMPARE(calendar->removed, QStringList { u"calendar:1"_qs });
    }

    // Undo writes the stored values back past the setters: the items extensions wrote follow it
    // all the same, for the times and for a deletion.
    void undoReachesTheExtensions()
    {
        auto calendar = std::make_shared<ModelFakeExtension>();
        m_hooks->engine->extensions.insert(u"calendar"_qs, calendar);
        auto link = context()->insertNewObject<ExtensionIdentifierMO>(ExtensionIdentifierMO::EntityName);
        link->setExtensionID(u"calendar"_qs);
        link->setIdentifier(u"calendar:1"_qs);
        link->setTimeRecord(m_b);
        // Saving and then emptying the undo stack keeps the setup out of it, so the first undo
        // reverts the edit of the end.
        QVERIFY(m_store->save());
        UndoManager *undo = context()->undoManager();
        undo->removeAllActions();

        m_b->setEndDate(at(11, 15));
        // Closes the group so that this edit is a step of its own, apart from the deletion further
        // down.
        undo->endUndoGrouping();
        QCOMPARE(calendar->updated.size(), 1);
        QVERIFY(undo->undo());
        QCOMPARE(m_b->endDate(), at(11, 0));
        QCOMPARE(calendar->updated.size(), 2);

        QVERIFY(m_b->removeItem());
        undo->endUndoGrouping();
        QCOMPARE(calendar->removed, QStringList { u"calendar:1"_qs });
        QVERIFY(undo->undo());
        QVERIFY(!m_b->defunct());
        QCOMPARE(calendar->restored, QStringList { u"calendar:1"_qs });
        // Undoing the deletion arrives as a restore and not as an update, so this count stays at
        // 2.
        QCOMPARE(calendar->updated.size(), 2);
        QVERIFY2(!undo->canUndo(), "what undo passes on is no step of its own");
    }

private:
    ManagedObjectContext *context() const { return m_store->context(); }

    TimeRecordMO *record(const QDateTime &start, float seconds)
    {
        // Uses the setters of the stored values and not the editing ones under test, so the caller
        // chooses times that fit between the neighbours.
        auto record = context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setCStartDate(start);
        record->setCDuration(seconds);
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setTimeline(m_timeline);
        return record;
    }

    // Declared before the hooks and so destroyed after them, as `cleanup` does it.
    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<ModelFakeHooks> m_hooks;
    TimelineMO *m_timeline = nullptr;
    TimeRecordMO *m_a = nullptr;
    TimeRecordMO *m_b = nullptr;
};

QTEST_GUILESS_MAIN(TimeRecordEditingTest)
#include "TimeRecordEditingTest.moc"
