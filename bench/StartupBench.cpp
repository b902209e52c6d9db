// Times starts of the program on the X display in DISPLAY: from process start to the X server's
// MapNotify of the main window, over an empty store and over five years of work-times, with the
// minimum, median and maximum of several starts. Then, over the large store, one work-time
// counts with the window shown, and the CPU time the program uses per counting second is measured.
// Then the same of a bare Qt window repainting a label once a second (RepaintFloor): its map time,
// CPU per second and memory, printed beside each figure of the program as the limit it is read
// against, with their ratio.
// Usage: StartupBench <path of vorlo> [work-times] [starts] [counting seconds]
// Run it on a display of its own: tests/support/desktop-run-with-desktop --display -- StartupBench ...
// With VORLO_BENCH_KEEP set to a folder, the stores are kept there afterwards (see below).

#include "BenchHistory.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "model/VorloModel.h"
#include "platform/Clock.h"
#include "platform/PropertyList.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/CoreDataController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool writeSettings(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto xml = PropertyList::toXml(QVariantMap { { QStringLiteral("showWelcomeScreen"), false } });
    QFile file(path);
    return xml && file.open(QIODevice::WriteOnly) && file.write(xml.value()) == xml.value().size();
}

bool isMainWindow(Display *display, Window window, const char *title)
{
    char *name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return false;
    const bool main = qstrcmp(name, title) == 0;
    XFree(name);
    return main;
}

// Milliseconds from the start to the main window's MapNotify, or -1 after 20 s.
qint64 timeToMap(Display *display, QProcess &process, const QProcessEnvironment &env, const QString &vorlo,
    const char *title = "Vorlo")
{
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(vorlo, {});
    while (timer.elapsed() < 20000) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && isMainWindow(display, event.xmap.window, title))
                return timer.elapsed();
        }
        pollfd fd { ConnectionNumber(display), POLLIN, 0 };
        ::poll(&fd, 1, 5);
        if (process.state() == QProcess::NotRunning)
            break;
    }
    return -1;
}

void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
}

// CPU seconds (user and system) each thread of the process has used: the nanoseconds it has
// run (schedstat), else, under the key "", the whole process's clock ticks of /proc/<pid>/stat,
// which are 10 ms coarse. Empty when the process is gone.
QHash<QString, double> cpuSecondsByThread(qint64 pid)
{
    QHash<QString, double> seconds;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        bool ok = false;
        const double ran
            = schedstat.open(QIODevice::ReadOnly) ? schedstat.readAll().split(' ').value(0).toDouble(&ok) : 0;
        if (ok)
            seconds.insert(task, ran / 1e9);
    }
    if (!seconds.isEmpty())
        return seconds;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return seconds;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() >= 13) {
        const double ticks = double(::sysconf(_SC_CLK_TCK));
        seconds.insert(QString(), (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks);
    }
    return seconds;
}

// The CPU seconds used between two readings. A thread that ended in between (a pool thread
// that expired) takes its share with it; it is not counted against the others.
double cpuSecondsBetween(const QHash<QString, double> &before, const QHash<QString, double> &after)
{
    double used = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        used += it.value() - before.value(it.key(), 0);
    return used;
}

// One work-time counting since a minute ago, on the first timeline.
bool addCountingWorkTime(const QString &data)
{
    CoreDataController::setSharedCoreDataController(
        std::make_unique<CoreDataController>(data + QStringLiteral("/Vorlo"), &VorloModel::create));
    ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    if (!context)
        return false;
    const QList<TimelineMO *> timelines = TimelineMO::allTimelinesInContext(context);
    if (timelines.isEmpty())
        return false;
    auto record = context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
    record->setBuid(ModelObject::newBuid());
    record->setCStartDate(Clock::now().addSecs(-60));
    record->setCState(TimeRecordMO::WorkTimeState::Counting);
    record->setTitle(QStringLiteral("Counting"));
    record->setTimeline(timelines.first());
    const bool saved = bool(context->save());
    CoreDataController::setSharedCoreDataController(nullptr);
    return saved;
}

struct Figures {
    qint64 min = 0, median = 0, max = 0;
};

QProcessEnvironment environment(const QString &data, const QString &config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// The kilobytes of memory the process has held at most (VmHWM), or -1.
qint64 peakMemoryKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct RunningCost {
    double cpuMsPerSecond = -1;
    qint64 peakKiB = -1;
};

// CPU milliseconds per second over `seconds` after the window is shown, and the peak memory.
RunningCost runningCost(Display *display, const QString &vorlo, const QString &data, const QString &config, int seconds,
    const char *title = "Vorlo")
{
    QProcess process;
    if (timeToMap(display, process, environment(data, config), vorlo, title) < 0) {
        stop(process);
        return {};
    }
    QThread::sleep(3); // start-up work settles
    const QHash<QString, double> before = cpuSecondsByThread(process.processId());
    QThread::sleep(seconds);
    const QHash<QString, double> after = cpuSecondsByThread(process.processId());
    RunningCost cost;
    cost.peakKiB = peakMemoryKiB(process.processId());
    stop(process);
    if (!before.isEmpty() && !after.isEmpty())
        cost.cpuMsPerSecond = std::max(0.0, cpuSecondsBetween(before, after)) * 1000.0 / seconds;
    return cost;
}

bool measure(Display *display, const QString &vorlo, const QString &data, const QString &config, int starts,
    Figures &figures, const char *title = "Vorlo")
{
    const QProcessEnvironment env = environment(data, config);
    std::vector<qint64> times;
    for (int run = 0; run < starts; ++run) {
        QProcess process;
        const qint64 mapped = timeToMap(display, process, env, vorlo, title);
        stop(process);
        if (mapped < 0) {
            std::fprintf(stderr, "StartupBench: the main window was not mapped\n");
            return false;
        }
        times.push_back(mapped);
    }
    std::sort(times.begin(), times.end());
    figures = { times.front(), times[times.size() / 2], times.back() };
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Before the application object goes: nothing shared is left for static destruction.
    const BenchHistory::SharedTearDown tearDown;
    if (argc < 2) {
        std::fprintf(stderr, "usage: StartupBench <vorlo> [work-times] [starts]\n");
        return 2;
    }
    const QString vorlo = QString::fromLocal8Bit(argv[1]);
    const int total = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200000;
    const int starts = std::max(5, argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 7);
    const int countingSeconds = std::max(10, argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 60);
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "StartupBench: no X display (run it under Xvfb)\n");
        return 2;
    }

    int status = 0;
    std::vector<std::pair<int, Figures>> maps;
    for (const int count : { 0, total }) {
        QTemporaryDir dir;
        // VORLO_BENCH_KEEP names a folder where the stores are left, for profiling by hand:
        // XDG_DATA_HOME=<folder>/<count>/data XDG_CONFIG_HOME=<folder>/<count>/config vorlo
        const QString kept = qEnvironmentVariable("VORLO_BENCH_KEEP");
        const QString base = kept.isEmpty() ? dir.path() : QDir(kept).filePath(QString::number(count));
        if (!kept.isEmpty())
            QDir(base).removeRecursively();
        const QString data = QDir(base).filePath(QStringLiteral("data"));
        const QString config = QDir(base).filePath(QStringLiteral("config"));
        {
            CoreDataController::setSharedCoreDataController(
                std::make_unique<CoreDataController>(data + QStringLiteral("/Vorlo"), &VorloModel::create));
            ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
            if (!context)
                return 1;
            const QStringList timelines = BenchHistory::makeTimelines(context);
            if (count > 0)
                BenchHistory::addHistory(context, timelines, 0, count, count, Clock::now());
            CoreDataController::setSharedCoreDataController(nullptr);
        }
        if (!writeSettings(config + QStringLiteral("/Vorlo/Vorlo.plist")))
            return 1;
        Figures figures;
        if (!measure(display, vorlo, data, config, starts, figures)) {
            status = 1;
            break;
        }
        maps.emplace_back(count, figures);
        if (count != total)
            continue;
        const RunningCost idle = runningCost(display, vorlo, data, config, countingSeconds);
        const RunningCost counting
            = addCountingWorkTime(data) ? runningCost(display, vorlo, data, config, countingSeconds) : RunningCost {};
        if (idle.cpuMsPerSecond < 0 || counting.cpuMsPerSecond < 0) {
            std::fprintf(stderr, "StartupBench: the running measurements failed (%s)\n",
                idle.cpuMsPerSecond < 0 ? "nothing counting" : "counting");
            status = 1;
            break;
        }
        // The same measurements of a bare Qt window that repaints a label once a second: what any
        // Qt program costs on this machine, the limit each figure is read against.
        const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/RepaintFloor");
        Figures bareMap;
        const bool bareMapped = measure(display, bare, data, config, starts, bareMap, "Repaint floor");
        const RunningCost floor = runningCost(display, bare, data, config, countingSeconds, "Repaint floor");
        const auto ratio = [](double value, double limit) {
            return limit > 0 ? QStringLiteral("×%1").arg(value / limit, 0, 'f', 2) : QStringLiteral("—");
        };
        const QString bareWindow = bareMapped ? QStringLiteral("a bare Qt window: median %1 ms (min %2, max %3)")
                                                    .arg(bareMap.median)
                                                    .arg(bareMap.min)
                                                    .arg(bareMap.max)
                                              : QStringLiteral("a bare Qt window: failed");
        for (const auto &[size, map] : maps) {
            std::printf(
                "| window mapped, %d work-times (%d starts) | median %lld ms (min %lld, max %lld) | %s | %s |\n", size,
                starts, map.median, map.min, map.max, qPrintable(bareWindow),
                qPrintable(bareMapped ? ratio(double(map.median), double(bareMap.median)) : QStringLiteral("—")));
        }
        const QString bareSecond = floor.cpuMsPerSecond >= 0
            ? QStringLiteral("a bare Qt label repainted once a second: %1 ms").arg(floor.cpuMsPerSecond, 0, 'f', 3)
            : QStringLiteral("a bare Qt label: failed");
        std::printf("| CPU per second, nothing counting, window shown (%d s) | %.3f ms | %s | %s |\n", countingSeconds,
            idle.cpuMsPerSecond, qPrintable(bareSecond), qPrintable(ratio(idle.cpuMsPerSecond, floor.cpuMsPerSecond)));
        std::printf("| CPU per counting second, window shown (%d s) | %.3f ms (%.1f ms per minute) | %s | %s |\n",
            countingSeconds, counting.cpuMsPerSecond, counting.cpuMsPerSecond * 60, qPrintable(bareSecond),
            qPrintable(ratio(counting.cpuMsPerSecond, floor.cpuMsPerSecond)));
        std::printf("| peak memory, %d work-times, counting | %lld KiB | a bare Qt label: %lld KiB | %s |\n", count,
            static_cast<long long>(counting.peakKiB), static_cast<long long>(floor.peakKiB),
            qPrintable(ratio(double(counting.peakKiB), double(floor.peakKiB))));
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return status;
}
