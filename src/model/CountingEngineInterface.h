#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

class ExtensionInterface;
class TimeRecordMO;
class TimelineMO;

// What the work-time operations ask of the counting engine. The engine installs itself at
// launch; with none installed the calls do nothing (and the current timeline is the stored one).
class CountingEngineInterface {
public:
    virtual ~CountingEngineInterface() = default;

    static std::shared_ptr<CountingEngineInterface> shared() { return s_shared; }
    static void setShared(std::shared_ptr<CountingEngineInterface> engine) { s_shared = std::move(engine); }

    // The work-time no longer runs: the engine drops it from its running list.
    virtual void removeFromCountingRecords(TimeRecordMO *record) = 0;
    // Queues the report of the work-time's stop for the live extensions.
    virtual void publishStopForTimeRecord(TimeRecordMO *record) = 0;
    // The timeline new work-times go to; null when there is none.
    virtual TimelineMO *currentTimeline() = 0;
    // The extension with that identity; null when none has it.
    virtual ExtensionInterface *extensionWithUUID(const QString &uuid) = 0;
    // The end of the working day of the work-time's day; invalid when the day has none.
    virtual QDateTime lastWorkingTimeOfDayForTimeRecord(TimeRecordMO *record) = 0;

private:
    static inline std::shared_ptr<CountingEngineInterface> s_shared;
};
