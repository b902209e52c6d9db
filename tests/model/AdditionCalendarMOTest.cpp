/*
 * Checks the texts that reminder and event records show, both from a fixed table of due dates and
 * against calendar files on disk. For each test, init() builds a model store, sets the clock and
 * loads a calendar store from a temporary fixture, which it makes the shared one. The display
 * tests create a record from a loaded item, change or remove the item's file, call reload() and
 * read the record again. Without that reload the store would still hold the old item.
 */
#include "model/AdditionEventMO.h"
#include "model/AdditionReminderMO.h"
#include "platform/Clock.h"
#include "platform/calendar/ICalendarFolderStore.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/CalendarFixture.h"
#include "support/ModelStoreFixture.h"
#include "support/PinnedLocale.h"

#include <QTest>

#include <memory>

namespace {

// A time in January 2026, in the local time zone, so the tables can name just a day and an hour.
QDateTime local(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 1, day), QTime(hour, minute));
}

} // namespace

// The event and reminder records' display texts against the fixture calendars; "today" is
// Monday 2026-01-05, 10:00 in Europe/Berlin.
class AdditionCalendarMOTest : public QObject {
    Q_OBJECT

    // Its reminders and the expected texts are Berlin days in American English.
    const PinnedLocale m_pinnedLocale;

private:
    std::unique_ptr<ModelStoreFixture> m_model;
    std::unique_ptr<CalendarFixture> m_calendars;
    std::unique_ptr<ICalendarFolderStore> m_store;

private Q_SLOTS:
    void init()
    {
        m_model = std::make_unique<ModelStoreFixture>();
        // Due texts depend on the current day, so the clock is set before anything is loaded or
        // asked.
        m_model->env().clock()->setDateTime(local(5, 10));
        m_calendars = std::make_unique<CalendarFixture>();
        m_store = std::make_unique<ICalendarFolderStore>(QStringList { m_calendars->root() }, m_calendars->trash());
        // The tests look items up right away, so loading has to be finished before they start.
        m_store->waitForLoad();
        // Shares a plain pointer; m_store keeps the ownership.
        CalendarStore::setShared(m_store.get());
    }

    void cleanup()
    {
        // Withdrawn before the store is destroyed, or the shared pointer would dangle. The store
        // then goes before the fixture whose files it reads.
        CalendarStore::setShared(nullptr);
        m_store.reset();
        m_calendars.reset();
        m_model.reset();
    }

    // The due texts by how far the due date lies from today's midnight.
    void dueTexts_data()
    {
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<QString>("text");
        // An invalid date stands for a reminder without a due date and gives no text.
        QTest::newRow("none") << QDateTime() << false << QString();
        // The texts end with a space because they are put directly before the title, as in "TODAY
        // Pay rent".
        QTest::newRow("today, all day") << local(5, 0) << true << u"TODAY "_qs;
        QTest::newRow("today at midnight") << local(5, 0) << false << u"TODAY "_qs;
        // Later today is neither midnight nor a whole day away, so there is no text.
        QTest::newRow("today at 15:00") << local(5, 15) << false << QString();
        QTest::newRow("tomorrow") << local(6, 0) << true << u"TOMORROW "_qs;
        // One day and nine hours after today's midnight counts as one whole day; "TOMORROW" is
        // kept for a due time of exactly midnight.
        QTest::newRow("tomorrow at 09:00") << local(6, 9) << false << u"1 DAYS LEFT "_qs;
        QTest::newRow("in three days") << local(8, 0) << true << u"3 DAYS LEFT "_qs;
        QTest::newRow("in a week") << local(12, 0) << true << u"1 WEEK LEFT "_qs;
        // Weeks are rounded down: 13 days are 1 week, and 20 days below are 2.
        QTest::newRow("in thirteen days") << local(18, 0) << true << u"1 WEEK LEFT "_qs;
        QTest::newRow("in two weeks") << local(19, 0) << true << u"2 WEEKS LEFT "_qs;
        QTest::newRow("in twenty days") << local(25, 0) << true << u"2 WEEKS LEFT "_qs;
        QTest::newRow("yesterday") << local(4, 0) << true << u"1 DAY OVERDUE "_qs;
        // Only 12 hours before today's midnight, less than a whole day, so it does not count as
        // overdue yet.
        QTest::newRow("yesterday at noon") << local(4, 12) << false << QString();
        QTest::newRow("two days ago") << local(3, 0) << true << u"2 DAYS OVERDUE "_qs;
        // 29 December is 7 days before 5 January, and 22 December in the next row is 14.
        QTest::newRow("a week ago") << QDateTime(QDate(2025, 12, 29), QTime(0, 0)) << true << u"1 WEEK OVERDUE "_qs;
        QTest::newRow("two weeks ago") << QDateTime(QDate(2025, 12, 22), QTime(0, 0)) << true
                                       << u"2 WEEKS OVERDUE "_qs;
    }

    void dueTexts()
    {
        QFETCH(QDateTime, due);
        QFETCH(bool, allDay);
        QFETCH(QString, text);
        // Needs no record or calendar item; "today" comes from the clock set in init().
        QCOMPARE(AdditionReminderMO::dueDateStringForDate(due, allDay), text);
    }

    // With its reminder at hand the record shows the due text before the title and keeps the
    // title alone as the one last seen, which it shows once the reminder is gone.
    void reminderDisplayText()
    {
        // The fixture must hold this reminder, as first() may not be called on an empty list. It
        // is due on 6 January, hence "TOMORROW" below.
        const CalendarReminder rent = m_store->remindersWithExternalIdentifier(u"todo-1"_qs).first();
        QCOMPARE(rent.title, u"Pay rent"_qs);
        AdditionReminderMO *record
            = AdditionReminderMO::additionForReminder(rent, m_model->context(), AdditionReminderMO::Creation::Create);
        QVERIFY(record);
        QCOMPARE(record->displayString(), u"TOMORROW Pay rent"_qs);
        QCOMPARE(record->persistentDisplayString(), u"Pay rent"_qs);

        const QString path = m_calendars->listsFolder() + u"/todo.ics"_qs;
        // Edits the file as another program would. The record is not touched, so the new title can
        // reach it only through the reloaded store.
        CalendarFixture::writeFile(path, CalendarFixture::read(path).replace("SUMMARY:Pay rent", "SUMMARY:Pay the rent"));
        QVERIFY(m_store->reload());
        QCOMPARE(record->displayString(), u"TOMORROW Pay the rent"_qs);
        QCOMPARE(record->persistentDisplayString(), u"Pay the rent"_qs);

        // With the file gone there is no due date either, so the prefix disappears and the last
        // title seen remains.
        QVERIFY(QFile::remove(path));
        QVERIFY(m_store->reload());
        QCOMPARE(record->displayString(), u"Pay the rent"_qs);
    }

    void eventDisplayText()
    {
        CalendarEvent standup;
        // Searches the whole of 5 January, midnight to midnight. If no event has this title,
        // standup stays invalid and the check after the loop fails.
        for (const CalendarEvent &event : m_store->events(local(5, 0), local(6, 0), {}))
            if (event.title == u"Standup")
                standup = event;
        QVERIFY(standup.isValid());
        AdditionEventMO *record
            = AdditionEventMO::additionForEvent(standup, m_model->context(), AdditionEventMO::Creation::Create);
        QCOMPARE(record->displayString(), u"Standup"_qs);
        QCOMPARE(record->persistentDisplayString(), u"Standup"_qs);
        const QString path = m_calendars->itemPath(u"today.ics"_qs);
        // The line is removed together with its line ending, so that no blank line is left inside
        // the event.
        CalendarFixture::writeFile(path, CalendarFixture::read(path).replace("SUMMARY:Standup\r\n", ""));
        QVERIFY(m_store->reload());
        // An event without a title shows a general word, while the stored text stays empty, so the
        // substitute is not mistaken for a real title.
        QCOMPARE(record->displayString(), u"Event"_qs);
        QCOMPARE(record->persistentDisplayString(), QString());
    }
};

// Runs with a QCoreApplication, without a display, as no widgets are involved.
QTEST_GUILESS_MAIN(AdditionCalendarMOTest)
#include "AdditionCalendarMOTest.moc"
