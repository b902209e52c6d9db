#pragma once

#include "services/DateCalendar.h"
#include "services/DateSelectorEntry.h"

#include <QDateTime>
#include <QList>

// The period lists of the journal header's date strip: one entry per day, week, month or year
// from the first period of 2015 up to the current one, padded by three blank entries at each
// end. The kept lists follow the clock: one is rebuilt when the current period is no longer
// the one it was made in, so a program that runs for days still offers today.
class DateSelectorLists {
public:
    // `mode` is a report period: 1 day, 2 week, 3 month, 4 year; any other gives an empty list.
    // Up to the period of `now`, the clock's time when invalid. With a calendar and a time
    // given, it may run on any thread.
    static QList<DateSelectorEntry> dateSelectorArrayForMode(
        int mode, const DateCalendar &calendar = {}, const QDateTime &now = {});

    // The lists of all four modes, each with the start of the period it was made in.
    struct Made {
        QList<DateSelectorEntry> entries[4];
        QDateTime periods[4];
    };
    // Made in `calendar` as of `now`; any thread. Give it a calendar whose locale and zone are
    // spelled out (not the user's looked up afresh), so that it computes as the asking thread meant.
    static Made makeAll(const DateCalendar &calendar, const QDateTime &now);
    // Keeps lists made elsewhere; one whose period has passed meanwhile is remade when asked for.
    void adopt(const Made &made);

    QList<DateSelectorEntry> daySeletorArray() { return seletorArrayForMode(1); }
    QList<DateSelectorEntry> weekSeletorArray() { return seletorArrayForMode(2); }
    QList<DateSelectorEntry> monthSeletorArray() { return seletorArrayForMode(3); }
    QList<DateSelectorEntry> yearSeletorArray() { return seletorArrayForMode(4); }
    // The kept list of a mode, made or remade as needed.
    QList<DateSelectorEntry> seletorArrayForMode(int mode);

    static constexpr int BlankEntryCount = 3;

private:
    struct KeptList {
        QList<DateSelectorEntry> entries;
        QDateTime period; // start of the period that was current when the list was made
    };
    KeptList m_lists[4];
};
