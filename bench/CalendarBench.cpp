// Times the program's start over large calendar folders against an empty calendar, in one run:
// the time from process start to the X server's MapNotify of the main window, as a ratio to that
// of an empty calendar, and the main thread's longest stall, at launch (the first seconds after
// the window is mapped, while the folders are read) and after another program changes one file.
// A stall is the longest answer to a call on the session bus that the main thread answers.
// The folders: 10,000 one-event files of which 50 are daily series since 2000, and 50,000
// one-event files.
// Usage: CalendarBench <path of vorlo> [starts]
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

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray event(int number, bool series)
{
    // Spread over the two weeks around now, so that some fall into every window asked for.
    const QDate day = QDate::currentDate().addDays(number % 15 - 7);
    const QByteArray start = series ? QByteArray("20000103T") : day.toString(u"yyyyMMdd'T'"_qs).toLatin1();
    const QByteArray hour = QByteArray::number(8 + number % 10).rightJustified(2, '0');
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VEVENT\r\nUID:bench-"
        + QByteArray::number(number) + "\r\nSUMMARY:Event " + QByteArray::number(number) + "\r\nDTSTART:" + start + hour
        + "0000Z\r\nDURATION:PT45M\r\n" + (series ? "RRULE:FREQ=DAILY\r\n" : "") + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A calendar root with one calendar of `files` one-event files, `series` of them repeating.
bool makeCalendar(const QString &root, int files, int series)
{
    const QString folder = QDir(root).filePath(QStringLiteral("bench"));
    if (!writeFile(folder + QStringLiteral("/displayname"), "Bench"))
        return false;
    for (int i = 0; i < files; ++i) {
        if (!writeFile(folder + QStringLiteral("/item-%1.ics").arg(i), event(i, i < series)))
            return false;
    }
    return true;
}

bool writeSettings(const QString &path, const QString &root)
{
    const QVariantMap activated { { QStringLiteral("Activated"), true } };
    const QVariantMap settings { { QStringLiteral("showWelcomeScreen"), false },
        { QStringLiteral("CalendarFolders"), QVariantList { root } },
        { QStringLiteral("AdditionTypeEventSettings"), activated },
        { QStringLiteral("AdditionTypeReminderSettings"), activated } };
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

// The main window, and the milliseconds from the start to its MapNotify; no window after 60 s.
Window startAndMap(
    Display *display, QProcess &process, const QProcessEnvironment &env, const QString &vorlo, qint64 *milliseconds)
{
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(vorlo, {});
    while (timer.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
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

// The longest answer of the program's main thread over `milliseconds`, one question after the
// other: a call of a method its bus object does not have, which the object's thread (the main
// thread) answers with an error. While `during` runs (once, after the first answer) its time
// counts too.
qint64 longestStall(qint64 milliseconds, const std::function<void()> &during = {})
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage question = QDBusMessage::createMethodCall(QStringLiteral("org.vorlo.Vorlo"),
        QStringLiteral("/org/vorlo/Vorlo"), QStringLiteral("org.vorlo.Vorlo"), QStringLiteral("BenchPing"));
    QElapsedTimer overall;
    overall.start();
    qint64 longest = -1;
    bool done = !during;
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
        if (!done) {
            done = true;
            during();
        }
        QThread::msleep(5);
    }
    return longest;
}

struct Run {
    qint64 mapped = -1;
    qint64 launchStall = -1;
    qint64 changeStall = -1;
};

// `launchMilliseconds` covers the reading of the folders, which comes after the window.
Run start(Display *display, const QString &vorlo, const QString &base, const QString &changed, bool stalls,
    qint64 launchMilliseconds = 4000)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), base + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess process;
    Run run;
    const Window window = startAndMap(display, process, env, vorlo, &run.mapped);
    if (window && stalls) {
        run.launchStall = longestStall(launchMilliseconds);
        if (!changed.isEmpty()) {
            run.changeStall = longestStall(3000, [&] {
                QFile file(changed);
                if (file.open(QIODevice::ReadOnly)) {
                    const QByteArray renamed = file.readAll().replace("SUMMARY:Event", "SUMMARY:Renamed event");
                    file.close();
                    writeFile(changed, renamed);
                }
            });
        }
    }
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    if (!window)
        run.mapped = -1;
    return run;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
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
    const int starts = std::max(3, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5);
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "CalendarBench: no X display (run it under Xvfb)\n");
        return 2;
    }
    struct Setup {
        const char *name;
        int files;
        int series;
    };
    const Setup setups[] = { { "an empty calendar", 0, 0 }, { "10,000 events with 50 long series", 10000, 50 },
        { "50,000 files", 50000, 0 } };
    QTemporaryDir dir;
    qint64 emptyMedian = -1;
    int status = 0;
    for (const Setup &setup : setups) {
        const QString base = dir.filePath(QString::number(setup.files));
        const QString root = base + QStringLiteral("/calendars");
        if (!makeCalendar(root, setup.files, setup.series)
            || !writeSettings(base + QStringLiteral("/config/Vorlo/Vorlo.plist"), root)) {
            std::fprintf(stderr, "CalendarBench: the folders could not be made\n");
            return 1;
        }
        // The first start makes the store; it is not counted.
        start(display, vorlo, base, {}, false);
        std::vector<qint64> mapped;
        std::vector<qint64> launch;
        std::vector<qint64> change;
        const QString changed
            = setup.files > 0 ? root + QStringLiteral("/bench/item-%1.ics").arg(setup.files - 1) : QString();
        for (int i = 0; i < starts; ++i) {
            const Run run = start(display, vorlo, base, changed, true, 4000 + setup.files / 5);
            if (run.mapped < 0) {
                std::fprintf(stderr, "CalendarBench: the main window was not mapped (%s)\n", setup.name);
                return 1;
            }
            mapped.push_back(run.mapped);
            launch.push_back(run.launchStall);
            change.push_back(run.changeStall);
        }
        const qint64 median_ = median(mapped);
        const qint64 launchStall = *std::max_element(launch.begin(), launch.end());
        // The window never waits longer than this for outside data.
        constexpr qint64 stallLimit = 100;
        constexpr double mappedLimit = 1.2;
        if (setup.files == 0) {
            emptyMedian = median_;
            std::printf("| window mapped, %s (%d starts) | median %lld ms | none (the limit of the others) | |\n",
                setup.name, starts, static_cast<long long>(median_));
            std::printf("| longest main-thread stall, %s: at launch | %lld ms | %lld ms | ×%.2f |\n", setup.name,
                static_cast<long long>(launchStall), static_cast<long long>(stallLimit),
                double(launchStall) / double(stallLimit));
            continue;
        }
        const qint64 changeStall = *std::max_element(change.begin(), change.end());
        const double ratio = emptyMedian > 0 ? double(median_) / double(emptyMedian) : 0;
        std::printf("| window mapped, %s | median %lld ms | an empty calendar: %lld ms | ×%.2f (at most ×%.1f)%s |\n",
            setup.name, static_cast<long long>(median_), static_cast<long long>(emptyMedian), ratio, mappedLimit,
            ratio > mappedLimit ? " OVER" : "");
        std::printf("| longest main-thread stall, %s: at launch | %lld ms | %lld ms | ×%.2f |\n", setup.name,
            static_cast<long long>(launchStall), static_cast<long long>(stallLimit),
            double(launchStall) / double(stallLimit));
        std::printf("| longest main-thread stall, %s: after one file changes | %lld ms | %lld ms | ×%.2f |\n",
            setup.name, static_cast<long long>(changeStall), static_cast<long long>(stallLimit),
            double(changeStall) / double(stallLimit));
        std::fflush(stdout);
        if (ratio > mappedLimit || launchStall >= stallLimit || changeStall >= stallLimit)
            status = 3;
    }
    XCloseDisplay(display);
    return status;
}
