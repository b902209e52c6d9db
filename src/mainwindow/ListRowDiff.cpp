/*
 * Walks the new rows from top to bottom and pulls each kept row up out of the old rows still
 * waiting below, recording an insert where none waits. Empty lists and an unchanged beginning
 * return early with simple steps. Otherwise a hash gives a row's old index, and the tree of counts
 * turns that into its present position.
 */
#include "mainwindow/ListRowDiff.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Counts of the old rows still pending, by old index.
class PendingCounts {
public:
    explicit PendingCounts(int size)
        : m_tree(size + 1, 0)
    {
        for (int i = 0; i < size; ++i)
            add(i, 1);
    }
    void add(int index, int delta)
    {
        // Slots are one-based, so old index 0 lives in slot 1; from slot 0 the loop would never
        // advance, as 0 & -0 is 0.
        for (int i = index + 1; i < int(m_tree.size()); i += i & -i)
            m_tree[i] += delta;
    }
    // Pending rows before `index`.
    int before(int index) const
    {
        int sum = 0;
        // Before index 6 this adds slots 6 and 4, which cover old rows 4 to 5 and 0 to 3.
        for (int i = index; i > 0; i -= i & -i)
            sum += m_tree[i];
        return sum;
    }

private:
    std::vector<int> m_tree;
};

} // namespace

ListRowDiff ListRowDiff::compute(const QList<QObject *> &oldRows, const QList<QObject *> &newRows)
{
    ListRowDiff diff;
    using Type = Step::Type;
    if (oldRows.isEmpty()) {
        for (int i = 0; i < newRows.size(); ++i)
            diff.steps.append({ Type::Insert, i, i });
        return diff;
    }
    if (newRows.isEmpty()) {
        diff.steps.append({ Type::Remove, 0, int(oldRows.size()) - 1 });
        return diff;
    }

    // The old rows followed by new ones (a table that grows a slice at a time): no row moves.
    if (newRows.size() >= oldRows.size() && std::equal(oldRows.cbegin(), oldRows.cend(), newRows.cbegin())) {
        diff.steps.reserve(newRows.size());
        diff.keptRows.reserve(oldRows.size());
        for (int i = 0; i < oldRows.size(); ++i) {
            diff.steps.append({ Type::Move, i, i });
            diff.keptRows.append(i);
        }
        for (int i = int(oldRows.size()); i < newRows.size(); ++i)
            diff.steps.append({ Type::Insert, i, i });
        return diff;
    }

    QHash<const QObject *, int> oldIndex;
    oldIndex.reserve(oldRows.size());
    // Going backwards lets the first of several equal pointers win, because a later insert
    // overwrites the index.
    for (int i = oldRows.size() - 1; i >= 0; --i)
        oldIndex.insert(oldRows.at(i), i);
    std::vector<bool> pending(oldRows.size(), true);
    PendingCounts counts(int(oldRows.size()));
    int pendingLeft = int(oldRows.size());

    for (int i = 0; i < newRows.size(); ++i) {
        const auto found = oldIndex.constFind(newRows.at(i));
        // A pointer repeated in the new rows finds its old row already taken and becomes an
        // insertion.
        if (found == oldIndex.cend() || !pending[found.value()]) {
            diff.steps.append({ Type::Insert, i, i });
            continue;
        }
        const int old = found.value();
        // From A B C to C A, C moves from 0 + 2 to 0, A stays at 1, and B goes in the removal of 2
        // to 2.
        const int from = i + counts.before(old);
        diff.steps.append({ Type::Move, from, i });
        diff.keptRows.append(i);
        pending[old] = false;
        counts.add(old, -1);
        --pendingLeft;
    }
    if (pendingLeft > 0)
        diff.steps.append({ Type::Remove, int(newRows.size()), int(newRows.size()) + pendingLeft - 1 });
    return diff;
}
