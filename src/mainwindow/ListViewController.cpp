#include "mainwindow/ListViewController.h"

#include "windows/ShellServices.h"

#include "additions/AdditionType.h"
#include "mainwindow/InspectorRegistry.h"
#include "mainwindow/ListAdditionSource.h"
#include "mainwindow/ListCountingActions.h"
#include "mainwindow/ListInfoPopover.h"
#include "mainwindow/ListItemAccess.h"
#include "mainwindow/ListJournalSource.h"
#include "mainwindow/ListTableModel.h"
#include "mainwindow/ListTableView.h"
#include "mainwindow/MainWindowLog.h"
#include "mainwindow/PlaceholderItem.h"
#include "model/SystemBeepInterface.h"
#include "model/TimeRecordMO.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/WorkerResult.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/CoreDataController.h"
#include "store/ModelNotifications.h"
#include "widgets/Animation.h"

#include <QItemSelectionModel>
#include <QLocale>
#include <QMessageBox>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// The preferences pane of the addition sources.
constexpr int AdditionsPaneIndex = 2;

const QString DebounceOperation = QStringLiteral("refreshTableSourceArrayAnimate");
const QString SelectOperation = QStringLiteral("selectCurrentObject");
const QString GrowOperation = QStringLiteral("growTable");
constexpr double DebounceSeconds = 0.1;
constexpr double ReselectSeconds = 0.1;
// The delete question's title may take the window's width less this (the sheet's icon and
// margins), and at least the minimum.
constexpr int QuestionAround = 200;
constexpr int QuestionTitleMinimum = 120;

ManagedObjectContext *mainContext()
{
    CoreDataController *controller = CoreDataController::sharedCoreDataController();
    return controller ? controller->mainQueueContext() : nullptr;
}

void beep()
{
    SystemBeepInterface::beepIfInstalled();
}

} // namespace

ListViewController::ListViewController(std::shared_ptr<ListCountingActions> actions, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_model(new ListTableModel(this))
    , m_selection(new QItemSelectionModel(m_model, this))
{
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, &ListViewController::handleSelectionChanged);
    NotificationCenter::defaultCenter()->addObserver(this, ModelNotifications::ModelChangedNotification, nullptr,
        [this](const Notification &n) { handleModelChanged(n); });
}

ListViewController::~ListViewController()
{
    Scheduler::shared()->cancelAll(this);
    // The rows may outlive the members their destruction would change (journal groups go with
    // the journal source).
    setRows({});
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget *ListViewController::view()
{
    if (m_view)
        return m_view;
    auto page = new QWidget;
    page->setObjectName(QStringLiteral("ListViewController"));
    auto layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new ListTableView(page);
    m_tableView->setModel(m_model);
    m_tableView->setSelectionModel(m_selection);
    layout->addWidget(m_tableView);
    connect(m_tableView, &ListTableView::startStopRequested, this, [this](QObject *item) { selectListItem(item); });
    connect(m_tableView, &ListTableView::removeRequested, this, &ListViewController::removeListItem);
    connect(m_tableView, &ListTableView::escapeRequested, this, &ListViewController::escInTableView);
    connect(m_tableView, &ListTableView::infoRequested, this, &ListViewController::presentInfoPopoverForRow);
    connect(m_tableView, &ListTableView::menuEntryChosen, this, &ListViewController::performMenuEntry);
    connect(m_tableView, &ListTableView::textTyped, this, &ListViewController::textTyped);
    connect(m_tableView, &ListTableView::searchRequested, this, [this] { Q_EMIT windowDisplayModeRequested(1); });
    connect(m_tableView, &ListTableView::additionSettingsRequested, this, [] {
        if (ShellServices *shell = ShellServices::shared())
            shell->openPreferencesShowView(AdditionsPaneIndex);
    });
    m_tableView->setMenuProvider([this] { return menuForSelectedItem(); });
    connect(m_tableView->verticalScrollBar(), &QScrollBar::valueChanged, this,
        &ListViewController::schedulePlaceJournalHeader);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ListViewController::schedulePlaceJournalHeader);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ListViewController::schedulePlaceJournalHeader);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &ListViewController::schedulePlaceJournalHeader);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ListViewController::schedulePlaceJournalHeader);
    m_view = page;
    return m_view;
}

ListTableView *ListViewController::tableView() const
{
    return m_tableView;
}

void ListViewController::display()
{
    m_displayed = true;
    m_trackingTimeRecordsNeedRefresh = true;
    refreshTableSourceArrayAnimate(Animate::No);
}

void ListViewController::setDisplayMode(DisplayMode mode)
{
    if (mode == m_displayMode)
        return;
    // A Return typed for the rows being left does not act on the new ones.
    m_selectWhenCurrent = false;
    closePopover();
    if (mode != DisplayMode::Tracking)
        m_selection->clearSelection();
    m_displayMode = mode;
    // The rows change one by one and the list would stay with the old ones: a journal is
    // entered at its header, which holds its total and date strip.
    m_showTopAfterRebuild = mode == DisplayMode::Journal;
    m_model->setDisplayMode(mode);
    if (m_tableView)
        m_tableView->setDisplayMode(mode);
    placeJournalHeader();
    refreshTableSourceArrayAnimate(Animate::Yes);
}

void ListViewController::refreshJournalFromTop()
{
    m_showTopAfterRebuild = true;
    refreshJournal();
}

void ListViewController::setSearchString(const QString &text)
{
    // No text and an empty one build the same rows: the window empties the field as it opens
    // the search, whose rows are being built already.
    const bool sameRows = m_searchString.value_or(QString()) == text;
    m_searchString = text;
    if (!sameRows)
        refreshTableSourceArrayAnimate(Animate::Yes);
}

void ListViewController::refreshTableSourceArrayAnimate(Animate animate)
{
    if (m_updateContent) {
        // One merged request waits for the running rebuild; an animated one wins.
        if (!m_pendingRequest || animate == Animate::Yes)
            m_pendingRequest = animate;
        return;
    }
    m_updateContent = true;
    if (m_displayMode == DisplayMode::Journal) {
        rebuildJournal(animate);
        return;
    }
    runRebuild(animate);
}

void ListViewController::runRebuild(Animate animate)
{
    // A removal before this rebuild began is what it shows: its row is selected afterwards.
    if (m_rowAfterRemoval)
        m_rebuildRowAfterRemoval = std::exchange(m_rowAfterRemoval, std::nullopt);
    m_currentSelectedObject = tableSelectedItem();
    if (m_trackingTimeRecordsNeedRefresh)
        refetchTimeRecords();

    ListRowBuilder::Input input = rowInput(m_searchString.value_or(QString()));
    if (m_displayMode == DisplayMode::Search) {
        ManagedObjectContext *context = mainContext();
        qsizetype offered = 0;
        for (ListAdditionSource *source : ListAdditionSources::shared()->sources()) {
            if (!source->offersItemsInSearch())
                continue;
            source->prepareForSearch();
            input.sourceItems.append(source->searchItems(context));
            offered += input.sourceItems.constLast().size();
        }
        if (offered >= CollateOnWorkerItems) {
            collateOnWorker(std::move(input), animate);
            return;
        }
    }
    showBuiltRows(input, animate);
}

ListRowBuilder::Input ListViewController::rowInput(const QString &searchString) const
{
    ListRowBuilder::Input input;
    input.mode = m_displayMode;
    input.tracking = m_tracking;
    input.recent = m_recent;
    input.searchString = searchString;
    input.oldRows = liveRows();
    input.owner = const_cast<ListViewController *>(this);
    return input;
}

void ListViewController::showBuiltRows(const ListRowBuilder::Input &input, Animate animate)
{
    setRows(ListRowBuilder::rows(input));
    m_rowsMode = input.mode;
    m_rowsSearchString = input.searchString;
    const float height = heightForTableSourceArray();
    present(animate, height, m_trackNewTimeRecord, true);
}

void ListViewController::collateOnWorker(ListRowBuilder::Input input, Animate animate)
{
    // Matching and collating a hundred thousand items would hold the window for a few tenths of
    // a second: only their texts are read here. The rebuild runs on when the order is in;
    // requests meanwhile wait for it, as for the window's resize.
    QFuture<QList<QList<int>>> collated
        = QtConcurrent::run([offered = ListRowBuilder::offeredTexts(input), searchString = input.searchString] {
              return ListRowBuilder::collate(offered, searchString);
          });
    deliverWorkerResult(collated, this,
        [this, animate, searchString = input.searchString, offeredItems = input.sourceItems](
            const QList<QList<int>> &kept) {
            if (m_displayMode != DisplayMode::Search) {
                // Left meanwhile: the rows of the mode now are built at once.
                m_updateContent = false;
                refreshTableSourceArrayAnimate(std::exchange(m_pendingRequest, std::nullopt).value_or(animate));
                return;
            }
            // An item its source let go of meanwhile may be gone: only those offered now are shown.
            // Those offered since come with the rebuild their source's change asks for.
            ListRowBuilder::Input input = rowInput(searchString);
            ManagedObjectContext *context = mainContext();
            QList<QList<QObject *>> offeredNow;
            for (ListAdditionSource *source : ListAdditionSources::shared()->sources()) {
                if (source->offersItemsInSearch())
                    offeredNow.append(source->searchItems(context));
            }
            QList<QList<int>> shown = kept;
            for (qsizetype source = 0; source < offeredItems.size(); ++source) {
                const QList<QObject *> &items = offeredItems.at(source);
                if (source < offeredNow.size() && offeredNow.at(source) == items)
                    continue;
                const QList<QObject *> none;
                const QList<QObject *> &now = source < offeredNow.size() ? offeredNow.at(source) : none;
                const QSet<QObject *> still(now.cbegin(), now.cend());
                if (source < shown.size())
                    shown[source].removeIf([&](int index) { return !still.contains(items.at(index)); });
            }
            input.sourceItems = offeredItems;
            input.collated = std::move(shown);
            showBuiltRows(input, animate);
        });
}

void ListViewController::rebuildJournal(Animate animate)
{
    // A removal before this rebuild began is what it shows: its row is selected afterwards.
    if (m_rowAfterRemoval)
        m_rebuildRowAfterRemoval = std::exchange(m_rowAfterRemoval, std::nullopt);
    m_currentSelectedObject = tableSelectedItem();
    const QList<QObject *> oldRows = liveRows();
    setRows(m_journal ? m_journal->journalRows(oldRows) : QList<QObject *>());
    m_rowsMode = m_displayMode;
    m_rowsSearchString = m_searchString.value_or(QString());
    // Another report, period or grouping is another journal, entered at its header; the
    // request may have come while another rebuild ran, so it is taken up here.
    const QString identity = m_journal ? m_journal->journalIdentity() : QString();
    if (identity != std::exchange(m_journalIdentity, identity))
        m_showTopAfterRebuild = true;
    m_rebuildShowsTop = std::exchange(m_showTopAfterRebuild, false);
    const float height = heightForTableSourceArray();
    // Journal rows always change one by one when animated; only a start or stop fades them.
    present(animate, height, true, m_trackNewTimeRecord);
}

void ListViewController::present(Animate animate, float height, bool rowByRow, bool fades)
{
    // A table that is to take tens of thousands of rows (a search opened over a large calendar)
    // takes them a slice a turn, its first rows first: each row it takes is connected to it.
    const qsizetype shown = m_model->rowCount();
    if (shown < PresentSliceRows && m_heldRows.size() - shown > PresentSliceRows) {
        growTable(PresentSliceRows, animate, height, rowByRow, fades);
        return;
    }
    presentAll(animate, height, rowByRow, fades);
}

void ListViewController::growTable(qsizetype count, Animate animate, float height, bool rowByRow, bool fades)
{
    // The rows are read anew at each slice: one whose source deleted it meanwhile has left them.
    const QList<QObject *> rows = liveRows();
    if (count >= rows.size()) {
        presentAll(animate, height, rowByRow, fades);
        return;
    }
    using Effect = ListTableModel::RowEffect;
    m_model->updateRows(rows.first(count), Effect::None, Effect::None, Easing::EaseInEaseOut);
    Scheduler::shared()->arm(this, GrowOperation, {}, 0, [this, count, animate, height, rowByRow, fades] {
        growTable(count + PresentSliceRows, animate, height, rowByRow, fades);
    });
}

void ListViewController::presentAll(Animate animate, float height, bool rowByRow, bool fades)
{
    using Effect = ListTableModel::RowEffect;
    // Without fades the rows still change step by step, never by a reset: the selection, the
    // scroll position and the row under the pointer stay with their rows.
    if (animate == Animate::Yes && rowByRow) {
        const Effect effect = fades ? Effect::Fade : Effect::None;
        m_model->updateRows(liveRows(), effect, effect, Easing::EaseInEaseOut,
            [this, height] { resize(height, Animate::Yes, [this] { finishRebuild(); }); });
    } else if (animate == Animate::Yes) {
        m_model->updateRows(liveRows(), Effect::None, Effect::None, Easing::EaseInEaseOut);
        resize(height, Animate::Yes, [this] { finishRebuild(); });
    } else {
        resize(height, Animate::No, [this] {
            m_model->updateRows(liveRows(), Effect::None, Effect::None, Easing::EaseInEaseOut);
            finishRebuild();
        });
    }
    m_trackNewTimeRecord = false;
}

void ListViewController::resize(float height, Animate animate, std::function<void()> completion)
{
    if (m_resize)
        m_resize(height, animate, std::move(completion));
    else
        completion();
}

void ListViewController::schedulePlaceJournalHeader()
{
    Scheduler::shared()->rearm(this, QStringLiteral("placeJournalHeader"), {}, 0, [this] { placeJournalHeader(); });
}

void ListViewController::placeJournalHeader()
{
    if (!m_tableView)
        return;
    QObject *first = m_model->itemAt(0);
    const bool journal
        = m_displayMode == DisplayMode::Journal && ListItemAccess::kind(first) == ListRowKind::JournalHeader;
    QWidget *header = journal && m_journal ? m_journal->headerView(first, m_tableView->viewport()) : nullptr;
    if (m_journalHeaderView && m_journalHeaderView != header)
        m_journalHeaderView->hide();
    m_journalHeaderView = header;
    if (!header)
        return;
    header->setGeometry(m_tableView->visualRect(m_model->index(0)));
    header->show();
    header->raise();
}

void ListViewController::finishRebuild()
{
    m_updateContent = false;
    static const char *const modeNames[] = { "tracking", "journal", "search" };
    qCDebug(lcMainWindow) << "list shows" << m_model->rowCount() << "rows in" << modeNames[int(m_displayMode)]
                          << "mode";
    if (std::exchange(m_rebuildShowsTop, false) && m_tableView && m_rowsMode == DisplayMode::Journal)
        m_tableView->scrollToTop();
    placeJournalHeader();
    const std::optional<int> rowAfterRemoval = std::exchange(m_rebuildRowAfterRemoval, std::nullopt);
    Scheduler::shared()->arm(this, SelectOperation, {}, ReselectSeconds, [this, rowAfterRemoval] {
        // After a removal the row that took the removed one's place is selected.
        if (rowAfterRemoval)
            selectRow(std::min(*rowAfterRemoval, m_model->rowCount() - 1));
        else
            selectCurrentObject();
    });
    updatePopoverPosition();
    dropUnusedOwnRows();
    Q_EMIT rowsRebuilt();
    if (const std::optional<Animate> pending = std::exchange(m_pendingRequest, std::nullopt))
        refreshTableSourceArrayAnimate(*pending);
    if (m_selectWhenCurrent && rowsAreCurrent()) {
        m_selectWhenCurrent = false;
        selectListItem();
    }
}

bool ListViewController::rowsAreCurrent() const
{
    if (m_pendingRequest || m_rowsMode != m_displayMode)
        return false;
    return m_displayMode != DisplayMode::Search || m_rowsSearchString == m_searchString.value_or(QString());
}

void ListViewController::dropUnusedOwnRows()
{
    const QList<QObject *> shown = m_model->rows();
    const QList<QObject *> held = liveRows();
    for (QObject *child : children()) {
        const bool ownRow
            = qobject_cast<PlaceholderItem *>(child) || ListItemAccess::kind(child) == ListRowKind::NewWorkTime;
        if (ownRow && !held.contains(child) && !shown.contains(child) && m_model->rowOfItem(child) < 0
            && !m_model->isFading())
            child->deleteLater();
    }
}

void ListViewController::setRows(const QList<QObject *> &rows)
{
    // Held weakly rather than followed by a connection each: the rows of a search may be a
    // hundred thousand, and connecting and disconnecting each would hold the window.
    m_heldRows.clear();
    m_heldRows.reserve(rows.size());
    for (QObject *row : rows)
        m_heldRows.append(row);
}

QList<QObject *> ListViewController::liveRows() const
{
    QList<QObject *> rows;
    rows.reserve(m_heldRows.size());
    for (const QPointer<QObject> &row : m_heldRows) {
        if (row)
            rows.append(row.data());
    }
    return rows;
}

void ListViewController::refetchTimeRecords()
{
    m_tracking.clear();
    m_recent.clear();
    ListRowBuilder::sortNewestTimeRecords(
        TimeRecordMO::arrayWithNewestTimeRecordsInContext(mainContext(), 0, ListRowBuilder::NewestTimeRecordsCount),
        &m_tracking, &m_recent);
}

float ListViewController::heightForTableSourceArray() const
{
    return ListRowBuilder::heightForRows(liveRows(), m_displayMode);
}

void ListViewController::selectCurrentObject()
{
    if (!m_currentSelectedObject || m_heldRows.isEmpty())
        return;
    const QString identity = ListItemAccess::internalUUID(m_currentSelectedObject);
    if (identity.isEmpty())
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (ListItemAccess::internalUUID(m_model->itemAt(row)) == identity) {
            selectRow(row);
            return;
        }
    }
}

void ListViewController::handleModelChanged(const Notification &notification)
{
    // Before the first display there is nothing to keep current; afterwards even an empty
    // list follows the changes (a source's late answer may fill an empty search).
    if (!m_displayed)
        return;
    QObject *object = notification.object;
    if (m_displayMode != DisplayMode::Search && qobject_cast<AdditionType *>(object))
        return;
    if (auto record = qobject_cast<TimeRecordMO *>(object)) {
        const QString identity = record->internalUUID();
        const QList<QObject *> rows = liveRows();
        const bool shown = std::any_of(rows.cbegin(), rows.cend(), [&identity](const QObject *row) {
            return !identity.isEmpty() && ListItemAccess::internalUUID(row) == identity;
        });
        if (!shown)
            return;
    }
    Scheduler::shared()->rearm(
        this, DebounceOperation, {}, DebounceSeconds, [this] { refreshTableSourceArrayAnimate(Animate::Yes); });
}

QObject *ListViewController::tableSelectedItem() const
{
    return m_model->itemAt(selectedRow());
}

int ListViewController::selectedRow() const
{
    const QModelIndexList selected = m_selection->selectedRows();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void ListViewController::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        m_selection->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row);
    m_selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (m_tableView)
        m_tableView->scrollTo(index);
}

bool ListViewController::selectNextRow(Direction direction)
{
    const int count = int(liveRows().size());
    if (count == 0)
        return false;
    const int row = selectedRow();
    if (row < 0) {
        selectRow(direction == Direction::Down ? 0 : count - 1);
        return true;
    }
    const int next = direction == Direction::Down ? row + 1 : row - 1;
    if (next < 0) {
        m_selection->clearSelection();
        return false;
    }
    selectRow(std::min(next, count - 1));
    return true;
}

void ListViewController::handleSelectionChanged()
{
    QObject *item = tableSelectedItem();
    const ListRowKind kind = ListItemAccess::kind(item);
    if (kind == ListRowKind::NoAddition || kind == ListRowKind::NoTimeRecord) {
        if (m_actions)
            m_actions->setSelectedTableItem(nullptr);
        m_selection->clearSelection();
        return;
    }
    if (m_actions)
        m_actions->setSelectedTableItem(item);
}

void ListViewController::selectListItem(QObject *item)
{
    if (!item && !rowsAreCurrent()) {
        m_selectWhenCurrent = true;
        return;
    }
    if (!item)
        item = tableSelectedItem();
    if (!item) {
        const QList<QObject *> rows = liveRows();
        for (QObject *row : rows) {
            auto record = qobject_cast<TimeRecordMO *>(row);
            if (ListItemAccess::kind(row) != ListRowKind::TimeRecord || !record->counting()) {
                item = row;
                break;
            }
        }
    }
    if (!item || !ListItemAccess::isStartable(item) || !m_actions)
        return;

    if (ListItemAccess::kind(item) == ListRowKind::TimeRecord) {
        auto record = static_cast<TimeRecordMO *>(item);
        switch (record->cState()) {
        case TimeRecordMO::WorkTimeState::Counting:
            m_actions->stopTimeRecord(record, TimeRecordMO::StopMode::User);
            if (m_tracking.size() == 1 && m_tracking.constFirst() == record && m_displayMode == DisplayMode::Tracking)
                animateEmptiedTracking();
            else {
                m_trackNewTimeRecord = true;
                refreshTableSourceArrayAnimate(Animate::Yes);
            }
            return;
        case TimeRecordMO::WorkTimeState::Idle:
            m_actions->resolveIdleTimeRecord(record);
            return;
        default:
            break;
        }
    }

    TimeRecordMO *started = m_actions->startWithItem(item);
    const qsizetype row = liveRows().indexOf(item);
    if (started && row >= 0) {
        QList<QObject *> rows = liveRows();
        rows[row] = started;
        setRows(rows);
    }
    m_trackNewTimeRecord = true;
    m_trackingTimeRecordsNeedRefresh = true;
    if (m_displayMode != DisplayMode::Tracking) {
        Q_EMIT windowDisplayModeRequested(0);
        // Without a window to follow the request, the list returns to tracking itself.
        setDisplayMode(DisplayMode::Tracking);
    } else {
        refreshTableSourceArrayAnimate(Animate::Yes);
    }
}

void ListViewController::animateEmptiedTracking()
{
    // The stopped work-time leaves the tracking section: a placeholder fades in at the top,
    // then out again. It counts as a rebuild, so requests meanwhile wait for its end.
    if (m_updateContent) {
        m_trackNewTimeRecord = true;
        refreshTableSourceArrayAnimate(Animate::Yes);
        return;
    }
    m_updateContent = true;
    auto placeholder = new EmptyTrackingItem(this);
    setRows(QList<QObject *> { placeholder } + liveRows());
    using Effect = ListTableModel::RowEffect;
    QPointer<EmptyTrackingItem> guard(placeholder);
    m_model->updateRows(liveRows(), Effect::Fade, Effect::None, Easing::EaseIn, [this, guard] {
        QList<QObject *> rows = liveRows();
        rows.removeAll(guard.data());
        setRows(rows);
        m_model->updateRows(liveRows(), Effect::None, Effect::Fade, Easing::EaseOut, [this, guard] {
            m_updateContent = false;
            if (guard)
                guard->deleteLater();
            if (const std::optional<Animate> pending = std::exchange(m_pendingRequest, std::nullopt))
                refreshTableSourceArrayAnimate(*pending);
        });
    });
}

void ListViewController::showInfo()
{
    const int row = selectedRow();
    if (row < 0) {
        beep();
        return;
    }
    presentInfoPopoverForRow(row);
}

std::optional<ListItemMenu> ListViewController::menuForSelectedItem() const
{
    QObject *item = tableSelectedItem();
    return item ? ListItemAccess::menuForItem(item) : std::nullopt;
}

void ListViewController::removeListItem()
{
    const int row = selectedRow();
    QObject *item = tableSelectedItem();
    if (!item) {
        beep();
        return;
    }
    if (!ListItemAccess::removalDeletesOutsideData(item)) {
        performRemoval(item, row);
        return;
    }
    confirmDeletion(item, [this, row](QObject *confirmed) { performRemoval(confirmed, row); });
}

void ListViewController::confirmDeletion(QObject *item, std::function<void(QObject *item)> perform)
{
    // A work-time takes along the items of the extensions that remove theirs, named by their
    // titles; an event or a reminder is itself the calendar's.
    const bool workTime = ListItemAccess::kind(item) == ListRowKind::TimeRecord;
    const auto question = [workTime](const QString &title) {
        return workTime ? tr("Delete \"%1\"?").arg(title) : tr("Delete \"%1\" from its calendar?").arg(title);
    };
    QString detail;
    if (auto record = qobject_cast<const TimeRecordMO *>(item)) {
        QStringList extensions = record->extensionsRemovingItems();
        for (QString &title : extensions)
            title = u'"' + title + u'"';
        detail = tr("This also deletes what %1 wrote for it.").arg(QLocale().createSeparatedList(extensions));
    }
    QPointer<QObject> guard(item);
    auto confirmed = [guard, perform = std::move(perform)] {
        if (guard)
            perform(guard);
    };
    const QString title = ListItemAccess::title(item);
    if (m_confirm) {
        m_confirm(detail.isEmpty() ? question(title) : question(title) + u' ' + detail, confirmed);
        return;
    }
    QWidget *window = m_view ? m_view->window() : nullptr;
    auto box
        = new QMessageBox(QMessageBox::Warning, tr("Delete"), QString(), QMessageBox::Cancel | QMessageBox::Ok, window);
    // The sheet hangs within the window: the question on a line of its own, with the title
    // shortened to leave room for the icon and the margins, the consequence below it.
    const int room = std::max(QuestionTitleMinimum, (window ? window->width() : 0) - QuestionAround);
    box->setText(question(box->fontMetrics().elidedText(title, Qt::ElideMiddle, room)));
    box->setInformativeText(detail);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [confirmed](int result) {
        if (result == QMessageBox::Ok)
            confirmed();
    });
    box->open();
}

void ListViewController::performRemoval(QObject *item, int row)
{
    const std::optional<bool> removed = ListItemAccess::removeItem(item);
    if (!removed.value_or(false))
        return;
    // The rows change with the rebuild the removal causes; the selection follows it then.
    m_rowAfterRemoval = row;
    selectRow(std::min(row, m_model->rowCount() - 1));
}

void ListViewController::additionMenuAction(int tag)
{
    const int row = selectedRow();
    QObject *item = tableSelectedItem();
    if (!item) {
        beep();
        return;
    }
    auto perform = [this, row, tag](QObject *target) {
        if (ListItemAccess::additionMenuActionForTag(target, tag).value_or(false))
            selectRow(std::min(row, m_model->rowCount() - 1));
    };
    // An entry that deletes the item outside the program asks first, as the Delete key does.
    if (ListItemAccess::menuTagDeletesOutsideData(item, tag))
        confirmDeletion(item, perform);
    else
        perform(item);
}

void ListViewController::performMenuEntry(const ListItemMenuEntry &entry)
{
    if (entry.type != ListItemMenuEntry::Type::Action)
        return;
    if (entry.action == ListItemActions::selectListItem) {
        if (!tableSelectedItem()) {
            beep();
            return;
        }
        selectListItem();
    } else if (entry.action == ListItemActions::showInfo) {
        showInfo();
    } else if (entry.action == ListItemActions::removeListItem) {
        removeListItem();
    } else if (entry.action == ListItemActions::additionMenuAction) {
        additionMenuAction(entry.tag);
    }
}

void ListViewController::escInTableView()
{
    if (m_displayMode == DisplayMode::Search)
        Q_EMIT windowDisplayModeRequested(0);
}

bool ListViewController::isPopoverShown() const
{
    return m_infoPopover && m_infoPopover->isVisible();
}

void ListViewController::presentInfoPopoverForRow(int row)
{
    if (isPopoverShown() || !m_tableView)
        return;
    QObject *item = m_model->itemAt(row);
    if (!item || !InspectorRegistry::shared()->hasInspector(ListItemAccess::kind(item)))
        return;
    auto popover = new ListInfoPopover(m_tableView);
    QWidget *content = InspectorRegistry::shared()->makeInspector(item, popover);
    if (!content) {
        delete popover;
        return;
    }
    m_currentPopoverItem = item;
    m_infoPopover = popover;
    m_tableView->setAnchorRow(row);
    connect(popover, &ListInfoPopover::aboutToClose, this, [this] {
        if (m_tableView)
            m_tableView->setAnchorRow(-1);
    });
    connect(popover, &ListInfoPopover::closed, this, [this, popover] {
        if (m_infoPopover == popover)
            m_infoPopover = nullptr;
        popover->deleteLater();
    });
    popover->setContent(content);
    popover->showRelativeTo(m_tableView->visualRect(m_model->index(row)).adjusted(10, 0, -10, 0));
}

void ListViewController::closePopover()
{
    if (m_infoPopover)
        m_infoPopover->close();
}

void ListViewController::updatePopoverPosition()
{
    if (!m_infoPopover || !m_currentPopoverItem || !m_tableView)
        return;
    const QString identity = ListItemAccess::internalUUID(m_currentPopoverItem);
    const QMetaObject *kind = m_currentPopoverItem->metaObject();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QObject *item = m_model->itemAt(row);
        if (item && item->metaObject()->inherits(kind) && !identity.isEmpty()
            && ListItemAccess::internalUUID(item) == identity) {
            m_infoPopover->showRelativeTo(m_tableView->visualRect(m_model->index(row)).adjusted(0, 0, 1, -3));
            return;
        }
    }
    m_infoPopover->close();
}
