#include "platform/calendar/ICalendarFolderStore.h"

#include "support/CalendarFixture.h"
#include "support/PinnedLocale.h"
#include "support/RacingWriter.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

QDateTime local(int month, int day, int hour)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, 0));
}

QByteArray calendarOf(const QByteArray &events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n" + events + "END:VCALENDAR\r\n";
}

QByteArray eventText(const QByteArray &uid, const QByteArray &title, int hour)
{
    const QByteArray at = QByteArray::number(hour).rightJustified(2, '0');
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + title + "\r\nDTSTART:20260105T" + at
        + "0000Z\r\nDTEND:20260105T" + at + "3000Z\r\nEND:VEVENT\r\n";
}

// What the other program adds at each of its rewrites: an event of its own.
QByteArray withOutsideEvent(const QByteArray &bytes, int n)
{
    const qsizetype end = bytes.lastIndexOf("END:VCALENDAR");
    return bytes.left(end) + eventText("outside-" + QByteArray::number(n), "Outside", 20) + bytes.mid(end);
}

} // namespace

// Other programs (sync tools) rewrite the calendar files the store commits into. A commit never
// puts back what it read over what another program wrote since: it reads the file again and
// applies its changes on top.
class ICalendarOutsideWritesTest : public QObject {
    Q_OBJECT

    // The fixture's times are Berlin wall-clock times.
    const PinnedLocale m_pinnedLocale;

private:
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<CalendarFixture> m_fixture;
    std::unique_ptr<ICalendarFolderStore> m_store;

    CalendarEvent eventTitled(const QString &title)
    {
        for (const CalendarEvent &event : m_store->events(local(1, 5, 0), local(1, 6, 0), {}))
            if (event.title == title)
                return event;
        return {};
    }

private Q_SLOTS:
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>(local(1, 5, 9));
        m_fixture = std::make_unique<CalendarFixture>();
    }

    void cleanup()
    {
        m_store.reset();
        m_fixture.reset();
        m_environment.reset();
    }

    // The other program writes between the commit's read of the file and its rename: of a file
    // of many events, of one larger than what is edited an item at a time, and of the one event
    // that the commit removes, whose file would go with the other program's event in it.
    void aCommitKeepsWhatAnotherProgramWroteMeanwhile_data()
    {
        QTest::addColumn<int>("others");
        QTest::addColumn<bool>("remove");
        QTest::newRow("edit in a file of 1,000 events") << 1000 << false;
        QTest::newRow("edit in a file edited an item at a time") << 6000 << false;
        QTest::newRow("removal of a file's only event") << 0 << true;
        QTest::newRow("removal in a file edited an item at a time") << 6000 << true;
    }

    void aCommitKeepsWhatAnotherProgramWroteMeanwhile()
    {
        QFETCH(int, others);
        QFETCH(bool, remove);
        // Properties of its own make the edited event take the parser some milliseconds, long
        // enough for the other program to write in between however busy the machine is.
        QByteArray events = eventText("target-1", "Target", 12);
        events.insert(events.indexOf("END:VEVENT"), QByteArray("X-OTHER-PROGRAM-NOTE:kept\r\n").repeated(1500));
        for (int i = 0; i < others; ++i)
            events += eventText("filler-" + QByteArray::number(i), "Filler " + QByteArray::number(i), 8 + i % 8);
        const QString path = m_fixture->itemPath(u"shared.ics"_qs);
        CalendarFixture::writeFile(path, calendarOf(events));
        QVERIFY(others < 6000 || QFileInfo(path).size() > ICalendarFolderStore::ExcerptBytes);
        m_store = std::make_unique<ICalendarFolderStore>(QStringList { m_fixture->root() }, m_fixture->trash());
        m_store->waitForLoad();

        int n = 0;
        RacingWriter writer(path, [&n](const QByteArray &bytes) { return withOutsideEvent(bytes, ++n); });
        QVERIFY(writer.watching());
        // Several rounds, each raced once: each commit reads what the last one left.
        const int rounds = remove ? 1 : 5;
        for (int round = 1; round <= rounds; ++round) {
            CalendarEvent target = eventTitled(round == 1 ? u"Target"_qs : u"Target %1"_qs.arg(round - 1));
            QVERIFY(target.isValid());
            if (remove) {
                QVERIFY(m_store->removeEvent(target, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
            } else {
                target.title = u"Target %1"_qs.arg(round);
                QVERIFY(m_store->saveEvent(target, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later));
            }
            // Staged, the change waits for the commit; the other program writes once the commit
            // has read the file.
            writer.arm();
            QVERIFY(m_store->commit());
            QCOMPARE(writer.writes(), round);
        }

        const QByteArray written = CalendarFixture::read(path);
        for (int i = 1; i <= rounds; ++i)
            QVERIFY2(written.contains(QByteArray("UID:outside-" + QByteArray::number(i) + "\r\n")),
                qPrintable(u"outside-%1"_qs.arg(i)));
        if (remove) {
            QVERIFY(!written.contains("UID:target-1"));
            // The removed event is kept in the trash once, however often the commit read the file.
            const QStringList trashed = QDir(m_fixture->trash()).entryList(QDir::Files);
            QCOMPARE(trashed.size(), 1);
            QVERIFY(CalendarFixture::read(QDir(m_fixture->trash()).filePath(trashed.first())).contains("UID:target-1"));
        } else {
            QVERIFY(written.contains(QByteArray("SUMMARY:Target " + QByteArray::number(rounds) + "\r\n")));
            QCOMPARE(written.count("UID:target-1\r\n"), 1);
        }
        QCOMPARE(written.count("UID:filler-"), others);
    }
};

QTEST_GUILESS_MAIN(ICalendarOutsideWritesTest)
#include "ICalendarOutsideWritesTest.moc"
