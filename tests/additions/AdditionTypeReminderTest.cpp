/*
 * Runs the reminders source against calendar folders on disk and checks what it offers and what it
 * writes back. Before each test, one set of lists is laid out under the fixture's root and another
 * in a second directory; a store loads both and the source is built on that store. Tests find rows
 * by title, act on them, move the test clock and then read the calendar file again. The priority
 * and due-date tests only feed a single reminder to the row type and compare its text.
 */
#include "additions/AdditionTypeReminder.h"
#include "additions/ReminderItem.h"
#include "platform/calendar/ICalendarFolderStore.h"
#include "support/CalendarFixture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

QByteArray todo(const char *uid, const char *title)
{
    return QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\nBEGIN:VTODO\r\nUID:") + uid
        + "\r\nSUMMARY:" + title + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

// Lays out one list as a folder: its title goes into a `displayname` file and its single to-do
// into a file named after the uid. calendarTitled() later finds the list by that title.
void makeList(const QString &folder, const QByteArray &title, const char *uid, const char *item)
{
    QDir().mkpath(folder);
    CalendarFixture::writeFile(folder + u"/displayname"_qs, title);
    CalendarFixture::writeFile(folder + u'/' + QString::fromLatin1(uid) + u".ics"_qs, todo(uid, item));
}

} // namespace

class AdditionTypeReminderTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<CalendarFixture> m_fixture;
    // Lives as long as the test object, so every init() writes the same two lists into the same
    // folder again.
    QTemporaryDir m_second;
    std::unique_ptr<ICalendarFolderStore> m_store;
    std::unique_ptr<AdditionTypeReminder> m_source;

    // Sorted, so that comparisons depend on which titles are offered and not on the order of the
    // set.
    QStringList offeredTitles() const
    {
        QStringList titles;
        for (ReminderItem *item : m_source->reminderSet())
            titles.append(item->title());
        titles.sort();
        return titles;
    }

    // The first list with this title wins; an unknown title gives an empty identifier.
    QString calendarTitled(const QString &title) const
    {
        for (const CalendarInfo &calendar : m_store->calendars(CalendarStore::EntityType::Reminder))
            if (calendar.title == title)
                return calendar.identifier;
        return {};
    }

private Q_SLOTS:
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>(QDateTime(QDate(2026, 1, 5), QTime(9, 30)));
        m_fixture = std::make_unique<CalendarFixture>();
        makeList(m_fixture->root() + u"/home"_qs, "Home", "home-1", "Water plants");
        const QString other = m_second.filePath(u"Synced"_qs);
        makeList(other + u"/a"_qs, "Team A", "a-1", "Review");
        makeList(other + u"/b"_qs, "Team B", "b-1", "Plan");
        m_store = std::make_unique<ICalendarFolderStore>(QStringList { m_fixture->root(), other }, m_fixture->trash());
        // The source is built only after the load has finished, so it starts from a filled store.
        m_store->waitForLoad();
        CalendarStore::setShared(m_store.get());
        m_source = std::make_unique<AdditionTypeReminder>(m_store.get());
    }

    void cleanup()
    {
        // Takes things down in reverse: the source was given a bare pointer to the store, and the
        // shared pointer must be cleared before the store it points to is destroyed.
        m_source.reset();
        CalendarStore::setShared(nullptr);
        m_store.reset();
        m_fixture.reset();
        m_environment.reset();
    }

    void listChoicesGiveEachReminderOnce()
    {
        m_source->setActivated(true);
        QCOMPARE(offeredTitles(), (QStringList { u"Pay rent"_qs, u"Plan"_qs, u"Review"_qs, u"Water plants"_qs }));

        m_source->setListAllReminder(false);
        m_source->setActiveReminderListsSources(QStringList { m_store->sources().at(1).identifier });
        // One list of the other source, chosen twice over with its whole source as well.
        m_source->setActiveReminderLists(QStringList { calendarTitled(u"Errands"_qs), calendarTitled(u"Team A"_qs) });
        m_source->archiveAdditionTypeWithRefresh(AdditionTypeReminder::Refresh::Yes);
        // Team A is reached twice, by its own choice and through its source, yet "Review" appears
        // once. "Plan" comes in through the source alone, "Pay rent" through Errands, and "Water
        // plants" drops out because Home is chosen by neither.
        QCOMPARE(offeredTitles(), (QStringList { u"Pay rent"_qs, u"Plan"_qs, u"Review"_qs }));

        // Two sources of two and one lists (the work calendar holds no to-dos): 1 + (1 + 1 + 2) + (1 + 1 + 2).
        QCOMPARE(m_source->settingsDisplayArray().size(), 9);
        QCOMPARE(m_source->allReminderLists().first().value(u"label"_qs).toString().at(0), u'*');
    }

    void completingWritesTheFileAndDropsTheRow()
    {
        m_source->setActivated(true);
        ReminderItem *rent = nullptr;
        for (ReminderItem *item : m_source->reminderSet())
            if (item->title() == u"Pay rent")
                rent = item;
        QVERIFY(rent);
        QCOMPARE(rent->listTitle(), u"!!! Pay rent"_qs);
        QVERIFY(rent->completeReminder());
        // Completing takes the reminder off the row at once, before the clock moves, and a second
        // completion still reports success.
        QVERIFY(!rent->associatedReminder());
        QVERIFY(rent->completeReminder());
        m_environment->advance(0.6);
        const QByteArray file = CalendarFixture::read(m_fixture->listsFolder() + u"/todo.ics"_qs);
        QVERIFY(file.contains("STATUS:COMPLETED"));
        // Looks for a property of its own: in "STATUS:COMPLETED" the word is followed by a line
        // end, not by a colon.
        QVERIFY(file.contains("COMPLETED:"));
        QVERIFY(!offeredTitles().contains(u"Pay rent"_qs));
    }

    // A row still open in an inspector after another program completed its to-do: a title typed
    // there renames the to-do and leaves it completed.
    void anEditOfAStaleRowChangesOnlyItsField()
    {
        m_source->setActivated(true);
        ReminderItem *rent = nullptr;
        for (ReminderItem *item : m_source->reminderSet())
            if (item->title() == u"Pay rent")
                rent = item;
        QVERIFY(rent);
        const QString path = m_fixture->listsFolder() + u"/todo.ics"_qs;
        // Plays the other program by writing the completed status straight into the file, behind
        // the store's back; the reload below makes the store notice.
        CalendarFixture::writeFile(
            path, CalendarFixture::read(path).replace("PRIORITY:1\r\n", "PRIORITY:1\r\nSTATUS:COMPLETED\r\n"));
        QVERIFY(m_store->reload());
        m_environment->advance(0);
        QVERIFY(!offeredTitles().contains(u"Pay rent"_qs));
        // The row has left the offered set but is still used through the old pointer, so the
        // source must keep such a row alive.
        rent->setTitle(u"Pay the rent"_qs);
        m_environment->advance(0.6);
        const QByteArray file = CalendarFixture::read(path);
        // Cuts the text off before the second to-do, so that its lines cannot satisfy the check.
        const QByteArray rentOnly = file.left(file.indexOf("UID:todo-2"));
        QVERIFY2(rentOnly.contains("SUMMARY:Pay the rent\r\n") && rentOnly.contains("STATUS:COMPLETED\r\n"),
            rentOnly.constData());
    }

    void priorityMarks_data()
    {
        QTest::addColumn<int>("priority");
        QTest::addColumn<QString>("title");
        QTest::newRow("1") << 1 << u"!!! Task"_qs;
        QTest::newRow("5") << 5 << u"!! Task"_qs;
        QTest::newRow("9") << 9 << u"! Task"_qs;
        QTest::newRow("0") << 0 << u"Task"_qs;
        // A value between the marked ones gets no marks: 1, 5 and 9 are matched exactly and not as
        // ranges.
        QTest::newRow("3") << 3 << u"Task"_qs;
    }

    void priorityMarks()
    {
        QFETCH(int, priority);
        QFETCH(QString, title);
        CalendarReminder reminder;
        reminder.calendarItemIdentifier = u"x"_qs;
        reminder.title = u"Task"_qs;
        reminder.priority = priority;
        ReminderItem item;
        item.setAssociatedReminder(reminder);
        QCOMPARE(item.listTitle(), title);
    }

    // Each text ends in a space. From seven days on, whole weeks are counted and the rest is
    // dropped: 9 days give 1 week, 20 give 2 and 30 overdue give 4.
    void dueTexts_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<QString>("text");
        const QTimeZone berlin("Europe/Berlin");
        const QDateTime noon(QDate(2026, 1, 5), QTime(12, 0), berlin);
        // Without an hour this is midnight in Berlin, the given number of days from 5 January.
        auto day = [&](int offset, int hour = 0) {
            return QDateTime(QDate(2026, 1, 5).addDays(offset), QTime(hour, 0), berlin);
        };
        QTest::newRow("midnight today") << noon << day(0) << u"Today "_qs;
        QTest::newRow("15:00 today") << noon << day(0, 15) << QString();
        // Only twelve hours after noon, so elapsed time would round down to zero days; the text
        // has to go by calendar dates.
        QTest::newRow("midnight tomorrow") << noon << day(1) << u"Tomorrow "_qs;
        QTest::newRow("three days") << noon << day(3) << u"3 Days left "_qs;
        QTest::newRow("nine days") << noon << day(9) << u"1 week left "_qs;
        QTest::newRow("twenty days") << noon << day(20) << u"2 Weeks left "_qs;
        QTest::newRow("yesterday") << noon << day(-1) << u"1 Day Overdue "_qs;
        QTest::newRow("five days ago") << noon << day(-5) << u"5 Days Overdue "_qs;
        QTest::newRow("ten days ago") << noon << day(-10) << u"1 Week Overdue "_qs;
        QTest::newRow("thirty days ago") << noon << day(-30) << u"4 Weeks Overdue "_qs;
        // The day the clocks go forward has 23 hours; the next midnight is still tomorrow.
        QTest::newRow("after a clock change") << QDateTime(QDate(2026, 3, 29), QTime(12, 0), berlin)
                                              << QDateTime(QDate(2026, 3, 30), QTime(0, 0), berlin) << u"Tomorrow "_qs;
        // At 23:30 in New York it is already 05:30 on 6 January in Berlin. Counted in Berlin time
        // both moments would fall on the same day, so the dates must be taken in their own zone.
        QTest::newRow("in another zone than ours")
            << QDateTime(QDate(2026, 1, 5), QTime(23, 30), QTimeZone("America/New_York"))
            << QDateTime(QDate(2026, 1, 6), QTime(0, 0), QTimeZone("America/New_York")) << u"Tomorrow "_qs;
    }

    void dueTexts()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, due);
        QFETCH(QString, text);
        CalendarReminder reminder;
        reminder.dueDate = due;
        QCOMPARE(ReminderItem::dueDateText(reminder, now), text);
    }
};

// The test class is declared in a .cpp, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(AdditionTypeReminderTest)
#include "AdditionTypeReminderTest.moc"
