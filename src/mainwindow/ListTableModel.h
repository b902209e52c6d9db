#pragma once

#include "mainwindow/ListRowBuilder.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

#include <functional>

enum class Easing;

// The rows of the main list's table. Changes arrive as a full reset or as a row-by-row update
// (insertions, moves, removals by identity); an update can fade its inserted rows in and its
// removed rows out, which the delegate paints from the row's opacity. Removed rows stay at the
// end of the table, unselectable, until their fade has ended. A work-time row repaints alone
// when the work-time changes (its running duration every second).
class ListTableModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        ItemRole = Qt::UserRole + 1, // QObject *
        OpacityRole, // double, 0...1
        TopOfGroupRole, // bool
        LeavingRole, // bool: a removed row fading out
        // Only in dataChanged: a running second moved the row's duration and day bar, nothing else.
        TickingRole,
    };
    enum class RowEffect { None, Fade };

    explicit ListTableModel(QObject *parent = nullptr);
    ~ListTableModel() override;

    ListRowBuilder::DisplayMode displayMode() const { return m_mode; }
    void setDisplayMode(ListRowBuilder::DisplayMode mode) { m_mode = mode; }

    // The rows, without those fading out.
    QList<QObject *> rows() const;
    // The item of a table row; null beyond the rows and for a row fading out.
    QObject *itemAt(int row) const;
    // The first table row of the item, -1 for none.
    int rowOfItem(const QObject *item) const;

    // Replaces every row at once (a reload).
    void setRows(const QList<QObject *> &rows);
    // Moves the table to `rows` step by step. `done` runs exactly once, when the fades have
    // ended or have been cut short by the next change (at once without effects).
    void updateRows(const QList<QObject *> &rows, RowEffect insertEffect, RowEffect removeEffect, Easing easing,
        std::function<void()> done = {});
    // Ends a running fade now.
    void finishFade();
    bool isFading() const;
    // Repaints rows (a reload of their cells).
    void reloadRows(const QList<int> &rows);
    // True while rows leave the table: a current row that goes is replaced by a neighbour then,
    // which is no move of the user's.
    bool isRemovingRows() const { return m_removingRows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Entry {
        QObject *item = nullptr;
        double opacity = 1.0;
        bool entering = false;
        bool leaving = false;
        // The row's height, which its kind decides: laying out a hundred thousand rows asks
        // for each one's.
        double height = ListRowBuilder::RowHeight;
        // A work-time's row, whose duration may run.
        bool record = false;
    };

    static Entry entryFor(QObject *item, bool fadeIn);

    void applyDiff(const class ListRowDiff &diff, const QList<QObject *> &rows, bool fadeIn, bool fadeOut);
    void startFade(Easing easing, std::function<void()> done);
    void repaintChangedItems();
    // Answers whether the item has a row that is not fading out.
    bool repaintTickingItem(const QObject *item);
    void updateTicking();
    // Starts the list's own second; the caller knows it is not running.
    void startTicking();
    void watch(QObject *item);
    void unwatch(QObject *item);
    void handleItemChanged(const QString &key);
    void handleItemDestroyed(QObject *item);
    void endFade();
    // Removes the entries `first` to `last`, both included, as one removal of rows.
    void removeEntries(int first, int last);

    QList<Entry> m_entries;
    ListRowBuilder::DisplayMode m_mode = ListRowBuilder::DisplayMode::Tracking;
    std::function<void()> m_fadeDone;
    QSet<const QObject *> m_changedItems;
    QSet<const QObject *> m_tickedItems;
    bool m_destroying = false;
    bool m_removingRows = false;
};
