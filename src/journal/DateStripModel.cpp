/*
 * Mediates between the strip's entries and selection and those of the report. Synchronising reads
 * the report and answers what the widget has to change; applying goes the other way and writes the
 * strip's selection to the report. Both compare first, so a selection that already agrees causes
 * no work.
 */
#include "journal/DateStripModel.h"

#include "model/ReportMO.h"

#include <algorithm>

void DateStripModel::setSelection(const QList<int> &selection)
{
    QList<int> kept;
    for (int index : selection) {
        if (isSelectable(index))
            kept.append(index);
    }
    std::sort(kept.begin(), kept.end());
    // Only neighbouring repeats are removed, hence the sort before it: 4, 2, 4 becomes 2, 4.
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    m_selection = kept;
}

bool DateStripModel::isSelectable(int index) const
{
    return index >= 0 && index < m_entries.size() && m_entries.at(index).isSelectable();
}

DateStripModel::Synchronisation DateStripModel::synchronise(ReportMO *report)
{
    Synchronisation result;
    if (!report)
        return result;
    const QList<DateSelectorEntry> list = report->dateSelectorArray();
    if (m_entries.isEmpty() || m_entries.size() != list.size()) {
        m_entries = list;
        result.contentReplaced = true;
        // A selection of the old list means nothing in the new one.
        m_selection.clear();
    }
    // A custom range has no list; nothing to select or position.
    if (m_entries.isEmpty())
        return result;
    QList<int> target = report->dateSelectorIndex();
    target.erase(
        std::remove_if(target.begin(), target.end(), [this](int i) { return !isSelectable(i); }), target.end());
    // The target is only reported; the strip's own selection stays as it is until setSelection()
    // is called with it.
    result.selection = target;
    if (target.isEmpty())
        return result;
    if (m_selection == target)
        return result;
    // After a replaced list the selection is empty, so any target left over counts as a change.
    result.selectionChanges = true;
    result.positionIndex = target.first();
    return result;
}

int DateStripModel::offsetForIndex(int index)
{
    // Entry 10 gives (10 - 3) * 44 = 308; entries 0 to 3 all give 0.
    return std::max(0, (index - LeadingItems) * ItemWidth);
}

int DateStripModel::applySelection(ReportMO *report) const
{
    if (!report || m_selection.isEmpty())
        return -1;
    // Lists are compared in order; the strip's side is sorted.
    if (report->dateSelectorIndex() == m_selection)
        return -1;
    report->setDateSelectorIndex(m_selection);
    return m_selection.first();
}
