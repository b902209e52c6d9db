#pragma once

#include "engine/CountController.h"

#include <QObject>
#include <QPointer>

class IdleSheet;
class QWidget;
class TimeRecordMO;

// Shows the idle sheet on the main window for one idle work-time and resolves it, or every
// idle work-time, as the user chooses. One shared instance, kept for the run.
class IdleResolveWindowController : public QObject {
    Q_OBJECT

public:
    enum class ApplyTo { ThisWorkTime, AllIdle };

    static IdleResolveWindowController *sharedWindowController();
    // Drops the shared controller and its window (tests).
    static void resetSharedWindowController();
    ~IdleResolveWindowController() override;

    TimeRecordMO *timeRecord() const { return m_timeRecord; }
    void setTimeRecord(TimeRecordMO *record) { m_timeRecord = record; }

    // The sheet, made on first use.
    IdleSheet *window();
    // Shows the sheet window-modal on `parent` for the work-time set before.
    void beginSheetForWindow(QWidget *parent);
    // Shows the apply-to-all box only when there is more than one idle work-time, unchecked.
    void prepaireForDisplay();
    void resolveIssue() { resolveforAll(ApplyTo::ThisWorkTime); }
    void resolveIssueAll() { resolveforAll(ApplyTo::AllIdle); }
    void resolveforAll(ApplyTo applyTo);
    void closeSheet();

    // The sheet's rows in their order: continue, restart, stop at last idle.
    static CountController::IdleResolveMode modeForRow(int row);

private:
    IdleResolveWindowController() = default;

    QPointer<TimeRecordMO> m_timeRecord;
    QPointer<IdleSheet> m_window;
};
