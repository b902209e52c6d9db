/*
 * Passes the list's requests on to shared controllers and keeps no state of its own: starts, stops
 * and the selection go to the counting engine, an idle work-time to the resolve sheet.
 */
#include "app/EngineListActions.h"

#include "engine/CountController.h"
#include "mainwindow/MainWindowController.h"
#include "windows/IdleResolveWindowController.h"

TimeRecordMO *EngineListActions::startWithItem(QObject *item)
{
    return CountController::sharedCountController()->startWithItem(item);
}

void EngineListActions::stopTimeRecord(TimeRecordMO *record, TimeRecordMO::StopMode mode)
{
    if (record)
        CountController::sharedCountController()->stopTimeRecord(record, mode);
}

void EngineListActions::resolveIdleTimeRecord(TimeRecordMO *record)
{
    // A record that has left the idle state in the meantime opens no sheet.
    if (!record || record->cState() != TimeRecordMO::WorkTimeState::Idle)
        return;
    IdleResolveWindowController *sheet = IdleResolveWindowController::sharedWindowController();
    // The sheet gets its record before it is shown.
    sheet->setTimeRecord(record);
    sheet->beginSheetForWindow(MainWindowController::sharedMainWindowController()->window());
}

void EngineListActions::setSelectedTableItem(QObject *item)
{
    CountController::sharedCountController()->setSelectedTableItem(item);
}
