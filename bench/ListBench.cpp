// Times the main list over a store of 200 000 work-times: the first display (fetch of the five
// newest and the rows), an animated rebuild after a change, a search rebuild, and the repaint
// requests of one per-second tick (only the running rows ask to repaint).
#include "BenchHistory.h"
#include "mainwindow/ListCountingActions.h"
#include "mainwindow/ListHoverOverlay.h"
#include "mainwindow/ListTableModel.h"
#include "mainwindow/ListTableView.h"
#include "mainwindow/ListViewController.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "model/VorloModel.h"
#include "platform/Clock.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/CoreDataController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

namespace {
// At one work-time every 600 s this reaches back 120,000,000 s, about 3.8 years.
constexpr int RecordCount = 200000;

// Reads the timer without stopping it, so each step has to restart it first or its figure would
// include the steps before.
void report(const char *step, const QElapsedTimer &timer)
{
    std::printf("%-40s %8.2f ms\n", step, double(timer.nsecsElapsed()) / 1e6);
}
} // namespace

// Renders the tracking list of a small fixture store (running, idle and recent work-times, the
// running row hovered, a recent one selected) into a PNG.
int screenshot(const QString &path)
{
    QTemporaryDir dir;
    CoreDataController::setSharedCoreDataController(
        std::make_unique<CoreDataController>(dir.path(), &VorloModel::create));
    ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    {
        // Drawn before any record is inserted, and in a scope of its own so that this controller
        // is gone before the fixtures arrive. The file name drops the last four characters of
        // `path`: list.png gives list-empty.png.
        ListViewController empty(std::make_shared<ListModelCountingActions>());
        empty.view()->resize(360, int(ListRowBuilder::NoTimeRecordHeight));
        empty.view()->show();
        empty.display();
        QCoreApplication::processEvents();
        empty.view()->grab().save(path.chopped(4) + QStringLiteral("-empty.png"));
    }
    auto timeline = context->insertNewObject<TimelineMO>(TimelineMO::EntityName);
    timeline->setTitle(QStringLiteral("Website"));
    timeline->setDisplayColor(QColor(QStringLiteral("#2e9b5b")));
    struct Fixture {
        const char *title;
        TimeRecordMO::WorkTimeState state;
        int minutesAgo;
        int minutes;
    };
    // Oldest first, with the start in minutes before now and then the length. The idle one starts
    // 45 minutes ago and lasts 20, so it ends where the counting one starts; that one lasts 25
    // minutes and so reaches up to now.
    const Fixture fixtures[] = {
        { "Team meeting", TimeRecordMO::WorkTimeState::Stopped, 300, 55 },
        { "Invoice for March", TimeRecordMO::WorkTimeState::Stopped, 200, 40 },
        { "Review the style sheet", TimeRecordMO::WorkTimeState::Stopped, 120, 70 },
        { "Call with the printer", TimeRecordMO::WorkTimeState::Idle, 45, 20 },
        { "Write the landing page", TimeRecordMO::WorkTimeState::Counting, 25, 25 },
    };
    for (const Fixture &fixture : fixtures) {
        // The fixtures are never saved; they exist only as inserted objects in the main-queue
        // context.
        auto record = context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setBuid(ModelObject::newBuid());
        record->setTitle(QString::fromUtf8(fixture.title));
        record->setTimeline(timeline);
        record->setCStartDate(Clock::now().addSecs(-60 * fixture.minutesAgo));
        record->setCDuration(float(60 * fixture.minutes));
        record->setCState(fixture.state);
    }
    ListViewController list(std::make_shared<ListModelCountingActions>());
    QWidget *view = list.view();
    view->resize(360, 5 * 40);
    view->show();
    list.display();
    QCoreApplication::processEvents();
    list.selectRow(3);
    ListHoverOverlay *overlay = list.tableView()->hoverOverlay();
    overlay->setHoveredIndex(list.model()->index(0));
    overlay->updateButtons();
    // Lets the pending layout and repaint events run, so that the grab shows the selection and the
    // hover buttons.
    QCoreApplication::processEvents();
    bool saved = view->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));

    // The search list with its proposal, then an empty search list.
    overlay->setHoveredIndex({});
    overlay->updateButtons();
    const QString stem = path.chopped(4);
    list.setDisplayMode(ListViewController::DisplayMode::Search);
    list.setSearchString(QStringLiteral("review"));
    // The height is asked for after the search string is set, because it follows from the rows the
    // list holds then.
    view->resize(360, int(list.heightForTableSourceArray()));
    QCoreApplication::processEvents();
    // The grab stands on the left of && so that this picture is written even if an earlier one
    // failed, while the earlier failure still reaches the exit status.
    saved = view->grab().save(stem + QStringLiteral("-search.png")) && saved;
    list.setSearchString(QStringLiteral("xyz"));
    view->resize(360, int(list.heightForTableSourceArray()));
    QCoreApplication::processEvents();
    saved = view->grab().save(stem + QStringLiteral("-nothing.png")) && saved;
    std::printf("wrote %s-search.png and %s-nothing.png\n", qPrintable(stem), qPrintable(stem));
    CoreDataController::setSharedCoreDataController(nullptr);
    return saved ? 0 : 1;
}

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Before the application object goes: nothing shared is left for static destruction.
    const BenchHistory::SharedTearDown tearDown;
    if (argc == 3 && qstrcmp(argv[1], "--screenshot") == 0)
        return screenshot(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir dir;
    CoreDataController::setSharedCoreDataController(
        std::make_unique<CoreDataController>(dir.path(), &VorloModel::create));
    ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    if (!context) {
        std::fprintf(stderr, "store not opened\n");
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    // Record i starts (200000 - i) * 600 s before now, so the last one starts ten minutes ago.
    // Each lasts 300 s, which leaves five minutes free before the next.
    const QDateTime start = Clock::now().addSecs(-qint64(RecordCount) * 600);
    TimeRecordMO *running = nullptr;
    for (int i = 0; i < RecordCount; ++i) {
        auto record = context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setBuid(ModelObject::newBuid());
        record->setTitle(QStringLiteral("Work %1").arg(i));
        record->setCStartDate(start.addSecs(qint64(i) * 600));
        record->setCDuration(300);
        // Only the newest record is counting; all the others are stopped.
        const bool counting = i == RecordCount - 1;
        record->setCState(counting ? TimeRecordMO::WorkTimeState::Counting : TimeRecordMO::WorkTimeState::Stopped);
        if (counting)
            running = record;
    }
    // One save for the whole store, so the figure below covers both the inserting and the writing.
    if (!context->save()) {
        std::fprintf(stderr, "save failed\n");
        return 1;
    }
    report("fill and save 200000 work-times", timer);
    // Forget the inserted objects, as a fresh launch would not have them in memory.
    CoreDataController::setSharedCoreDataController(
        std::make_unique<CoreDataController>(dir.path(), &VorloModel::create));
    // The old context went with the replaced controller, so it is asked for again. `running` still
    // points into the old one and must not be used until it is taken from the list further down.
    context = CoreDataController::sharedCoreDataController()->mainQueueContext();

    // Restarted here so that opening the store again stays out of the first fetch's figure.
    timer.restart();
    TimeRecordMO::arrayWithNewestTimeRecordsInContext(context, 0, 5);
    report("fetch of the five newest alone", timer);
    timer.restart();
    // The same query a second time, to show what it costs once the first has run. Both come before
    // the list is made, so the display below is timed over a store that has already answered this
    // fetch.
    TimeRecordMO::arrayWithNewestTimeRecordsInContext(context, 0, 5);
    report("fetch of the five newest again", timer);

    ListViewController list(std::make_shared<ListModelCountingActions>());
    list.view()->resize(360, 400);

    timer.restart();
    list.display();
    report("open the list (display)", timer);

    timer.restart();
    // No record changes between the display and this call, so the figure is that of rebuilding the
    // same rows with animation.
    list.refreshTableSourceArrayAnimate(ListViewController::Animate::Yes);
    report("animated rebuild", timer);

    timer.restart();
    // The switch of mode is timed together with the search. Leaving case aside, 111 titles begin
    // with the text: 1999, 19990 to 19999 and 199900 to 199999.
    list.setDisplayMode(ListViewController::DisplayMode::Search);
    list.setSearchString(QStringLiteral("work 1999"));
    report("search rebuild", timer);

    list.setDisplayMode(ListViewController::DisplayMode::Tracking);
    // Delivers what the switch back to tracking has queued before the spy exists, so that those
    // signals are not counted as part of the tick.
    app.processEvents();
    // Takes the record from the new context through the list's first entry. An empty list or an
    // entry of another type gives null, and then no tick is made.
    running = qobject_cast<TimeRecordMO *>(list.tableSourceArray().value(0));
    QSignalSpy repaints(list.model(), &QAbstractItemModel::dataChanged);
    timer.restart();
    // Stands in for the passing of a second: the stored duration grows by one, and the model's
    // answer to that change is what the spy records.
    if (running)
        running->setCDuration(running->storedDuration() + 1);
    // Inside the timed step, so that updates queued by the change count towards the tick.
    app.processEvents();
    report("one per-second tick", timer);
    // The first number is how many dataChanged signals the tick caused, set against all rows of
    // the model.
    std::printf("rows asking to repaint on the tick: %lld of %d\n", static_cast<long long>(repaints.size()),
        list.model()->rowCount());
    return 0;
}
