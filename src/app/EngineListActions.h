#pragma once

#include "mainwindow/ListCountingActions.h"

// The main list's starts, stops and idle resolution, through the counting engine.
class EngineListActions final : public ListCountingActions
{
public:
    TimeRecordMO *startWithItem(QObject *item) override;
    void stopTimeRecord(TimeRecordMO *record, TimeRecordMO::StopMode mode) override;
    void resolveIdleTimeRecord(TimeRecordMO *record) override;
    void setSelectedTableItem(QObject *item) override;
};
