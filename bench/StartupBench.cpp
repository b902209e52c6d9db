// Times starts of the program on the X display in DISPLAY: from process start to the X server's
// MapNotify of the main window, over an empty store and over five years of work-times, with the
// minimum, median and maximum of several starts, each round starting the program on both stores
// and a bare Qt window repainting a label once a second (RepaintFloor) in turn. Then, over the
// large store, the program with nothing counting and then with one work-time counting runs, and
// in turn with it that bare window, and the CPU time each uses per second is measured over the
// same span of its run, with the program's memory 5 s after its start and at the end. The two run
// one after the other, not side by side: they share the pages of Qt's libraries, and whichever
// wakes first in a second brings those into the processor's caches for the other, which then
// pays a fraction of its second (two copies of the program side by side read 0.3 and 0.8 ms of
// main-thread CPU a second). The counting second is measured in several rounds, each with a new
// start of both, the order turned each round, over the minute after the first (the start's
// deferred work behind it), and read by the median of the rounds' ratios. The first minute is
// shown beside it. Each figure is printed beside the limit it is read against, with their ratio.
// Usage: StartupBench <path of vorlo> [work-times] [starts] [counting seconds]
// Run it on a display of its own: tests/support/desktop-run-with-desktop --display -- StartupBench ...
// The program's icon comes from XDG_DATA_DIRS as a start finds it (bench/table installs it there).
// With VORLO_BENCH_KEEP set to a folder, the stores are kept there afterwards (see below).

#include "BenchHistory.h"
#include "model/ModelKeys.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "model/VorloModel.h"
#include "platform/Clock.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/Predicate.h"
#include "store/CoreDataController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace {

// The start to the window's map may take this many times a bare Qt window's.
constexpr double StartupLimit = 2.5;
// A counting second may cost this many times the CPU of a bare Qt label repainted once a second.
constexpr double CountingSecondLimit = 1.1;
// Rounds of the counting second, each a new start of the program and the bare window.
constexpr int CountingRounds = 5;
// The memory the program may hold 5 s after its start.
constexpr qint64 MemoryLimitKiB = 60 * 1024;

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

// The CPU seconds (user and system) the whole process has used so far, the threads that have
// ended included: the kernel's process CPU clock, to the nanosecond, else the clock ticks of
// /proc/<pid>/stat (utime + stime), which are 10 ms coarse. Negative when the process is gone.
double processCpuSeconds(qint64 pid)
{
    clockid_t clock {};
    timespec used {};
    if (::clock_getcpuclockid(pid_t(pid), &clock) == 0 && ::clock_gettime(clock, &used) == 0)
        return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks;
}

// One work-time counting since a minute ago, on the first timeline, in place of the one the round
// before made: stopped by the end of its round, that one is idle, and the program's next start
// would count it on beside the new one.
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
    const QString title = QStringLiteral("Counting");
    const QList<TimeRecordMO *> made
        = TimeRecordMO::arrayWithTimeRecordsForPredicate(Predicate::equal(ModelKeys::title, title)
                && Predicate::notEqual(ModelKeys::cState, int(TimeRecordMO::WorkTimeState::Stopped)),
            context);
    for (TimeRecordMO *earlier : made)
        context->deleteObject(earlier);
    auto record = context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
    record->setBuid(ModelObject::newBuid());
    record->setCStartDate(Clock::now().addSecs(-60));
    record->setCState(TimeRecordMO::WorkTimeState::Counting);
    record->setTitle(title);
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
    // Over as many seconds again, right after the first: no longer in the start's wake.
    double laterCpuMsPerSecond = -1;
    qint64 peakKiB = -1;
    qint64 peakKiBAtFiveSeconds = -1;
};

// Runs `programs` side by side, each with its window shown: the CPU milliseconds each uses per
// second over `seconds` from 6 s after its start, the start's deferred work among them (and, with
// `later`, over as many seconds right after, that work behind them), its memory at most 5 s after
// its start, and at the end.
std::vector<RunningCost> runningCosts(Display *display, const std::vector<std::pair<QString, const char *>> &programs,
    const QString &data, const QString &config, int seconds, bool later = false)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    std::vector<RunningCost> costs(programs.size());
    std::vector<QElapsedTimer> started(programs.size());
    bool mapped = true;
    for (const auto &[path, title] : programs) {
        processes.push_back(std::make_unique<QProcess>());
        started[processes.size() - 1].start();
        mapped = timeToMap(display, *processes.back(), environment(data, config), path, title) >= 0 && mapped;
    }
    if (mapped) {
        const auto sampleAtFiveSeconds = [&] {
            for (size_t i = 0; i < processes.size(); ++i) {
                const qint64 left = 5000 - started[i].elapsed();
                if (left > 0)
                    QThread::msleep(static_cast<unsigned long>(left));
                costs[i].peakKiBAtFiveSeconds = peakMemoryKiB(processes[i]->processId());
            }
        };
        sampleAtFiveSeconds();
        QThread::sleep(1); // the map and the first paints are behind
        std::vector<double> before;
        for (const auto &process : processes)
            before.push_back(processCpuSeconds(process->processId()));
        const auto perSecond = [&](double RunningCost::*figure) {
            QThread::sleep(static_cast<unsigned long>(seconds));
            for (size_t i = 0; i < processes.size(); ++i) {
                const double after = processCpuSeconds(processes[i]->processId());
                costs[i].peakKiB = peakMemoryKiB(processes[i]->processId());
                if (before[i] >= 0 && after >= 0)
                    costs[i].*figure = std::max(0.0, after - before[i]) * 1000.0 / seconds;
                before[i] = after;
            }
        };
        perSecond(&RunningCost::cpuMsPerSecond);
        if (later)
            perSecond(&RunningCost::laterCpuMsPerSecond);
    }
    for (const auto &process : processes)
        stop(*process);
    return costs;
}

// The same for each of `programs` alone, one after the other (the last first when `reversed`),
// in the order given: side by side, one would warm the processor's caches for the other.
std::vector<RunningCost> runningCostsInTurn(Display *display,
    const std::vector<std::pair<QString, const char *>> &programs, const QString &data, const QString &config,
    int seconds, bool later, bool reversed)
{
    std::vector<RunningCost> costs(programs.size());
    for (size_t k = 0; k < programs.size(); ++k) {
        const size_t i = reversed ? programs.size() - 1 - k : k;
        costs[i] = runningCosts(display, { programs[i] }, data, config, seconds, later).front();
    }
    return costs;
}

// Starts each program in turn, round after round, so that a slow moment of the machine falls on
// all of them alike; answers each one's figures, or nothing when a window was not mapped.
// Each program runs with its own data and settings folders (the settings record the store's clean close).
std::optional<std::vector<Figures>> mapTimes(
    Display *display, const std::vector<std::tuple<QString, QString, const char *>> &programs, int starts)
{
    std::vector<std::vector<qint64>> times(programs.size());
    // A first round not counted: the program's first start over a store made here checks the
    // store at open (no clean close of it is known yet), and the files come into the page cache.
    for (int run = -1; run < starts; ++run) {
        for (size_t i = 0; i < programs.size(); ++i) {
            const auto &[path, base, title] = programs[i];
            QProcess process;
            const qint64 mapped = timeToMap(display, process,
                environment(QDir(base).filePath(QStringLiteral("data")), QDir(base).filePath(QStringLiteral("config"))),
                path, title);
            stop(process);
            if (mapped < 0) {
                std::fprintf(stderr, "StartupBench: the window of %s was not mapped\n", qPrintable(path));
                return std::nullopt;
            }
            if (run >= 0)
                times[i].push_back(mapped);
        }
    }
    std::vector<Figures> figures;
    for (std::vector<qint64> &each : times) {
        std::sort(each.begin(), each.end());
        figures.push_back({ each.front(), each[each.size() / 2], each.back() });
    }
    return figures;
}

QString ratio(double value, double limit, double atMost = 0)
{
    if (limit <= 0)
        return QStringLiteral("—");
    const double r = value / limit;
    QString text = QStringLiteral("×%1").arg(r, 0, 'f', 2);
    if (atMost > 0)
        text += QStringLiteral(" (at most ×%1)%2")
                    .arg(atMost, 0, 'f', 1)
                    .arg(r <= atMost ? QString() : QStringLiteral(" OVER"));
    return text;
}

QString figuresText(const Figures &figures)
{
    return QStringLiteral("median %1 ms (min %2, max %3)").arg(figures.median).arg(figures.min).arg(figures.max);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Before the application object goes: nothing shared is left for static destruction.
    const BenchHistory::SharedTearDown tearDown;
    if (argc < 2) {
        std::fprintf(stderr, "usage: StartupBench <vorlo> [work-times] [starts] [counting seconds]\n");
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
    // What the window manager is given comes from the icon theme: an installed icon costs the
    // start more than the built-in one (bench/table installs it and names its folder in
    // XDG_DATA_DIRS).
    const bool installedIcon = !QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("icons/hicolor/512x512/apps/org.vorlo.Vorlo.png"))
                                    .isEmpty();
    const QString icon = installedIcon ? QStringLiteral("installed icon") : QStringLiteral("no installed icon");

    // VORLO_BENCH_KEEP names a folder where the stores are left, for profiling by hand:
    // XDG_DATA_HOME=<folder>/<count>/data XDG_CONFIG_HOME=<folder>/<count>/config vorlo
    QTemporaryDir dir;
    const QString kept = qEnvironmentVariable("VORLO_BENCH_KEEP");
    const auto baseFor = [&](int count) {
        const QString base
            = kept.isEmpty() ? dir.filePath(QString::number(count)) : QDir(kept).filePath(QString::number(count));
        QDir(base).removeRecursively();
        return base;
    };
    const QString empty = baseFor(0);
    const QString full = baseFor(total);
    if (!BenchHistory::prepareProgramFolders(empty, 0) || !BenchHistory::prepareProgramFolders(full, total))
        return 1;
    const auto dataOf = [](const QString &base) { return QDir(base).filePath(QStringLiteral("data")); };
    const auto configOf = [](const QString &base) { return QDir(base).filePath(QStringLiteral("config")); };

    // The same measurements of a bare Qt window that repaints a label once a second: what any Qt
    // program costs on this machine, the limit each figure is read against, measured in turn with
    // the program's.
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/RepaintFloor");
    const char *bareTitle = "Repaint floor";
    const std::optional<std::vector<Figures>> maps = mapTimes(
        display, { { vorlo, empty, "Vorlo" }, { vorlo, full, "Vorlo" }, { bare, empty, bareTitle } }, starts);
    if (!maps) {
        XCloseDisplay(display);
        return 1;
    }
    const Figures &floorMap = maps->at(2);
    const int sizes[] = { 0, total };
    for (int i = 0; i < 2; ++i) {
        std::printf(
            "| window mapped, %d work-times, %s (%d starts) | %s | a bare Qt window, started in turn with it: %s "
            "| %s |\n",
            sizes[i], qPrintable(icon), starts, qPrintable(figuresText(maps->at(size_t(i)))),
            qPrintable(figuresText(floorMap)),
            qPrintable(ratio(double(maps->at(size_t(i)).median), double(floorMap.median), StartupLimit)));
    }
    std::fflush(stdout);

    const std::vector<std::pair<QString, const char *>> programs { { vorlo, "Vorlo" }, { bare, bareTitle } };
    const std::vector<RunningCost> idle
        = runningCostsInTurn(display, programs, dataOf(full), configOf(full), countingSeconds, false, false);
    // Each round counts a work-time of its own: the program's quit stops the one it counted.
    std::vector<std::vector<RunningCost>> rounds;
    for (int round = 0; round < CountingRounds; ++round) {
        std::vector<RunningCost> costs = addCountingWorkTime(dataOf(full))
            ? runningCostsInTurn(display, programs, dataOf(full), configOf(full), countingSeconds, true, round % 2 == 1)
            : std::vector<RunningCost>(2);
        if (costs[0].cpuMsPerSecond < 0 || costs[1].cpuMsPerSecond <= 0 || costs[0].laterCpuMsPerSecond < 0
            || costs[1].laterCpuMsPerSecond <= 0)
            break;
        rounds.push_back(std::move(costs));
    }
    XCloseDisplay(display);
    if (idle[0].cpuMsPerSecond < 0 || int(rounds.size()) < CountingRounds) {
        std::fprintf(stderr, "StartupBench: the running measurements failed (%s)\n",
            idle[0].cpuMsPerSecond < 0 ? "nothing counting" : "counting");
        return 1;
    }
    // The counting second is read over the minute after the first, when the start's deferred work
    // (its checks of the store, the end of its worker threads, the first save) is behind it, as it
    // is for the rest of a day's counting; the first minute is shown beside it, not read against
    // the limit. The round of the median ratio stands for all; the memory figures are the
    // rounds' highest.
    const auto ratioOf = [](const std::vector<RunningCost> &round, double RunningCost::*figure) {
        return round[0].*figure / round[1].*figure;
    };
    const auto byRatio = [&](double RunningCost::*figure) {
        std::vector<std::vector<RunningCost>> sorted = rounds;
        std::sort(sorted.begin(), sorted.end(),
            [&](const auto &a, const auto &b) { return ratioOf(a, figure) < ratioOf(b, figure); });
        QStringList texts;
        for (const std::vector<RunningCost> &round : sorted)
            texts.append(ratio(round[0].*figure, round[1].*figure));
        return std::pair(sorted[sorted.size() / 2], texts.join(QStringLiteral(", ")));
    };
    auto [counting, roundRatios] = byRatio(&RunningCost::laterCpuMsPerSecond);
    const auto [first, firstRatios] = byRatio(&RunningCost::cpuMsPerSecond);
    for (const std::vector<RunningCost> &round : rounds) {
        counting[0].peakKiBAtFiveSeconds = std::max(counting[0].peakKiBAtFiveSeconds, round[0].peakKiBAtFiveSeconds);
        counting[0].peakKiB = std::max(counting[0].peakKiB, round[0].peakKiB);
        counting[1].peakKiB = std::max(counting[1].peakKiB, round[1].peakKiB);
    }
    const auto bareSecond = [](double floorMs) {
        return QStringLiteral("a bare Qt label repainted once a second, run in turn with it: %1 ms")
            .arg(floorMs, 0, 'f', 3);
    };
    std::printf("| CPU per second, nothing counting, window shown (%d s) | %.3f ms | %s | %s |\n", countingSeconds,
        idle[0].cpuMsPerSecond, qPrintable(bareSecond(idle[1].cpuMsPerSecond)),
        qPrintable(ratio(idle[0].cpuMsPerSecond, idle[1].cpuMsPerSecond)));
    std::printf("| CPU per counting second, window shown (%d s from %d s after the start; the median of %d rounds) "
                "| %.3f ms (%.1f ms per minute) | %s | %s; rounds %s |\n",
        countingSeconds, countingSeconds + 6, CountingRounds, counting[0].laterCpuMsPerSecond,
        counting[0].laterCpuMsPerSecond * 60, qPrintable(bareSecond(counting[1].laterCpuMsPerSecond)),
        qPrintable(ratio(counting[0].laterCpuMsPerSecond, counting[1].laterCpuMsPerSecond, CountingSecondLimit)),
        qPrintable(roundRatios));
    std::printf(
        "| (the same rounds, the first %d s from 6 s after the start, with the start's deferred work) | %.3f ms "
        "| the bare Qt label over the same span of its run: %.3f ms | median %s; rounds %s |\n",
        countingSeconds, first[0].cpuMsPerSecond, first[1].cpuMsPerSecond,
        qPrintable(ratio(first[0].cpuMsPerSecond, first[1].cpuMsPerSecond)), qPrintable(firstRatios));
    std::printf("| memory 5 s after the start, %d work-times, counting | %lld KiB | %lld KiB | %s |\n", total,
        static_cast<long long>(counting[0].peakKiBAtFiveSeconds), static_cast<long long>(MemoryLimitKiB),
        qPrintable(ratio(double(counting[0].peakKiBAtFiveSeconds), double(MemoryLimitKiB), 1.0)));
    std::printf("| peak memory, %d work-times, counting | %lld KiB | a bare Qt label: %lld KiB | %s |\n", total,
        static_cast<long long>(counting[0].peakKiB), static_cast<long long>(counting[1].peakKiB),
        qPrintable(ratio(double(counting[0].peakKiB), double(counting[1].peakKiB))));
    std::fflush(stdout);
    return 0;
}
