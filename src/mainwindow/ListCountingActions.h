#pragma once

#include "model/TimeRecordMO.h"

class QObject;

// What the main list asks of the counting engine: start on an item, stop a work-time, resolve
// an idle one, and which row the counter band shows.
class ListCountingActions {
public:
    virtual ~ListCountingActions() = default;

    // The new counting work-time; null when none could be made.
    virtual TimeRecordMO *startWithItem(QObject *item) = 0;
    virtual void stopTimeRecord(TimeRecordMO *record, TimeRecordMO::StopMode mode) = 0;
    // Opens the idle-resolution sheet for the work-time.
    virtual void resolveIdleTimeRecord(TimeRecordMO *record) = 0;
    // Null for none.
    virtual void setSelectedTableItem(QObject *item) = 0;
};

// Starts and stops through the work-time operations of the model directly; the counting
// engine's own entry points take over once they exist.
class ListModelCountingActions final : public ListCountingActions {
public:
    TimeRecordMO *startWithItem(QObject *item) override;
    void stopTimeRecord(TimeRecordMO *record, TimeRecordMO::StopMode mode) override;
    void resolveIdleTimeRecord(TimeRecordMO *record) override;
    void setSelectedTableItem(QObject *item) override;
};
