// Times the object store on 100 000 work-time-shaped records: one save of all of them, a
// reopen, a one-month fetch by start date and a look-up by buid. Prints the query plan of the
// month fetch and the peak memory.
#include "BenchHistory.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/resource.h>

#include <cstdio>

namespace {
// At one record every 6000 s the records span 600 000 000 s, about 19 years from the origin, so
// the month fetched below covers a small part of them. The "insert 100000 objects" label holds the
// number as text and has to be changed along with this one.
constexpr int RecordCount = 100000;
constexpr int TimelineCount = 30;

// Called once for each open, so the reopen gets a model of its own that describes the same
// entities as the one the file was written with.
std::shared_ptr<ManagedObjectModel> makeModel()
{
    auto model = std::make_shared<ManagedObjectModel>(1);
    EntityDescription timeline(QStringLiteral("Timeline"));
    timeline.addAttribute({ QStringLiteral("title"), AttributeType::String });
    // The two sides of the relationship name each other: timeRecords here and timeline on
    // TimeRecord below. Renaming one means changing the other.
    timeline.addRelationship({ QStringLiteral("timeRecords"), QStringLiteral("TimeRecord"), QStringLiteral("timeline"),
        RelationshipKind::ToMany });
    model->addEntity(std::move(timeline));
    EntityDescription record(QStringLiteral("TimeRecord"));
    // Of the attributes, only buid and cStartDate are indexed; they are what the two timed fetches
    // select by.
    record.addAttribute({ QStringLiteral("buid"), AttributeType::String, {}, AttributeOption::Indexed });
    record.addAttribute({ QStringLiteral("cStartDate"), AttributeType::Date, {}, AttributeOption::Indexed });
    record.addAttribute({ QStringLiteral("cDuration"), AttributeType::Float, 0 });
    record.addAttribute({ QStringLiteral("cState"), AttributeType::Integer16, 1 });
    record.addAttribute({ QStringLiteral("title"), AttributeType::String });
    record.addAttribute({ QStringLiteral("note"), AttributeType::String });
    record.addAttribute({ QStringLiteral("revenueBase"), AttributeType::Float, 0 });
    record.addAttribute({ QStringLiteral("defunct"), AttributeType::Boolean, false });
    record.addRelationship({ QStringLiteral("timeline"), QStringLiteral("Timeline"), QStringLiteral("timeRecords") });
    model->addEntity(std::move(record));
    return model;
}

// On Linux ru_maxrss is a high-water mark in KiB: it never falls, so a step that shows the same
// figure as the one before stayed under the earlier peak.
long peakMemoryKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void report(const char *step, const QElapsedTimer &timer)
{
    std::printf("%-34s %8.1f ms   peak memory %ld KiB\n", step, double(timer.nsecsElapsed()) / 1e6, peakMemoryKiB());
}
} // namespace

// Runs in two phases: the block fills and saves a new store, then the code after it opens the same
// file again and times the reads. A failed open or save ends the run with 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Before the application object goes: nothing shared is left for static destruction.
    const BenchHistory::SharedTearDown tearDown;
    // Declared before the stores, so it is destroyed after them and the folder is removed only
    // once they are gone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Bench.storedata"));
    const QDateTime origin(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    QString probeBuid;
    {
        // The block ends the first store and its context before the reopen. The context is built
        // on the store's pointer, so it is declared after the store and destroyed first.
        auto store = PersistentStoreCoordinator::open(path, makeModel());
        if (!store) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(store.error().displayText()));
            return 1;
        }
        ManagedObjectContext context(store->get());
        QList<ManagedObject *> timelines;
        for (int i = 0; i < TimelineCount; ++i) {
            timelines.append(context.insertNewObject(QStringLiteral("Timeline")));
            timelines.last()->setValue(QStringLiteral("title"), QStringLiteral("Timeline %1").arg(i));
        }
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < RecordCount; ++i) {
            ManagedObject *record = context.insertNewObject(QStringLiteral("TimeRecord"));
            const QString buid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            // Keeps the buid of record 50 000, from the middle of the history, for the look-up at
            // the end.
            if (i == RecordCount / 2)
                probeBuid = buid;
            record->setValue(QStringLiteral("buid"), buid);
            // About 14 records a day over the years.
            record->setValue(QStringLiteral("cStartDate"), origin.addSecs(qint64(i) * 6000));
            // Durations run from 1800 to 5399 and then repeat: record 3599 gets 5399, record 3600
            // gets 1800 again.
            record->setValue(QStringLiteral("cDuration"), 1800 + i % 3600);
            record->setValue(QStringLiteral("cState"), 1);
            record->setValue(QStringLiteral("title"), QStringLiteral("Work item %1").arg(i));
            record->setValue(QStringLiteral("note"), QStringLiteral("A note of moderate length for record %1").arg(i));
            record->setValue(QStringLiteral("revenueBase"), 60);
            // Deals the records out in turn: timelines 0 to 9 get 3334 each, the other twenty
            // 3333.
            record->setToOne(QStringLiteral("timeline"), timelines.at(i % TimelineCount));
        }
        report("insert 100000 objects", timer);
        timer.restart();
        if (auto saved = context.save(); !saved) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(saved.error().displayText()));
            return 1;
        }
        report("save them in one transaction", timer);
    }

    QElapsedTimer timer;
    timer.start();
    auto store = PersistentStoreCoordinator::open(path, makeModel());
    if (!store)
        return 1;
    ManagedObjectContext context(store->get());
    // The figure also includes building the model and the context.
    report("reopen (with quick_check)", timer);

    // The range includes its start and excludes 1 April. Records 6116 to 6561 start within it, 446
    // in all.
    const QDateTime from(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC);
    const FetchRequest month = FetchRequest::forEntity(QStringLiteral("TimeRecord"),
        Predicate::compare(QStringLiteral("cStartDate"), Predicate::Operator::GreaterOrEqual, from)
            && Predicate::compare(QStringLiteral("cStartDate"), Predicate::Operator::Less, from.addMonths(1))
            && Predicate::equal(QStringLiteral("defunct"), false),
        { { QStringLiteral("cStartDate"), SortOrder::Descending } });
    // The plan is printed before the timer restarts, so it does not count towards the fetch.
    std::printf("query plan of the month fetch:\n");
    for (const QString &line : context.queryPlanForFetchRequest(month).valueOr({}))
        std::printf("    %s\n", qPrintable(line));
    timer.restart();
    auto fetched = context.executeFetchRequest(month);
    // A failed fetch is shown as -1 records and the run goes on.
    report(qPrintable(QStringLiteral("fetch one month (%1 records)").arg(fetched ? fetched->size() : -1)), timer);

    timer.restart();
    auto one = context.executeFetchRequest(
        FetchRequest::forEntity(QStringLiteral("TimeRecord"), Predicate::equal(QStringLiteral("buid"), probeBuid)));
    report(qPrintable(QStringLiteral("fetch one by buid (%1 found)").arg(one ? one->size() : -1)), timer);

    timer.restart();
    // Every timeline has records, so one group for each of the 30 is expected.
    auto sums = context.sums(QStringLiteral("TimeRecord"), QStringLiteral("cDuration"), { QStringLiteral("timeline") },
        Predicate::equal(QStringLiteral("defunct"), false));
    report(qPrintable(QStringLiteral("sum durations by timeline (%1 groups)").arg(sums ? sums->size() : -1)), timer);
    return 0;
}
