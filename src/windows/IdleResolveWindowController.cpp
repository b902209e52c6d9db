/*
 * Runs the idle sheet from opening to answer. window() makes the sheet and connects its signals,
 * beginSheetForWindow attaches it to a parent, and a resolve request ends in resolveforAll, which
 * passes the chosen records and mode to the shared CountController and closes the sheet. The time
 * record has to be set before the sheet opens, as its context supplies the idle records.
 */
#include "windows/IdleResolveWindowController.h"

#include "model/TimeRecordMO.h"
#include "windows/IdleSheet.h"

#include <QCheckBox>

namespace {
IdleResolveWindowController *s_controller = nullptr;
} // namespace

IdleResolveWindowController *IdleResolveWindowController::sharedWindowController()
{
    if (!s_controller)
        s_controller = new IdleResolveWindowController;
    return s_controller;
}

void IdleResolveWindowController::resetSharedWindowController()
{
    delete s_controller;
    // Cleared so that the next sharedWindowController() makes a new controller instead of
    // returning the deleted one.
    s_controller = nullptr;
}

IdleResolveWindowController::~IdleResolveWindowController()
{
    // The sheet may already have gone with its parent widget; the QPointer is then null and the
    // delete does nothing.
    delete m_window.data();
}

IdleSheet *IdleResolveWindowController::window()
{
    if (!m_window) {
        m_window = new IdleSheet;
        connect(m_window, &IdleSheet::resolveIssueRequested, this, &IdleResolveWindowController::resolveIssue);
        connect(m_window, &IdleSheet::resolveIssueAllRequested, this, &IdleResolveWindowController::resolveIssueAll);
        connect(m_window, &IdleSheet::closeRequested, this, &IdleResolveWindowController::closeSheet);
        prepaireForDisplay();
    }
    return m_window;
}

void IdleResolveWindowController::beginSheetForWindow(QWidget *parent)
{
    IdleSheet *sheet = window();
    // The flags are passed along because setParent without them would turn the dialog into a plain
    // child embedded in the parent.
    if (sheet->parentWidget() != parent)
        sheet->setParent(parent, sheet->windowFlags() | Qt::Sheet);
    sheet->setWindowModality(Qt::WindowModal);
    // Repeated at each opening, since the number of idle records may have changed since the sheet
    // was made.
    prepaireForDisplay();
    sheet->open();
}

void IdleResolveWindowController::prepaireForDisplay()
{
    if (!m_window)
        return;
    const qsizetype idle = m_timeRecord
        ? TimeRecordMO::arrayWithIdleTimeRecordsInContext(m_timeRecord->managedObjectContext()).size()
        : 0;
    QCheckBox *box = m_window->applyToAllButton();
    // One idle record hides the box, two show it. The tick is cleared because the sheet is reused
    // and would otherwise keep the previous answer.
    box->setHidden(idle < 2);
    box->setChecked(false);
}

CountController::IdleResolveMode IdleResolveWindowController::modeForRow(int row)
{
    using Mode = CountController::IdleResolveMode;
    switch (row) {
    case IdleSheet::ContinueRow:
        return Mode::ContinueCounting;
    case IdleSheet::RestartRow:
        return Mode::RestartCounting;
    case IdleSheet::StopAtLastIdleRow:
        return Mode::StopAtLastIdle;
    default:
        return static_cast<Mode>(row);
    }
}

void IdleResolveWindowController::resolveforAll(ApplyTo applyTo)
{
    // Read before the sheet closes. Without a sheet, row 0 stands for continue counting.
    const CountController::IdleResolveMode mode = modeForRow(m_window ? m_window->selectedRow() : 0);
    QList<TimeRecordMO *> records;
    if (m_timeRecord) {
        if (applyTo == ApplyTo::AllIdle)
            records = TimeRecordMO::arrayWithIdleTimeRecordsInContext(m_timeRecord->managedObjectContext());
        else
            records = { m_timeRecord.data() };
    }
    // If the record was deleted while the sheet was open, the list is empty for either choice:
    // nothing is resolved, but the sheet still closes.
    if (!records.isEmpty())
        CountController::sharedCountController()->resolveIdleMismatchForTimeRecords(records, mode);
    closeSheet();
}

void IdleResolveWindowController::closeSheet()
{
    if (!m_window)
        return;
    if (QWidget *focus = m_window->focusWidget())
        focus->clearFocus();
    m_window->close();
}
