// Times the program's start over large calendar folders against an empty calendar, in one run, with
// the Events source on and every calendar listed, its window holding every event: the time from
// process start to the X server's MapNotify of the main window, as a ratio to that of an empty
// calendar started in turn with it (goal: at most 1.1), with the memory after outside changes
// beside it; the main thread's longest stall at launch (while the folders are read and their events
// offered) and after another program changes one file, against 100 ms; the time a quit signal takes
// while the folders are read, against a second; the resident memory per event beyond an empty
// calendar once the folders are in, against 2 KiB; and the resident memory after 20 outside changes
// against that after the first read, against 5% more.
// A stall is the longest answer to a call on the session bus that the main thread answers.
// The folders: 10,000 one-event files of which 50 are daily series since 2000, 50,000 one-event
// files, one file of 100,000 events, and one file of 2,000 endless series every minute.
// Usage: CalendarBench <path of vorlo> [starts [setup]]; a setup's name (or a part of it) measures
// that one alone beside the empty calendar.
// Run it on a display of its own: tests/support/desktop-run-with-desktop --display -- CalendarBench ...

#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Hours either side of now that the Events source offers: every event of the folders.
constexpr int EventsDisplayed = 200;
constexpr qint64 StallLimit = 100;
constexpr qint64 QuitLimit = 1000;
constexpr double MappedLimit = 1.1;
constexpr double BytesPerEventLimit = 2048;
constexpr double GrowthLimit = 1.05;
constexpr int OutsideChanges = 20;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray vevent(int number, bool series, const char *rule = "RRULE:FREQ=DAILY\r\n")
{
    // Spread over the two weeks around now, so that some fall into every window asked for.
    const QDate day = QDate::currentDate().addDays(number % 15 - 7);
    const QByteArray start = series ? QByteArray("20000103T") : day.toString(u"yyyyMMdd'T'"_qs).toLatin1();
    const QByteArray hour = QByteArray::number(8 + number % 10).rightJustified(2, '0');
    return "BEGIN:VEVENT\r\nUID:bench-" + QByteArray::number(number) + "\r\nSUMMARY:Event " + QByteArray::number(number)
        + "\r\nDTSTART:" + start + hour + "0000Z\r\nDURATION:PT45M\r\n" + (series ? rule : "") + "END:VEVENT\r\n";
}

QByteArray calendarOf(const QByteArray &events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n" + events + "END:VCALENDAR\r\n";
}

struct Setup {
    const char *name;
    int files;
    int series;
    // One file of this many events instead.
    int oneFile = 0;
    // One file of this many endless series every minute instead.
    int minutely = 0;
    int events() const { return std::max({ files, oneFile, minutely }); }
};

// A calendar root with one calendar as the setup says; answers the file that the outside changes
// rename an event of.
QString makeCalendar(const QString &root, const Setup &setup)
{
    const QString folder = QDir(root).filePath(QStringLiteral("bench"));
    if (!writeFile(folder + QStringLiteral("/displayname"), "Bench"))
        return {};
    if (setup.oneFile > 0 || setup.minutely > 0) {
        QByteArray events;
        for (int i = 0; i < setup.oneFile; ++i)
            events += vevent(i, false);
        for (int i = 0; i < setup.minutely; ++i)
            events += vevent(i, true, "RRULE:FREQ=MINUTELY\r\n");
        const QString path = folder + QStringLiteral("/all.ics");
        return writeFile(path, calendarOf(events)) ? path : QString();
    }
    for (int i = 0; i < setup.files; ++i) {
        if (!writeFile(folder + QStringLiteral("/item-%1.ics").arg(i), calendarOf(vevent(i, i < setup.series))))
            return {};
    }
    return setup.files > 0 ? folder + QStringLiteral("/item-%1.ics").arg(setup.files - 1) : QString();
}

bool writeSettings(const QString &path, const QString &root)
{
    const QVariantMap events { { QStringLiteral("Activated"), true }, { QStringLiteral("ListAllCalendar"), true },
        { QStringLiteral("EventsDisplayed"), EventsDisplayed } };
    const QVariantMap reminders { { QStringLiteral("Activated"), true }, { QStringLiteral("ListAllReminder"), true } };
    const QVariantMap settings { { QStringLiteral("showWelcomeScreen"), false },
        { QStringLiteral("CalendarFolders"), QVariantList { root } },
        { QStringLiteral("AdditionTypeEventSettings"), events },
        { QStringLiteral("AdditionTypeReminderSettings"), reminders } };
    const auto xml = PropertyList::toXml(settings);
    return xml && writeFile(path, xml.value());
}

bool isMainWindow(Display *display, Window window)
{
    char *name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return false;
    const bool main = qstrcmp(name, "Vorlo") == 0;
    XFree(name);
    return main;
}

// The program under test, its output read for the lines that tell when a read of the folders is in.
class Vorlo {
public:
    Vorlo(const QString &program, const QString &base)
        : m_program(program)
        , m_log(base + QStringLiteral("/vorlo.log"))
    {
        // Into a file: a pipe that is not read while the bench waits for an answer would stop
        // the program at its next line.
        QFile::remove(m_log);
        m_process.setStandardErrorFile(m_log);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), base + QStringLiteral("/data"));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_env.insert(QStringLiteral("QT_LOGGING_RULES"),
            QStringLiteral("vorlo.platform.debug=true;vorlo.additions.calendar.debug=true"));
    }
    ~Vorlo()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // The main window, and the milliseconds from the start to its MapNotify; no window after 60 s.
    Window start(Display *display, qint64 *milliseconds)
    {
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, True);
        m_process.setProcessEnvironment(m_env);
        QElapsedTimer timer;
        timer.start();
        m_process.start(m_program, {});
        while (timer.elapsed() < 60000 && m_process.state() != QProcess::NotRunning) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify && isMainWindow(display, event.xmap.window)) {
                    *milliseconds = timer.elapsed();
                    return event.xmap.window;
                }
            }
            pollfd fd { ConnectionNumber(display), POLLIN, 0 };
            ::poll(&fd, 1, 5);
        }
        return 0;
    }

    // How many reads of the folders are in so far.
    int reads()
    {
        QFile log(m_log);
        if (!log.open(QIODevice::ReadOnly) || !log.seek(m_logRead))
            return m_reads;
        const QByteArray added = log.readAll();
        // Whole lines only; the rest is read again next time.
        const qsizetype end = added.lastIndexOf('\n') + 1;
        for (const QByteArray &line : added.left(end).split('\n')) {
            if (line.contains("calendar folders read:")) {
                ++m_reads;
                m_builtSinceRead = false;
            } else if (line.contains("calendar rows made: \"Events\"")) {
                m_builtSinceRead = true;
            }
        }
        m_logRead += end;
        return m_reads;
    }
    // Whether the Events source has made its rows since the last read of the folders.
    bool builtSinceRead()
    {
        reads();
        return m_builtSinceRead;
    }
    qint64 residentKilobytes() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }
    // Milliseconds from SIGTERM to the end of the process.
    qint64 quit()
    {
        QElapsedTimer timer;
        timer.start();
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        return timer.elapsed();
    }

private:
    QString m_program;
    QProcessEnvironment m_env;
    QString m_log;
    qint64 m_logRead = 0;
    int m_reads = 0;
    bool m_builtSinceRead = false;
    QProcess m_process;
};

// The longest answer of the program's main thread, one question after the other, until `done`
// answers true or `milliseconds` have passed: a call of a method its bus object does not have,
// which the object's thread (the main thread) answers with an error. `during` runs once, after the
// first answer; its time counts too.
qint64 longestStall(
    qint64 milliseconds, const std::function<bool()> &done = {}, const std::function<void()> &during = {})
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage question = QDBusMessage::createMethodCall(QStringLiteral("org.vorlo.Vorlo"),
        QStringLiteral("/org/vorlo/Vorlo"), QStringLiteral("org.vorlo.Vorlo"), QStringLiteral("BenchPing"));
    QElapsedTimer overall;
    overall.start();
    qint64 longest = -1;
    bool ran = !during;
    while (overall.elapsed() < milliseconds) {
        QElapsedTimer answer;
        answer.start();
        const QDBusMessage reply = bus.call(question, QDBus::Block, 30000);
        if (reply.type() == QDBusMessage::ErrorMessage
            && reply.errorName() == u"org.freedesktop.DBus.Error.ServiceUnknown") {
            // Not on the bus yet.
            QThread::msleep(5);
            continue;
        }
        longest = std::max(longest, answer.elapsed());
        if (!ran) {
            ran = true;
            during();
        }
        if (ran && done && done())
            break;
        QThread::msleep(5);
    }
    return longest;
}

struct Run {
    qint64 mapped = -1;
    qint64 launchStall = -1;
    qint64 changeStall = -1;
    qint64 residentAfterRead = -1;
    qint64 residentAfterChanges = -1;
};

// A start whose first read is waited for, then `changes` outside changes of `changed`, each read in.
Run start(Display *display, const QString &vorlo, const QString &base, const QString &changed, int changes)
{
    Vorlo program(vorlo, base);
    Run run;
    if (!program.start(display, &run.mapped)) {
        run.mapped = -1;
        return run;
    }
    // The read and the rows the Events source makes of it, and a second to spare.
    QElapsedTimer sinceRead;
    run.launchStall = longestStall(180000, [&] {
        if (program.reads() == 0 || !program.builtSinceRead())
            return false;
        if (!sinceRead.isValid())
            sinceRead.start();
        return sinceRead.elapsed() > 1000;
    });
    run.residentAfterRead = program.residentKilobytes();
    for (int i = 0; i < changes && !changed.isEmpty(); ++i) {
        const int before = program.reads();
        QElapsedTimer sinceChange;
        const qint64 stall = longestStall(
            30000,
            [&] {
                if (program.reads() == before || !program.builtSinceRead())
                    return false;
                if (!sinceChange.isValid())
                    sinceChange.start();
                return sinceChange.elapsed() > 500;
            },
            [&] {
                QFile file(changed);
                if (file.open(QIODevice::ReadOnly)) {
                    QByteArray bytes = file.readAll();
                    file.close();
                    const qsizetype at = bytes.lastIndexOf("SUMMARY:");
                    bytes.insert(at + 8, "Renamed ");
                    writeFile(changed, bytes);
                }
            });
        run.changeStall = std::max(run.changeStall, stall);
    }
    run.residentAfterChanges = program.residentKilobytes();
    program.quit();
    return run;
}

// Milliseconds from a quit signal, sent while the folders are read, to the end of the process.
qint64 quitWhileReading(Display *display, const QString &vorlo, const QString &base)
{
    Vorlo program(vorlo, base);
    qint64 mapped = 0;
    if (!program.start(display, &mapped))
        return -1;
    QThread::msleep(300);
    return program.quit();
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

qint64 largest(const std::vector<qint64> &values)
{
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

void row(const QString &figure, const QString &value, const QString &limit, double ratio, double ratioLimit)
{
    const QByteArray over = ratio > ratioLimit ? " OVER" : "";
    std::printf("| %s | %s | %s | ×%.2f (at most ×%.2f)%s |\n", qPrintable(figure), qPrintable(value),
        qPrintable(limit), ratio, ratioLimit, over.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: CalendarBench <vorlo> [starts]\n");
        return 2;
    }
    const QString vorlo = QString::fromLocal8Bit(argv[1]);
    const int starts = std::max(1, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5);
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "CalendarBench: no X display (run it under Xvfb)\n");
        return 2;
    }
    const Setup setups[] = { { "an empty calendar", 0, 0 }, { "10,000 events with 50 long series", 10000, 50 },
        { "50,000 files", 50000, 0 }, { "one file of 100,000 events", 0, 0, 100000 },
        { "2,000 endless minutely series", 0, 0, 0, 2000 } };
    QTemporaryDir dir;
    qint64 emptyMapped = -1;
    qint64 emptyResident = -1;
    QString emptyBase;
    bool over = false;
    for (const Setup &setup : setups) {
        if (setup.events() > 0 && !only.isEmpty() && !QString::fromLatin1(setup.name).contains(only))
            continue;
        const QString base = dir.filePath(QString::fromLatin1(setup.name).replace(u' ', u'-'));
        const QString root = base + QStringLiteral("/calendars");
        const QString changed = makeCalendar(root, setup);
        if ((changed.isEmpty() && setup.events() > 0)
            || !writeSettings(base + QStringLiteral("/config/Vorlo/Vorlo.plist"), root)) {
            std::fprintf(stderr, "CalendarBench: the folders could not be made\n");
            return 1;
        }
        // The first start makes the store; it is not counted.
        start(display, vorlo, base, {}, 0);
        if (setup.events() == 0)
            emptyBase = base;
        std::vector<qint64> mapped, launch, change, read, changedRead, quits, emptyRounds;
        for (int i = 0; i < starts; ++i) {
            // In turn with a start over the empty calendar, so that both see the machine alike.
            if (setup.events() > 0 && !emptyBase.isEmpty()) {
                const Run empty = start(display, vorlo, emptyBase, {}, 0);
                if (empty.mapped >= 0)
                    emptyRounds.push_back(empty.mapped);
            }
            const Run run = start(display, vorlo, base, changed, i == 0 ? OutsideChanges : 1);
            if (run.mapped < 0) {
                std::fprintf(stderr, "CalendarBench: the main window was not mapped (%s)\n", setup.name);
                return 1;
            }
            mapped.push_back(run.mapped);
            launch.push_back(run.launchStall);
            if (setup.events() > 0)
                change.push_back(run.changeStall);
            read.push_back(run.residentAfterRead);
            if (i == 0)
                changedRead.push_back(run.residentAfterChanges);
            quits.push_back(quitWhileReading(display, vorlo, base));
        }
        const QString name = QString::fromLatin1(setup.name);
        const qint64 mappedMedian = median(mapped);
        const qint64 resident = median(read);
        if (setup.events() == 0) {
            emptyMapped = mappedMedian;
            emptyResident = resident;
            std::printf("| window mapped, %s (%d starts) | median %lld ms | none (the limit of the others) | |\n",
                setup.name, starts, static_cast<long long>(mappedMedian));
            std::printf("| resident memory, %s | %lld KiB | none (the limit of the others) | |\n", setup.name,
                static_cast<long long>(resident));
        } else {
            const qint64 emptyInTurn = emptyRounds.empty() ? emptyMapped : median(emptyRounds);
            const double ratio = emptyInTurn > 0 ? double(mappedMedian) / double(emptyInTurn) : 0;
            row(u"window mapped, "_qs + name, u"median %1 ms"_qs.arg(mappedMedian),
                u"an empty calendar, started in turn: %1 ms"_qs.arg(emptyInTurn), ratio, MappedLimit);
            over = over || ratio > MappedLimit;
            // Beside the map: the memory that a map as early must not cost.
            const double growth = double(changedRead.front()) / double(read.front());
            row(u"resident memory after %1 outside changes, "_qs.arg(OutsideChanges) + name,
                u"%1 KiB"_qs.arg(changedRead.front()), u"after the first read: %1 KiB"_qs.arg(read.front()), growth,
                GrowthLimit);
            over = over || growth > GrowthLimit;
            const double perEvent = double(resident - emptyResident) * 1024.0 / double(setup.events());
            row(u"resident memory per event beyond an empty calendar, "_qs + name,
                u"%1 bytes (%2 KiB in all)"_qs.arg(qint64(perEvent)).arg(resident),
                u"%1 bytes"_qs.arg(BytesPerEventLimit), perEvent / BytesPerEventLimit, 1.0);
            over = over || perEvent > BytesPerEventLimit;
        }
        const qint64 launchStall = largest(launch);
        row(u"longest main-thread stall, "_qs + name + u": at launch"_qs, u"%1 ms"_qs.arg(launchStall),
            u"%1 ms"_qs.arg(StallLimit), double(launchStall) / double(StallLimit), 1.0);
        over = over || launchStall > StallLimit;
        if (setup.events() > 0) {
            const qint64 changeStall = largest(change);
            row(u"longest main-thread stall, "_qs + name + u": after one file changes"_qs, u"%1 ms"_qs.arg(changeStall),
                u"%1 ms"_qs.arg(StallLimit), double(changeStall) / double(StallLimit), 1.0);
            over = over || changeStall > StallLimit;
        }
        const qint64 quit = largest(quits);
        row(u"quit signal while the folders are read, "_qs + name, u"%1 ms"_qs.arg(quit), u"%1 ms"_qs.arg(QuitLimit),
            double(quit) / double(QuitLimit), 1.0);
        over = over || quit > QuitLimit;
    }
    XCloseDisplay(display);
    return over ? 3 : 0;
}
