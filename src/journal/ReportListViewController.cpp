/*
 * Keeps the ordered list of saved reports behind the panel and carries out its additions, removals
 * and selection. Row numbers refer to the list of reports still alive, which is built afresh on
 * each request. Adding and removing take the same path: change the list, renumber the positions,
 * save, announce the rows, then select a row. Selecting is what ties the panel to the journal,
 * since it hands the report over as the current one and refreshes. The view is made on first use,
 * and the reports are loaded with it.
 */
#include "journal/ReportListViewController.h"

#include "journal/JournalListInterface.h"
#include "journal/JournalLog.h"
#include "journal/ReportDetailViewController.h"
#include "journal/ReportListView.h"
#include "model/ReportMO.h"
#include "platform/ErrorPresenter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/ManagedObjectExtended.h"

#include <QCoreApplication>

ReportListViewController::ReportListViewController(JournalListInterface *list, QObject *parent)
    : QObject(parent)
    , m_list(list)
{
}

ReportListViewController::~ReportListViewController()
{
    // The popover is closed while the view it was opened from still exists. The view was made
    // without a parent and is deleted here; if something else has destroyed it already, the
    // pointer is null and the delete does nothing.
    if (m_popover)
        m_popover->close();
    delete m_view;
}

QWidget *ReportListViewController::view()
{
    if (!m_view) {
        // The view connects to the signals in its constructor, so it must exist before prepaire()
        // emits them.
        m_view = new ReportListView(this);
        prepaire();
    }
    return m_view;
}

ReportListView *ReportListViewController::listView() const
{
    return m_view;
}

// Leaves out reports that have been destroyed. The selected row and the rows in the signals count
// in this list, not in m_reports.
QList<ReportMO *> ReportListViewController::tableSourceArray() const
{
    QList<ReportMO *> reports;
    for (const QPointer<ReportMO> &report : m_reports) {
        if (report)
            reports.append(report);
    }
    return reports;
}

void ReportListViewController::prepaire()
{
    // Old connections go first; a report loaded again would otherwise be followed twice and
    // announce each change twice.
    for (const QPointer<ReportMO> &report : std::as_const(m_reports)) {
        if (report)
            disconnect(report, nullptr, this, nullptr);
    }
    m_reports.clear();
    for (ReportMO *report : ReportMO::allReportsInContext(nullptr)) {
        m_reports.append(report);
        follow(report);
    }
    // Reset before the signal, so that nobody reads an old row against the new list. If the
    // journal has no current report, or one not in the list, nothing is selected.
    m_selectedRow = -1;
    Q_EMIT rowsChanged();
    ReportMO *current = m_list ? m_list->currentReport() : nullptr;
    const QList<ReportMO *> reports = tableSourceArray();
    const int row = int(reports.indexOf(current));
    if (row >= 0)
        selectRow(row);
}

ReportMO *ReportListViewController::selectedReport() const
{
    const QList<ReportMO *> reports = tableSourceArray();
    return m_selectedRow >= 0 && m_selectedRow < reports.size() ? reports.at(m_selectedRow) : nullptr;
}

// A row out of range becomes -1, which leaves the journal's current report as it was. The signal
// and the refresh also come when the number stays the same, and insertAtTop() needs that: row 0
// may have been selected before but now holds another report.
void ReportListViewController::selectRow(int row)
{
    const QList<ReportMO *> reports = tableSourceArray();
    m_selectedRow = row >= 0 && row < reports.size() ? row : -1;
    Q_EMIT selectionChanged(m_selectedRow);
    // The current report is the selected row's report, whatever the rows are doing.
    if (ReportMO *report = selectedReport(); report && m_list) {
        m_list->setCurrentReport(report);
        m_list->refreshJournal();
    }
}

void ReportListViewController::follow(ReportMO *report)
{
    // Whatever a row shows is read from its report when it is drawn: any change redraws it.
    connect(report, &ReportMO::valueChanged, this, [this, report = QPointer<ReportMO>(report)] {
        // The row is looked up when the change arrives, because inserting and removing shift the
        // rows after the connection is made.
        const int row = int(tableSourceArray().indexOf(report.data()));
        if (row >= 0)
            Q_EMIT rowContentChanged(row);
    });
}

void ReportListViewController::insertAtTop(ReportMO *report)
{
    m_reports.prepend(report);
    follow(report);
    renumber();
    save();
    Q_EMIT rowsChanged();
    selectRow(0);
}

ReportMO *ReportListViewController::addReportForType(int type)
{
    if (type < 1 || type > 4)
        return nullptr;
    ReportMO *report = ReportMO::createReportType(type, nullptr);
    if (!report)
        return nullptr;
    insertAtTop(report);
    return report;
}

// Clones the selected report, or the first row's if none is selected. Only an empty list leads to
// a new report of type 1.
ReportMO *ReportListViewController::createReport()
{
    const QList<ReportMO *> reports = tableSourceArray();
    ReportMO *source = selectedReport() ? selectedReport() : reports.value(0, nullptr);
    ReportMO *report = source ? source->cloneReport() : ReportMO::createReportType(1, nullptr);
    if (!report)
        return nullptr;
    insertAtTop(report);
    return report;
}

void ReportListViewController::removeItemFromTable()
{
    const QList<ReportMO *> reports = tableSourceArray();
    const int row = m_selectedRow;
    const int count = int(reports.size());
    if (row < 0 || row >= count || count < 2)
        return;
    ReportMO *report = reports.at(row);
    // Taken out of the list and disconnected before it is changed, so nothing it signals from here
    // on reaches the rows. The report is marked defunct, not deleted.
    m_reports.removeAll(report);
    disconnect(report, nullptr, this, nullptr);
    report->setDefunct(true);
    // One of the last two rows: the row above is selected, otherwise the one that moved up.
    const int next = std::max(0, row >= count - 2 ? row - 1 : row);
    renumber();
    ManagedObjectExtended::sync(report);
    save();
    Q_EMIT rowsChanged();
    selectRow(next);
}

// Positions follow the rows from 0, and only reports whose position differs are written. From
// consecutive positions, an insert at the top rewrites all the old ones, a removal only those
// below the gap.
void ReportListViewController::renumber()
{
    const QList<ReportMO *> reports = tableSourceArray();
    for (int i = 0; i < reports.size(); ++i) {
        if (reports.at(i)->displayPosition() != i)
            reports.at(i)->setDisplayPosition(i);
    }
}

// The context comes from the first report left in the list, so an empty list saves nothing. A
// failed save is logged and shown, but the callers carry on and the changed list stays as it is.
void ReportListViewController::save()
{
    ReportMO *any = tableSourceArray().value(0, nullptr);
    ManagedObjectContext *context = any ? any->managedObjectContext() : nullptr;
    if (!context || !context->hasChanges())
        return;
    if (const Result<void> saved = context->save(); !saved) {
        qCWarning(lcJournal) << "report list not saved:" << saved.error().code;
        ErrorPresenter::shared()->presentError(saved.error());
    }
}

std::optional<ListItemMenu> ReportListViewController::menuForSelectedItem() const
{
    if (!selectedReport()) {
        // The signal is not const but this method is, hence the cast.
        Q_EMIT const_cast<ReportListViewController *>(this)->beepRequested();
        return std::nullopt;
    }
    ListItemMenu menu;
    menu.title = MenuTitle;
    menu.entries = {
        { ListItemMenuEntry::Type::Action, QCoreApplication::translate("ReportListViewController", "Show Info"),
            QStringLiteral("presentInfoPopover"), ShowInfoTag, true },
        { ListItemMenuEntry::Type::Action, QCoreApplication::translate("ReportListViewController", "Delete"),
            QStringLiteral("removeItemFromTable"), DeleteTag, true },
    };
    return menu;
}

// The tag alone chooses the action; the entry's title and method name play no part, and an unknown
// tag does nothing.
void ReportListViewController::performMenuEntry(const ListItemMenuEntry &entry)
{
    if (entry.tag == ShowInfoTag)
        presentInfoPopover();
    else if (entry.tag == DeleteTag)
        removeItemFromTable();
}

bool ReportListViewController::isPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

void ReportListViewController::presentInfoPopover()
{
    // One popover at a time, and only once view() has made the widget it is anchored to.
    if (isPopoverShown() || !selectedReport() || !m_view)
        return;
    m_popover
        = ReportDetailViewController::presentPopover(selectedReport(), m_list, m_view, m_view->rowRect(m_selectedRow));
}
