#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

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
        // Search mode, when collate() has run over these `sourceItems`: for each source, the
        // indexes of the items it kept, in their order. Matched and collated here when absent.
        std::optional<QList<QList<int>>> collated;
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

    // What a search reads of one source's items, taken on the main thread so that matching and
    // collating them can run on any thread.
    struct OfferedTexts {
        // Empty when every item matches (no search words).
        QStringList searchTexts;
        QStringList sortTexts;
        // Items of an addition with a listed running or idle work-time: the list has them already.
        // Empty when there are none.
        QList<bool> counted;
    };
    static QList<OfferedTexts> offeredTexts(const Input &input);
    // For each source, the indexes of the items that hold every word of `searchString` and are
    // not counted, in collated order. Safe on any thread.
    static QList<QList<int>> collate(const QList<OfferedTexts> &offered, const QString &searchString);

    // The words of a search text: split at every space, empty words dropped.
    static QStringList searchWords(const QString &searchString);
    // True when `text` holds every word, ignoring case and diacritics.
    static bool matchesAllWords(const QString &text, const QStringList &words);

    static double rowHeight(const QObject *item);
    static float heightForRows(const QList<QObject *> &rows, DisplayMode mode);
    // The caption shows on the first row after the header and where it changes.
    static bool topOfGroup(const QList<QObject *> &rows, int row, DisplayMode mode);
};
