#include "platform/calendar/ICalendarFolderLoader.h"
#include "platform/calendar/ICalendarFolderStore.h"

#include "support/CalendarFixture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the test made under names that are no text, which the temporary folder's removal cannot
// name: taken out by their bytes, the last made first.
QList<QByteArray> made;

// Writes a file under a name given as bytes, which need not be text.
bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    made.append(path);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

} // namespace

// Names in another program's calendar folders are bytes, which need not be UTF-8 text (a sync
// tool copies the server's names as they come). A file or folder whose name is no text is never
// passed over without a word: it is named with the reason, and the calendar in such a folder is
// not made a second time beside it.
class ICalendarFileNamesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<CalendarFixture> m_fixture;

private Q_SLOTS:
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        m_fixture = std::make_unique<CalendarFixture>();
    }

    void cleanup()
    {
        while (!made.isEmpty()) {
            const QByteArray path = made.takeLast();
            if (::unlink(path.constData()) != 0)
                ::rmdir(path.constData());
        }
        m_fixture.reset();
        m_environment.reset();
    }

    void namesThatAreNoTextAreNamedWithTheReason_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("title");
        QTest::newRow("item file") << QByteArray("work/\300\257-other.ics") << false << QString();
        QTest::newRow("calendar folder") << QByteArray("\377\376-cal") << true << u"Other"_qs;
        QTest::newRow("calendar file") << QByteArray("\377\376-cal.ics") << false << QString();
    }

    void namesThatAreNoTextAreNamedWithTheReason()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, folder);
        QFETCH(QString, title);
        const QByteArray full = QFile::encodeName(m_fixture->root()) + '/' + path;
        const QByteArray item = CalendarFixture::event("other-1", "Other", "DTSTART:20260105T120000Z\r\n");
        if (folder) {
            made.append(full);
            QCOMPARE(::mkdir(full.constData(), 0700), 0);
            QVERIFY(writeRaw(full + "/displayname", title.toUtf8()));
            QVERIFY(writeRaw(full + "/other.ics", item));
        } else {
            QVERIFY(writeRaw(full, item));
        }
        ICalendarFolderLoader::Request request;
        request.roots = { m_fixture->root() };
        const ICalendarFolderLoader::Reading reading = ICalendarFolderLoader::load(request);
        QStringList named;
        for (const auto &[skippedPath, reason] : reading.skipped)
            named.append(skippedPath + u": "_qs + reason);
        QCOMPARE(named.size(), 1);
        QVERIFY2(named.first().startsWith(QFile::decodeName(full) + u": "_qs), qPrintable(named.first()));
        QVERIFY2(named.first().contains(u"not UTF-8"_qs), qPrintable(named.first()));
        if (!title.isEmpty())
            QVERIFY2(named.first().contains(title), qPrintable(named.first()));
        // The calendars beside it are read all the same.
        QVERIFY(std::any_of(reading.calendars.cbegin(), reading.calendars.cend(),
            [](const ICalendarFolderLoader::Calendar &calendar) { return calendar.info.title == u"Work"; }));
    }

    // The calendar extension makes its calendar when it finds none of its title: one whose
    // folder's name is no text is there all the same, and a second one would take its events.
    void aCalendarLeftOutForItsNameIsNotMadeAgain()
    {
        const QByteArray folder = QFile::encodeName(m_fixture->root()) + "/\377\376-cal";
        made.append(folder);
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        QVERIFY(writeRaw(folder + "/displayname", "Vorlo\n"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"left out: .*-cal .*not UTF-8.*Vorlo"_qs));
        ICalendarFolderStore store({ m_fixture->root() }, m_fixture->trash());
        store.waitForLoad();
        const int folders = QDir(m_fixture->root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        const Result<CalendarInfo> again = store.makeCalendar(u"Vorlo"_qs, {});
        QVERIFY(!again);
        QVERIFY2(again.error().failureReason.contains(u"not UTF-8"_qs), qPrintable(again.error().failureReason));
        QCOMPARE(QDir(m_fixture->root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), folders);
        // Another title makes its calendar as ever.
        QVERIFY(store.makeCalendar(u"Trips"_qs, {}));
    }
};

QTEST_GUILESS_MAIN(ICalendarFileNamesTest)
#include "ICalendarFileNamesTest.moc"
