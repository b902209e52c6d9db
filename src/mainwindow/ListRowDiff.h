#pragma once

#include <QList>
#include <QObject>

// The steps that turn the old rows of a table into the new ones: insertions, moves of the rows
// that stay, and removals, with rows matched by identity. Applied in order, each step sees the
// first i new rows followed by the old rows still pending, in their old order; the rows left
// over stand at the end and go in one removal. Runs in O(n log n) (a hash lookup per row and a
// Fenwick tree for the pending positions).
class ListRowDiff {
public:
    struct Step {
        enum class Type { Insert, Move, Remove };
        Type type = Type::Insert;
        // Insert: the row inserted. Move: from `row` to `to` (never downwards). Remove: rows
        // `row` to `to`, both included.
        int row = 0;
        int to = 0;
        friend bool operator==(const Step &, const Step &) = default;
    };

    static ListRowDiff compute(const QList<QObject *> &oldRows, const QList<QObject *> &newRows);

    QList<Step> steps;
    // New-row indexes of the rows that stayed (moved or not).
    QList<int> keptRows;
    bool isEmpty() const { return steps.isEmpty() && keptRows.isEmpty(); }
};
