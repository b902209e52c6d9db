/*
 * Keeps the list's rows as entries that pair an item pointer with its paint state, and turns each
 * new list of items into the insert, move and remove signals a view needs. Every change of rows
 * first ends a running fade, then alters the entries, then decides anew whether the one-second
 * tick is needed. Faded-out rows stay among the entries, marked as leaving, until the animation's
 * end removes them. Signals from the items feed a second path: running durations repaint at once
 * under a narrow role, while other changes collect in a set that one deferred call repaints. Both
 * paths share the entries, so an item's connections must last as long as it has a row.
 */
#include "mainwindow/ListTableModel.h"

#include "mainwindow/ListItemAccess.h"
#include "mainwindow/ListRowDiff.h"
#include "mainwindow/MNewWorkTime.h"
#include "model/TimeRecordGroupItem.h"
#include "model/TimeRecordMO.h"
#include "platform/Scheduler.h"
#include "platform/objectstore/ManagedObject.h"
#include "widgets/Animation.h"

#include <QSize>

namespace {
const QString FadeKey = QStringLiteral("rowFade");
const QString RepaintOperation = QStringLiteral("repaintChangedItems");
const QString TickOperation = QStringLiteral("tick");
constexpr double TickSeconds = 1.0;

// Items of another kind fail the cast and count as not running, and so does null.
bool isCounting(const QObject *item)
{
    auto record = qobject_cast<const TimeRecordMO *>(item);
    return record && record->counting();
}

// True when `rows` is `current` with some rows left out, in the same order.
bool isSubsequence(const QList<QObject *> &rows, const QList<QObject *> &current)
{
    // One pass suffices, since each match moves on to the next wanted row. With current A B C D,
    // the rows B D bring i to 2, which is their size, while D B stops at 1 and fails.
    qsizetype i = 0;
    for (const QObject *item : current) {
        if (i < rows.size() && rows.at(i) == item)
            ++i;
    }
    return i == rows.size();
}
} // namespace

ListTableModel::ListTableModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

ListTableModel::~ListTableModel()
{
    // A fade cut short by the model's end must not touch the rows any more.
    m_destroying = true;
    // The waiting callback is dropped here, not run: stopping the animation may still report its
    // end, and whoever set the callback should not be called from a half-destroyed model.
    m_fadeDone = nullptr;
    Animation::stopAll(this);
    Scheduler::shared()->cancelAll(this);
}

QList<QObject *> ListTableModel::rows() const
{
    QList<QObject *> rows;
    rows.reserve(m_entries.size());
    for (const Entry &entry : m_entries) {
        if (!entry.leaving)
            rows.append(entry.item);
    }
    return rows;
}

QObject *ListTableModel::itemAt(int row) const
{
    if (row < 0 || row >= m_entries.size() || m_entries.at(row).leaving)
        return nullptr;
    return m_entries.at(row).item;
}

int ListTableModel::rowOfItem(const QObject *item) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).item == item && !m_entries.at(i).leaving)
            return i;
    }
    return -1;
}

void ListTableModel::setRows(const QList<QObject *> &rows)
{
    // This comes before the reset opens, because ending the fade removes rows with signals of
    // their own and runs the earlier update's callback.
    finishFade();
    beginResetModel();
    // Items that come back in the new list lose their connections here too and regain them from
    // watch() below.
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.item)
            disconnect(entry.item, nullptr, this, nullptr);
    }
    m_entries.clear();
    m_entries.reserve(rows.size());
    for (QObject *item : rows) {
        m_entries.append(entryFor(item, false));
        watch(item);
    }
    endResetModel();
    updateTicking();
}

void ListTableModel::updateRows(const QList<QObject *> &rows, RowEffect insertEffect, RowEffect removeEffect,
    Easing easing, std::function<void()> done)
{
    // Once the old fade is over no entry is leaving, so rows() matches the entries index by index.
    // The diff's row numbers depend on that.
    finishFade();
    const bool fadeIn = insertEffect == RowEffect::Fade;
    const bool fadeOut = removeEffect == RowEffect::Fade;
    const QList<QObject *> current = this->rows();
    // The strict size test sends an unchanged list to the diff, which can still repaint its kept
    // rows.
    if (fadeOut && rows.size() < current.size() && isSubsequence(rows, current)) {
        // Rows only leave: they fade where they stand.
        qsizetype next = 0;
        // With entries A B C D and rows A C, next goes to 1 at A and to 2 at C, while B and D are
        // marked as leaving. Of a duplicate that drops to one, the first row stays.
        for (Entry &entry : m_entries) {
            if (next < rows.size() && entry.item == rows.at(next))
                ++next;
            else
                entry.leaving = true;
        }
    } else {
        applyDiff(ListRowDiff::compute(current, rows), rows, fadeIn, fadeOut);
    }
    updateTicking();
    startFade(easing, std::move(done));
}

void ListTableModel::applyDiff(const ListRowDiff &diff, const QList<QObject *> &rows, bool fadeIn, bool fadeOut)
{
    using Type = ListRowDiff::Step::Type;
    const QList<ListRowDiff::Step> &steps = diff.steps;
    // The steps apply in order, each to the table as the ones before it left it, so they cannot be
    // reordered or batched freely.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const ListRowDiff::Step &step = steps.at(i);
        switch (step.type) {
        case Type::Insert: {
            // A run of rows inserted one after the other goes in at once: a search may bring a
            // hundred thousand rows, and the view takes each insertion on its own.
            qsizetype last = i;
            // Inserts at 3, 4, 5 and 9 give one run from 3 to 5, and 9 starts the next. The row
            // numbers index the target list as well as the table.
            while (last + 1 < steps.size() && steps.at(last + 1).type == Type::Insert
                && steps.at(last + 1).row == steps.at(last).row + 1)
                ++last;
            const int first = step.row;
            const int end = steps.at(last).row;
            QList<Entry> inserted;
            inserted.reserve(end - first + 1);
            for (int row = first; row <= end; ++row)
                inserted.append(entryFor(rows.at(row), fadeIn));
            beginInsertRows({}, first, end);
            // Joining the three parts builds the list once, where inserting entry by entry would
            // shift the tail for each new row.
            if (first == m_entries.size())
                m_entries.append(std::move(inserted));
            else
                m_entries = m_entries.first(first) + inserted + m_entries.sliced(first);
            for (int row = first; row <= end; ++row)
                watch(rows.at(row));
            endInsertRows();
            // The loop's own increment then goes on to the step after the run.
            i = last;
            break;
        }
        case Type::Move:
            if (step.row != step.to) {
                beginMoveRows({}, step.row, step.row, {}, step.to);
                m_entries.move(step.row, step.to);
                endMoveRows();
            }
            break;
        case Type::Remove:
            // Marking shifts no row and keeps the items connected; endFade() does the real removal
            // and the disconnecting.
            if (fadeOut) {
                for (int i = step.row; i <= step.to; ++i)
                    m_entries[i].leaving = true;
            } else {
                // The items are noted first, since their entries are gone after the removal and
                // the disconnecting below still needs them.
                QList<QObject *> removed;
                for (int i = step.row; i <= step.to; ++i)
                    removed.append(m_entries.at(i).item);
                removeEntries(step.row, step.to);
                // Asked of the rows left once, not for each row removed: a search may drop a
                // hundred thousand rows of as many.
                QSet<const QObject *> left;
                left.reserve(m_entries.size());
                for (const Entry &entry : std::as_const(m_entries))
                    left.insert(entry.item);
                // An item that has another row keeps its connections, as they serve all its rows
                // together.
                for (QObject *item : std::as_const(removed)) {
                    if (item && !left.contains(item))
                        disconnect(item, nullptr, this, nullptr);
                }
            }
            break;
        }
    }
    // Repaints wait until all steps are done, because their indexes are looked up in the table as
    // it stands now.
    reloadRows(diff.keptRows);
}

ListTableModel::Entry ListTableModel::entryFor(QObject *item, bool fadeIn)
{
    // A row that fades in starts at opacity 0, so it does not flash up before the animation's
    // first value. Height and kind are worked out once here and not asked of the item again.
    return { item, fadeIn ? 0.0 : 1.0, fadeIn, false, ListRowBuilder::rowHeight(item),
        qobject_cast<const TimeRecordMO *>(item) != nullptr };
}

void ListTableModel::startFade(Easing easing, std::function<void()> done)
{
    const bool fading = std::any_of(
        m_entries.cbegin(), m_entries.cend(), [](const Entry &entry) { return entry.entering || entry.leaving; });
    // With nothing marked no animation starts, so the callback must run here or it would not run
    // at all.
    if (!fading) {
        if (done)
            done();
        return;
    }
    m_fadeDone = std::move(done);
    Animation::animateValue(
        this, FadeKey, 0.0, 1.0, Animation::defaultDuration, easing,
        [this](const QVariant &value) {
            const double progress = value.toDouble();
            for (int i = 0; i < m_entries.size(); ++i) {
                Entry &entry = m_entries[i];
                if (entry.entering || entry.leaving) {
                    // One animation drives both directions: at progress 0.25 an entering row has
                    // opacity 0.25 and a leaving one 0.75.
                    entry.opacity = entry.entering ? progress : 1.0 - progress;
                    const QModelIndex changed = index(i);
                    Q_EMIT dataChanged(changed, changed, { OpacityRole });
                }
            }
        },
        [this](AnimationEnd) { endFade(); }, this);
}

void ListTableModel::finishFade()
{
    if (Animation::isAnimating(this, FadeKey))
        Animation::finish(this, FadeKey);
}

bool ListTableModel::isFading() const
{
    return Animation::isAnimating(this, FadeKey);
}

void ListTableModel::endFade()
{
    if (m_destroying)
        return;
    // Going backwards keeps the indexes still to be visited valid: with rows 1 and 3 leaving, 3
    // goes first and 1 has not moved.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        if (m_entries.at(i).leaving) {
            QObject *item = m_entries.at(i).item;
            removeEntries(i, i);
            // This must follow the removal, or the row's own entry would count as still showing
            // the item.
            unwatch(item);
        }
    }
    for (int i = 0; i < m_entries.size(); ++i) {
        Entry &entry = m_entries[i];
        if (entry.entering) {
            entry.entering = false;
            entry.opacity = 1.0;
            const QModelIndex changed = index(i);
            Q_EMIT dataChanged(changed, changed, { OpacityRole });
        }
    }
    // The member is emptied before the call, so the callback runs once and may itself start an
    // update that stores a new one.
    if (auto done = std::exchange(m_fadeDone, nullptr))
        done();
}

void ListTableModel::reloadRows(const QList<int> &rows)
{
    // Rows that follow one another repaint as one range.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int first = rows.at(i);
        if (first < 0 || first >= m_entries.size())
            continue;
        int last = first;
        // Rows 2, 3, 4, 7 give the ranges 2 to 4 and 7 alone. Only ascending neighbours are
        // joined; an index outside the table is skipped above.
        while (i + 1 < rows.size() && rows.at(i + 1) == last + 1 && last + 1 < m_entries.size()) {
            ++last;
            ++i;
        }
        Q_EMIT dataChanged(index(first), index(last));
    }
}

int ListTableModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which is a row, has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ListTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return ListItemAccess::listTitle(entry.item);
    case Qt::ToolTipRole: {
        const QString tip = ListItemAccess::toolTip(entry.item);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::SizeHintRole:
        return QSize(0, int(entry.height));
    case ItemRole:
        return QVariant::fromValue(entry.item);
    case OpacityRole:
        return entry.opacity;
    case LeavingRole:
        return entry.leaving;
    case TopOfGroupRole: {
        if (entry.leaving)
            return false;
        const int row = index.row();
        // In the journal, groups start at row 1 and row 0 is never a top.
        const int first = m_mode == ListRowBuilder::DisplayMode::Journal ? 1 : 0;
        if (row < first)
            return false;
        if (row == first)
            return true;
        // A group begins where this text differs from the row above: x, x, y gives true, false,
        // true when counting starts at row 0.
        return ListItemAccess::subText1(entry.item) != ListItemAccess::subText1(m_entries.at(row - 1).item);
    }
    default:
        return {};
    }
}

Qt::ItemFlags ListTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return Qt::NoItemFlags;
    const Entry &entry = m_entries.at(index.row());
    // Without the selectable flag the row can be neither chosen nor given a menu while it fades.
    if (entry.leaving)
        return Qt::NoItemFlags;
    if (!ListItemAccess::isSelectable(entry.item))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ListTableModel::watch(QObject *item)
{
    if (!item)
        return;
    // Unique connections let an item that has several rows, or is watched again, report each
    // change once. Qt supports this only for member function slots, so a lambda would not do here.
    connect(item, &QObject::destroyed, this, &ListTableModel::handleItemDestroyed, Qt::UniqueConnection);
    if (auto object = qobject_cast<ManagedObject *>(item))
        connect(object, &ManagedObject::valueChanged, this, &ListTableModel::handleItemChanged, Qt::UniqueConnection);
    else if (auto proposal = qobject_cast<MNewWorkTime *>(item))
        connect(proposal, &MNewWorkTime::valueChanged, this, &ListTableModel::handleItemChanged, Qt::UniqueConnection);
    else if (auto group = qobject_cast<TimeRecordGroupItem *>(item))
        connect(
            group, &TimeRecordGroupItem::valueChanged, this, &ListTableModel::handleItemChanged, Qt::UniqueConnection);
}

void ListTableModel::unwatch(QObject *item)
{
    if (!item)
        return;
    const bool stillShown
        = std::any_of(m_entries.cbegin(), m_entries.cend(), [item](const Entry &entry) { return entry.item == item; });
    if (!stillShown)
        disconnect(item, nullptr, this, nullptr);
}

void ListTableModel::handleItemChanged(const QString &key)
{
    // The keys a running second changes; any other change repaints the whole row.
    static const QSet<QString> tickingKeys { QStringLiteral("cDuration"), QStringLiteral("duration"),
        QStringLiteral("durationHours"), QStringLiteral("durationMinutes"), QStringLiteral("endDate"),
        QStringLiteral("endDateDateString"), QStringLiteral("subText3"), QStringLiteral("widthTick"),
        QStringLiteral("endTick"), QStringLiteral("revenue"), QStringLiteral("revenueString"),
        QStringLiteral("durationHMSString"), QStringLiteral("fromToTimeString"), QStringLiteral("startDateMax"),
        QStringLiteral("endDateMin"), QStringLiteral("startDateModeImage"), QStringLiteral("endDateModeImage") };
    // A work-time tells each derived key apart; the row repaints once for all of them.
    QObject *item = sender();
    if (tickingKeys.contains(key)) {
        // A record's second begins with its stored duration, and its derived keys follow in
        // the same burst: the row is marked once, with no later call to forget it again.
        const bool record = qobject_cast<ManagedObject *>(item) != nullptr;
        if (record && key != QLatin1String("cDuration"))
            return;
        // Of other rows, the first key of a second has done the work for the rest.
        if (!record && m_tickedItems.contains(item))
            return;
        if (!record)
            m_tickedItems.insert(item);
        // Marked at once, so that the window paints it in one pass with the counter.
        const bool shown = !m_changedItems.contains(item) && repaintTickingItem(item);
        // The engine moved the duration: the list's own second waits for the next one, so that
        // a running row is not painted twice a second. A running work-time's row that stays
        // keeps the list ticking, known without looking at every row again.
        Scheduler *scheduler = Scheduler::shared();
        if (record && shown && isCounting(item)) {
            if (!scheduler->restartRepeating(this, TickOperation))
                startTicking();
        } else {
            // Cancelling first makes updateTicking() start a fresh full second if some row still
            // counts.
            scheduler->cancel(this, TickOperation);
            updateTicking();
        }
    } else {
        // Being a set, this takes a burst of keys from one item as a single repaint. The change
        // may also have started or stopped the item's counting, hence the check that follows.
        m_changedItems.insert(item);
        updateTicking();
    }
    // One zero-delay call serves all items gathered until it runs. It is needed for ticked items
    // alone too, because it empties their set and so lets the next second through.
    if ((!m_changedItems.isEmpty() || !m_tickedItems.isEmpty())
        && !Scheduler::shared()->isArmed(this, RepaintOperation))
        Scheduler::shared()->arm(this, RepaintOperation, {}, 0, [this] { repaintChangedItems(); });
}

void ListTableModel::updateTicking()
{
    // The running durations move every second, whether or not the engine re-sets them.
    const bool counting = std::any_of(m_entries.cbegin(), m_entries.cend(),
        [](const Entry &entry) { return entry.record && !entry.leaving && isCounting(entry.item); });
    if (!counting)
        Scheduler::shared()->cancel(this, TickOperation);
    else if (!Scheduler::shared()->isArmed(this, TickOperation))
        startTicking();
}

void ListTableModel::startTicking()
{
    Scheduler::shared()->startRepeating(this, TickOperation, {}, TickSeconds, [this] {
        // Rows are looked up afresh at each tick, so insertions and removals in between need no
        // bookkeeping here.
        for (int row = 0; row < m_entries.size(); ++row) {
            const Entry &entry = m_entries.at(row);
            if (entry.record && !entry.leaving && isCounting(entry.item))
                Q_EMIT dataChanged(index(row), index(row), { TickingRole });
        }
    });
}

void ListTableModel::repaintChangedItems()
{
    // The ticked rows were marked as their second came; a changed row repaints whole.
    m_tickedItems.clear();
    // The set is emptied before any signal goes out, so a change that arrives meanwhile is kept
    // for the next repaint.
    const QSet<const QObject *> changed = std::exchange(m_changedItems, {});
    for (int row = 0; row < m_entries.size(); ++row) {
        if (changed.contains(m_entries.at(row).item))
            Q_EMIT dataChanged(index(row), index(row));
    }
}

bool ListTableModel::repaintTickingItem(const QObject *item)
{
    bool staying = false;
    for (int row = 0; row < m_entries.size(); ++row) {
        const Entry &entry = m_entries.at(row);
        // The search goes on after a match, since an item may have several rows. A leaving row is
        // repainted too but does not count as staying.
        if (entry.item == item) {
            staying = staying || !entry.leaving;
            Q_EMIT dataChanged(index(row), index(row), { TickingRole });
        }
    }
    return staying;
}

void ListTableModel::handleItemDestroyed(QObject *item)
{
    // The item is already being destroyed, so its pointer is only compared here. Its connections
    // end with it and need no unwatch().
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        if (m_entries.at(i).item == item)
            removeEntries(i, i);
    }
}

void ListTableModel::removeEntries(int first, int last)
{
    // The former value is restored afterwards, so a removal nested in another does not clear the
    // flag early. The view reads it when the current row changes during the removal.
    const bool removing = std::exchange(m_removingRows, true);
    beginRemoveRows({}, first, last);
    // Both ends are included, so 3 to 5 removes three entries.
    m_entries.remove(first, last - first + 1);
    endRemoveRows();
    m_removingRows = removing;
}
