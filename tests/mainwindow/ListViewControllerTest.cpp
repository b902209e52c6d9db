/*
 * Runs ListViewController against a store with faked counting actions, sources, journal and
 * inspectors, and checks the rows it shows, its selection, scrolling, requests and repaints. Work
 * comes in by calls or by a posted model notification; the controller then rebuilds its rows, asks
 * a resize handler for room and is done once that handler calls its completion. Some tests hold
 * completions back to look inside a rebuild, which updateContent() reports as still going on. The
 * clock moves when env().advance() moves it, so tests advance after display() to settle the list
 * before they act.
 */
#include "mainwindow/ListViewController.h"
#include "additions/AdditionType.h"
#include "additions/AdditionTypeReminder.h"
#include "mainwindow/InspectorRegistry.h"
#include "mainwindow/ListAdditionSource.h"
#include "mainwindow/ListCountingActions.h"
#include "mainwindow/ListItemAccess.h"
#include "mainwindow/ListJournalSource.h"
#include "mainwindow/ListTableCellView.h"
#include "mainwindow/ListTableModel.h"
#include "mainwindow/ListTableView.h"
#include "mainwindow/PlaceholderItem.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/ListItemOperations.h"
#include "model/TimeRecordMO.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/ModelNotifications.h"
#include "support/ModelFakeHooks.h"
#include "support/ModelStoreFixture.h"
#include "support/PinnedLocale.h"
#include "support/ThreadTimer.h"

#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <random>

using State = TimeRecordMO::WorkTimeState;
using Mode = ListRowBuilder::DisplayMode;
using Animate = ListViewController::Animate;

namespace {

// Notes the calls for the tests and does as much as the list needs to see a change: starting
// inserts a counting record, stopping sets the state. Resolving an idle record is noted and
// changes nothing.
class FakeCountingActions : public ListCountingActions {
public:
    explicit FakeCountingActions(ManagedObjectContext *context)
        : m_context(context)
    {
    }
    TimeRecordMO *startWithItem(QObject *item) override
    {
        started.append(item);
        auto record = m_context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setBuid(ModelObject::newBuid());
        record->setTitle(ListItemAccess::title(item));
        // Started now, while the records made by record() began about an hour ago, so a started
        // one is the newest and heads the list.
        record->setCStartDate(Clock::now());
        record->setCState(State::Counting);
        return record;
    }
    void stopTimeRecord(TimeRecordMO *record, TimeRecordMO::StopMode) override
    {
        stopped.append(record);
        record->setCState(State::Stopped);
    }
    void resolveIdleTimeRecord(TimeRecordMO *record) override { resolved.append(record); }
    void setSelectedTableItem(QObject *item) override { selected = item; }

    QList<QObject *> started;
    QList<TimeRecordMO *> stopped;
    QList<TimeRecordMO *> resolved;
    QObject *selected = nullptr;

private:
    // Borrowed from the store fixture, so starting an item is possible only while that fixture
    // exists.
    ManagedObjectContext *m_context;
};

// A source whose items change later; its AdditionType is the shared reminder source.
class FakeSource : public ListAdditionSource {
public:
    // A notification from a source carries its AdditionType as the sender. As this one is shared,
    // a test can post in the source's name.
    AdditionType *additionType() const override { return AdditionTypeReminder::sharedAdditionType(); }
    bool offersItemsInSearch() const override { return true; }
    QList<QObject *> searchItems(ManagedObjectContext *) override { return items; }
    QList<QObject *> items;
};

class FakeItem : public QObject, public ListItemInterface, public ListItemOperations {
public:
    // Tests with many items hang them on a parent that frees them together; others keep single
    // items on the stack without one.
    explicit FakeItem(const QString &title, QObject *parent = nullptr)
        : QObject(parent)
        , m_title(title)
    {
    }
    QString listTitle() const override { return m_title; }
    QString subText1() const override { return u"Reminders"_qs; }
    QString subText2() const override { return {}; }
    QColor subText2Color() const override { return {}; }
    QString subText3() const override { return {}; }
    QString image() const override { return {}; }
    QString internalUUID() const override { return m_title; }
    bool isShowingDetails() const override { return false; }
    void setIsShowingDetails(bool) override { }
    QString searchString() const override { return m_title; }
    QString sortString() const override { return m_title; }
    std::optional<bool> removeItem() override
    {
        ++removals;
        return true;
    }
    // Makes this an item whose removal touches data outside the program.
    // menuTagDeletesOutsideData() below says the same per menu entry, for tag 1 alone.
    bool removalDeletesOutsideData() const override { return true; }
    // Tag 1 deletes the item outside the program, tag 2 only shows it.
    std::optional<bool> additionMenuActionForTag(int tag) override
    {
        actions.append(tag);
        return false;
    }
    bool menuTagDeletesOutsideData(int tag) const override { return tag == 1; }
    int removals = 0;
    QList<int> actions;

private:
    QString m_title;
};

// The journal's rows as a report gives them.
class FakeJournal : public QObject, public ListJournalSource {
public:
    QList<QObject *> journalRows(const QList<QObject *> &) override { return rows; }
    QString journalIdentity() const override { return identity; }
    // Rows of new objects, as a grouped journal makes its group rows anew each time.
    void makeRows(int count, const QString &title)
    {
        // Just empties the list. The former items stay children of the journal, so rows that the
        // table still shows remain valid until it has rebuilt.
        rows.clear();
        for (int i = 0; i < count; ++i)
            rows.append(new FakeItem(title.arg(i), this));
    }
    QList<QObject *> rows;
    // Tells one journal from another between rebuilds: with the same text the list keeps its
    // scroll position, with a new one it goes to the header.
    QString identity = u"report 1, November"_qs;
};

} // namespace

// An inspector content that counts what the popover tells it.
class FakeInspector : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    // Q_INVOKABLE makes the method callable by name through the meta-object, which needs no common
    // base class beyond QObject.
    Q_INVOKABLE void didShow() { ++shown; }
    Q_INVOKABLE void popoverDidClose() { ++closed; }
    int shown = 0;
    int closed = 0;
};

class ListViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The actions need the store's context and the list needs the actions, hence the order. The
    // source is made but not registered; tests that search through it register it themselves.
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_hooks = std::make_unique<ModelFakeHooks>();
        m_actions = std::make_shared<FakeCountingActions>(m_store->context());
        m_list = std::make_unique<ListViewController>(m_actions);
        m_source = std::make_shared<FakeSource>();
    }

    void cleanup()
    {
        // The list goes while the store and the hooks it works with still exist. The source
        // registry is shared by the whole process and has to be emptied, or the next test would
        // find this one's source in it.
        m_list.reset();
        ListAdditionSources::shared()->clear();
        m_hooks.reset();
        m_store.reset();
    }

    void notificationsRebuildOnceAfterABurst()
    {
        record(u"a"_qs, State::Stopped);
        QSignalSpy rebuilt(m_list.get(), &ListViewController::rowsRebuilt);
        post(nullptr);
        env().advance(1);
        QCOMPARE(rebuilt.size(), 0); // nothing is shown before the first display

        m_list->display();
        QCOMPARE(rebuilt.size(), 1);
        // The last post comes at 45 ms and the loop ends at 50 ms. After 90 ms more that post is
        // 95 ms old and nothing has happened; 20 ms later, at 115 ms, the one rebuild has come.
        // The wait of about 0.1 s thus starts anew with each post: counted from the first, it
        // would have run out before the check at 140 ms.
        for (int i = 0; i < 10; ++i) {
            post(nullptr);
            env().advance(0.005);
        }
        env().advance(0.09);
        QCOMPARE(rebuilt.size(), 1);
        env().advance(0.02);
        QCOMPARE(rebuilt.size(), 2);
        env().advance(1);
        QCOMPARE(rebuilt.size(), 2);
    }

    void notificationFilter_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("rebuilds");
        // A source's changes matter while its items can be shown, in the search. In tracking, a
        // work-time outside the shown rows is ignored as well. A null sender says nothing about
        // what changed, so it leads to a rebuild.
        QTest::newRow("source in tracking") << int(Mode::Tracking) << u"source"_qs << false;
        QTest::newRow("source in search") << int(Mode::Search) << u"source"_qs << true;
        QTest::newRow("listed work-time") << int(Mode::Tracking) << u"listed"_qs << true;
        QTest::newRow("other work-time") << int(Mode::Tracking) << u"other"_qs << false;
        QTest::newRow("anything else") << int(Mode::Tracking) << QString() << true;
    }

    void notificationFilter()
    {
        QFETCH(int, mode);
        QFETCH(QString, sender);
        QFETCH(bool, rebuilds);
        TimeRecordMO *listed = record(u"listed"_qs, State::Stopped);
        // These start 60 to 300 s after the first, so the first is sixth in age and falls out of
        // the five recent rows. It serves as the other work-time, and listed is pointed at row 0
        // further down.
        for (int i = 0; i < 5; ++i)
            record(u"newer"_qs, State::Stopped, 60 * (i + 1));
        TimeRecordMO *other = listed; // the oldest of six is not among the five newest
        m_list->display();
        m_list->setDisplayMode(Mode(mode));
        env().advance(1);
        const QList<QObject *> rows = m_list->tableSourceArray();
        if (sender == u"listed"_qs)
            listed = qobject_cast<TimeRecordMO *>(rows.constFirst());
        QVERIFY(!rows.contains(other));
        QSignalSpy rebuilt(m_list.get(), &ListViewController::rowsRebuilt);
        // The casts give the branches the common type that a conditional expression needs.
        QObject *object = sender == u"source"_qs ? static_cast<QObject *>(AdditionTypeReminder::sharedAdditionType())
            : sender == u"listed"_qs             ? static_cast<QObject *>(listed)
            : sender == u"other"_qs              ? static_cast<QObject *>(other)
                                                 : nullptr;
        post(object);
        env().advance(0.2);
        QCOMPARE(rebuilt.size(), rebuilds ? 1 : 0);
    }

    void emptySearchShowsLateResults()
    {
        // Offered items that the search filters out leave the list empty.
        FakeItem call(u"Call"_qs);
        m_source->items = { &call };
        ListAdditionSources::shared()->registerSource(ListAdditionSource::Order::Reminders, m_source);
        m_list->display();
        m_list->setDisplayMode(Mode::Search);
        // "den" has three letters, so no proposal is added, and "Call" does not match. As
        // something was offered there is no placeholder either. The list is empty but must still
        // take later results: "Dentist" matches as soon as the source has it.
        m_list->setSearchString(u"den"_qs);
        env().advance(1);
        QVERIFY(m_list->tableSourceArray().isEmpty());
        FakeItem dentist(u"Dentist"_qs);
        m_source->items = { &call, &dentist };
        post(AdditionTypeReminder::sharedAdditionType());
        env().advance(0.2);
        QCOMPARE(m_list->tableSourceArray(), QList<QObject *> { &dentist });
    }

    // A source may delete an offered item (a completed to-do) before the list rebuilds; with a
    // search long enough for a proposal row the rebuild reads every old row.
    void rowDeletedByItsSourceLeavesTheRows()
    {
        auto done = new FakeItem(u"Fix the footer links"_qs);
        FakeItem other(u"Write the links page"_qs);
        m_source->items = { done, &other };
        ListAdditionSources::shared()->registerSource(ListAdditionSource::Order::Reminders, m_source);
        m_list->display();
        m_list->setDisplayMode(Mode::Search);
        m_list->setSearchString(u"links"_qs);
        env().advance(1);
        QVERIFY(m_list->tableSourceArray().contains(done));
        // The source lets go of the item before it is deleted, or the rebuild would be handed a
        // dead pointer. The check after the deletion compares addresses and does not read the
        // object; it passes before any rebuild has run.
        m_source->items = { &other };
        delete done;
        QVERIFY(!m_list->tableSourceArray().contains(done));
        post(AdditionTypeReminder::sharedAdditionType());
        env().advance(1);
        QCOMPARE(m_list->tableSourceArray().size(), 2); // the other item and the proposal
        QCOMPARE(m_list->tableSourceArray().constFirst(), &other);
    }

    void requestsDuringARebuildMergeIntoOne()
    {
        std::function<void()> finishResize;
        int resizes = 0;
        // Keeping the completion leaves the rebuild unfinished. The three requests that follow
        // must not start another resize meanwhile; a single rebuild after this one answers them
        // all.
        m_list->setResizeHandler([&](float, Animate, std::function<void()> completion) {
            ++resizes;
            finishResize = std::move(completion);
        });
        m_list->display();
        QVERIFY(m_list->updateContent());
        m_list->refreshTableSourceArrayAnimate(Animate::Yes);
        m_list->refreshTableSourceArrayAnimate(Animate::No);
        m_list->refreshTableSourceArrayAnimate(Animate::Yes);
        env().advance(1);
        QCOMPARE(resizes, 1);
        // The variable is emptied before the call, not after it: the completion starts the waiting
        // rebuild, which stores its own completion here during the call. Clearing afterwards would
        // throw that one away.
        std::exchange(finishResize, nullptr)();
        QCOMPARE(resizes, 2);
        std::exchange(finishResize, nullptr)();
        QVERIFY(!m_list->updateContent());
        env().advance(1);
        QCOMPARE(resizes, 2);
    }

    void selectionFollowsIdentityAcrossRebuilds()
    {
        record(u"old"_qs, State::Stopped);
        // The offset of 60 s makes chosen the newer one, so it is row 0 and old is row 1. The
        // record added later takes row 0 and pushes it to row 1, where the selection has to follow
        // the object, not the number.
        TimeRecordMO *chosen = record(u"chosen"_qs, State::Stopped, 60);
        m_list->display();
        env().advance(1);
        m_list->selectRow(0);
        QCOMPARE(m_list->tableSelectedItem(), chosen);
        QCOMPARE(m_actions->selected, chosen);
        record(u"newest"_qs, State::Counting, 120);
        m_list->display();
        env().advance(0.2);
        QCOMPARE(m_list->selectedRow(), 1);
        QCOMPARE(m_list->tableSelectedItem(), chosen);
    }

    // A rebuild changes the table row by row, never by a reset, so the table keeps its state
    // before the reselection runs.
    void rebuildKeepsSelectionAndScroll_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("animated") << true;
        QTest::newRow("at once") << false;
    }

    void rebuildKeepsSelectionAndScroll()
    {
        QFETCH(bool, animated);
        for (int i = 0; i < 5; ++i)
            record(u"work %1"_qs.arg(i), State::Stopped, i * 10);
        // Five rows need about 200 in height, so at 100 the list can scroll.
        m_list->view()->resize(360, 100);
        m_list->view()->show();
        m_list->display();
        env().advance(1);
        m_list->selectRow(2);
        QObject *chosen = m_list->tableSelectedItem();
        QScrollBar *scroll = m_list->tableView()->verticalScrollBar();
        QVERIFY(scroll->maximum() > 0);
        scroll->setValue(scroll->maximum());
        const int scrolled = scroll->value();
        // A selection model clears itself when its model is reset, so a single reset would lose
        // what is checked below.
        QSignalSpy reset(m_list->model(), &QAbstractItemModel::modelAboutToBeReset);

        // The rows were work 4 down to work 0. This one goes in at the top and work 0 drops out,
        // so there are still five rows, and work 2 moves from row 2 to row 3.
        record(u"newest"_qs, State::Stopped, 100);
        m_list->refreshTableSourceArrayAnimate(animated ? Animate::Yes : Animate::No);
        QCOMPARE(ListItemAccess::title(m_list->tableSourceArray().constFirst()), u"newest"_qs);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(m_list->tableSelectedItem(), chosen);
        QCOMPARE(m_list->selectedRow(), 3);
        QCOMPARE(scroll->value(), scrolled);
    }

    // Entering the journal, or its rows changing to another report's, shows its first rows
    // (the header with the total and the date strip), wherever the list was scrolled.
    void journalOpensAtItsHeader()
    {
        for (int i = 0; i < 5; ++i)
            record(u"work %1"_qs.arg(i), State::Stopped, i * 10);
        auto journal = std::make_shared<FakeJournal>();
        for (int i = 0; i < 94; ++i)
            journal->rows.append(new FakeItem(u"row %1"_qs.arg(i), journal.get()));
        m_list->setJournalSource(journal);
        m_list->view()->resize(360, 100);
        m_list->view()->show();
        m_list->display();
        env().advance(1);
        QScrollBar *scroll = m_list->tableView()->verticalScrollBar();
        // Starts from the bottom, so that the 0 expected later has to come from entering the
        // journal.
        scroll->setValue(scroll->maximum());

        m_list->setDisplayMode(Mode::Journal);
        env().advance(1);
        // The table lays its rows out on the event loop.
        QCoreApplication::processEvents();
        QCOMPARE(m_list->model()->rowCount(), 94);
        // A list that fits its view whole would stand at 0 whatever the controller did.
        QVERIFY(scroll->maximum() > 0);
        QCOMPARE(scroll->value(), 0);

        // Another report: its rows replace these, and its header shows again.
        scroll->setValue(scroll->maximum());
        journal->rows.clear();
        for (int i = 0; i < 60; ++i)
            journal->rows.append(new FakeItem(u"other %1"_qs.arg(i), journal.get()));
        // The source's identity is unchanged here, so a plain refresh would keep the place; this
        // call asks for the header outright.
        m_list->refreshJournalFromTop();
        env().advance(1);
        QCoreApplication::processEvents();
        QCOMPARE(ListItemAccess::title(m_list->tableSourceArray().constFirst()), u"other 0"_qs);
        QCOMPARE(scroll->value(), 0);
    }

    // A rebuild of the same journal stays where the list is, also when every row is new and the
    // current row (which the table's focus sets) leaves with its row; another period of the
    // same report is another journal and shows from its header.
    void journalRebuildsKeepTheirPlaceUnlessAnotherJournal()
    {
        auto journal = std::make_shared<FakeJournal>();
        journal->makeRows(30, u"week %1"_qs);
        m_list->setJournalSource(journal);
        m_list->view()->resize(360, 100);
        m_list->view()->show();
        m_list->display();
        m_list->setDisplayMode(Mode::Journal);
        env().advance(1);
        QCoreApplication::processEvents();
        QScrollBar *scroll = m_list->tableView()->verticalScrollBar();
        // Makes the last row current without selecting it. The view may scroll to a row that
        // becomes current, so the position is set after this. When the row is removed, Qt picks
        // another current row, and that must not drag the list along.
        m_list->selectionModel()->setCurrentIndex(m_list->model()->index(29), QItemSelectionModel::NoUpdate);
        scroll->setValue(0);

        // New objects under the same identity: no row can be matched with a former one by its
        // object, yet it counts as the same journal.
        journal->makeRows(30, u"week %1 again"_qs);
        m_list->refreshJournal();
        env().advance(1);
        QCoreApplication::processEvents();
        QCOMPARE(ListItemAccess::title(m_list->tableSourceArray().constFirst()), u"week 0 again"_qs);
        QCOMPARE(scroll->value(), 0);
        scroll->setValue(scroll->maximum() / 2);
        const int middle = scroll->value();
        journal->makeRows(30, u"week %1 once more"_qs);
        m_list->refreshJournal();
        env().advance(1);
        QCoreApplication::processEvents();
        QCOMPARE(scroll->value(), middle);

        // The call below is the same as before; the changed identity alone makes the list start
        // from the header.
        journal->identity = u"report 1, December"_qs;
        journal->makeRows(25, u"december %1"_qs);
        m_list->refreshJournal();
        env().advance(1);
        QCoreApplication::processEvents();
        QCOMPARE(ListItemAccess::title(m_list->tableSourceArray().constFirst()), u"december 0"_qs);
        QCOMPARE(scroll->value(), 0);
    }

    // The journal entered while the list still rebuilds for tracking: the journal's own rebuild,
    // which waits for that one, ends at the header.
    void journalEnteredDuringARebuildOpensAtItsHeader()
    {
        for (int i = 0; i < 5; ++i)
            record(u"work %1"_qs.arg(i), State::Stopped, i * 10);
        auto journal = std::make_shared<FakeJournal>();
        journal->makeRows(30, u"row %1"_qs);
        m_list->setJournalSource(journal);
        m_list->view()->resize(360, 100);
        m_list->view()->show();
        m_list->display();
        // This first visit runs to its end, as no handler holds it back yet. When the journal is
        // entered again its identity is thus the known one, and the entering itself has to bring
        // up the header.
        m_list->setDisplayMode(Mode::Journal);
        env().advance(1);
        std::function<void()> finishResize;
        m_list->setResizeHandler(
            [&](float, Animate, std::function<void()> completion) { finishResize = std::move(completion); });
        m_list->setDisplayMode(Mode::Tracking);
        env().advance(1);
        QVERIFY(finishResize);
        m_list->setDisplayMode(Mode::Journal);
        std::exchange(finishResize, nullptr)(); // the tracking rows are in; the journal's follow
        env().advance(1);
        QVERIFY(finishResize);
        QCoreApplication::processEvents();
        QScrollBar *scroll = m_list->tableView()->verticalScrollBar();
        // Scrolled away after the journal's rows are in and before their rebuild ends, so it is
        // the end of the rebuild that must return to the header.
        scroll->setValue(scroll->maximum());
        std::exchange(finishResize, nullptr)();
        QCOMPARE(m_list->model()->rowCount(), 30);
        QCOMPARE(scroll->value(), 0);
    }

    // Escape out of search gives the list back its tracking rows and the search field its empty
    // text: two rebuilds, after which the work-time chosen in search is still selected.
    void leavingSearchKeepsTheSelection()
    {
        record(u"older"_qs, State::Stopped);
        TimeRecordMO *chosen = record(u"chosen"_qs, State::Stopped, 60);
        record(u"newest"_qs, State::Stopped, 120);
        m_list->display();
        env().advance(1);
        m_list->setDisplayMode(Mode::Search);
        m_list->setSearchString(u"cho"_qs);
        env().advance(1);
        QCOMPARE(m_list->selectedRow(), -1);
        // "cho" has three letters, so there is no proposal row, but the match's place among the
        // rows is looked up and not assumed.
        m_list->selectRow(int(m_list->tableSourceArray().indexOf(chosen)));
        QCOMPARE(m_list->tableSelectedItem(), chosen);

        m_list->setDisplayMode(Mode::Tracking);
        m_list->setSearchString(QString());
        // Checked while the rebuilds may still be under way and again once they are over, since
        // either of them could lose the selection or report an empty one to the actions.
        QCOMPARE(m_list->tableSelectedItem(), chosen);
        env().advance(1);
        QCOMPARE(m_list->tableSourceArray().size(), 3);
        QCOMPARE(m_list->tableSelectedItem(), chosen);
        QCOMPARE(m_actions->selected, chosen);
    }

    void selectNextRow()
    {
        record(u"a"_qs, State::Stopped);
        record(u"b"_qs, State::Stopped, 60);
        m_list->display();
        env().advance(1);
        using Direction = ListViewController::Direction;
        // b is row 0 and a is row 1. With nothing selected, Up starts at the last row. Down on the
        // last row stays there and still returns true. Up from row 0 returns false and clears the
        // selection, which tells the caller that the list has been left at its top.
        QVERIFY(m_list->selectNextRow(Direction::Up));
        QCOMPARE(m_list->selectedRow(), 1);
        QVERIFY(m_list->selectNextRow(Direction::Down));
        QCOMPARE(m_list->selectedRow(), 1);
        QVERIFY(m_list->selectNextRow(Direction::Up));
        QVERIFY(!m_list->selectNextRow(Direction::Up));
        QCOMPARE(m_list->selectedRow(), -1);
    }

    void placeholdersAreNotSelected()
    {
        m_list->display();
        env().advance(1);
        QCOMPARE(ListItemAccess::kind(m_list->tableSourceArray().constFirst()), ListRowKind::NoTimeRecord);
        // Returns true although no row gets selected: the placeholder takes no selection, so the
        // actions are told of none and there is nothing to start.
        QVERIFY(m_list->selectNextRow(ListViewController::Direction::Down));
        QCOMPARE(m_list->selectedRow(), -1);
        QCOMPARE(m_actions->selected, nullptr);
        m_list->selectListItem();
        QVERIFY(m_actions->started.isEmpty());
    }

    void startAndStopByState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("started");
        QTest::addColumn<int>("stopped");
        QTest::addColumn<int>("resolved");
        QTest::newRow("stopped continues") << int(State::Stopped) << 1 << 0 << 0;
        QTest::newRow("counting stops") << int(State::Counting) << 0 << 1 << 0;
        QTest::newRow("idle resolves") << int(State::Idle) << 0 << 0 << 1;
    }

    void startAndStopByState()
    {
        QFETCH(int, state);
        QFETCH(int, started);
        QFETCH(int, stopped);
        QFETCH(int, resolved);
        // A second running record that has to be left alone: the counts show that just the given
        // one is acted on.
        record(u"other"_qs, State::Counting);
        TimeRecordMO *work = record(u"work"_qs, State(state), 60);
        m_list->display();
        env().advance(1);
        m_list->selectListItem(work);
        QCOMPARE(m_actions->started.size(), started);
        QCOMPARE(m_actions->stopped.size(), stopped);
        QCOMPARE(m_actions->resolved.size(), resolved);
        env().advance(1);
        // Continuing makes a new counting record with the same title. Being the newest, it stands
        // above the other one that is still counting.
        if (started)
            QCOMPARE(ListItemAccess::title(m_list->tableSourceArray().constFirst()), u"work"_qs);
    }

    void startFromSearchReturnsToTracking()
    {
        QSignalSpy windowMode(m_list.get(), &ListViewController::windowDisplayModeRequested);
        m_list->display();
        m_list->setDisplayMode(Mode::Search);
        // Long enough for a proposal, and nothing else matches. selectListItem() then takes that
        // row although the test selects none.
        m_list->setSearchString(u"Write letters"_qs);
        env().advance(1);
        QCOMPARE(ListItemAccess::kind(m_list->tableSourceArray().constLast()), ListRowKind::NewWorkTime);
        m_list->selectListItem();
        QCOMPARE(m_actions->started.size(), 1);
        QCOMPARE(windowMode.size(), 1);
        // The window gets its new mode as an int. The list does not wait for it and has switched
        // its own mode as well.
        QCOMPARE(windowMode.constFirst().constFirst().toInt(), 0);
        QCOMPARE(m_list->displayMode(), Mode::Tracking);
        env().advance(1);
        QCOMPARE(ListItemAccess::title(m_list->tableSourceArray().constFirst()), u"Write letters"_qs);
    }

    // Typed faster than the window resizes: Return acts on the rows for the whole text, once
    // they are there, never on those built for its first letters.
    void returnActsOnTheRowsForTheTypedText_data()
    {
        QTest::addColumn<bool>("resizesAtOnce");
        QTest::newRow("rebuilds waiting for the window") << false;
        QTest::newRow("rows already there") << true;
    }

    void returnActsOnTheRowsForTheTypedText()
    {
        QFETCH(bool, resizesAtOnce);
        record(u"Umbrella fix"_qs, State::Stopped);
        QList<std::function<void()>> resizes;
        m_list->setResizeHandler([&](float, Animate, std::function<void()> completion) {
            // Either the resize is done on the spot, or its completion waits in a queue and the
            // rows for the first letters stay while more are typed.
            if (resizesAtOnce)
                completion();
            else
                resizes.append(std::move(completion));
        });
        m_list->display();
        m_list->setDisplayMode(Mode::Search);
        const QString text = u"Ursa minor 4"_qs;
        // The text grows through twelve prefixes. The first, "U", also matches "Umbrella fix", so
        // Return on those early rows could continue that record instead of starting the typed
        // text.
        for (qsizetype length = 1; length <= text.size(); ++length)
            m_list->setSearchString(text.left(length));
        m_list->selectListItem();
        // A completion can queue the next resize, so the queue is worked off until it stays empty.
        // Taking an entry out before calling it keeps the list free to change during the call.
        while (!resizes.isEmpty())
            resizes.takeFirst()();
        QCOMPARE(m_actions->started.size(), 1);
        QCOMPARE(ListItemAccess::kind(m_actions->started.constFirst()), ListRowKind::NewWorkTime);
        QCOMPARE(ListItemAccess::title(m_actions->started.constFirst()), text);
    }

    void stoppingTheLastRunningWorkTimeFadesTheTrackingSection()
    {
        TimeRecordMO *running = record(u"running"_qs, State::Counting);
        m_list->display();
        env().advance(1);
        QSignalSpy rebuilt(m_list.get(), &ListViewController::rowsRebuilt);
        m_list->selectListItem(running);
        // No time is advanced between the stop and these checks: the placeholder stands at row 0
        // at once, and the stopped record has become row 1.
        ListTableModel *model = m_list->model();
        QCOMPARE(ListItemAccess::kind(model->itemAt(0)), ListRowKind::EmptyTracking);
        QCOMPARE(model->itemAt(1), running);
        QVERIFY(m_list->updateContent());

        // Return during the animation lands on the placeholder and starts nothing.
        m_list->selectListItem(model->itemAt(0));
        m_list->selectListItem();
        QVERIFY(m_actions->started.isEmpty());
        QCOMPARE(m_actions->stopped.size(), 1);

        env().advance(0.3);
        // After 0.3 s the placeholder is still partly transparent; after 0.6 s it has gone and the
        // record is left alone. This change takes the place of the ordinary rebuild, so
        // rowsRebuilt stays silent to the end.
        QVERIFY(model->data(model->index(0), ListTableModel::OpacityRole).toDouble() < 1.0);
        env().advance(0.3);
        QCOMPARE(model->rows(), QList<QObject *> { running });
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(rebuilt.size(), 0);
        QVERIFY(!m_list->updateContent());
    }

    void stoppingOneOfTwoRebuilds()
    {
        record(u"first"_qs, State::Counting);
        TimeRecordMO *second = record(u"second"_qs, State::Counting, 60);
        m_list->display();
        env().advance(1);
        QSignalSpy rebuilt(m_list.get(), &ListViewController::rowsRebuilt);
        // The first record goes on counting, so the tracking section does not become empty.
        // Nothing has to fade, and one ordinary rebuild serves.
        m_list->selectListItem(second);
        env().advance(1);
        QCOMPARE(rebuilt.size(), 1);
        QCOMPARE(m_list->trackingTimeRecordsArray().size(), 1);
    }

    // The question names what the deletion takes away outside the program: the items of the
    // extensions that remove theirs (a calendar's event), not the lines a file keeps.
    void deleteAsksFirstForOutsideData_data()
    {
        QTest::addColumn<QStringList>("linkedTo"); // "calendar" removes its event, "file" keeps its line
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("named"); // the titles the question names; none: no question
        // The answer is false, yet the record is deleted: where no question is put, the answer has
        // no say. The same holds for the file's line and for the extension that is gone.
        QTest::newRow("no outside data") << QStringList {} << false << true << QStringList {};
        QTest::newRow("confirmed") << QStringList { u"calendar"_qs } << true << true
                                   << QStringList { u"Work calendar"_qs };
        QTest::newRow("refused") << QStringList { u"calendar"_qs } << false << false
                                 << QStringList { u"Work calendar"_qs };
        QTest::newRow("a file's line") << QStringList { u"file"_qs } << false << true << QStringList {};
        QTest::newRow("an extension gone") << QStringList { u"gone"_qs } << false << true << QStringList {};
        QTest::newRow("a file and a calendar")
            << QStringList { u"file"_qs, u"calendar"_qs } << false << false << QStringList { u"Work calendar"_qs };
    }

    void deleteAsksFirstForOutsideData()
    {
        QFETCH(QStringList, linkedTo);
        QFETCH(bool, answer);
        QFETCH(bool, deleted);
        QFETCH(QStringList, named);
        auto calendar = std::make_shared<ModelFakeExtension>();
        // removesAs sets the two extensions apart: with a title, the extension removes its items
        // along with the record, and the question names it. The one for the file leaves it at its
        // default, and "gone" is not entered at all.
        calendar->removesAs = u"Work calendar"_qs;
        m_hooks->engine->extensions.insert(u"calendar"_qs, calendar);
        m_hooks->engine->extensions.insert(u"file"_qs, std::make_shared<ModelFakeExtension>());
        TimeRecordMO *work = record(u"work"_qs, State::Stopped);
        for (const QString &extension : linkedTo) {
            auto link = m_store->context()->insertNewObject<ExtensionIdentifierMO>(ExtensionIdentifierMO::EntityName);
            // The key under which the engine holds the extension; for "gone" a lookup finds none,
            // and the deletion must go through all the same.
            link->setExtensionID(extension);
            link->setIdentifier(u"LINE:1"_qs);
            link->setTimeRecord(work);
        }
        QStringList questions;
        // Refusing means not calling back: the deletion that needed the question goes ahead in the
        // callback alone.
        m_list->setConfirmHandler([&](const QString &question, std::function<void()> confirmed) {
            questions.append(question);
            if (answer)
                confirmed();
        });
        m_list->display();
        env().advance(1);
        m_list->selectRow(0);
        m_list->removeListItem();
        QCOMPARE(questions.size(), named.isEmpty() ? 0 : 1);
        for (const QString &question : questions) {
            QVERIFY2(question.contains(u"\"work\""_qs), qPrintable(question));
            for (const QString &title : named)
                QVERIFY2(question.contains(title), qPrintable(question));
            QVERIFY2(!question.contains(u"outside"_qs), qPrintable(question));
        }
        // A deleted record is marked as defunct and can still be read here, before the test's
        // store goes.
        QCOMPARE(work->defunct(), deleted);
    }

    // A row's menu entry that deletes the item outside the program asks first, as the Delete key
    // does; its other entries act at once.
    void menuDeletionAsksFirst_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QList<int>>("performed");
        QTest::newRow("delete, confirmed") << 1 << true << 1 << QList<int> { 1 };
        QTest::newRow("delete, refused") << 1 << false << 1 << QList<int> {};
        QTest::newRow("show") << 2 << false << 0 << QList<int> { 2 };
    }

    void menuDeletionAsksFirst()
    {
        QFETCH(int, tag);
        QFETCH(bool, answer);
        QFETCH(int, asked);
        QFETCH(QList<int>, performed);
        FakeItem event(u"Dentist"_qs);
        m_source->items = { &event };
        ListAdditionSources::shared()->registerSource(ListAdditionSource::Order::Reminders, m_source);
        QStringList questions;
        // As with the Delete key, the handler gets the question and a callback, and a refused
        // action simply stays undone.
        m_list->setConfirmHandler([&](const QString &question, std::function<void()> confirmed) {
            questions.append(question);
            if (answer)
                confirmed();
        });
        m_list->display();
        m_list->setDisplayMode(Mode::Search);
        env().advance(1);
        m_list->selectRow(0);
        // FakeItem reports outside deletion for tag 1 alone, so just that entry has to wait for
        // the answer. Its actions list then holds the tags that got through.
        m_list->additionMenuAction(tag);
        QCOMPARE(questions.size(), asked);
        if (asked)
            QVERIFY(questions.constFirst().contains(u"Dentist"_qs));
        QCOMPARE(event.actions, performed);
    }

    // After a deletion the row that moved up into the deleted one's place is selected, once the
    // list has been rebuilt without it.
    void deletionSelectsTheRowAtTheSameIndex()
    {
        record(u"oldest"_qs, State::Stopped, 0);
        record(u"middle"_qs, State::Stopped, 10);
        record(u"newest"_qs, State::Stopped, 20);
        m_list->display();
        env().advance(1);
        QCOMPARE(m_list->tableSourceArray().size(), 3);
        // The rows are newest, middle and oldest. With row 1 deleted, oldest moves from row 2 to
        // row 1 and is selected there, not newest above it.
        m_list->selectRow(1);
        QCOMPARE(ListItemAccess::title(m_list->tableSelectedItem()), u"middle"_qs);
        m_list->removeListItem();
        env().advance(2);
        QCOMPARE(m_list->tableSourceArray().size(), 2);
        QCOMPARE(m_list->selectedRow(), 1);
        QCOMPARE(ListItemAccess::title(m_list->tableSelectedItem()), u"oldest"_qs);
    }

    void actionsWithoutSelectionBeep()
    {
        record(u"work"_qs, State::Stopped);
        m_list->display();
        env().advance(1);
        // The three calls need a selected row; finding none, they beep once each and do nothing
        // more.
        m_list->removeListItem();
        m_list->additionMenuAction(1);
        m_list->showInfo();
        QCOMPARE(m_hooks->beep->beeps, 3);
        QVERIFY(!m_list->menuForSelectedItem());
        m_list->selectRow(0);
        QVERIFY(m_list->menuForSelectedItem());
    }

    void escapeLeavesOnlyTheSearch()
    {
        QSignalSpy windowMode(m_list.get(), &ListViewController::windowDisplayModeRequested);
        m_list->display();
        // In tracking there is no search to leave, so Escape asks the window for nothing.
        m_list->escInTableView();
        QCOMPARE(windowMode.size(), 0);
        m_list->setDisplayMode(Mode::Search);
        m_list->escInTableView();
        QCOMPARE(windowMode.size(), 1);
    }

    void inspectorsOpenByRowKind()
    {
        record(u"work"_qs, State::Stopped);
        m_list->view()->resize(360, 200);
        m_list->display();
        env().advance(1);
        m_list->presentInfoPopoverForRow(0);
        QVERIFY(!m_list->isPopoverShown()); // nothing registered: nothing opens

        // The widget belongs to its parent, so the test holds a pointer that turns null when the
        // widget is deleted.
        QPointer<FakeInspector> inspector;
        InspectorRegistry::shared()->registerInspector(ListRowKind::TimeRecord, [&](QObject *, QWidget *parent) {
            inspector = new FakeInspector(parent);
            return inspector.data();
        });
        m_list->presentInfoPopoverForRow(0);
        // The registry is shared by the process, and the factory in it refers to a local of this
        // test. It is emptied before the next check, since a failing one would return and leave
        // the factory behind.
        InspectorRegistry::shared()->clear();
        QVERIFY(m_list->isPopoverShown());
        QCOMPARE(m_list->currentPopoverItem(), m_list->tableSourceArray().constFirst());
        QCOMPARE(inspector->shown, 1);

        // The inspected row leaves the list: its popover closes after the rebuild.
        qobject_cast<TimeRecordMO *>(m_list->tableSourceArray().constFirst())->setDefunct(true);
        m_list->refreshTableSourceArrayAnimate(Animate::Yes);
        QVERIFY(!m_list->isPopoverShown());
        QCOMPARE(inspector->closed, 1);
    }

    void runningRowRepaintsAlone()
    {
        record(u"old"_qs, State::Stopped);
        TimeRecordMO *running = record(u"running"_qs, State::Counting, 60);
        m_list->display();
        env().advance(1);
        QSignalSpy changed(m_list->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(m_list->model(), &QAbstractItemModel::modelReset);
        running->setCDuration(61);
        // Advancing by 0 runs what is due now without moving the clock, so the one change comes
        // from the new duration and not from the tick of a second.
        env().advance(0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.constFirst().constFirst().toModelIndex().row(), 0);
        // Only the duration and the day bar: every key a running second moves is a ticking one.
        QCOMPARE(changed.constFirst().at(2).value<QList<int>>(), QList<int> { ListTableModel::TickingRole });

        // Each second repaints the running row alone, engine or not.
        changed.clear();
        env().advance(3);
        QCOMPARE(changed.size(), 3);
        for (const QVariantList &change : std::as_const(changed))
            QCOMPARE(change.constFirst().toModelIndex().row(), 0);
        QCOMPARE(reset.size(), 0);
    }

    void runningSecondPaintsOnlyWhatItShows()
    {
        record(u"running"_qs, State::Counting, 60);
        QVERIFY(showRows());
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                // The comparison adds 1 for a paint and 0 for other events; returning false lets
                // the viewport handle them as usual.
                count += event->type() == QEvent::Paint;
                return false;
            }
        } paints;
        m_list->tableView()->viewport()->installEventFilter(&paints);
        // The duration shows whole minutes and the bar moves a point in minutes: a minute of
        // seconds paints the row at its turn and when the bar moves as seen, not every second.
        for (int second = 0; second < 60; ++second) {
            env().advance(1);
            // Paint events come through Qt's own loop, not through the test clock. Without a pass
            // after each second, the updates of several seconds could merge into one paint and the
            // count would mean nothing.
            QCoreApplication::processEvents();
        }
        QVERIFY2(paints.count > 0 && paints.count < 60, QByteArray::number(paints.count));
    }

    // A running row's duration and day bar are painted at the second they change as shown, and
    // not at the others: from seconds to minutes, at each minute's edge, between two seconds.
    void runningRowPaintsEachChangeAtItsSecond_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<int>("startedMSecsAgo");
        // showRows() adds one second before the loop of 130 begins. So 50 s runs from 51 to 181
        // and passes the minutes at 60, 120 and 180; 3595 s reaches the full hour at 3600 and goes
        // on; 3570.5 s has its edges half a second off the steps.
        QTest::newRow("under a minute") << QByteArray("en_US.UTF-8") << 50'000;
        QTest::newRow("at an hour, decimal comma") << QByteArray("de_DE.UTF-8") << 3'595'000;
        QTest::newRow("between two seconds, decimal comma") << QByteArray("de_DE.UTF-8") << 3'570'500;
    }

    void runningRowPaintsEachChangeAtItsSecond()
    {
        QFETCH(QByteArray, locale);
        QFETCH(int, startedMSecsAgo);
        const PinnedLocale pinned(locale);
        TimeRecordMO *running = record(u"running"_qs, State::Counting);
        // Replaces the start an hour ago that record() sets, so that the row comes close to an
        // edge soon after it is shown.
        running->setCStartDate(Clock::now().addMSecs(-startedMSecsAgo));
        QVERIFY(showRows());
        struct Paints : QObject {
            QRegion painted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        } paints;
        m_list->tableView()->viewport()->installEventFilter(&paints);
        // What the row shows before the first step. Each later look is compared with the one
        // before it, and a paint is due where the two differ.
        ListTableCellView::TickingLook shown = ListTableCellView::tickingLook(running);
        QStringList texts { shown.duration };
        for (int second = 1; second <= 130; ++second) {
            // Emptied for each second, so that a paint counts for the second in which it happened.
            paints.painted = {};
            env().advance(1);
            QCoreApplication::processEvents();
            const ListTableCellView::TickingLook look = ListTableCellView::tickingLook(running);
            const QRect row = m_list->tableView()->visualRect(m_list->model()->index(0, 0));
            const QByteArray at = QByteArray::number(second) + "s: " + look.duration.toUtf8();
            // The equality works both ways: a change without a paint leaves a stale duration on
            // screen, and a paint without a change is work for nothing. The bar is held to the
            // same rule below.
            QVERIFY2(
                paints.painted.intersects(ListTableCellView::tickingTextRect(row)) == (look.duration != shown.duration),
                at);
            const bool barMoved = look.barWidth != shown.barWidth || look.barEnd != shown.barEnd;
            QVERIFY2(paints.painted.intersects(ListTableCellView::tickingBarRect(row)) == barMoved, at);
            if (look.duration != shown.duration)
                texts.append(look.duration);
            shown = look;
        }
        // Each case passes at least two edges of what the row shows.
        QVERIFY2(texts.size() >= 3, qPrintable(texts.join(u", ")));
    }

    // A search over many items is collated on a worker; what happens meanwhile decides what
    // it shows: an item its source deleted is left out, and a search left shows the tracking rows.
    void changesWhileASearchIsCollated_data()
    {
        QTest::addColumn<bool>("leave");
        QTest::newRow("an offered item deleted") << false;
        QTest::newRow("the search left") << true;
    }

    void changesWhileASearchIsCollated()
    {
        QFETCH(bool, leave);
        // Owns the items. A child that is deleted early takes itself off its parent, so none is
        // freed twice.
        QObject offered;
        QList<QObject *> items;
        // As many items as it takes for the work to go to the worker. The numbers are padded to
        // five digits, as in "Item 00001", so text order equals numerical order and rows can be
        // checked by index.
        for (int i = 0; i < ListViewController::CollateOnWorkerItems; ++i)
            items.append(new FakeItem(u"Item %1"_qs.arg(i, 5, 10, QLatin1Char('0')), &offered));
        m_source->items = items;
        ListAdditionSources::shared()->registerSource(ListAdditionSource::Order::Reminders, m_source);
        TimeRecordMO *stopped = record(u"stopped"_qs, State::Stopped);
        m_list->display();
        QSignalSpy rebuilt(m_list.get(), &ListViewController::rowsRebuilt);
        m_list->setDisplayMode(Mode::Search);
        // The rebuild is still going on when setDisplayMode() returns, which is what lets the
        // changes below fall in the middle of it.
        QVERIFY(m_list->updateContent());
        QObject *deleted = items.at(1);
        // The local list still has the dead pointer at index 1, while the source's own copy loses
        // it here. The checks at the end step over that index.
        m_source->items.removeOne(deleted);
        delete deleted;
        if (leave)
            m_list->setDisplayMode(Mode::Tracking);
        // The worker does not follow the test clock, so this waits in real time with the event
        // loop running.
        QTRY_VERIFY(!rebuilt.isEmpty() && !m_list->updateContent());
        const QList<QObject *> rows = m_list->tableSourceArray();
        if (leave) {
            // The search's rows were never shown.
            QCOMPARE(rebuilt.size(), 1);
            QCOMPARE(rows, QList<QObject *> { stopped });
            return;
        }
        // One item less and the stopped record on top of the rest give the same number again.
        QCOMPARE(rows.size(), ListViewController::CollateOnWorkerItems);
        QCOMPARE(rows.at(0), stopped);
        QCOMPARE(rows.at(1), items.at(0));
        QCOMPARE(rows.at(2), items.at(2));
        QCOMPARE(m_list->model()->rowCount(), rows.size());
    }

    // Entering and leaving the search over a hundred thousand offered items, beside a running
    // work-time: no turn of the main thread takes a tenth of a second, from the click until the
    // rows are laid out and painted, and the rows are those of a build on the spot.
    void searchOverManyItemsHoldsNoTurnLong()
    {
        constexpr int count = 100000;
        QObject offered;
        QList<QObject *> items;
        for (int i = 0; i < count; ++i)
            items.append(new FakeItem(u"Event %1"_qs.arg(i), &offered));
        // A fixed seed gives the same disorder on each run with the same library, so the measured
        // times stay comparable.
        std::shuffle(items.begin(), items.end(), std::mt19937(7));
        m_source->items = items;
        ListAdditionSources::shared()->registerSource(ListAdditionSource::Order::Reminders, m_source);
        TimeRecordMO *running = record(u"running"_qs, State::Counting);
        m_list->view()->resize(360, 600);
        m_list->view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_list->view()));
        m_list->display();
        env().advance(1);
        QCoreApplication::processEvents();

        // The longest turn until the rows of `mode` are in, laid out and painted.
        const auto longestTurn = [this](Mode mode) {
            QSignalSpy rebuilt(m_list.get(), &ListViewController::rowsRebuilt);
            ThreadTimer timer;
            m_list->setDisplayMode(mode);
            m_list->setSearchString(QString());
            qint64 longest = timer.elapsed();
            // A turn is what the window's events and one pass of the scheduler's due calls do, as
            // in the program. Only the turns are timed, not the waits for a worker between them.
            QDeadlineTimer deadline(30000);
            // Goes on until the new rows are in and no rebuild is left, but for 30 s at most. If
            // the time runs out, the row checks below fail instead of the test hanging.
            while ((rebuilt.isEmpty() || m_list->updateContent()) && !deadline.hasExpired()) {
                timer.start();
                QCoreApplication::processEvents();
                env().scheduler()->runPending();
                longest = std::max(longest, timer.elapsed());
                // Both steps come after the time has been taken: the clock moves on so that
                // delayed calls come due, and the sleep leaves the worker time to run.
                env().clock()->advanceMilliseconds(20);
                QThread::msleep(1);
            }
            // Layout and painting may be put off to later turns of the loop, so three more of them
            // are timed.
            for (int turn = 0; turn < 3; ++turn) {
                timer.start();
                QCoreApplication::processEvents();
                longest = std::max(longest, timer.elapsed());
            }
            return longest;
        };
        const qint64 entering = longestTurn(Mode::Search);
        const QList<QObject *> rows = m_list->tableSourceArray();
        QCOMPARE(rows.size(), count + 1);
        QCOMPARE(rows.constFirst(), running);
        // Text order, not numerical order: "Event 10" comes before "Event 2".
        QCOMPARE(ListItemAccess::title(rows.at(1)), u"Event 0"_qs);
        QCOMPARE(ListItemAccess::title(rows.at(2)), u"Event 1"_qs);
        QCOMPARE(ListItemAccess::title(rows.at(3)), u"Event 10"_qs);
        QCOMPARE(m_list->model()->rowCount(), count + 1);
        const qint64 leaving = longestTurn(Mode::Tracking);
        QCOMPARE(m_list->tableSourceArray(), QList<QObject *> { running });
        qInfo() << "longest turn entering the search:" << entering << "ms, leaving it:" << leaving << "ms";
#ifndef __SANITIZE_ADDRESS__
        // Under AddressSanitizer every access is checked: its times say nothing of the program's.
        QVERIFY2(entering < 100, QByteArray::number(entering));
        QVERIFY2(leaving < 100, QByteArray::number(leaving));
#endif
    }

private:
    TestEnvironment &env()
    {
        return m_store->env();
    }
    // Shows the list on screen with its rows, a second after they were made.
    [[nodiscard]] bool showRows()
    {
        m_list->view()->resize(360, 200);
        m_list->view()->show();
        // A window that is not exposed gets no paint events, and the tests that watch painting
        // would have nothing to watch.
        if (!QTest::qWaitForWindowExposed(m_list->view()))
            return false;
        m_list->display();
        env().advance(1);
        QCoreApplication::processEvents();
        return true;
    }
    // A larger offset is a later start: 60 means 59 minutes ago. The list puts later starts first
    // within a group, so tests set the order of their rows with it.
    TimeRecordMO *record(const QString &title, State state, int secondsLater = 0)
    {
        auto record = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setBuid(ModelObject::newBuid());
        record->setTitle(title);
        record->setCStartDate(Clock::now().addSecs(-3600 + secondsLater));
        record->setCDuration(30);
        record->setCState(state);
        return record;
    }
    // The object is the sender that the list's filter looks at, and null names none. The list
    // waits about 0.1 s before it rebuilds, so the time has to be advanced before a check.
    void post(QObject *object)
    {
        NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, object);
    }

    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<ModelFakeHooks> m_hooks;
    std::shared_ptr<FakeCountingActions> m_actions;
    std::shared_ptr<FakeSource> m_source;
    std::unique_ptr<ListViewController> m_list;
};

QTEST_MAIN(ListViewControllerTest)
#include "ListViewControllerTest.moc"
