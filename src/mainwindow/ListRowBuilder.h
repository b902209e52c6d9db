#pragma once

#include <QList>
#include <QObject>
#include <QString>

class TimeRecordMO;

// The row sets of the main list, built without widgets: which rows the tracking and search
// modes show, their heights, group captions and the list height asked of the window.
class ListRowBuilder {
public:
    // The list's modes: the running and recent work-times, a report's journal, a search.
    enum class DisplayMode { Tracking = 0, Journal = 1, Search = 2 };

    static constexpr int NewestTimeRecordsCount = 5;
    // A search text of more UTF-16 units than this proposes a new work-time.
    static constexpr int ProposalMinimumLength = 4;
    static constexpr double RowHeight = 38;
    // The journal header: its texts above the 40-point date strip.
    static constexpr double JournalHeaderHeight = 64;
    static constexpr double NoAdditionHeight = 160;
    static constexpr double NoTimeRecordHeight = 226;
    static constexpr double ListHeightPerRow = 40;
    static constexpr double JournalMinimumHeight = 300;

    static QString trackingCaption();
    static QString idleCaption();
    static QString recentCaption();

    // What a rebuild starts from. The builder does not own any of it.
    struct Input {
        DisplayMode mode = DisplayMode::Tracking;
        // The running and idle work-times, then the stopped ones, each newest first.
        QList<TimeRecordMO *> tracking;
        QList<TimeRecordMO *> recent;
        // Search mode: the items of each activated source, in source order.
        QList<QList<QObject *>> sourceItems;
        QString searchString;
        // The rows before the rebuild (the proposal is taken over from them).
        QList<QObject *> oldRows;
        // Owner of the rows the builder makes.
        QObject *owner = nullptr;
    };

    // Splits the newest work-times into running-or-idle and stopped ones and sets their captions.
    static void sortNewestTimeRecords(
        const QList<TimeRecordMO *> &newest, QList<TimeRecordMO *> *tracking, QList<TimeRecordMO *> *recent);
    // The rows of the tracking or search mode.
    static QList<QObject *> rows(const Input &input);

    // The words of a search text: split at every space, empty words dropped.
    static QStringList searchWords(const QString &searchString);
    // True when `text` holds every word, ignoring case and diacritics.
    static bool matchesAllWords(const QString &text, const QStringList &words);
    // Sorted by sort string, ascending, localized comparison.
    static QList<QObject *> sortedItems(QList<QObject *> items);

    static double rowHeight(const QObject *item);
    static float heightForRows(const QList<QObject *> &rows, DisplayMode mode);
    // The caption shows on the first row after the header and where it changes.
    static bool topOfGroup(const QList<QObject *> &rows, int row, DisplayMode mode);
};
