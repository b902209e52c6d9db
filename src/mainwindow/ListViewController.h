#pragma once

#include "mainwindow/ListRowBuilder.h"
#include "model/ListItemInterface.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class ListCountingActions;
class ListJournalSource;
class ListTableModel;
class ListTableView;
class ListInfoPopover;
class QItemSelectionModel;
class QWidget;
class TimeRecordMO;
struct Notification;

// The main list page: the running and recent work-times, a report's journal or a search. It
// rebuilds its rows on demand and 0.1 s after the last of a burst of change notifications,
// keeps the selection by identity, starts and stops work-times from rows, opens inspectors and
// performs the rows' menu actions. The logic runs without the view, which view() makes on first use.
class ListViewController : public QObject {
    Q_OBJECT

public:
    using DisplayMode = ListRowBuilder::DisplayMode;
    enum class Animate { No, Yes };
    enum class Direction { Up, Down };
    // A search over at least this many offered items is matched and collated on a worker.
    static constexpr qsizetype CollateOnWorkerItems = 5000;
    // Rows the table takes in one turn when it grows by more.
    static constexpr qsizetype PresentSliceRows = 20000;
    // Asks the window for the list height; the window calls `completion` once it is done.
    using ResizeHandler = std::function<void(float height, Animate animate, std::function<void()> completion)>;
    // Asks the user (window-modal) and calls `confirmed` only on yes.
    using ConfirmHandler = std::function<void(const QString &message, std::function<void()> confirmed)>;

    explicit ListViewController(std::shared_ptr<ListCountingActions> actions, QObject *parent = nullptr);
    ~ListViewController() override;

    // The page widget; made on first call, owned by the controller until reparented.
    QWidget *view();
    ListTableView *tableView() const;
    ListTableModel *model() const { return m_model; }
    QItemSelectionModel *selectionModel() const { return m_selection; }

    void setResizeHandler(ResizeHandler handler) { m_resize = std::move(handler); }
    void setConfirmHandler(ConfirmHandler handler) { m_confirm = std::move(handler); }
    void setJournalSource(std::shared_ptr<ListJournalSource> source) { m_journal = std::move(source); }

    // The list page became visible: fetch afresh and rebuild without animation.
    void display();
    void cleenupAfterDisplay() { }
    DisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(DisplayMode mode);
    std::optional<QString> searchString() const { return m_searchString; }
    void setSearchString(const QString &text);
    void refreshTableSourceArrayAnimate(Animate animate);
    void refreshJournal() { refreshTableSourceArrayAnimate(Animate::Yes); }
    // The same for another report: once its rows are in, the list shows its first rows.
    void refreshJournalFromTop();

    QList<QObject *> tableSourceArray() const { return liveRows(); }
    QList<TimeRecordMO *> trackingTimeRecordsArray() const { return m_tracking; }
    QList<TimeRecordMO *> journalTimeRecordsArray() const { return m_recent; }
    bool updateContent() const { return m_updateContent; }
    float heightForTableSourceArray() const;

    // The item of the selected row; null without one.
    QObject *tableSelectedItem() const;
    int selectedRow() const;
    void selectRow(int row);
    // Arrow keys of the search field: false when the selection left the top of the list.
    bool selectNextRow(Direction direction);

    // Start or stop: the item, else the selected row's, else the first row that is not counting.
    // Without an item it acts on the rows for the present mode and search text: while those are
    // still waiting to be built (typed faster than the window resizes), once they are.
    void selectListItem(QObject *item = nullptr);
    void showInfo();
    std::optional<ListItemMenu> menuForSelectedItem() const;
    void removeListItem();
    void additionMenuAction(int tag);
    // Runs the action of an item-menu entry.
    void performMenuEntry(const ListItemMenuEntry &entry);
    void escInTableView();
    // Opens the inspector of the row's item; nothing while one is open or for kinds without one.
    void presentInfoPopoverForRow(int row);
    bool isPopoverShown() const;
    QObject *currentPopoverItem() const { return m_currentPopoverItem; }
    void closePopover();

Q_SIGNALS:
    // The window is to take this window mode (0 normal).
    void windowDisplayModeRequested(int windowMode);
    // Text typed in the list, for the window's search field.
    void textTyped(const QString &text);
    void rowsRebuilt();

private:
    void handleModelChanged(const Notification &notification);
    void runRebuild(Animate animate);
    // What a build of the tracking or search rows starts from, but for the source items.
    ListRowBuilder::Input rowInput(const QString &searchString) const;
    // Sets the rows built from `input` and shows them.
    void showBuiltRows(const ListRowBuilder::Input &input, Animate animate);
    // Matches and collates the source items on a worker, then shows the rows.
    void collateOnWorker(ListRowBuilder::Input input, Animate animate);
    void rebuildJournal(Animate animate);
    void present(Animate animate, float height, bool rowByRow, bool fades);
    // Gives the table the first `count` rows, the next slice at the next turn, then all of them.
    void growTable(qsizetype count, Animate animate, float height, bool rowByRow, bool fades);
    void presentAll(Animate animate, float height, bool rowByRow, bool fades);
    void finishRebuild();
    void refetchTimeRecords();
    // The rows are those of the present mode and search text, with no rebuild waiting.
    bool rowsAreCurrent() const;
    void selectCurrentObject();
    void updatePopoverPosition();
    void handleSelectionChanged();
    void animateEmptiedTracking();
    void performRemoval(QObject *item, int row);
    // Asks whether the item may be deleted with what it holds outside the program, then runs
    // `perform` on it (unless it went meanwhile).
    void confirmDeletion(QObject *item, std::function<void(QObject *item)> perform);
    void dropUnusedOwnRows();
    // Sets the rows, held so that one its source deletes (a completed to-do) leaves them before
    // the next rebuild reads the old rows.
    void setRows(const QList<QObject *> &rows);
    QList<QObject *> liveRows() const;
    void resize(float height, Animate animate, std::function<void()> completion);
    // Lays the journal source's header widget over row 0 (hidden outside the journal).
    void placeJournalHeader();
    void schedulePlaceJournalHeader();

    std::shared_ptr<ListCountingActions> m_actions;
    std::shared_ptr<ListJournalSource> m_journal;
    ListTableModel *m_model = nullptr;
    QItemSelectionModel *m_selection = nullptr;
    QPointer<QWidget> m_view;
    QPointer<ListTableView> m_tableView;
    QPointer<QWidget> m_journalHeaderView;
    QPointer<ListInfoPopover> m_infoPopover;
    QPointer<QObject> m_currentPopoverItem;
    ResizeHandler m_resize;
    ConfirmHandler m_confirm;

    DisplayMode m_displayMode = DisplayMode::Tracking;
    // The next journal rebuild ends with the list at its first row (the journal's header).
    bool m_showTopAfterRebuild = false;
    // The running rebuild is that one.
    bool m_rebuildShowsTop = false;
    // What the journal rows were last built for (ListJournalSource::journalIdentity).
    QString m_journalIdentity;
    std::optional<QString> m_searchString;
    QList<QPointer<QObject>> m_heldRows;
    QList<TimeRecordMO *> m_tracking;
    QList<TimeRecordMO *> m_recent;
    QPointer<QObject> m_currentSelectedObject;
    // Set by a removal: the next rebuild, which drops the row, selects the row now at its index.
    std::optional<int> m_rowAfterRemoval;
    std::optional<int> m_rebuildRowAfterRemoval;
    bool m_updateContent = false;
    bool m_trackingTimeRecordsNeedRefresh = false;
    bool m_trackNewTimeRecord = false;
    bool m_displayed = false;
    // A request that came during a rebuild; requests merge into one.
    std::optional<Animate> m_pendingRequest;
    // What the rows were built for.
    DisplayMode m_rowsMode = DisplayMode::Tracking;
    QString m_rowsSearchString;
    // A start or stop without item waits for the rows of the present search text.
    bool m_selectWhenCurrent = false;
};
