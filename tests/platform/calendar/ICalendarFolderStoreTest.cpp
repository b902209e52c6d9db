/*
 * Drives a calendar store over a temporary tree of iCalendar files and compares what it offers,
 * what it writes and what it puts in the trash, down to single bytes. Before each test row the
 * clock is set, the tree is made and a store has loaded it; the tests then stage edits, commit
 * them at once or by moving the clock on, and read the files back. Many end by asking the store to
 * reload and expect false: the store must not take its own write for an outside change. Commits of
 * large files run on a worker and answer through the event loop, so those tests wait for the
 * changed signal before they look at the disk. The helpers at the top build the dates and the
 * large file, and measure the main thread's own work.
 */
#include "platform/calendar/ICalendarFolderStore.h"
#include "platform/calendar/ICalendarFolderLoader.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"

#include "support/CalendarFixture.h"
#include "support/FileSizeLimit.h"
#include "support/PinnedLocale.h"
#include "support/TestEnvironment.h"
#include "support/ThreadTimer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <time.h>

namespace {

// The year comes last because most tests play in January 2026. A date of the series' first weeks
// must therefore spell out hour and minute to reach it, as in local(12, 22, 0, 0, 2025). The
// result is in local time, which is the zone the expected texts and the times without a zone in
// the files are read in.
QDateTime local(int month, int day, int hour, int minute = 0, int year = 2026)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// The inotify watches this process holds, as the kernel counts them.
int inotifyWatches()
{
    // The kernel lists one "inotify wd:" line per watch in the fdinfo file of an inotify
    // descriptor, so counting those lines over the process's descriptors gives the watches.
    // Descriptors of other kinds have no such line and add nothing.
    int watches = 0;
    const QDir fds(u"/proc/self/fdinfo"_qs);
    for (const QString &fd : fds.entryList(QDir::Files)) {
        QFile info(fds.filePath(fd));
        // A descriptor listed a moment ago may be closed by now, such as the one that read the
        // folder itself. It holds no watch to count, so a file that does not open is passed over.
        if (info.open(QIODevice::ReadOnly))
            watches += int(info.readAll().count("inotify wd:"));
    }
    return watches;
}

// Gives texts such as "Standup@01-05 09:00", in local time and without the year. The order is the
// store's own, so a caller that compares more than one entry sorts both sides first.
QStringList describe(const QList<CalendarEvent> &events)
{
    QStringList result;
    for (const CalendarEvent &event : events)
        result.append(event.title + u'@' + event.startDate.toLocalTime().toString(QStringLiteral("MM-dd HH:mm")));
    return result;
}

// The processor time the calling thread has used, in milliseconds: its own work while it also
// waits for an event.
qint64 threadProcessorMilliseconds()
{
    // Two readings taken on the same thread are subtracted, which leaves out both the time asleep
    // in the event loop and the work of other threads. Seconds and nanoseconds are joined into
    // whole milliseconds: 2 s and 345,678,901 ns give 2345.
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// What the process holds in memory now.
qint64 residentBytes()
{
    // The second field of statm is the number of resident pages, counted here as 4 KiB each. When
    // the file cannot be opened the answer is 0. The figure is printed for information and decides
    // no test.
    QFile statm(u"/proc/self/statm"_qs);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

// One calendar file of `count` events of 2026-01-05, "Event <n>" with UID "large-<n>".
QByteArray largeCalendar(int count)
{
    // Event n starts at hour n % 24 and minute n % 60 and lasts 30 minutes. Number 54321 therefore
    // starts at 09:21, since 54321 % 24 is 9 and 54321 % 60 is 21. Every start lies on 5 January,
    // so a window of that day holds all of them, although an event starting at 23:59 ends on the
    // next day. The byte comparisons of the large-file tests rely on this fixed order of
    // properties.
    QByteArray bytes = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\n";
    // An estimate to spare most of the copying while the text grows. An event with a five-digit
    // number takes 105 bytes, so a file of 100,000 ends a little above the reserved size and the
    // array may still grow.
    bytes.reserve(qsizetype(count) * 100 + 100);
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The start has neither a Z nor a TZID, so it is a floating time, read as local wall-clock
        // time. A test that moves an event can thus expect the plain local time in the file.
        bytes += "BEGIN:VEVENT\r\nUID:large-" + n + "\r\nSUMMARY:Event " + n + "\r\nDTSTART:20260105T"
            + QByteArray::number(i % 24).rightJustified(2, '0') + QByteArray::number(i % 60).rightJustified(2, '0')
            + "00\r\nDURATION:PT30M\r\nEND:VEVENT\r\n";
    }
    // The closing line is added after the loop, so a count of 0 would still give a well-formed
    // calendar without events.
    return bytes + "END:VCALENDAR\r\n";
}

} // namespace

// How long the main thread may be held by a step on a large file: a checked build takes several
// times as long, and the whole file read there took seconds.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr qint64 MainThreadBoundMs = 500;
#else
// The tight bound holds in a build with NDEBUG and without the address sanitizer; the other branch
// allows five times as much. The tests compare single steps with it, not their sum.
constexpr qint64 MainThreadBoundMs = 100;
#endif

// Qt Test calls init() before and cleanup() after each data row, so no row sees files or staged
// edits of the one before. A slot whose name ends in _data fills the table for the slot of the
// same name. Helpers stay outside the slots section, since a slot there would be run as a test.
class ICalendarFolderStoreTest : public QObject {
    Q_OBJECT

    // Its times of the calendar files and the expected ones are Berlin wall-clock times.
    const PinnedLocale m_pinnedLocale;

private:
    // Declared in the order they depend on each other: the clock, then the folders, then the store
    // that uses both. Members are destroyed in reverse, so the store goes first also when the test
    // object ends without cleanup().
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<CalendarFixture> m_fixture;
    std::unique_ptr<ICalendarFolderStore> m_store;

    // Returns the first event of that title which the window holds, or an empty one, which callers
    // tell apart with isValid(). For a repeating event the window picks the occurrence, so callers
    // pass a single day: "Weekly" asked for 22 December gives the occurrence of that day.
    CalendarEvent eventTitled(const QString &title, const QDateTime &from, const QDateTime &to)
    {
        for (const CalendarEvent &event : m_store->events(from, to, {}))
            if (event.title == title)
                return event;
        return {};
    }

private Q_SLOTS:
    void init()
    {
        // The clock is set before the store exists, because the time stamps the store writes are
        // compared with it: 09:30 in Berlin on 5 January is 08:30 UTC, the 20260105T083000Z that
        // the reminder test expects.
        m_environment = std::make_unique<TestEnvironment>(local(1, 5, 9, 30));
        m_fixture = std::make_unique<CalendarFixture>();
        m_store = std::make_unique<ICalendarFolderStore>(QStringList { m_fixture->root() }, m_fixture->trash());
        // Tests ask for events straight away, so init() returns after the first load has ended.
        // Without the wait a test could see an empty store.
        m_store->waitForLoad();
    }

    void cleanup()
    {
        // The store goes first, while its folders and the clock are still there, since its end
        // waits for a write under way. A test that has already reset the store leaves a null
        // pointer here, and resetting that does nothing.
        m_store.reset();
        m_fixture.reset();
        m_environment.reset();
    }

    // Sorts the fixture's two folders by what they hold: events are offered from "Work", to-dos
    // from "Errands", and neither appears under the other kind. The identifier must hold no colon,
    // a rule checked for item identifiers too in identifiersFindTheNearestOccurrence().
    void calendarsCarryTitlesColoursAndKinds()
    {
        QCOMPARE(m_store->sources().size(), 1);
        const QList<CalendarInfo> events = m_store->calendars(CalendarStore::EntityType::Event);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().title, u"Work"_qs);
        QCOMPARE(events.first().color, QColor(u"#3366cc"_qs));
        QVERIFY(!events.first().identifier.contains(u':'));
        const QList<CalendarInfo> lists = m_store->calendars(CalendarStore::EntityType::Reminder);
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.first().title, u"Errands"_qs);
    }

    // The rows follow one weekly series with COUNT=10 that starts on 1 December 2025 at 14:00. Its
    // instances are 1, 8, 15, 22 and 29 December, 5, 12, 19 and 26 January and 2 February. The one
    // of 15 December is taken out by an EXDATE and the one of 5 January is moved to 16:00 under
    // another title.
    void occurrencesInAWindow_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QStringList>("expected");
        // A window without length asks what is going on at that instant. An event that began
        // earlier and still runs counts, as does the all-day one, while the moved occurrence at
        // 16:00 does not.
        QTest::newRow("no length at 09:30") << local(1, 5, 9, 30) << local(1, 5, 9, 30)
                                            << QStringList { u"Holiday@01-05 00:00"_qs, u"Standup@01-05 09:00"_qs };
        QTest::newRow("today") << local(1, 5, 0) << local(1, 6, 0)
                               << QStringList { u"Holiday@01-05 00:00"_qs, u"Standup@01-05 09:00"_qs,
                                      u"Weekly moved@01-05 16:00"_qs };
        // The all-day event starts well before 13:00 and is expected all the same: an event
        // belongs to a window when the two overlap, not when it starts inside.
        QTest::newRow("two hours around 15:00") << local(
            1, 5, 13) << local(1, 5, 17) << QStringList { u"Holiday@01-05 00:00"_qs, u"Weekly moved@01-05 16:00"_qs };
        // The excluded instance leaves this day empty but still uses up one of the ten, which the
        // row for 2 February shows.
        QTest::newRow("EXDATE day") << local(12, 15, 0, 0, 2025) << local(12, 16, 0, 0, 2025) << QStringList {};
        QTest::newRow("a plain week of the series")
            << local(12, 22, 0, 0, 2025) << local(12, 23, 0, 0, 2025) << QStringList { u"Weekly@12-22 14:00"_qs };
        // Nine weeks after 1 December is 2 February, so this is the tenth instance. If the
        // excluded or the moved one were not counted, the series would run on to 9 or 16 February,
        // and the last row would find it.
        QTest::newRow("the series' tenth")
            << local(2, 2, 0) << local(2, 3, 0) << QStringList { u"Weekly@02-02 14:00"_qs };
        QTest::newRow("past COUNT") << local(2, 3, 0) << local(3, 16, 0) << QStringList {};
    }

    void occurrencesInAWindow()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QStringList, expected);
        QStringList found = describe(m_store->events(from, to, {}));
        // Neither list promises an order, so both are sorted as texts, title first. The expected
        // lists in the rows may then be written in whatever order reads best.
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    // A repeating event's record finds the occurrence nearest the time asked, not the first.
    void identifiersFindTheNearestOccurrence()
    {
        // The moved occurrence is a component of its own in the file but carries the UID of the
        // series. Asking for its identifier near 12 January yields the series' plain occurrence of
        // that day, so the override and its series share one identifier, and the date given along
        // with it selects the instance.
        const CalendarEvent moved = eventTitled(u"Weekly moved"_qs, local(1, 5, 0), local(1, 6, 0));
        QVERIFY(moved.isValid());
        QVERIFY(!moved.calendarItemIdentifier.contains(u':'));
        QCOMPARE(moved.calendarItemExternalIdentifier, u"weekly-1"_qs);
        const auto nearJanuary = m_store->eventWithIdentifier(moved.calendarItemIdentifier, local(1, 12, 14, 30));
        QVERIFY(nearJanuary);
        QCOMPARE(nearJanuary->startDate, local(1, 12, 14));
        // The time asked for is 13:00 and the occurrence found starts at 14:00, so the nearest one
        // may also lie after the time. The list has one entry for the item, not one for each
        // occurrence.
        const auto external = m_store->eventsWithExternalIdentifier(u"weekly-1"_qs, local(12, 8, 13, 0, 2025));
        QCOMPARE(external.size(), 1);
        QCOMPARE(external.first().startDate, local(12, 8, 14, 0, 2025));
    }

    // Staged title edits reach the file only at the commit, which changes nothing else: the
    // alarm, the attendee, the X- property and the file's other event stay.
    void editsTouchOnlyTheirProperty()
    {
        const QByteArray before = CalendarFixture::read(m_fixture->itemPath(u"alarm.ics"_qs));
        // Narrowed to the owner, so that the check at the end can tell whether the commit kept the
        // mode. A file replaced by a newly made one would otherwise get the default permissions.
        QFile::setPermissions(m_fixture->itemPath(u"alarm.ics"_qs), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        CalendarEvent lunch = eventTitled(u"Lunch"_qs, local(1, 6, 0), local(1, 7, 0));
        QVERIFY(lunch.isValid());
        // Three saves of the same event, as typing would make them. The file must still hold its
        // old bytes afterwards, while the store already shows the last title under the unchanged
        // identifier.
        for (const QString &title : { u"L"_qs, u"Lu"_qs, u"Lunch, with; Ann"_qs }) {
            lunch.title = title;
            QVERIFY(m_store->saveEvent(lunch, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
        }
        QCOMPARE(CalendarFixture::read(m_fixture->itemPath(u"alarm.ics"_qs)), before);
        QCOMPARE(eventTitled(u"Lunch, with; Ann"_qs, local(1, 6, 0), local(1, 7, 0)).calendarItemIdentifier,
            lunch.calendarItemIdentifier);

        // Another program edits the other event of the same file before our commit.
        QByteArray outside = before;
        // This change is written to disk without a reload, so the store still holds the old text
        // when it commits. The commit has to apply its edit to the file as it is now, or this
        // summary would be lost.
        outside.replace("SUMMARY:Other", "SUMMARY:Other (edited elsewhere)");
        CalendarFixture::writeFile(m_fixture->itemPath(u"alarm.ics"_qs), outside);

        QVERIFY(m_store->commit());
        // The whole file: the title's line changed, the edit's time stamps came before the alarm.
        QByteArray expected = outside;
        // In iCalendar text a comma and a semicolon are escaped with a backslash, so "Lunch, with;
        // Ann" is stored as "Lunch\, with\; Ann". The line keeps its place in the event.
        expected.replace("SUMMARY:Lunch\r\n", "SUMMARY:Lunch\\, with\\; Ann\r\n");
        // Taken from the clock the environment set, which does not move during the test, so the
        // stamps written by the commit can be predicted to the second.
        const QByteArray stamp = Clock::now().toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_qs).toLatin1();
        // The address line is the event's last property before its alarm. Added properties have to
        // stand there, since a property placed after BEGIN:VALARM would belong to the alarm.
        expected.replace("mailto:ann@example.org\r\nBEGIN:VALARM",
            QByteArray(
                "mailto:ann@example.org\r\nLAST-MODIFIED:" + stamp + "\r\nDTSTAMP:" + stamp + "\r\nBEGIN:VALARM"));
        QCOMPARE(CalendarFixture::read(m_fixture->itemPath(u"alarm.ics"_qs)), expected);
        // The mask keeps the bits of owner, group and others and drops 0x0700, the set Qt reports
        // for the current user, which would repeat the owner's bits and make the comparison fail.
        QCOMPARE(QFile::permissions(m_fixture->itemPath(u"alarm.ics"_qs)) & QFileDevice::Permissions(0x7077),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The store has recorded the file as it wrote it, together with the other program's line,
        // so reading the folder again finds nothing new.
        QVERIFY(m_store->reload() == false);
    }

    // Another program changes an item between our edit and its commit (a to-do completed, an
    // event's description replaced and a location added): the commit writes only what we changed,
    // whether the folder was read again first or the commit reads the file itself.
    void anEditKeepsWhatAnotherProgramChangedMeanwhile_data()
    {
        // Three kinds of item, each in three orders of events: the commit meets the foreign change
        // itself, a reload takes it in while our edit is staged, or our edit is already partly
        // written and goes on against a file the store has not read yet. The two flags are never
        // both set.
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("readFirst");
        QTest::addColumn<bool>("afterACommit");
        for (const QString &item : { u"to-do"_qs, u"event"_qs, u"occurrence"_qs }) {
            const QByteArray what = item.toUtf8() + (item == u"to-do"_qs ? " completed" : " described again");
            QTest::newRow(QByteArray(what + ", the commit reads it").constData()) << item << false << false;
            QTest::newRow(QByteArray(what + ", the folder read first").constData()) << item << true << false;
            QTest::newRow(QByteArray(what + " after a commit, edited before the folder is read").constData())
                << item << false << true;
        }
    }

    void anEditKeepsWhatAnotherProgramChangedMeanwhile()
    {
        QFETCH(QString, item);
        QFETCH(bool, readFirst);
        QFETCH(bool, afterACommit);
        const bool toDo = item == u"to-do"_qs;
        // An occurrence of the weekly series that has no override yet: the edit makes one.
        const bool occurrence = item == u"occurrence"_qs;
        // The to-do lives in the lists folder, the two events in the work folder. For the
        // occurrence the file is that of the series, which has no component for 22 December until
        // the edit makes one.
        const QString path = toDo ? m_fixture->listsFolder() + u"/todo.ics"_qs
                                  : m_fixture->itemPath(occurrence ? u"weekly.ics"_qs : u"today.ics"_qs);
        const QDateTime from = occurrence ? local(12, 22, 0, 0, 2025) : local(1, 5, 0);
        const QDateTime to = from.addDays(1);
        const QString title = occurrence ? u"Weekly"_qs : u"Standup"_qs;
        QByteArray theirs = CalendarFixture::read(path);
        if (toDo) {
            CalendarReminder rent = m_store->incompleteReminders({}).value(0);
            rent.title = afterACommit ? u"Pay the"_qs : u"Pay the rent"_qs;
            QVERIFY(m_store->saveReminder(rent, CalendarStore::Commit::Later));
            if (afterACommit) {
                // The first part of the typing is written; the other program then writes its
                // change, and the rest of the typing comes before the store has read that.
                QVERIFY(m_store->commit());
                // Read again because the commit changed the file. The other program's version has
                // to build on what is on disk now; built on the earlier bytes it would undo our
                // first edit by itself.
                theirs = CalendarFixture::read(path);
            }
            // Marks the to-do as completed by the other program. Our edit carries a copy of the
            // reminder that is still open, so a commit that wrote the whole record would open it
            // again.
            theirs.replace("PRIORITY:1\r\n",
                "PRIORITY:1\r\nSTATUS:COMPLETED\r\nCOMPLETED:20260105T080000Z\r\nPERCENT-COMPLETE:100\r\n");
        } else {
            CalendarEvent standup = eventTitled(title, from, to);
            QVERIFY(standup.isValid());
            standup.title = afterACommit ? u"Daily"_qs : u"Daily standup"_qs;
            QVERIFY(m_store->saveEvent(standup, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
            if (afterACommit) {
                QVERIFY(m_store->commit());
                theirs = CalendarFixture::read(path);
            }
            // The title in the file is still the old one when our edit is only staged, and "Daily"
            // after a commit. The line end belongs to the searched text: without it
            // "SUMMARY:Weekly" would also match the line of "Weekly moved" in the same file.
            const QByteArray summary = "SUMMARY:" + (afterACommit ? QByteArray("Daily") : title.toUtf8()) + "\r\n";
            QVERIFY(theirs.contains(summary));
            theirs.replace(summary, QByteArray(summary + "DESCRIPTION:Agenda\r\nLOCATION:Room 4\r\n"));
        }
        CalendarFixture::writeFile(path, theirs);
        // The store has not read the foreign change yet and still finds the event as "Daily". The
        // edit is thus made against an outdated copy, which lacks the description and the
        // location, and these must survive nevertheless.
        if (afterACommit && !toDo) {
            CalendarEvent standup = eventTitled(u"Daily"_qs, from, to);
            QVERIFY(standup.isValid());
            standup.title = u"Daily standup"_qs;
            QVERIFY(m_store->saveEvent(standup, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
        }
        if (afterACommit && toDo) {
            CalendarReminder rent = m_store->incompleteReminders({}).value(0);
            QCOMPARE(rent.title, u"Pay the"_qs);
            rent.title = u"Pay the rent"_qs;
            QVERIFY(m_store->saveReminder(rent, CalendarStore::Commit::Later));
        }
        // The reload must report a change although an edit is staged for the same item, and it
        // must not drop that edit, which the commit below still has to write.
        if (readFirst)
            QVERIFY(m_store->reload());
        QVERIFY(m_store->commit());
        const QByteArray written = CalendarFixture::read(path);
        if (toDo) {
            QVERIFY2(written.contains("SUMMARY:Pay the rent\r\n"), written.constData());
            for (const char *line :
                { "STATUS:COMPLETED\r\n", "COMPLETED:20260105T080000Z\r\n", "PERCENT-COMPLETE:100\r\n" })
                QVERIFY2(written.contains(line), written.constData());
            // The other program's completion has taken effect in the store as well: the to-do is
            // no longer among the open ones although our copy of it said so.
            QVERIFY(m_store->incompleteReminders({}).isEmpty());
        } else {
            for (const char *line : { "SUMMARY:Daily standup\r\n", "DESCRIPTION:Agenda\r\n", "LOCATION:Room 4\r\n" })
                QVERIFY2(written.contains(line), written.constData());
            // For an occurrence without an override the foreign lines went into the series itself.
            // The override made by the commit must carry them, so the location is looked up on the
            // occurrence and not just in the file's text.
            QCOMPARE(eventTitled(u"Daily standup"_qs, from, to).location, u"Room 4"_qs);
        }
        QVERIFY(!m_store->reload());
    }

    // An edit of one event in a file of 100,000, as the inspector makes it (staged, then the
    // scheduled commit), holds the main thread briefly at every step, and the file written holds
    // the edit and otherwise the bytes it had; also when another program changed the file before
    // and the commit indexes it anew.
    void anEditInALargeFileHoldsTheMainThreadBriefly_data()
    {
        // In the second row the file's bytes shift before the commit, so positions remembered from
        // the store's own reading no longer fit.
        QTest::addColumn<bool>("changedOutside");
        QTest::newRow("the file as the store read it") << false;
        QTest::newRow("another event changed by another program") << true;
    }

    void anEditInALargeFileHoldsTheMainThreadBriefly()
    {
        QFETCH(bool, changedOutside);
        const QString path = m_fixture->itemPath(u"large.ics"_qs);
        QByteArray original = largeCalendar(100000);
        CalendarFixture::writeFile(path, original);
        QVERIFY(m_store->reload());
        // The window's reads have made the spans of every event.
        QCOMPARE(m_store->events(local(1, 5, 0), local(1, 6, 0), {}).size(), 100000 + 3);
        const QList<CalendarEvent> found = m_store->eventsWithExternalIdentifier(u"large-54321"_qs, {});
        QCOMPARE(found.size(), 1);
        CalendarEvent event = found.first();
        QCOMPARE(event.title, u"Event 54321"_qs);
        if (changedOutside) {
            // "seven" is four bytes longer than "7" and the event stands before number 54321, so
            // the item to be edited starts four bytes later than the store remembers. A splice at
            // the remembered place would damage the file.
            original.replace("SUMMARY:Event 7\r\n", "SUMMARY:Event seven\r\n");
            CalendarFixture::writeFile(path, original);
        }

        // Taken right before the first staged edit, so that the difference shows what staging
        // costs in memory. A copy of the whole file would appear in it as some ten megabytes.
        const qint64 residentBefore = residentBytes();
        ThreadTimer timer;
        event.title = u"Renamed"_qs;
        QVERIFY(m_store->saveEvent(event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
        const qint64 staged = timer.elapsed();
        const qint64 held = residentBytes() - residentBefore;
        // Asked before any commit: the staged title has to show at once, although the file still
        // has the old one.
        QCOMPARE(m_store->eventsWithExternalIdentifier(u"large-54321"_qs, {}).value(0).title, u"Renamed"_qs);

        // The spy exists before the commit is scheduled, so a signal sent while the clock is moved
        // on is counted too.
        QSignalSpy changes(m_store.get(), &CalendarStore::changed);
        m_store->scheduleCommit();
        const qint64 processorBefore = threadProcessorMilliseconds();
        timer.start();
        // Moving the clock on by the delay fires the scheduled commit on this thread. What is
        // timed here is therefore the part of the commit that runs before the worker takes over.
        m_environment->advance(CalendarStore::CommitDelaySeconds);
        const qint64 started = timer.elapsed();
        // The signal may have come already, in which case waiting for another would run into the
        // time limit. Otherwise the wait runs the event loop, through which the worker's answer
        // arrives.
        QVERIFY(!changes.isEmpty() || changes.wait(120000));
        if (changedOutside) {
            // Another program's change is taken in as any outside change is, by the read it calls for.
            QVERIFY(changes.size() > 1 || changes.wait(120000));
        }
        // Processor time and not elapsed time, because the thread mostly sleeps in the waits above
        // while the worker writes 10 MB. Just the work this thread did itself counts against the
        // bound.
        const qint64 committed = threadProcessorMilliseconds() - processorBefore;
        qInfo("first staged edit %lld ms and %lld KiB, the commit's start %lld ms, the main thread's work in the "
              "commit %lld ms",
            staged, held / 1024, started, committed);

        const QByteArray written = CalendarFixture::read(path);
        const qsizetype begin = original.indexOf("BEGIN:VEVENT\r\nUID:large-54321\r\n");
        // 12 is the length of "END:VEVENT" with its line end, so end is the first byte after the
        // edited event. The bytes before begin and those from end on must be unchanged.
        const qsizetype end = original.indexOf("END:VEVENT\r\n", begin) + 12;
        QCOMPARE(written.left(begin), original.left(begin));
        QCOMPARE(written.right(original.size() - end), original.right(original.size() - end));
        // The item's new length is its old one plus the growth of the whole file. The new title is
        // four bytes shorter than "Event 54321" and the edit adds time stamps, so the length is
        // worked out from the two file sizes instead of being written down.
        const QByteArray item = written.mid(begin, written.size() - original.size() + end - begin);
        QVERIFY2(item.startsWith("BEGIN:VEVENT\r\nUID:large-54321\r\nSUMMARY:Renamed\r\nDTSTART:"), item.constData());
        QCOMPARE(m_store->eventsWithExternalIdentifier(u"large-54321"_qs, {}).value(0).title, u"Renamed"_qs);
        // Event 7 tells whether the outside change survived the splice and was taken in by the
        // store, or, in the other row, that a neighbour was left alone.
        QCOMPARE(m_store->eventsWithExternalIdentifier(u"large-7"_qs, {}).value(0).title,
            changedOutside ? u"Event seven"_qs : u"Event 7"_qs);
        QVERIFY(!m_store->hasPendingChanges());
        QVERIFY(!m_store->reload());

        constexpr qint64 Bound = MainThreadBoundMs;
        // The times are checked last, after the contents and after they were printed, so a slow
        // machine does not hide whether the right bytes were written.
        QVERIFY2(staged < Bound, QByteArray::number(staged));
        QVERIFY2(started < Bound, QByteArray::number(started));
        QVERIFY2(committed < Bound, QByteArray::number(committed));
    }

    // A removal from an event row's menu and a drag of an event's times in a file of 100,000 are
    // committed at once: the call answers with the store showing the change, the file is written
    // on a worker, and the main thread is held briefly throughout. The file holds the change and
    // otherwise the bytes it had, the trash the removed event; a quit right after the call waits
    // for the write. Another program's change of the file before is kept, and so is a second
    // removal made while the first is written.
    void anImmediateCommitInALargeFileHoldsTheMainThreadBriefly_data()
    {
        // Each later row adds one complication to the plain removal. The flags are independent in
        // the code below, but no row combines two of the last three.
        QTest::addColumn<bool>("removes");
        QTest::addColumn<bool>("quitsAtOnce");
        QTest::addColumn<bool>("changedOutside");
        QTest::addColumn<bool>("removesAnother");
        QTest::newRow("remove the event") << true << false << false << false;
        QTest::newRow("move the event's times") << false << false << false << false;
        QTest::newRow("remove the event and quit") << true << true << false << false;
        QTest::newRow("remove after another program changed the file") << true << false << true << false;
        QTest::newRow("remove two events one after the other") << true << false << false << true;
    }

    void anImmediateCommitInALargeFileHoldsTheMainThreadBriefly()
    {
        QFETCH(bool, removes);
        QFETCH(bool, quitsAtOnce);
        QFETCH(bool, changedOutside);
        QFETCH(bool, removesAnother);
        const QString path = m_fixture->itemPath(u"large.ics"_qs);
        QByteArray original = largeCalendar(100000);
        CalendarFixture::writeFile(path, original);
        QVERIFY(m_store->reload());
        QCOMPARE(m_store->events(local(1, 5, 0), local(1, 6, 0), {}).size(), 100000 + 3);
        CalendarEvent event = m_store->eventsWithExternalIdentifier(u"large-54321"_qs, {}).value(0);
        QCOMPARE(event.title, u"Event 54321"_qs);
        // Two hours later than the 09:21 at which event 54321 starts, so 11:21, which is the
        // DTSTART the file must show in the end.
        const QDateTime start = event.startDate.addSecs(7200);
        if (changedOutside) {
            original.replace("SUMMARY:Event 7\r\n", "SUMMARY:Event seven\r\n");
            CalendarFixture::writeFile(path, original);
        }

        // Fetched before the first removal, as a menu opened earlier would hold it. The second
        // removal thus uses a record that is older than the change being written.
        const CalendarEvent another = m_store->eventsWithExternalIdentifier(u"large-12345"_qs, {}).value(0);

        QSignalSpy changes(m_store.get(), &CalendarStore::changed);
        ThreadTimer timer;
        if (removes) {
            QVERIFY(m_store->removeEvent(event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
        } else {
            event.startDate = start;
            event.endDate = start.addSecs(1800);
            QVERIFY(m_store->saveEvent(event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
        }
        // Covers the call alone: staging, showing the change and handing the write to the worker.
        // The answer must not wait for the disk.
        qint64 answered = timer.elapsed();
        if (removesAnother) {
            // While the first removal is written.
            QVERIFY(m_store->hasPendingChanges());
            timer.start();
            QVERIFY(m_store->removeEvent(another, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
            // The slower of the two calls has to keep within the bound, so a second removal may
            // not wait for the first write to finish.
            answered = std::max(answered, timer.elapsed());
        }
        const QList<CalendarEvent> shown = m_store->eventsWithExternalIdentifier(u"large-54321"_qs, {});
        QCOMPARE(shown.size(), removes ? 0 : 1);
        if (!removes)
            QCOMPARE(shown.first().startDate, start);
        const int removed = (removes ? 1 : 0) + (removesAnother ? 1 : 0);
        // Read before the event loop has run, so the removed events vanish from a window's events
        // at once and not when the write is done. Moving the times changes no count.
        QCOMPARE(m_store->events(local(1, 5, 0), local(1, 6, 0), {}).size(), 100000 + 3 - removed);
        // The main thread's work while the file is written and taken in, but for this test's reads.
        const qint64 processorWaiting = threadProcessorMilliseconds();
        if (quitsAtOnce) {
            // Ending the store must wait for the worker, since nothing else here does: the file is
            // read right after this branch. A spy on the ended store gets no further signals, so
            // this row takes none of the waits.
            m_store.reset();
        } else {
            QVERIFY(!changes.isEmpty() || changes.wait(120000));
            // The second removal is written after the first, with an answer of its own, so this
            // row has to see two signals before nothing is pending.
            QVERIFY(!removesAnother || changes.size() > 1 || changes.wait(120000));
            QVERIFY(!m_store->hasPendingChanges());
        }
        const qint64 committed = threadProcessorMilliseconds() - processorWaiting;
        // Another program's change is taken in by the read it calls for, as any outside change.
        QVERIFY(!changedOutside || changes.size() > 1 || changes.wait(120000));
        qInfo("the call answered in %lld ms, the main thread's work while the file was written %lld ms", answered,
            committed);

        QByteArray written = CalendarFixture::read(path);
        if (removesAnother) {
            const qsizetype at = original.indexOf("BEGIN:VEVENT\r\nUID:large-12345\r\n");
            const qsizetype end = original.indexOf("END:VEVENT\r\n", at) + 12;
            // First make sure the second event really is gone, then put its original bytes back at
            // its old place. It stood before event 54321, so after this the remaining comparison
            // can use the original's offsets as if one event had changed.
            QCOMPARE(written.indexOf("UID:large-12345\r\n"), -1);
            written.insert(at, original.mid(at, end - at));
        }
        const qsizetype begin = original.indexOf("BEGIN:VEVENT\r\nUID:large-54321\r\n");
        const qsizetype end = original.indexOf("END:VEVENT\r\n", begin) + 12;
        QCOMPARE(written.left(begin), original.left(begin));
        QCOMPARE(written.right(original.size() - end), original.right(original.size() - end));
        // For a removal the file has shrunk by just end - begin bytes, so the length comes out as
        // 0 and the item as empty. For a moved event it is the changed component.
        const QByteArray item = written.mid(begin, written.size() - original.size() + end - begin);
        QDir trash(m_fixture->trash());
        if (removes) {
            QCOMPARE(item, QByteArray());
            // Each removed event gets a trash file of its own. Their contents are joined because
            // the names, and so their order, are not part of what is checked.
            const QStringList trashed = trash.entryList(QDir::Files);
            QCOMPARE(trashed.size(), removesAnother ? 2 : 1);
            QByteArray kept;
            for (const QString &name : trashed)
                kept += CalendarFixture::read(trash.filePath(name));
            QVERIFY2(kept.contains("UID:large-54321\r\nSUMMARY:Event 54321\r\n"), kept.constData());
            QVERIFY2(!removesAnother || kept.contains("UID:large-12345\r\nSUMMARY:Event 12345\r\n"), kept.constData());
        } else {
            // The start is written in the form it had, as a time without a zone, and title and UID
            // stay in front of it.
            QVERIFY2(item.contains("UID:large-54321\r\nSUMMARY:Event 54321\r\nDTSTART:20260105T112100\r\n"),
                item.constData());
            QVERIFY(trash.entryList(QDir::Files).isEmpty());
        }
        // From here on the tests ask the store again, which no longer exists in this row.
        if (quitsAtOnce)
            return;
        QVERIFY(!m_store->reload());
        QCOMPARE(m_store->eventsWithExternalIdentifier(u"large-54321"_qs, {}).size(), removes ? 0 : 1);
        QCOMPARE(m_store->eventsWithExternalIdentifier(u"large-7"_qs, {}).value(0).title,
            changedOutside ? u"Event seven"_qs : u"Event 7"_qs);

        constexpr qint64 Bound = MainThreadBoundMs;
        QVERIFY2(answered < Bound, QByteArray::number(answered));
        QVERIFY2(committed < Bound, QByteArray::number(committed));
    }

    // An item taken out of a file leaves the others where the store finds them by their
    // identifiers: the events shown, edits and removals of later items, and an item added after
    // them, before and after the commit; in a file searched item by item and in one of a table,
    // edited whole or an item at a time.
    void itemsBesideARemovedOneAreFoundByTheirIdentifiers_data()
    {
        // The two counts stand for the two ways an item is looked up in its file. The last row
        // makes edits go by single items even in a small file, which otherwise happens in large
        // ones.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("byItem");
        QTest::newRow("three events") << 3 << false;
        QTest::newRow("forty events") << 40 << false;
        QTest::newRow("forty events, an item at a time") << 40 << true;
    }

    void itemsBesideARemovedOneAreFoundByTheirIdentifiers()
    {
        QFETCH(int, count);
        QFETCH(bool, byItem);
        if (byItem)
            m_store->setExcerptBytes(0);
        // A calendar of one file, which the added event goes into too.
        const QString path = m_fixture->root() + u"/many.ics"_qs;
        // A calendar file that lies directly in the root is a calendar by itself, unlike the files
        // in a folder, where a new event gets its own file. The added event therefore joins the
        // items whose positions have just shifted.
        CalendarFixture::writeFile(path, largeCalendar(count));
        QVERIFY(m_store->reload());
        const auto byUid = [&](int n) {
            return m_store->eventsWithExternalIdentifier(u"large-"_qs + QString::number(n), {}).value(0);
        };
        // Taking out the first item moves all later ones up by one place. The steps after it look
        // items up by UID and by identifier in this shifted state, without a commit in between.
        QVERIFY(m_store->removeEvent(byUid(0), CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
        CalendarEvent last = byUid(count - 1);
        last.title = u"Last, renamed"_qs;
        QVERIFY(m_store->saveEvent(last, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
        // Noted after the first removal and before the second, so it is an identifier given out in
        // the shifted state. It must find nothing once its event is gone, and in particular not
        // the item that moved into its place.
        const QString removed = byUid(1).calendarItemIdentifier;
        QVERIFY(m_store->removeEvent(byUid(1), CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
        CalendarEvent added = m_store->newEvent(last.calendarIdentifier);
        added.title = u"Added"_qs;
        // The new event takes the UID of the removed first one. Both the removal and the addition
        // must survive the commit, and a lookup must lead to the new event and not to the old.
        added.calendarItemExternalIdentifier = u"large-0"_qs;
        added.startDate = local(1, 5, 19);
        added.endDate = local(1, 5, 20);
        QVERIFY(m_store->saveEvent(added, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));

        // Runs the same questions on the staged and on the committed state. With three events, two
        // are removed and one is added, which leaves two; in general count - 1. A failed check
        // leaves just this lambda, so the caller asks currentTestFailed() afterwards.
        const auto check = [&](const char *when) {
            QStringList titles;
            for (const CalendarEvent &event : m_store->events(local(1, 5, 0), local(1, 6, 0), {})) {
                // The fixture's other calendars have events on the same day. They are told apart
                // by the UID prefix, since they are not part of the count.
                if (!event.calendarItemExternalIdentifier.startsWith(u"large-"))
                    continue;
                titles.append(event.title);
                const std::optional<CalendarEvent> found
                    = m_store->eventWithIdentifier(event.calendarItemIdentifier, {});
                QVERIFY2(found && found->title == event.title, when);
                QCOMPARE(m_store->filePathOfItem(event.calendarItemIdentifier), path);
            }
            QCOMPARE(titles.size(), count - 1);
            QVERIFY2(titles.contains(u"Added"_qs) && titles.contains(u"Last, renamed"_qs), when);
            QVERIFY2(!titles.contains(u"Event 1"_qs) && !titles.contains(u"Event 0"_qs), when);
            QVERIFY2(!m_store->eventWithIdentifier(removed, {}), when);
        };
        check("staged");
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_store->commit());
        check("committed");
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!m_store->reload());
        const QByteArray written = CalendarFixture::read(path);
        // The reused UID must not leave two components behind: the number of events in the file is
        // compared as well as the titles. The comma of the new title is stored with its backslash.
        QCOMPARE(written.count("BEGIN:VEVENT"), count - 1);
        QVERIFY(written.contains("SUMMARY:Added\r\n") && written.contains("SUMMARY:Last\\, renamed\r\n"));
    }

    // A large file is edited an item at a time: the edit reads only its item, and the commit
    // splices it into the file on a worker. What that writes (files, trash) and what the store
    // then shows are what an edit of the whole file gives, for every kind of change.
    void anEditOfOneItemWritesWhatAnEditOfTheWholeFileWrites_data()
    {
        QTest::addColumn<QString>("edit");
        for (const char *edit : { "rename beside an alarm and another event", "remove beside another event",
                 "rename an occurrence", "move an occurrence", "remove an occurrence", "remove the series",
                 "move the series", "remove the only event", "complete a to-do", "complete a repeating to-do",
                 "rename in the second calendar of a file", "remove the second calendar's only event",
                 "remove the first calendar's only event", "rename beside a bad byte", "rename in an LF file",
                 "move to another calendar", "add to a one-file calendar", "rename where UIDs are escaped" })
            QTest::newRow(edit) << QString::fromUtf8(edit);
    }

    void anEditOfOneItemWritesWhatAnEditOfTheWholeFileWrites()
    {
        QFETCH(QString, edit);
        // What one run leaves behind: file contents by relative path, with the trash included, and
        // the events and open to-dos the store shows, as sorted texts. Two runs agree when these
        // three agree.
        struct Outcome {
            QMap<QString, QByteArray> files;
            QStringList events;
            QStringList reminders;
        };
        // Performs the same edit from the start in a tree and a store of its own, so the two runs
        // share nothing but the clock. The first argument is the size setting that decides whether
        // files are edited whole or by item. The result is passed out by reference because the
        // test macros leave the lambda with a plain return.
        const auto run = [&](qint64 excerptBytes, Outcome &outcome) {
            // Both edits at the same time, for the same time stamps.
            m_environment->clock()->setDateTime(local(1, 5, 9, 30));
            CalendarFixture fixture;
            // event() gives a complete calendar with its own BEGIN and END, so joining two texts
            // makes a file of two calendars with one event each. Removing one of the events leaves
            // a calendar without items, which both ways of editing must treat alike.
            fixture.writeItem(u"two.ics"_qs,
                CalendarFixture::event("first-1", "First", "DTSTART:20260105T120000Z\r\n")
                    + CalendarFixture::event("second-1", "Second", "DTSTART:20260105T130000Z\r\n"));
            // The byte 0xE9 is a letter in Latin-1 but no valid UTF-8 where it stands. It belongs
            // to the event beside the edited one and must come out of both runs untouched.
            fixture.writeItem(u"crashed.ics"_qs,
                QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\nBEGIN:VEVENT\r\nUID:bad-1\r\n"
                           "SUMMARY:Caf\xe9\r\nDTSTART:20260105T120000Z\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:good-1\r\n"
                           "SUMMARY:Good\r\nDTSTART:20260105T130000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
            fixture.writeItem(u"lf.ics"_qs,
                "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//LF//EN\nBEGIN:VEVENT\nUID:lf-1\nSUMMARY:Unix\n"
                "DTSTART:20260105T150000Z\nDTEND:20260105T160000Z\nEND:VEVENT\nEND:VCALENDAR\n");
            fixture.writeItem(u"weekly-todo.ics"_qs,
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\nBEGIN:VTODO\r\nUID:chore-1\r\n"
                "SUMMARY:Water "
                "plants\r\nDUE;VALUE=DATE:20260105\r\nRRULE:FREQ=WEEKLY\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
                fixture.listsFolder());
            // One UID starts with a space and has an escaped comma, the other an escaped
            // semicolon. The raw text in the file thus differs from the unescaped value, and an
            // edit by item has to find its component in spite of that.
            fixture.writeItem(u"escaped.ics"_qs,
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\n"
                "BEGIN:VEVENT\r\nUID: esc\\,1\r\nSUMMARY:Escaped\r\n"
                "DTSTART:20260105T200000Z\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:esc\\;2\r\nSUMMARY:Beside\r\n"
                "DTSTART:20260105T210000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
            CalendarFixture::writeFile(fixture.root() + u"/single.ics"_qs,
                CalendarFixture::event("single-1", "Alone", "DTSTART:20260105T170000Z\r\nDTEND:20260105T180000Z\r\n"));
            ICalendarFolderStore store(QStringList { fixture.root() }, fixture.trash());
            // Set before the wait for the load and before the first edit, so the whole run goes
            // one way. The largest number means that files of every size are edited whole, 0 that
            // none is.
            store.setExcerptBytes(excerptBytes);
            store.waitForLoad();
            const QDateTime from = local(11, 1, 0, 0, 2025);
            const QDateTime to = local(3, 1, 0);
            // Without a start the first event of that title will do. For the weekly series the
            // start has to be given, because the window from November to March holds most of its
            // occurrences.
            const auto find = [&](const QString &title, const QDateTime &start = {}) {
                for (const CalendarEvent &event : store.events(from, to, {}))
                    if (event.title == title && (!start.isValid() || event.startDate == start))
                        return event;
                return CalendarEvent();
            };
            // An edit that finds no event must fail here, or both runs would change nothing and
            // agree with each other. The same holds for the removal below.
            const auto save
                = [&](const CalendarEvent &event, CalendarStore::Span span = CalendarStore::Span::ThisEvent) {
                      QVERIFY(event.isValid());
                      QVERIFY(store.saveEvent(event, span, CalendarStore::Commit::Later));
                  };
            const auto remove = [&](const CalendarEvent &event, CalendarStore::Span span) {
                QVERIFY(event.isValid());
                QVERIFY(store.removeEvent(event, span, CalendarStore::Commit::Later));
            };
            const QDateTime occurrence = local(12, 22, 14, 0, 2025);
            if (edit.startsWith(u"rename beside an alarm")) {
                CalendarEvent lunch = find(u"Lunch"_qs);
                lunch.title = u"Lunch, with; Ann"_qs;
                save(lunch);
            } else if (edit == u"remove beside another event") {
                remove(find(u"Lunch"_qs), CalendarStore::Span::ThisEvent);
            } else if (edit == u"rename an occurrence" || edit == u"move an occurrence" || edit == u"move the series") {
                CalendarEvent weekly = find(u"Weekly"_qs, occurrence);
                if (edit == u"rename an occurrence") {
                    weekly.title = u"Weekly, once"_qs;
                } else {
                    // The start moves by an hour and the end by an hour and a half, so the event
                    // also becomes half an hour longer. An edit that only shifted it would be
                    // noticed.
                    weekly.startDate = weekly.startDate.addSecs(3600);
                    weekly.endDate = weekly.endDate.addSecs(5400);
                }
                save(weekly,
                    edit == u"move the series" ? CalendarStore::Span::FutureEvents : CalendarStore::Span::ThisEvent);
            } else if (edit == u"remove an occurrence") {
                remove(find(u"Weekly"_qs, occurrence), CalendarStore::Span::ThisEvent);
            } else if (edit == u"remove the series") {
                // The occurrence of 22 December stands for the series, and the span decides how
                // far the removal reaches. With ThisEvent the same record leads to a single
                // excluded date, as in the branch above.
                remove(find(u"Weekly"_qs, occurrence), CalendarStore::Span::FutureEvents);
            } else if (edit == u"remove the only event") {
                remove(find(u"Standup"_qs), CalendarStore::Span::ThisEvent);
            } else if (edit.startsWith(u"complete a")) {
                const QString title = edit == u"complete a to-do" ? u"Pay rent"_qs : u"Water plants"_qs;
                // Titles select the to-do because the plain and the repeating one are open at the
                // same time. Completing the repeating one also makes a further to-do for the next
                // week.
                for (CalendarReminder reminder : store.incompleteReminders({})) {
                    if (reminder.title != title)
                        continue;
                    reminder.completed = true;
                    QVERIFY(store.saveReminder(reminder, CalendarStore::Commit::Later));
                }
            } else if (edit == u"rename in the second calendar of a file") {
                CalendarEvent second = find(u"Second"_qs);
                second.title = u"Second, renamed"_qs;
                save(second);
            } else if (edit.endsWith(u"calendar's only event")) {
                remove(find(edit.contains(u"second") ? u"Second"_qs : u"First"_qs), CalendarStore::Span::ThisEvent);
            } else if (edit == u"rename beside a bad byte") {
                CalendarEvent good = find(u"Good"_qs);
                good.title = u"Better"_qs;
                save(good);
            } else if (edit == u"rename in an LF file") {
                CalendarEvent unix = find(u"Unix"_qs);
                unix.title = u"Unix, renamed"_qs;
                save(unix);
            } else if (edit == u"move to another calendar") {
                CalendarEvent lunch = find(u"Lunch"_qs);
                // "Alone" is the event of the one-file calendar, which serves to find that
                // calendar's identifier. The move thus takes the event out of a file of two and
                // puts it into an existing file.
                lunch.calendarIdentifier = find(u"Alone"_qs).calendarIdentifier;
                save(lunch);
            } else if (edit == u"rename where UIDs are escaped") {
                // Both events of the file are renamed before the commit, so one commit has to
                // splice two items into the same file.
                for (const QString &title : { u"Escaped"_qs, u"Beside"_qs }) {
                    CalendarEvent escaped = find(title);
                    escaped.title = title + u", renamed"_qs;
                    save(escaped);
                }
            } else if (edit == u"add to a one-file calendar") {
                CalendarEvent added = store.newEvent(find(u"Alone"_qs).calendarIdentifier);
                added.title = u"Added"_qs;
                added.calendarItemExternalIdentifier = u"added-1"_qs;
                added.startDate = local(1, 5, 19);
                added.endDate = local(1, 5, 20);
                QVERIFY(store.saveEvent(added, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
            }
            // Through the deferred commit, as the inspector's edits go.
            QSignalSpy changes(&store, &CalendarStore::changed);
            store.scheduleCommit();
            m_environment->advance(CalendarStore::CommitDelaySeconds);
            // Depending on the run the commit is done when the clock has moved, or answers later
            // from the worker. The check for a signal already received covers the first case.
            QVERIFY(!changes.isEmpty() || changes.wait(30000));
            QVERIFY(!store.hasPendingChanges());
            for (const QString &folder : { fixture.root(), fixture.trash() }) {
                QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
                while (files.hasNext()) {
                    const QString path = files.next();
                    // The next instance of a repeating to-do has a new UID of its own in each run.
                    static const QRegularExpression made(u"[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}"_qs);
                    // Each run has its own temporary folder. A path relative to the folder above
                    // the root is the same in both, and it also gives the trash files a comparable
                    // name.
                    QString name = QDir(fixture.root() + u"/.."_qs).relativeFilePath(path);
                    name.replace(made, u"made"_qs);
                    QByteArray bytes = CalendarFixture::read(path);
                    // Rewritten just where such a UID occurs, because the way through text is not
                    // neutral: the lone 0xE9 byte would turn into a replacement character and a
                    // difference at that byte would no longer show.
                    if (QString::fromUtf8(bytes).contains(made))
                        bytes = QString::fromUtf8(bytes).replace(made, u"made"_qs).toUtf8();
                    outcome.files.insert(name, bytes);
                }
            }
            outcome.events = describe(store.events(from, to, {}));
            outcome.events.sort();
            for (const CalendarReminder &reminder : store.incompleteReminders({}))
                outcome.reminders.append(reminder.title + u'@' + reminder.dueDate.toString(Qt::ISODate));
            outcome.reminders.sort();
            QVERIFY(!store.reload());
        };
        // The edit of whole files comes first and serves as the yardstick; the run by single items
        // has to match it. Each run is followed by a look at the test's state, since a failure
        // inside it ends the lambda and not the test.
        Outcome whole;
        run(std::numeric_limits<qint64>::max(), whole);
        if (QTest::currentTestFailed())
            return;
        Outcome excerpt;
        run(0, excerpt);
        if (QTest::currentTestFailed())
            return;
        // The names are compared before the contents. A file missing from one run would otherwise
        // read as empty bytes below and give a less telling message.
        QCOMPARE(excerpt.files.keys(), whole.files.keys());
        for (const QString &name : whole.files.keys())
            QVERIFY2(excerpt.files.value(name) == whole.files.value(name),
                qPrintable(name + u":\n"_qs + QString::fromUtf8(excerpt.files.value(name)) + u"\nand whole:\n"_qs
                    + QString::fromUtf8(whole.files.value(name))));
        QCOMPARE(excerpt.events, whole.events);
        QCOMPARE(excerpt.reminders, whole.reminders);
    }

    // Edits staged while a commit writes their file on a worker show at once and reach the file
    // too: with the next commit, or when the program quits (which waits for the one under way).
    // Another program's change read meanwhile stays.
    void editsWhileAFileIsWrittenAreKept()
    {
        // With the limit at 0 even this small file is written by the worker, so there is a time
        // between the start of the commit and its answer in which further edits can be made.
        m_store->setExcerptBytes(0);
        const QString path = m_fixture->itemPath(u"alarm.ics"_qs);
        CalendarEvent lunch = eventTitled(u"Lunch"_qs, local(1, 6, 0), local(1, 7, 0));
        lunch.title = u"Lunch 1"_qs;
        QVERIFY(m_store->saveEvent(lunch, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
        m_store->scheduleCommit();
        m_environment->advance(CalendarStore::CommitDelaySeconds);
        // Its answer comes through the event loop, which has not run yet.
        QVERIFY(m_store->hasPendingChanges());
        // The first title is on its way to the disk while this one is staged over it, and the next
        // edit touches the file's other event. Both must show at once although the write under way
        // knows nothing of them.
        lunch.title = u"Lunch 2"_qs;
        QVERIFY(m_store->saveEvent(lunch, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
        CalendarEvent other = eventTitled(u"Other"_qs, local(1, 7, 0), local(1, 8, 0));
        other.notes = u"Ours"_qs;
        QVERIFY(m_store->saveEvent(other, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
        QCOMPARE(eventTitled(u"Lunch 2"_qs, local(1, 6, 0), local(1, 7, 0)).calendarItemIdentifier,
            lunch.calendarItemIdentifier);
        QCOMPARE(eventTitled(u"Other"_qs, local(1, 7, 0), local(1, 8, 0)).notes, u"Ours"_qs);

        QSignalSpy changes(m_store.get(), &CalendarStore::changed);
        QVERIFY(changes.wait(30000));
        // The file has the title that was staged when the commit started, the store the later one.
        // The answer of the finished write must not replace what was staged since, so something is
        // still pending.
        QVERIFY(CalendarFixture::read(path).contains("SUMMARY:Lunch 1\r\n"));
        QVERIFY(eventTitled(u"Lunch 2"_qs, local(1, 6, 0), local(1, 7, 0)).isValid());
        QCOMPARE(eventTitled(u"Other"_qs, local(1, 7, 0), local(1, 8, 0)).notes, u"Ours"_qs);
        QVERIFY(m_store->hasPendingChanges());

        // The next commit is under way when another program changes the file and the program quits.
        m_store->scheduleCommit();
        m_environment->advance(CalendarStore::CommitDelaySeconds);
        QByteArray theirs = CalendarFixture::read(path);
        lunch.title = u"Lunch 3"_qs;
        QVERIFY(m_store->saveEvent(lunch, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
        // Stands for the program's end: it waits for the write of "Lunch 2" and then writes "Lunch
        // 3" as well. After it nothing may be pending, without the event loop having run.
        m_store->flushScheduledCommit();
        QVERIFY(!m_store->hasPendingChanges());
        const QByteArray written = CalendarFixture::read(path);
        for (const char *line : { "SUMMARY:Lunch 3\r\n", "DESCRIPTION:Ours\r\n", "X-FIXTURE-FLAG:keep me\r\n" })
            QVERIFY2(written.contains(line), written.constData());
        theirs = written;
        // The foreign change is made while nothing is pending, and our edit is staged from a
        // record that is older. The two touch different events of the file, so both must be in it
        // at the end.
        theirs.replace("SUMMARY:Other\r\n", "SUMMARY:Other, theirs\r\n");
        CalendarFixture::writeFile(path, theirs);
        lunch.title = u"Lunch 4"_qs;
        QVERIFY(m_store->saveEvent(lunch, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
        m_store->scheduleCommit();
        m_environment->advance(CalendarStore::CommitDelaySeconds);
        // The commit puts the edit into the file as it is then, and the folders' read that follows
        // takes in the rest.
        m_store->waitForLoad();
        QVERIFY(!m_store->hasPendingChanges());
        QVERIFY(eventTitled(u"Other, theirs"_qs, local(1, 7, 0), local(1, 8, 0)).isValid());
        QVERIFY(eventTitled(u"Lunch 4"_qs, local(1, 6, 0), local(1, 7, 0)).isValid());
        QVERIFY(CalendarFixture::read(path).contains("SUMMARY:Lunch 4\r\n"));
        QVERIFY(CalendarFixture::read(path).contains("SUMMARY:Other, theirs\r\n"));
        QVERIFY(!m_store->reload());
    }

    // The saves come at 0, 0.2 and 0.4 s, and each puts the commit off anew. After the loop 0.6 s
    // have passed, more than the half second since the first save, yet nothing may be written. The
    // next step reaches 0.45 s after the last save and still finds nothing, the one after it 0.55
    // s and finds exactly one commit.
    void scheduledCommitsRunOnceAfterTheLastEdit()
    {
        QSignalSpy changes(m_store.get(), &CalendarStore::changed);
        CalendarEvent standup = eventTitled(u"Standup"_qs, local(1, 5, 0), local(1, 6, 0));
        for (int i = 0; i < 3; ++i) {
            standup.title = u"Standup "_qs + QString::number(i);
            QVERIFY(m_store->saveEvent(standup, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
            m_store->scheduleCommit();
            m_environment->advance(0.2);
        }
        QVERIFY(!CalendarFixture::read(m_fixture->itemPath(u"today.ics"_qs)).contains("Standup 2"));
        QCOMPARE(changes.size(), 0);
        m_environment->advance(0.25);
        QCOMPARE(changes.size(), 0);
        m_environment->advance(0.1);
        QCOMPARE(changes.size(), 1);
        QVERIFY(CalendarFixture::read(m_fixture->itemPath(u"today.ics"_qs)).contains("SUMMARY:Standup 2"));
    }

    // A caller that waits for its change hears once, after the commit that took it, whether it
    // reached the disk: the deferred commit, an earlier commit of someone else's, or a failed
    // one, after which the change is no longer staged.
    void waitersLearnWhetherTheirChangeReachedTheDisk_data()
    {
        // Each row is one way for the wait to end. The last asks for a failure on disk, after
        // which the answer is false and the event is neither pending nor shown.
        QTest::addColumn<bool>("otherCommitsFirst");
        QTest::addColumn<bool>("diskRefuses");
        QTest::newRow("deferred commit") << false << false;
        QTest::newRow("someone else's commit") << true << false;
        QTest::newRow("failed commit") << false << true;
    }

    void waitersLearnWhetherTheirChangeReachedTheDisk()
    {
        QFETCH(bool, otherCommitsFirst);
        QFETCH(bool, diskRefuses);
        const auto calendar = m_store->defaultCalendarForNewEvents();
        QVERIFY(calendar);
        CalendarEvent event = m_store->newEvent(calendar->identifier);
        event.title = u"Waited for"_qs;
        // Chosen by the test, because a new event's file is named after its UID. The path to look
        // for is then known before the commit.
        event.calendarItemExternalIdentifier = u"waited-1"_qs;
        event.startDate = local(1, 8, 10);
        event.endDate = local(1, 8, 11);
        QVERIFY(m_store->saveEvent(event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
        QList<bool> answers;
        m_store->scheduleCommit([&answers](const Result<void> &outcome) { answers.append(bool(outcome)); });
        QVERIFY(answers.isEmpty());
        const QString path = m_fixture->itemPath(u"waited-1.ics"_qs);

        FileSizeLimit full(diskRefuses);
        // The limit is asked whether it is really in force, so that a system on which it cannot be
        // set fails here and does not look like a commit that succeeded against expectation.
        QCOMPARE(full.isOn(), diskRefuses);
        if (otherCommitsFirst) {
            CalendarEvent standup = eventTitled(u"Standup"_qs, local(1, 5, 0), local(1, 6, 0));
            standup.title = u"Standup moved"_qs;
            QVERIFY(m_store->saveEvent(standup, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
            // An immediate commit writes everything staged, so the waiting change goes to disk
            // with the other event. The answer comes before saveEvent() returns.
            QCOMPARE(answers, QList<bool> { true });
        }
        m_environment->advance(CalendarStore::CommitDelaySeconds);
        full.lift();

        // The delay has passed now. In the row with the earlier commit the list must still have
        // one entry: a waiter already answered is not told a second time.
        QCOMPARE(answers, QList<bool> { !diskRefuses });
        QCOMPARE(QFile::exists(path), !diskRefuses);
        QCOMPARE(m_store->hasPendingChanges(), false);
        QCOMPARE(m_store->eventsWithExternalIdentifier(u"waited-1"_qs, {}).isEmpty(), diskRefuses);
    }

    // Saves that keep coming put the commit off by half a second each, but not for ever.
    void aSteadyStreamOfSavesStillCommits()
    {
        // Ten saves 0.4 s apart take 4 s, and none leaves the half second of quiet that a commit
        // would otherwise need. If each save could put it off without end, no waiter would be
        // answered; at least five of the ten must be. A single commit may answer several waiters.
        CalendarEvent standup = eventTitled(u"Standup"_qs, local(1, 5, 0), local(1, 6, 0));
        int answers = 0;
        for (int i = 0; i < 10; ++i) {
            standup.title = u"Standup "_qs + QString::number(i);
            QVERIFY(m_store->saveEvent(standup, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
            m_store->scheduleCommit([&answers](const Result<void> &) { ++answers; });
            m_environment->advance(0.4);
        }
        QVERIFY(answers >= 5);
        QVERIFY(CalendarFixture::read(m_fixture->itemPath(u"today.ics"_qs)).contains("SUMMARY:Standup "));
    }

    void movingAnOccurrenceMakesAnOverride()
    {
        // Saving with the span of one event must leave the series' rule alone and add a second
        // component for this day. The occurrence a week later therefore stays at 14:00.
        CalendarEvent occurrence = eventTitled(u"Weekly"_qs, local(12, 22, 0, 0, 2025), local(12, 23, 0, 0, 2025));
        occurrence.startDate = local(12, 22, 15, 0, 2025);
        occurrence.endDate = local(12, 22, 16, 30, 2025);
        const auto saved = m_store->saveEvent(occurrence, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now);
        QVERIFY(saved);
        QCOMPARE(saved->startDate, local(12, 22, 15, 0, 2025));
        QCOMPARE(describe(m_store->events(local(12, 22, 0, 0, 2025), local(12, 23, 0, 0, 2025), {})),
            QStringList { u"Weekly@12-22 15:00"_qs });
        QCOMPARE(describe(m_store->events(local(12, 29, 0, 0, 2025), local(12, 30, 0, 0, 2025), {})),
            QStringList { u"Weekly@12-29 14:00"_qs });
        const QByteArray file = CalendarFixture::read(m_fixture->itemPath(u"weekly.ics"_qs));
        // RECURRENCE-ID names the time the rule gives, 14:00, and not the new 15:00, because that
        // is how the override is matched to the instance it replaces. The single RRULE shows that
        // the override got no rule of its own.
        QCOMPARE(file.count("RECURRENCE-ID;TZID=Europe/Berlin:20251222T140000"), 1);
        QCOMPARE(file.count("RRULE:"), 1);
    }

    void removalsAddAnExdateOrGoToTheTrash()
    {
        // Three kinds of removal with different traces: an occurrence becomes an excluded date in
        // its series, the sole event of a file takes the file with it, and one event of several is
        // cut out. The last two each leave a file in the trash.
        const CalendarEvent occurrence
            = eventTitled(u"Weekly"_qs, local(12, 22, 0, 0, 2025), local(12, 23, 0, 0, 2025));
        QVERIFY(m_store->removeEvent(occurrence, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
        const QByteArray series = CalendarFixture::read(m_fixture->itemPath(u"weekly.ics"_qs));
        // One exclusion was there from the start, for 15 December. The new one is added beside it
        // in the zone of the series, with the time the rule gives.
        QCOMPARE(series.count("EXDATE"), 2);
        QVERIFY(series.contains("EXDATE;TZID=Europe/Berlin:20251222T140000"));
        QVERIFY(m_store->events(local(12, 22, 0, 0, 2025), local(12, 23, 0, 0, 2025), {}).isEmpty());

        const CalendarEvent standup = eventTitled(u"Standup"_qs, local(1, 5, 0), local(1, 6, 0));
        QVERIFY(m_store->removeEvent(standup, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
        QVERIFY(!QFile::exists(m_fixture->itemPath(u"today.ics"_qs)));
        const QStringList trashed = QDir(m_fixture->trash()).entryList(QDir::Files);
        QCOMPARE(trashed.size(), 1);
        QVERIFY(CalendarFixture::read(QDir(m_fixture->trash()).filePath(trashed.first())).contains("UID:today-1"));

        // One of two events of a file: the other stays, the removed one is kept in the trash.
        const CalendarEvent other = eventTitled(u"Other"_qs, local(1, 7, 0), local(1, 8, 0));
        QVERIFY(m_store->removeEvent(other, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
        const QByteArray rest = CalendarFixture::read(m_fixture->itemPath(u"alarm.ics"_qs));
        QVERIFY(rest.contains("UID:alarm-1"));
        QVERIFY(!rest.contains("UID:other-1"));
        QCOMPARE(QDir(m_fixture->trash()).entryList(QDir::Files).size(), 2);

        // What went to the trash comes back.
        const QString work = m_store->calendars(CalendarStore::EntityType::Event).first().identifier;
        for (const QString &file : m_store->trashedFiles())
            QVERIFY(m_store->restoreTrashedFile(file, work));
        QVERIFY(m_store->trashedFiles().isEmpty());
        QVERIFY(eventTitled(u"Standup"_qs, local(1, 5, 0), local(1, 6, 0)).isValid());
        QVERIFY(eventTitled(u"Other"_qs, local(1, 7, 0), local(1, 8, 0)).isValid());
        // The path is an existing calendar file that does not lie in the trash. It must be
        // refused, or a wrong path could move a live file.
        QVERIFY(!m_store->restoreTrashedFile(m_fixture->itemPath(u"alarm.ics"_qs), work));
    }

    // A file of two calendars (`cat a.ics b.ics`) offers the events of both; removing one leaves
    // the other in the file, and what was removed comes back from the trash.
    void aFileOfTwoCalendarsKeepsBoth()
    {
        const QByteArray first = CalendarFixture::event("first-1", "First", "DTSTART:20260105T120000Z\r\n");
        const QByteArray second = CalendarFixture::event("second-1", "Second", "DTSTART:20260105T130000Z\r\n");
        m_fixture->writeItem(u"two.ics"_qs, first + second);
        QVERIFY(m_store->reload());
        CalendarEvent gone = eventTitled(u"First"_qs, local(1, 5, 0), local(1, 6, 0));
        QVERIFY(gone.isValid());
        QVERIFY(eventTitled(u"Second"_qs, local(1, 5, 0), local(1, 6, 0)).isValid());

        QVERIFY(m_store->removeEvent(gone, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
        // What is left equals the second calendar byte for byte. The first one's BEGIN and END
        // lines went with its only event, so no empty calendar stays at the head of the file.
        QCOMPARE(CalendarFixture::read(m_fixture->itemPath(u"two.ics"_qs)), second);
        QVERIFY(!eventTitled(u"First"_qs, local(1, 5, 0), local(1, 6, 0)).isValid());
        QVERIFY(eventTitled(u"Second"_qs, local(1, 5, 0), local(1, 6, 0)).isValid());
        const QStringList trashed = m_store->trashedFiles();
        QCOMPARE(trashed.size(), 1);
        QVERIFY(m_store->restoreTrashedFile(trashed.first(), gone.calendarIdentifier));
        QVERIFY(eventTitled(u"First"_qs, local(1, 5, 0), local(1, 6, 0)).isValid());
    }

    // Moved to another calendar, an event's file keeps its bytes (line ends, product, the lines
    // of its calendar), as an edit does; in a single-file calendar it takes that file's line ends.
    void aMovedEventKeepsItsFilesBytes()
    {
        const QByteArray theirs = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Other Program//EN\nX-WR-CALNAME:Work\n"
                                  "BEGIN:VEVENT\nUID:lf-1\nSUMMARY:Line feeds\nX-OTHER:kept\n"
                                  "DTSTART:20260105T120000Z\nDTEND:20260105T130000Z\nEND:VEVENT\nEND:VCALENDAR\n";
        m_fixture->writeItem(u"lf.ics"_qs, theirs);
        CalendarFixture::writeFile(m_fixture->root() + u"/single.ics"_qs,
            CalendarFixture::event("single-1", "Single", "DTSTART:20260105T140000Z\r\n"));
        QVERIFY(m_store->reload());
        QString errands;
        QString single;
        for (const CalendarInfo &calendar : m_store->calendars(CalendarStore::EntityType::Reminder))
            if (calendar.title == u"Errands")
                errands = calendar.identifier;
        // A calendar file in the root without a title of its own is shown under its file name
        // without the ending, hence "single".
        for (const CalendarInfo &calendar : m_store->calendars(CalendarStore::EntityType::Event))
            if (calendar.title == u"single")
                single = calendar.identifier;
        QVERIFY(!errands.isEmpty() && !single.isEmpty());

        CalendarEvent moved = eventTitled(u"Line feeds"_qs, local(1, 5, 0), local(1, 6, 0));
        moved.calendarIdentifier = errands;
        QVERIFY(m_store->saveEvent(moved, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
        QVERIFY(!QFile::exists(m_fixture->itemPath(u"lf.ics"_qs)));
        // In a folder the file takes its name from the UID, so lf.ics becomes lf-1.ics. The bytes
        // are equal to the original, which also means that a mere move adds no time stamps.
        QCOMPARE(CalendarFixture::read(m_fixture->listsFolder() + u"/lf-1.ics"_qs), theirs);

        // Looked up again because the event now belongs to another calendar. The earlier record
        // still describes the state before the save.
        moved = eventTitled(u"Line feeds"_qs, local(1, 5, 0), local(1, 6, 0));
        moved.calendarIdentifier = single;
        QVERIFY(m_store->saveEvent(moved, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
        const QByteArray joined = CalendarFixture::read(m_fixture->root() + u"/single.ics"_qs);
        QVERIFY2(
            joined.contains("BEGIN:VEVENT\r\nUID:lf-1\r\nSUMMARY:Line feeds\r\nX-OTHER:kept\r\n"), joined.constData());
        // Just the event goes into the existing file, not the calendar around it, so a single
        // BEGIN:VCALENDAR remains. The event's LF line ends have become CRLF there.
        QCOMPARE(joined.count("BEGIN:VCALENDAR"), 1);
        QVERIFY(!QFile::exists(m_fixture->listsFolder() + u"/lf-1.ics"_qs));
        QCOMPARE(eventTitled(u"Line feeds"_qs, local(1, 5, 0), local(1, 6, 0)).calendarIdentifier, single);
    }

    // A move whose new file cannot be written leaves the item where it was.
    void aMoveThatCannotBeWrittenKeepsTheItem()
    {
        const QByteArray before = CalendarFixture::read(m_fixture->itemPath(u"today.ics"_qs));
        QString errands;
        for (const CalendarInfo &calendar : m_store->calendars(CalendarStore::EntityType::Reminder))
            if (calendar.title == u"Errands")
                errands = calendar.identifier;
        CalendarEvent standup = eventTitled(u"Standup"_qs, local(1, 5, 0), local(1, 6, 0));
        standup.calendarIdentifier = errands;
        // Limited before the save and lifted after the commit, so staging succeeds and the write
        // of the new file fails. The old file must therefore go last: removed earlier, the event
        // would be in neither calendar.
        FileSizeLimit full;
        QVERIFY(full.isOn());
        QVERIFY(m_store->saveEvent(standup, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
        const Result<void> committed = m_store->commit();
        full.lift();
        QVERIFY(!committed);
        QCOMPARE(CalendarFixture::read(m_fixture->itemPath(u"today.ics"_qs)), before);
        QVERIFY(!QFile::exists(m_fixture->listsFolder() + u"/today-1.ics"_qs));
        // After the failure the store reads the folders anew. The event is expected in its old
        // calendar, where the file still says it is, and no longer in the one it was staged for.
        m_store->waitForLoad();
        QCOMPARE(eventTitled(u"Standup"_qs, local(1, 5, 0), local(1, 6, 0)).calendarIdentifier,
            m_store->calendars(CalendarStore::EntityType::Event).first().identifier);
    }

    // A removal committed at once in a file edited an item at a time, whose write fails on the
    // worker, is told as a deferred commit's failure is: in the log and to those waiting, and the
    // event is back once the file is read again, which is left as it was.
    void anImmediateRemovalThatCannotBeWrittenKeepsTheEvent()
    {
        // Makes the removal go through the worker. removeEvent() then returns success before the
        // write is tried, and the failure has to be reported some other way.
        m_store->setExcerptBytes(0);
        const QString path = m_fixture->itemPath(u"today.ics"_qs);
        const QByteArray before = CalendarFixture::read(path);
        const CalendarEvent standup = eventTitled(u"Standup"_qs, local(1, 5, 0), local(1, 6, 0));
        QVERIFY(standup.isValid());
        QList<bool> answers;
        // Registered before there is anything to commit. The removal's commit is the next one to
        // end, so its failure is what this waiter is told.
        m_store->scheduleCommit([&answers](const Result<void> &outcome) { answers.append(bool(outcome)); });
        QSignalSpy changes(m_store.get(), &CalendarStore::changed);
        FileSizeLimit full;
        QVERIFY(full.isOn());
        // An expected message that does not come makes the test fail, so this checks that the
        // failure is logged and also keeps the line out of the output.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^calendar commit:"_qs));
        QVERIFY(m_store->removeEvent(standup, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
        QVERIFY(!eventTitled(u"Standup"_qs, local(1, 5, 0), local(1, 6, 0)).isValid());
        // The limit has to stay in force until the worker has tried to write. Lifted right after
        // removeEvent(), it might be gone by then and the removal would succeed.
        m_store->waitForCommit();
        full.lift();
        QCOMPARE(answers, QList<bool> { false });
        QCOMPARE(CalendarFixture::read(path), before);
        m_store->waitForLoad();
        QVERIFY(eventTitled(u"Standup"_qs, local(1, 5, 0), local(1, 6, 0)).isValid());
        QVERIFY(!m_store->hasPendingChanges());
    }

    // A NUL that a crash left in a file hides neither the file nor its other events; a rename
    // writes its own line and leaves the byte where it was.
    void aFileWithABadByteIsRead()
    {
        const QByteArray summary("SUMMARY:Caf\0\r\n", 15);
        const QByteArray theirs = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\nBEGIN:VEVENT\r\nUID:bad-1\r\n"
            + summary
            + "DTSTART:20260105T120000Z\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:good-1\r\nSUMMARY:Good\r\n"
              "DTSTART:20260105T130000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        m_fixture->writeItem(u"crashed.ics"_qs, theirs);
        QVERIFY(m_store->reload());
        // The event after the damaged one is the one to edit. That it is found shows that reading
        // went on past the bad byte.
        CalendarEvent good = eventTitled(u"Good"_qs, local(1, 5, 0), local(1, 6, 0));
        QVERIFY(good.isValid());
        good.title = u"Better"_qs;
        QVERIFY(m_store->saveEvent(good, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
        const QByteArray written = CalendarFixture::read(m_fixture->itemPath(u"crashed.ics"_qs));
        QVERIFY2(written.contains(summary) && written.contains("SUMMARY:Better\r\n"), written.constData());
    }

    void remindersReadDueDatesAndComplete()
    {
        const QList<CalendarReminder> open = m_store->incompleteReminders({});
        QCOMPARE(open.size(), 1);
        CalendarReminder rent = open.first();
        QCOMPARE(rent.title, u"Pay rent"_qs);
        QCOMPARE(rent.priority, 1);
        QCOMPARE(rent.dueTimeZone, u"Europe/Berlin"_qs);
        // Midnight with a time zone is a time of day, so the due date must not be taken for a
        // whole day although it looks like one.
        QCOMPARE(rent.dueDate, local(1, 6, 0));
        QVERIFY(!rent.dueAllDay);
        rent.completed = true;
        QVERIFY(m_store->saveReminder(rent, CalendarStore::Commit::Now));
        QVERIFY(m_store->incompleteReminders({}).isEmpty());
        const QByteArray file = CalendarFixture::read(m_fixture->listsFolder() + u"/todo.ics"_qs);
        QVERIFY(file.contains("STATUS:COMPLETED"));
        // The clock stands at 09:30 in Berlin, one hour ahead of UTC in January, so the completion
        // is stamped 08:30 UTC. The due line keeps the zone and the form it had.
        QVERIFY(file.contains("COMPLETED:20260105T083000Z"));
        QVERIFY(file.contains("DUE;TZID=Europe/Berlin:20260106T000000"));
    }

    // Completing a repeating to-do completes this instance: it keeps its UID and loses its rule,
    // and the series goes on in a to-do of its own due the next time, as to-do programs do.
    void completingARepeatingToDoCompletesThisInstance_data()
    {
        QTest::addColumn<QByteArray>("times");
        QTest::addColumn<QList<QByteArray>>("next");
        QTest::newRow("weekly, due today") << QByteArray("DUE;VALUE=DATE:20260105\nRRULE:FREQ=WEEKLY\n")
                                           << QList<QByteArray> { "DUE;VALUE=DATE:20260112\n", "RRULE:FREQ=WEEKLY\n" };
        // Start and due time both move on by a day, which keeps the hour between them. One of the
        // two instances is used up, so the new to-do has COUNT=1 left and not 2.
        QTest::newRow("daily at nine in Berlin, twice")
            << QByteArray("DTSTART;TZID=Europe/Berlin:20260105T090000\nDUE;TZID=Europe/Berlin:20260105T100000\n"
                          "RRULE:FREQ=DAILY;COUNT=2\n")
            << QList<QByteArray> { "DTSTART;TZID=Europe/Berlin:20260106T090000\n",
                   "DUE;TZID=Europe/Berlin:20260106T100000\n", "RRULE:FREQ=DAILY;COUNT=1\n" };
        // The day after is excluded, so the series goes on with 7 January. Adding one interval to
        // the due date would not be enough.
        QTest::newRow("the next day taken out")
            << QByteArray("DUE;VALUE=DATE:20260105\nRRULE:FREQ=DAILY\nEXDATE;VALUE=DATE:20260106\n")
            << QList<QByteArray> { "DUE;VALUE=DATE:20260107\n" };
        // With its only instance completed the series is at its end, and an empty list stands for
        // no further to-do.
        QTest::newRow("the last of its count")
            << QByteArray("DUE;VALUE=DATE:20260105\nRRULE:FREQ=DAILY;COUNT=1\n") << QList<QByteArray> {};
    }

    void completingARepeatingToDoCompletesThisInstance()
    {
        QFETCH(QByteArray, times);
        QFETCH(QList<QByteArray>, next);
        const QString path = m_fixture->listsFolder() + u"/plants.ics"_qs;
        CalendarFixture::writeFile(path,
            "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//To-do Program//EN\nBEGIN:VTODO\nUID:plants-1\n"
            "SUMMARY:Water the plants\nSTATUS:NEEDS-ACTION\n"
                + times + "END:VTODO\nEND:VCALENDAR\n");
        QVERIFY(m_store->reload());
        CalendarReminder plants = m_store->remindersWithExternalIdentifier(u"plants-1"_qs).value(0);
        QVERIFY(plants.isValid());
        plants.completed = true;
        QVERIFY(m_store->saveReminder(plants, CalendarStore::Commit::Now));

        const QByteArray done = CalendarFixture::read(path);
        QVERIFY2(done.contains("UID:plants-1\n") && done.contains("STATUS:COMPLETED\n") && !done.contains("RRULE"),
            done.constData());
        // The new file's name holds a UID that is made up during the save, so it is found by
        // elimination: the calendar files of the folder without the two that are known.
        QStringList others = QDir(m_fixture->listsFolder()).entryList({ u"*.ics"_qs });
        others.removeAll(u"plants.ics"_qs);
        others.removeAll(u"todo.ics"_qs);
        QCOMPARE(others.size(), next.isEmpty() ? 0 : 1);
        QList<CalendarReminder> open;
        for (const CalendarReminder &reminder : m_store->incompleteReminders({}))
            if (reminder.title == u"Water the plants")
                open.append(reminder);
        QCOMPARE(open.size(), next.isEmpty() ? 0 : 1);
        if (next.isEmpty())
            return;
        const QByteArray instance = CalendarFixture::read(m_fixture->listsFolder() + u'/' + others.first());
        // The new file takes over line ends and product line from the one it came from. It has a
        // UID of its own and an open status, otherwise it would count as the completed instance.
        QVERIFY(instance.startsWith("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//To-do Program//EN\n"));
        QVERIFY(!instance.contains("plants-1") && instance.contains("STATUS:NEEDS-ACTION\n"));
        for (const QByteArray &line : std::as_const(next))
            QVERIFY2(instance.contains(line), instance.constData());
        QCOMPARE(open.first().calendarItemExternalIdentifier + u".ics"_qs, others.first());
        // A second store reads the folder from the disk, so this finds the new to-do in what was
        // written and not in what the first store remembers.
        ICalendarFolderStore reread({ m_fixture->root() }, m_fixture->trash());
        reread.waitForLoad();
        QCOMPARE(reread.remindersWithExternalIdentifier(open.first().calendarItemExternalIdentifier).size(), 1);
    }

    void newEventsAreFilesOfTheirOwn()
    {
        const auto calendar = m_store->defaultCalendarForNewEvents();
        QVERIFY(calendar);
        CalendarEvent event = m_store->newEvent(calendar->identifier);
        event.title = u"New"_qs;
        // Comma, semicolon and line break all have a meaning in the file format and need escaping.
        // They are compared after a second store has read the file, which covers both directions.
        event.notes = u"a, b; c\nd"_qs;
        event.startDate = local(1, 8, 10);
        event.endDate = local(1, 8, 11);
        const auto saved = m_store->saveEvent(event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now);
        QVERIFY(saved);
        QVERIFY(!saved->calendarItemExternalIdentifier.isEmpty());
        const QString path = m_fixture->itemPath(saved->calendarItemExternalIdentifier + u".ics"_qs);
        QVERIFY(QFile::exists(path));
        ICalendarFolderStore reread({ m_fixture->root() }, m_fixture->trash());
        reread.waitForLoad();
        // The identifier comes from the first store and is understood by the second, so it may not
        // depend on the run. No date is given, as the event does not repeat.
        const auto found = reread.eventWithIdentifier(saved->calendarItemIdentifier, {});
        QVERIFY(found);
        QCOMPARE(found->notes, event.notes);
        QCOMPARE(found->startDate, event.startDate);
    }

    // Someone else's edit shows after the folder is read again, with the same identity.
    void outsideEditsKeepIdentity()
    {
        // Made before the outside edit, so it counts just the signal of the reload. The identifier
        // must stay, because callers keep it to find the event again after its title has changed.
        QSignalSpy changes(m_store.get(), &CalendarStore::changed);
        const CalendarEvent before = eventTitled(u"Standup"_qs, local(1, 5, 0), local(1, 6, 0));
        QByteArray bytes = CalendarFixture::read(m_fixture->itemPath(u"today.ics"_qs));
        bytes.replace("SUMMARY:Standup", "SUMMARY:Standup renamed");
        CalendarFixture::writeFile(m_fixture->itemPath(u"today.ics"_qs), bytes);
        QVERIFY(m_store->reload());
        QCOMPARE(changes.size(), 1);
        const CalendarEvent after = eventTitled(u"Standup renamed"_qs, local(1, 5, 0), local(1, 6, 0));
        QCOMPARE(after.calendarItemIdentifier, before.calendarItemIdentifier);
        QVERIFY(!m_store->reload());
    }

    void readOnlyAndUnreadableCalendarsAreNeverWritten()
    {
        CalendarFixture::writeFile(m_fixture->itemPath(u"broken.ics"_qs), "BEGIN:VCALENDAR\r\nthis is not");
        // Without the write permission no file can be made or replaced in the folder, although the
        // to-do's own file is still writable. The store below is new because it has to meet the
        // folder in this state when it loads.
        QFile::setPermissions(m_fixture->listsFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        ICalendarFolderStore store({ m_fixture->root() }, m_fixture->trash());
        store.waitForLoad();
        CalendarReminder rent = store.incompleteReminders({}).value(0);
        rent.title = u"changed"_qs;
        const auto refused = store.saveReminder(rent, CalendarStore::Commit::Now);
        // Given back before the first check: a failing check leaves the test at once, and the
        // temporary folder could then not be emptied.
        QFile::setPermissions(
            m_fixture->listsFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!refused);
        QCOMPARE(refused.error().description, u"Calendar Errands does not allow modifications."_qs);
        // The damaged file is compared as bytes. A store that rewrote what it could make out of it
        // would destroy the rest.
        QCOMPARE(
            CalendarFixture::read(m_fixture->itemPath(u"broken.ics"_qs)), QByteArray("BEGIN:VCALENDAR\r\nthis is not"));
    }

    // Other programs' folders may hold anything: a link to a device, a pipe in place of the title
    // or of an item, a file too large to hold. Each is left out and named once in the log; the
    // calendar's other items are read all the same.
    void onlyRegularFilesOfBoundedSizeAreRead_data()
    {
        // The second column says how the file is made: a word for one of the builders below, or
        // "link:" followed by the target. The first is the name it gets in the work folder, which
        // the warning must mention.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("item linked to a device") << u"zero.ics"_qs << u"link:/dev/zero"_qs;
        QTest::newRow("item that is a pipe") << u"pipe.ics"_qs << u"fifo"_qs;
        QTest::newRow("item linked to a pipe") << u"via.ics"_qs << u"link-to-fifo"_qs;
        QTest::newRow("title that is a pipe") << u"displayname"_qs << u"fifo"_qs;
        QTest::newRow("colour that is a pipe") << u"color"_qs << u"fifo"_qs;
        QTest::newRow("item too large") << u"huge.ics"_qs << u"large"_qs;
        QTest::newRow("item of 100,000 nested events") << u"deep.ics"_qs << u"nested"_qs;
        // Within the bounds of bytes, but each would take hundreds of megabytes once read.
        QTest::newRow("event of 1.4 million properties") << u"wide.ics"_qs << u"properties"_qs;
        QTest::newRow("event of 100,000 alarms") << u"alarms.ics"_qs << u"alarms"_qs;
        QTest::newRow("zone of 100,000 observances") << u"zone.ics"_qs << u"observances"_qs;
        QTest::newRow("100,000 zones") << u"zones.ics"_qs << u"zones"_qs;
        // The parser's time grows with the square of one property's parameters (60,000 took it
        // 12 s, and the read of every other file waited): left out before it is given them.
        QTest::newRow("property of 60,000 parameters") << u"parameters.ics"_qs << u"parameters"_qs;
        QTest::newRow("property of 60,000 quoted parameters") << u"quoted.ics"_qs << u"quoted"_qs;
        QTest::newRow("event of 20,000 properties of 100 parameters") << u"spread.ics"_qs << u"spread"_qs;
        QTest::newRow("line of 11 MB") << u"line.ics"_qs << u"line"_qs;
    }

    void onlyRegularFilesOfBoundedSizeAreRead()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const QString path = m_fixture->itemPath(name);
        // The title and the colour exist in the fixture, and neither a link nor a pipe can be made
        // under a name that is taken.
        QFile::remove(path);
        if (kind.startsWith(u"link:")) {
            QVERIFY(QFile::link(kind.mid(5), path));
        } else if (kind == u"fifo") {
            // Opening a pipe for reading waits until someone writes, and here nobody does. A
            // reader that does not look at the kind of file first would hang the load.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"link-to-fifo") {
            // The pipe lies outside the calendar folders, so it is met through the link alone. The
            // kind has to be judged by what the link leads to.
            const QString fifo = m_fixture->root() + u"/../elsewhere"_qs;
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            QVERIFY(QFile::link(fifo, path));
        } else if (kind == u"nested") {
            constexpr int levels = 100000;
            CalendarFixture::writeFile(path,
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\n"
                    + QByteArray("BEGIN:VEVENT\r\n").repeated(levels)
                    + "UID:dv\r\nSUMMARY:Huge\r\nDTSTART:20260105T090000\r\n"
                    + QByteArray("END:VEVENT\r\n").repeated(levels) + "END:VCALENDAR\r\n");
        } else if (kind == u"zones") {
            QByteArray zones;
            for (int i = 0; i < 100000; ++i)
                zones += "BEGIN:VTIMEZONE\r\nTZID:Z" + QByteArray::number(i)
                    + "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\n"
                      "TZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
            CalendarFixture::writeFile(path,
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\n" + zones
                    + "BEGIN:VEVENT\r\nUID:huge-1\r\nSUMMARY:Huge\r\nDTSTART;TZID=Z1:20260105T080000\r\n"
                      "END:VEVENT\r\nEND:VCALENDAR\r\n");
            // The file is smaller than the limit on bytes, so its size cannot be the reason it is
            // left out. What must stop it is the number of its parts.
            QVERIFY(QFileInfo(path).size() < ICalendarFolderStore::MaximumFileBytes);
        } else if (kind == u"parameters" || kind == u"quoted" || kind == u"spread" || kind == u"line") {
            // Builds one property such as X-P;A0=v;A1=v:z with the given number of parameters. The
            // names differ, so none of them repeats another.
            const auto parameters = [&](int count, const char *value) -> QByteArray {
                QByteArray line = "X-P";
                for (int i = 0; i < count; ++i)
                    line += ";A" + QByteArray::number(i) + '=' + value;
                return line + ":z\r\n";
            };
            // The quoted value holds a semicolon, a colon and a comma, which inside quotes
            // separate nothing. The spread row has 100 parameters in each of 20,000 lines, so no
            // single line stands out but there are two million in all. The last is one line of 11
            // MiB.
            const QByteArray lines = kind == u"parameters" ? parameters(60000, "v")
                : kind == u"quoted"                        ? parameters(60000, "\"v;:,\"")
                : kind == u"spread"                        ? parameters(100, "v").repeated(20000)
                                    : "DESCRIPTION:" + QByteArray(11 * 1024 * 1024, 'v') + "\r\n";
            CalendarFixture::writeFile(path,
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\n"
                "BEGIN:VEVENT\r\nUID:huge-1\r\nSUMMARY:Huge\r\nDTSTART:20260105T080000Z\r\n"
                    + lines + "END:VEVENT\r\nEND:VCALENDAR\r\n");
            QVERIFY(QFileInfo(path).size() < ICalendarFolderStore::MaximumFileBytes);
        } else if (kind == u"properties" || kind == u"alarms" || kind == u"observances") {
            const QByteArray many = kind == u"properties" ? QByteArray("X-A;P=1:v\r\n").repeated(1400000)
                : kind == u"alarms"
                ? QByteArray("BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT1M\r\nEND:VALARM\r\n").repeated(100000)
                : QByteArray();
            const QByteArray zone = kind != u"observances" ? QByteArray()
                                                           : "BEGIN:VTIMEZONE\r\nTZID:Many\r\n"
                    + QByteArray("BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\n"
                                 "TZOFFSETTO:+0100\r\nEND:STANDARD\r\n")
                          .repeated(100000)
                    + "END:VTIMEZONE\r\n";
            CalendarFixture::writeFile(path,
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\n" + zone
                    + "BEGIN:VEVENT\r\nUID:huge-1\r\nSUMMARY:Huge\r\nDTSTART;TZID=Many:20260105T080000\r\n" + many
                    + "END:VEVENT\r\nEND:VCALENDAR\r\n");
            QVERIFY(QFileInfo(path).size() < ICalendarFolderStore::MaximumFileBytes);
        } else {
            // A valid event followed by a hole up to one byte past the limit. resize() extends the
            // file without writing its contents, and the event in front would be shown if the file
            // were read in spite of its size.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(CalendarFixture::event("huge-1", "Huge", "DTSTART:20260105T080000Z\r\n"));
            QVERIFY(file.resize(ICalendarFolderStore::MaximumFileBytes + 1));
        }
        const QRegularExpression skipped(u"not read.*"_qs + QRegularExpression::escape(name));
        // The first line asks for one such warning, the second makes any further one fail the
        // test. Together they demand that the file is named exactly once, also over the reload
        // below.
        QTest::ignoreMessage(QtWarningMsg, skipped);
        QTest::failOnWarning(skipped);
        QElapsedTimer reading;
        reading.start();
        ICalendarFolderStore store({ m_fixture->root() }, m_fixture->trash());
        store.waitForLoad();
        // Left out as soon as it is seen, each within a second; far less in a build that is
        // not checked.
        QVERIFY2(reading.elapsed() < 5000, qPrintable(QString::number(reading.elapsed())));
        // Reading again must neither report a change nor name the file anew, although it still
        // lies there and still cannot be taken.
        QVERIFY(store.reload() == false);
        QStringList titles;
        for (const CalendarEvent &event : store.events(local(1, 5, 0), local(1, 6, 0), {}))
            titles.append(event.title);
        QVERIFY2(titles.contains(u"Standup"_qs), qPrintable(titles.join(u", ")));
        QVERIFY(!titles.contains(u"Huge"_qs));
        const QList<CalendarInfo> calendars = store.calendars(CalendarStore::EntityType::Event);
        QCOMPARE(calendars.size(), 1);
        // Without a readable title the calendar falls back to its folder's name, "work" in small
        // letters. The other rows keep the title "Work".
        QCOMPARE(calendars.first().title, name == u"displayname" ? u"work"_qs : u"Work"_qs);
    }

    // Each item held costs a few kilobytes, so the folders' items are bounded in all: a file that
    // would pass the bound is left out and named, the files before it are read, and a later read
    // counts the files it does not read again.
    void itemsBeyondTheBoundAreLeftOut()
    {
        QByteArray two;
        for (const char *uid : { "zz-1", "zz-2" })
            two += QByteArray("BEGIN:VEVENT\r\nUID:") + uid
                + "\r\nSUMMARY:Late\r\nDTSTART:20260105T120000Z\r\nEND:VEVENT\r\n";
        m_fixture->writeItem(u"zz-last.ics"_qs,
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\n" + two + "END:VCALENDAR\r\n");
        // The loader is called directly, because the bound on items is part of its request. This
        // first call has the bound it comes with and counts what the folders hold.
        ICalendarFolderLoader::Request request;
        request.roots = { m_fixture->root() };
        int items = 0;
        for (const ICalendarFolderLoader::File &file : ICalendarFolderLoader::load(request).files)
            items += file.index.itemCount();
        QVERIFY(items > 2);

        // The last file has two items. If the others have n, the total is n + 2 and the bound n +
        // 1: the n fit, the last two would go one beyond. The file is left out as a whole, so n
        // items are held and not n + 1.
        request.maximumItems = items - 1;
        const ICalendarFolderLoader::Reading bounded = ICalendarFolderLoader::load(request);
        QStringList leftOut;
        int held = 0;
        for (const ICalendarFolderLoader::File &file : bounded.files) {
            held += file.index.itemCount();
            // A file that is left out stays in the list with a state of its own and no items,
            // which is how the sum below comes to the total less two.
            if (file.state == ICalendarFolderLoader::File::State::Unreadable)
                leftOut.append(QFileInfo(file.path).fileName());
        }
        QCOMPARE(leftOut, QStringList { u"zz-last.ics"_qs });
        QCOMPARE(held, items - 2);
        QVERIFY(!bounded.skipped.isEmpty());
        QVERIFY2(bounded.skipped.last().second.contains(u"more than %1 events"_qs.arg(items - 1)),
            qPrintable(bounded.skipped.last().second));

        // Known and unchanged, the files already held still count: they fill the bound.
        request.maximumItems = held;
        // Tells the loader what it already knows, with stamp, fingerprint and number of items, so
        // it need not open unchanged files. Their items have to be counted from this entry, or the
        // new file would seem to fit.
        for (const ICalendarFolderLoader::File &file : bounded.files)
            request.known.insert(file.path, { file.stamp, file.fingerprint, file.index.itemCount() });
        m_fixture->writeItem(u"zz-new.ics"_qs, CalendarFixture::event("zz-new", "New", "DTSTART:20260105T120000Z\r\n"));
        const ICalendarFolderLoader::Reading again = ICalendarFolderLoader::load(request);
        const auto added = std::find_if(again.files.cbegin(), again.files.cend(),
            [](const ICalendarFolderLoader::File &file) { return file.path.endsWith(u"zz-new.ics"); });
        QVERIFY(added != again.files.cend());
        QCOMPARE(added->state, ICalendarFolderLoader::File::State::Unreadable);
    }

    // A read after another program's change takes in the changed files alone: what it then
    // offers, whole or a piece at a time, and finds by identifier is what a fresh read of the same
    // folder offers and finds, whatever the change did to a file's items and their order.
    void outsideChangesReadLikeAFreshRead_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rename in a file of two") << u"rename"_qs;
        QTest::newRow("item added to a file") << u"add"_qs;
        QTest::newRow("item gone from a file of two") << u"remove"_qs;
        QTest::newRow("items of a file swapped") << u"swap"_qs;
        QTest::newRow("file gone") << u"gone"_qs;
        QTest::newRow("series shortened") << u"series"_qs;
        QTest::newRow("time zone of a file changed") << u"zone"_qs;
        QTest::newRow("most of 5,000 files changed") << u"many"_qs;
    }

    void outsideChangesReadLikeAFreshRead()
    {
        QFETCH(QString, change);
        const QByteArray lunch = "BEGIN:VEVENT\r\nUID:alarm-1\r\nSUMMARY:Lunch\r\n"
                                 "DTSTART:20260106T110000Z\r\nDTEND:20260106T120000Z\r\nEND:VEVENT\r\n";
        const QByteArray other = "BEGIN:VEVENT\r\nUID:other-1\r\nSUMMARY:Other\r\n"
                                 "DTSTART:20260107T110000Z\r\nDTEND:20260107T120000Z\r\nEND:VEVENT\r\n";
        const auto calendar = [](const QByteArray &components) -> QByteArray {
            return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\n" + components + "END:VCALENDAR\r\n";
        };
        const auto many = [&](const char *title) {
            for (int i = 0; i < 5000; ++i)
                m_fixture->writeItem(u"many-%1.ics"_qs.arg(i),
                    CalendarFixture::event(QByteArray("many-" + QByteArray::number(i)).constData(), title,
                        "DTSTART:20260105T120000Z\r\nDTEND:20260105T130000Z\r\n"));
        };
        const QDateTime from = local(1, 1, 0);
        const QDateTime to = local(2, 1, 0);
        // Two events in a zone the file defines, three hours east of UTC and then five.
        const auto zoned = [&](const char *offset) {
            const QByteArray zone = QByteArray("BEGIN:VTIMEZONE\r\nTZID:Fixture East\r\nBEGIN:STANDARD\r\n"
                                               "DTSTART:19700101T000000\r\nTZOFFSETFROM:")
                + offset + "\r\nTZOFFSETTO:" + offset + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
            QByteArray events;
            for (const char *uid : { "east-1", "east-2" })
                events += QByteArray("BEGIN:VEVENT\r\nUID:") + uid + "\r\nSUMMARY:" + uid
                    + "\r\nDTSTART;TZID=Fixture East:20260108T120000\r\nDURATION:PT1H\r\nEND:VEVENT\r\n";
            m_fixture->writeItem(u"zoned.ics"_qs, calendar(zone + events));
        };
        if (change == u"many") {
            many("Many");
            QVERIFY(m_store->reload());
        } else if (change == u"zone") {
            zoned("+0300");
            QVERIFY(m_store->reload());
        }
        // Read once, so that the change is taken into what that read made; what a source's rows
        // hold of it, shared with the store, stays as it was read.
        const auto shared = [&] {
            QList<SharedCalendarEvent> pieces;
            qsizetype cursor = 0;
            for (bool last = false; !last;) {
                QList<SharedCalendarEvent> piece;
                last = m_store->sharedEventsInPieces(from, to, {}, &cursor, 3, &piece);
                pieces.append(piece);
            }
            QList<CalendarEvent> events;
            for (const SharedCalendarEvent &event : std::as_const(pieces))
                events.append(*event);
            return std::pair(pieces, events);
        };
        const auto [held, heldAsRead] = shared();
        QVERIFY(!heldAsRead.isEmpty());
        if (change == u"rename") {
            m_fixture->writeItem(u"alarm.ics"_qs,
                CalendarFixture::read(m_fixture->itemPath(u"alarm.ics"_qs))
                    .replace("SUMMARY:Other", "SUMMARY:Renamed"));
        } else if (change == u"zone") {
            zoned("+0500");
        } else if (change == u"add") {
            m_fixture->writeItem(u"alarm.ics"_qs,
                calendar(lunch + other
                    + "BEGIN:VEVENT\r\nUID:third-1\r\nSUMMARY:Third\r\nDTSTART:20260105T150000Z\r\n"
                      "DTEND:20260105T153000Z\r\nEND:VEVENT\r\n"));
        } else if (change == u"remove") {
            m_fixture->writeItem(u"alarm.ics"_qs, calendar(lunch));
        } else if (change == u"swap") {
            m_fixture->writeItem(u"alarm.ics"_qs, calendar(other + lunch));
        } else if (change == u"gone") {
            QVERIFY(QFile::remove(m_fixture->itemPath(u"allday.ics"_qs)));
        } else if (change == u"series") {
            QByteArray weekly = CalendarFixture::read(m_fixture->itemPath(u"weekly.ics"_qs));
            // The sixth instance is that of 5 January, which has been moved. The occurrences of
            // 12, 19 and 26 January drop out of the window, while the override stays.
            m_fixture->writeItem(u"weekly.ics"_qs, weekly.replace("COUNT=10", "COUNT=6"));
        } else {
            many("Changed");
        }
        QVERIFY(m_store->reload());
        ICalendarFolderStore fresh({ m_fixture->root() }, m_fixture->trash());
        fresh.waitForLoad();
        // Joins identifier, title and start into one text per event and sorts them. The
        // identifiers take part because both stores must give the same item the same one.
        const auto rows = [](const QList<CalendarEvent> &events) {
            QStringList found;
            for (const CalendarEvent &event : events)
                found.append(event.calendarItemIdentifier + u' ' + event.title + u' '
                    + event.startDate.toUTC().toString(Qt::ISODate));
            found.sort();
            return found;
        };
        const QList<CalendarEvent> events = m_store->events(from, to, {});
        const QStringList expected = rows(fresh.events(from, to, {}));
        QCOMPARE(rows(events), expected);
        QList<CalendarEvent> pieces;
        qsizetype cursor = 0;
        for (bool last = false; !last;) {
            QList<CalendarEvent> piece;
            last = m_store->eventsInPieces(from, to, {}, &cursor, 3, &piece);
            // A piece may be larger than asked for when it is the last. In the others the size is
            // kept, since callers use it to divide their work.
            QVERIFY(piece.size() <= 3 || last);
            pieces.append(piece);
        }
        QCOMPARE(rows(pieces), expected);
        const auto [sharedNow, sharedEvents] = shared();
        QCOMPARE(rows(sharedEvents), expected);
        // Whoever still holds events from before the change must find them as they were. An update
        // made inside the shared objects would differ from the copies taken then.
        for (qsizetype i = 0; i < held.size(); ++i)
            QCOMPARE(rows({ *held.at(i) }), rows({ heldAsRead.at(i) }));
        // A file read again with the same items keeps its identifiers, and its events share them;
        // the event whose text is as before is the one handed out before.
        if (change == u"rename") {
            for (const SharedCalendarEvent &before : std::as_const(held))
                for (const SharedCalendarEvent &now : std::as_const(sharedNow))
                    if (now->calendarItemIdentifier == before->calendarItemIdentifier) {
                        // Compares the addresses of the texts and not their letters: the events of
                        // the new reading must use the same string in memory, so that a reload
                        // does not double the identifiers.
                        QCOMPARE(now->calendarItemIdentifier.constData(), before->calendarItemIdentifier.constData());
                        if (now->title == u"Lunch")
                            QCOMPARE(now, before);
                    }
        }
        // One copy of each event: a second read hands out the same ones.
        const auto [again, unused] = shared();
        QCOMPARE(again.size(), sharedNow.size());
        // Occurrences of a repeating event are left out of the comparison of identity, as they may
        // be made anew for each read. All others must be the very same objects.
        for (qsizetype i = 0; i < again.size(); ++i)
            QVERIFY(again.at(i)->isRecurring() || again.at(i) == sharedNow.at(i));
        for (const CalendarEvent &event : events) {
            // The start is given along so that an occurrence of the series leads back to itself
            // and not to another one of the same identifier.
            const std::optional<CalendarEvent> found
                = m_store->eventWithIdentifier(event.calendarItemIdentifier, event.startDate);
            QVERIFY2(found && found->title == event.title, qPrintable(event.title));
        }
    }

    // Repetitions that would take minutes or never end are expanded only for the window asked
    // for, within a budget: today's occurrences of long series are offered, and a series no budget
    // suffices for is left out and named, while the file's other event is read.
    void repetitionsAreBoundedByTheirWindow_data()
    {
        // The second column counts the events expected on 5 January including the neighbour, so 1
        // means that the series adds nothing. The third names the series that must be given up; it
        // is empty where the expansion has to succeed.
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<int>("today");
        QTest::addColumn<QString>("leftOut");
        const auto series = [](const char *uid, const QByteArray &times) -> QByteArray {
            return QByteArray("BEGIN:VEVENT\r\nUID:") + uid + "\r\nSUMMARY:Series\r\n" + times + "END:VEVENT\r\n";
        };
        // The rule asks for 30 February, so a search for the next match has no end of its own. The
        // series yields nothing and is not reported either, since a rule without a match is no
        // failure.
        QTest::newRow("a rule that never matches")
            << series("never", "DTSTART:20260101T000000Z\r\nRRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\n") << 1
            << QString();
        // Hourly at half past gives 24 occurrences in the day, and with the neighbour 25. Six
        // years of earlier hours lie before the window and must not use up the budget.
        QTest::newRow("hourly since 2020")
            << series("hourly", "DTSTART;TZID=Europe/Berlin:20200101T003000\r\nDURATION:PT10M\r\nRRULE:FREQ=HOURLY\r\n")
            << 25 << QString();
        QTest::newRow("hourly, two billion times")
            << series("counted", "DTSTART:20200101T003000Z\r\nRRULE:FREQ=HOURLY;COUNT=2000000000\r\n") << 25
            << QString();
        // From 02:00 UTC in steps of eight hours the day has 02:00, 10:00 and 18:00 UTC, which is
        // 03:00, 11:00 and 19:00 in Berlin. With the neighbour that makes four.
        QTest::newRow("every eight hours since 1970")
            << series("eight", "DTSTART:19700101T020000Z\r\nRRULE:FREQ=HOURLY;INTERVAL=8\r\n") << 4 << QString();
        QByteArray dates = "DTSTART:19900101T070000Z\r\n";
        // One date for each day from 1990 on, reaching into 2044, so exactly one falls on the day
        // asked for. The others have to be passed over without cost that grows beyond measure.
        for (int day = 0; day < 20000; ++day)
            dates += "RDATE:" + QDate(1990, 1, 1).addDays(day).toString(u"yyyyMMdd"_qs).toLatin1() + "T070000Z\r\n";
        QTest::newRow("twenty thousand extra dates") << series("dated", dates) << 2 << QString();
        QByteArray many;
        for (int i = 0; i < 2000; ++i)
            many += series(QByteArray("endless-" + QByteArray::number(i)).constData(),
                "DTSTART:19700101T080000Z\r\nRRULE:FREQ=DAILY\r\n");
        QTest::newRow("two thousand endless series") << many << 2001 << QString();
        // A count can be met just by counting from the start, and the rule is too fine for two
        // billion steps to be skipped. The series is given up and named by its UID, and the
        // neighbour remains.
        QTest::newRow("counted beyond any budget")
            << series("beyond", "DTSTART:20200101T000000Z\r\nRRULE:FREQ=SECONDLY;BYSECOND=0,30;COUNT=2000000000\r\n")
            << 1 << u"beyond"_qs;
        QTest::newRow("every second") << series("secondly", "DTSTART:20200101T000000Z\r\nRRULE:FREQ=SECONDLY\r\n") << 1
                                      << u"secondly"_qs;
    }

    void repetitionsAreBoundedByTheirWindow()
    {
        QFETCH(QByteArray, events);
        QFETCH(int, today);
        QFETCH(QString, leftOut);
        m_fixture->writeItem(u"hostile.ics"_qs,
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\n" + events
                + "BEGIN:VEVENT\r\nUID:neighbour\r\nSUMMARY:Neighbour\r\nDTSTART:20260105T110000Z\r\n"
                  "DTEND:20260105T120000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        if (!leftOut.isEmpty()) {
            // Asked for once and then forbidden, so the second read of the loop below must not log
            // the series again.
            const QRegularExpression named(u"left out of .*hostile\\.ics.*"_qs + leftOut);
            QTest::ignoreMessage(QtWarningMsg, named);
            QTest::failOnWarning(named);
        }
        ICalendarFolderStore store({ m_fixture->root() }, m_fixture->trash());
        // The steps are what bounds these reads; the time a read may take is the program's
        // guard for a slow machine, which a sanitizer build on a busy one is.
        store.setReadMilliseconds(60000);
        store.waitForLoad();
        const QString work = store.calendars(CalendarStore::EntityType::Event).first().identifier;
        // Read twice, because the second answer may come from what the first one kept. It has to
        // be as complete as the first, and as quiet.
        for (int read = 0; read < 2; ++read) {
            const QList<CalendarEvent> found = store.events(local(1, 5, 0), local(1, 6, 0), { work });
            QStringList titles;
            for (const CalendarEvent &event : found) {
                // The fixture's own events of the day are taken out by their UIDs, so that the
                // count in the row covers the written file alone.
                if (event.calendarItemExternalIdentifier != u"today-1"
                    && event.calendarItemExternalIdentifier != u"allday-1"
                    && event.calendarItemExternalIdentifier != u"weekly-1")
                    titles.append(event.title);
            }
            QCOMPARE(titles.size(), today);
            QVERIFY(titles.contains(u"Neighbour"_qs));
        }
    }

    // A large folder costs one watch, however many files it holds; a file written in place is
    // noticed, and only that file is read again.
    void foldersAreWatchedAndOnlyChangedFilesReadAgain()
    {
        for (int i = 0; i < 300; ++i)
            m_fixture->writeItem(u"many-%1.ics"_qs.arg(i),
                CalendarFixture::event(QByteArray("many-" + QByteArray::number(i)).constData(), "Many",
                    "DTSTART:20260105T120000Z\r\nDTEND:20260105T130000Z\r\n"));
        QVERIFY(m_store->reload());
        // The 300 new files were read and the fixture's own, unchanged since init(), were not.
        QCOMPARE(m_store->filesReadByLastLoad(), 300);
        // Three is one for the root and one for each of its two folders. With a watch for each
        // file there would be more than 300.
        QVERIFY2(inotifyWatches() <= 3, qPrintable(QString::number(inotifyWatches())));

        QSignalSpy changes(m_store.get(), &CalendarStore::changed);
        QFile file(m_fixture->itemPath(u"many-7.ics"_qs));
        // Opened for reading and writing, which keeps the contents and the same file on disk. The
        // new title is as long as the old one, so the size does not give the change away.
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray renamed = file.readAll().replace("SUMMARY:Many", "SUMMARY:Some");
        QVERIFY(file.seek(0) && file.write(renamed) == renamed.size() && file.resize(renamed.size()));
        file.close();
        // The kernel's notice comes through the event loop at a time the test cannot know. Each
        // try moves the clock past the delay that follows a notice, waits for a read under way and
        // then looks for the signal, until it has come.
        QTRY_VERIFY((m_environment->advance(ICalendarFolderStore::ChangeDelaySeconds), m_store->waitForLoad(),
            !changes.isEmpty()));
        QCOMPARE(m_store->filesReadByLastLoad(), 1);
        QVERIFY(eventTitled(u"Some"_qs, local(1, 5, 0), local(1, 6, 0)).isValid());
    }

    // A long line costs the reader its length, not its square: an eight-megabyte description on
    // one line is read in a moment (the parser alone took a quarter of a minute on it).
    void longLinesAreReadInLinearTime()
    {
        // 8 MiB is a length that is still taken, while the test of refused files has a line of 11
        // MiB that is not. The size of the notes at the end shows that the line was not cut.
        const QByteArray description(8 * 1024 * 1024, 'x');
        m_fixture->writeItem(u"long.ics"_qs,
            CalendarFixture::event("long-1", "Long",
                QByteArray("DTSTART:20260105T120000Z\r\nDTEND:20260105T130000Z\r\nDESCRIPTION:" + description + "\r\n")
                    .constData()));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(m_store->reload());
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        const CalendarEvent event = eventTitled(u"Long"_qs, local(1, 5, 0), local(1, 6, 0));
        QCOMPARE(event.notes.size(), description.size());
    }

    // An item that is a link to a file elsewhere is read, and an edit of it replaces the link by
    // a file of the calendar's own: the file elsewhere is never written.
    void linkedItemsAreCopiedNotWrittenThrough()
    {
        const QString elsewhere = m_fixture->root() + u"/../elsewhere.ics"_qs;
        const QByteArray theirs
            = CalendarFixture::event("linked-1", "Linked", "DTSTART:20260105T150000Z\r\nDTEND:20260105T160000Z\r\n");
        CalendarFixture::writeFile(elsewhere, theirs);
        // The edit must end in a new file under the link's name. Writing through the link would
        // change a file that does not belong to the calendar.
        QVERIFY(QFile::link(elsewhere, m_fixture->itemPath(u"link.ics"_qs)));
        QVERIFY(m_store->reload());
        CalendarEvent linked = eventTitled(u"Linked"_qs, local(1, 5, 0), local(1, 6, 0));
        QVERIFY(linked.isValid());
        linked.title = u"Edited"_qs;
        QVERIFY(m_store->saveEvent(linked, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
        QCOMPARE(CalendarFixture::read(elsewhere), theirs);
        QVERIFY(!QFileInfo(m_fixture->itemPath(u"link.ics"_qs)).isSymLink());
        QVERIFY(CalendarFixture::read(m_fixture->itemPath(u"link.ics"_qs)).contains("SUMMARY:Edited"));
    }

    void madeCalendarsAreNamedByIdentifier()
    {
        // The title would lead out of the root if it were used as a path. It is kept as the title
        // alone, and the folder gets its name from elsewhere.
        const auto made = m_store->makeCalendar(u"../escape"_qs, m_store->sources().first().identifier);
        QVERIFY(made);
        QCOMPARE(made->title, u"../escape"_qs);
        QVERIFY(!QFileInfo::exists(QDir(m_fixture->root()).filePath(u"../escape"_qs)));
        // The fixture has two folders and the new calendar adds one inside the root, so it was
        // made where it belongs and not above.
        QCOMPARE(QDir(m_fixture->root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
    }

    void defaultCalendarIsMadeOnce()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(u"Calendars"_qs);
        // The root does not exist before the first call, which makes it together with the
        // calendar. The second call finds it there and must succeed without adding another, which
        // the count below shows.
        QVERIFY(ICalendarFolderStore::ensureDefaultCalendar(root));
        QVERIFY(ICalendarFolderStore::ensureDefaultCalendar(root));
        ICalendarFolderStore store({ root }, dir.filePath(u"Trash"_qs));
        store.waitForLoad();
        QCOMPARE(store.calendars(CalendarStore::EntityType::Event).size(), 1);
        QCOMPARE(store.defaultCalendarForNewEvents()->title, u"Vorlo"_qs);
    }
};

// Runs the tests with a QCoreApplication, which provides the event loop that the waits for signals
// need but asks for no display.
QTEST_GUILESS_MAIN(ICalendarFolderStoreTest)
#include "ICalendarFolderStoreTest.moc"
