// Times the extension queue working off a backlog of stop reports, as a launch after a long time
// offline does: 250, 500 and 1,000 queued reports of as many work-times, to a live CSV extension
// whose folder has room, to one whose folder takes nothing (/proc stands in for a full disk: no
// file can be made there, and it has no free blocks), and to a live calendar extension. For each it prints the time
// until the queue is empty (or, with the full folder, until the first pass is through), that time per report, and the
// main thread's longest stall meanwhile: the longest gap between the ticks of a timer that asks to run every 5 ms. The
// stall must stay under 100 ms, and the time per report must not grow with the backlog: the 1,000 reports' time per
// report is compared with the 250's. Usage: PublishBench [largest backlog]

#include "engine/ExtensionQueue.h"
#include "extensions/ExtensionPublishEntry.h"
#include "extensions/calendar/ExtensionCalendar.h"
#include "extensions/csv/ExtensionCSV.h"
#include "model/CountingEngineInterface.h"
#include "model/TimeRecordMO.h"
#include "model/VorloModel.h"
#include "platform/Clock.h"
#include "platform/ErrorPresenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/CalendarStore.h"
#include "platform/calendar/ICalendarFolderStore.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/CoreDataController.h"

#include "BenchHistory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr double StallLimitMs = 100.0;
// The largest backlog's time per report may be this many times the smallest's.
constexpr double GrowthLimit = 1.5;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

struct Figures {
    double totalMs = 0;
    double longestStallMs = 0;
    qsizetype left = 0;
};

// Runs the event loop from `start` until `done`, timing it and the longest gap between ticks.
Figures measure(const std::function<void()> &start, const std::function<bool()> &done, int timeoutMs = 600000)
{
    Figures figures;
    QElapsedTimer total;
    QElapsedTimer since;
    QTimer tick;
    tick.setInterval(5);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        figures.longestStallMs = std::max(figures.longestStallMs, double(since.nsecsElapsed()) / 1e6);
        since.restart();
    });
    tick.start();
    total.start();
    since.start();
    start();
    while (!done() && total.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    figures.longestStallMs = std::max(figures.longestStallMs, double(since.nsecsElapsed()) / 1e6);
    figures.totalMs = double(total.nsecsElapsed()) / 1e6;
    return figures;
}

class BenchEngine : public CountingEngineInterface {
public:
    void removeFromCountingRecords(TimeRecordMO *) override { }
    void publishStopForTimeRecord(TimeRecordMO *) override { }
    TimelineMO *currentTimeline() override { return nullptr; }
    ExtensionInterface *extensionWithUUID(const QString &) override { return nullptr; }
    QDateTime lastWorkingTimeOfDayForTimeRecord(TimeRecordMO *) override { return {}; }
};

enum class Target { Csv, FullCsv, Calendar };

// One run: a fresh store with `count` finished work-times, a queue file with the stop report of
// each for the extension, and the queue worked until it is empty (the full folder: until the
// first pass is through).
Figures run(Target target, int count, const QString &base)
{
    QTemporaryDir dir(base + QStringLiteral("/PublishBench-XXXXXX"));
    CoreDataController::setSharedCoreDataController(
        std::make_unique<CoreDataController>(dir.filePath(QStringLiteral("Vorlo")), &VorloModel::create));
    ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    if (!context)
        std::exit(1);
    const QDateTime start = Clock::now().addDays(-30);
    QList<TimeRecordMO *> records;
    for (int n = 0; n < count; ++n) {
        auto *record = context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setTitle(QStringLiteral("Work-time %1").arg(n));
        record->setCStartDate(start.addSecs(n * 3600LL));
        record->setCDuration(1800);
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        records.append(record);
    }
    if (!context->save())
        std::exit(1);
    QVariantList queued;
    for (TimeRecordMO *record : std::as_const(records)) {
        ExtensionPublishEntry entry;
        entry.extensionID = QStringLiteral("BENCH");
        entry.timestamp = Clock::now();
        entry.mode = ExtensionPublishMode::Stop;
        entry.timeRecordID = record->representationString();
        entry.timeRecordBuid = record->buid();
        queued.append(entry.toDictionary());
    }

    std::unique_ptr<ICalendarFolderStore> calendars;
    std::unique_ptr<Extension> extension;
    const QString folder = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    if (target == Target::Calendar) {
        const QString root = dir.filePath(QStringLiteral("Calendars"));
        writeFile(root + QStringLiteral("/work/displayname"), "Work\n");
        calendars = std::make_unique<ICalendarFolderStore>(QStringList { root }, dir.filePath(QStringLiteral("Trash")));
        calendars->waitForLoad();
        CalendarStore::setShared(calendars.get());
        auto calendar = ExtensionCalendar::itemFromDictionary(std::nullopt);
        calendar->setCalendarStore(calendars.get());
        extension = std::move(calendar);
    } else {
        const QString into = target == Target::FullCsv ? QStringLiteral("/proc") : folder;
        auto csv = ExtensionCSV::itemFromDictionary(
            QVariantMap { { ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder) },
                { ExtensionCSV::PathDataKey, into.toUtf8() } });
        csv->setFilePathTokenArray({ QStringLiteral("hours") });
        csv->setContentTokenArray({ QVariantMap { { QStringLiteral("Placeholder"), QStringLiteral("title") } },
            QStringLiteral(";"), QVariantMap { { QStringLiteral("Placeholder"), QStringLiteral("duration") } } });
        extension = std::move(csv);
    }
    extension->setInternalUUID(QStringLiteral("BENCH"));
    extension->setLifeReporting(true);

    const QString queueFile = dir.filePath(QStringLiteral("Vorlo/") + ExtensionQueue::FileName);
    if (!writeFile(queueFile, PropertyList::toXml(queued).value()))
        std::exit(1);
    ExtensionQueue queue(queueFile);
    Extension *raw = extension.get();
    queue.setExtensionDirectory({ [raw](const QString &uuid) { return uuid == raw->internalUUID() ? raw : nullptr; },
        [raw](const QString &uuid) { return uuid == raw->internalUUID(); } });
    queue.load();
    queue.reattach();

    Figures figures;
    if (target == Target::FullCsv) {
        // Through once the report that fails has told why and nothing else waits for the pass.
        figures = measure([&queue] { queue.publish(); },
            [&queue, raw] { return !raw->entryFailures().isEmpty() && !queue.isPassRunning(); });
    } else {
        figures = measure([&queue] { queue.publish(); }, [&queue] { return queue.isEmpty(); });
    }
    figures.left = queue.entries().size();
    CalendarStore::setShared(nullptr);
    extension.reset();
    calendars.reset();
    CoreDataController::setSharedCoreDataController(nullptr);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const BenchHistory::SharedTearDown tearDown;
    QLoggingCategory::setFilterRules(QStringLiteral("vorlo.*.debug=false\nvorlo.*.info=false\nvorlo.*.warning=false"));
    UserDefaults::setStandardUserDefaults(nullptr);
    ErrorPresenter::setShared(std::make_unique<LoggingErrorPresenter>());
    CountingEngineInterface::setShared(std::make_shared<BenchEngine>());
    Extension::registerStandardKinds();
    const int largest = argc > 1 ? std::max(4, QByteArray(argv[1]).toInt()) : 1000;
    // In memory where the machine offers it, as the store benchmarks are: the disk's flushes are
    // not the queue's cost.
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString base = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();

    bool over = false;
    const std::pair<Target, const char *> targets[] = { { Target::Csv, "CSV file" },
        { Target::FullCsv, "CSV file, full folder" }, { Target::Calendar, "calendar" } };
    for (const auto &[target, name] : targets) {
        const int sizes[] = { largest / 4, largest / 2, largest };
        double firstPerReport = 0;
        double lastPerReport = 0;
        double lastStall = 0;
        for (const int size : sizes) {
            const Figures figures = run(target, size, base);
            const double perReport = figures.totalMs / size;
            if (size == sizes[0])
                firstPerReport = perReport;
            lastPerReport = perReport;
            lastStall = figures.longestStallMs;
            const bool stalled = figures.longestStallMs > StallLimitMs;
            over = over || stalled;
            std::printf(
                "%s, %d reports: %.0f ms, %.3f ms per report, longest stall %.1f ms (limit %.0f)%s, %lld left\n", name,
                size, figures.totalMs, perReport, figures.longestStallMs, StallLimitMs, stalled ? " OVER" : "",
                static_cast<long long>(figures.left));
        }
        const double growth = firstPerReport > 0 ? lastPerReport / firstPerReport : 0;
        const bool grew = growth > GrowthLimit;
        over = over || grew;
        std::printf("growth of %s: %.3f ms per report at %d / %.3f ms at %d = %.2f (limit %.1f)%s\n", name,
            lastPerReport, largest, firstPerReport, largest / 4, growth, GrowthLimit, grew ? " OVER" : "");
        // The same as rows of bench/table.
        std::printf("| publishing %d queued reports, %s: the window's longest stall | %.1f ms | %.0f ms | ×%.2f%s |\n",
            largest, name, lastStall, StallLimitMs, lastStall / StallLimitMs, lastStall > StallLimitMs ? " OVER" : "");
        std::printf(
            "| (the same): time per report | %.3f ms | the same at %d reports: %.3f ms | ×%.2f (at most ×%.1f)%s |\n",
            lastPerReport, largest / 4, firstPerReport, growth, GrowthLimit, grew ? " OVER" : "");
    }
    return over ? 2 : 0;
}
