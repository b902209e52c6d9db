#pragma once

#include "services/DateSelectorEntry.h"

#include <QList>

class ReportMO;

// The state of the journal header's date strip apart from its widget: the entries it shows,
// its selection, where it scrolls to, and what a pick does to the report.
class DateStripModel {
public:
    static constexpr int ItemWidth = 44;
    static constexpr int ItemHeight = 40;
    // Entries left of the selected one when the strip is positioned.
    static constexpr int LeadingItems = 3;

    struct Synchronisation {
        bool contentReplaced = false; // positioning jumps instead of gliding
        bool selectionChanges = false; // false: the strip already shows the report's range
        QList<int> selection; // the report's selection
        int positionIndex = -1; // the entry to position on; -1 for none
    };

    QList<DateSelectorEntry> entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    QList<int> selection() const { return m_selection; }
    // Keeps only real entries of the list, sorted and without repeats.
    void setSelection(const QList<int> &selection);
    int firstSelected() const { return m_selection.isEmpty() ? -1 : m_selection.first(); }
    bool isSelectable(int index) const;

    // Brings the strip to the report's list and range. The content counts as current when it
    // holds as many entries as the report's list.
    Synchronisation synchronise(ReportMO *report);
    // The scroll offset that puts entry `index` fourth from the left; never below 0.
    static int offsetForIndex(int index);

    // Applies the strip's selection to the report: only a non-empty selection of real entries
    // that differs from the report's. Answers the entry to glide to, or -1 when nothing changed.
    int applySelection(ReportMO *report) const;

private:
    QList<DateSelectorEntry> m_entries;
    QList<int> m_selection;
};
