// Absence: the input idle check, sleep and session events, the launch-time handling of
// work-times left counting, and resolving idle work-times.

#include "engine/CountController.h"

#include "engine/EngineLog.h"
#include "model/ModelKeys.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/IdleTimeSource.h"
#include "platform/desktop/SessionMonitor.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/DefaultsKeys.h"
#include "store/CoreDataController.h"
#include "store/ManagedObjectExtended.h"
#include "store/ModelNotifications.h"

#include <algorithm>

namespace {
// Cancelling and arming must use the same key, or a check armed earlier would stay pending beside
// the new one.
const QString kIdleObserver = QStringLiteral("scheduleIdleObserver");

bool detectIdleOn()
{
    return UserDefaults::standardUserDefaults()->integerForKey(DefaultsKeys::DetectIdle) != 0;
}
} // namespace

// The clamp comes before the conversion, so an out-of-range setting still gives a usable limit: 10
// minutes, if within the bounds, becomes 600.0 seconds.
double CountController::idleLimitSeconds()
{
    const qint64 minutes = UserDefaults::standardUserDefaults()->integerForKey(DefaultsKeys::DetectIdleTime);
    return double(std::clamp(minutes, MinimumMinutes, MaximumMinutes)) * 60.0;
}

// Works as a self-renewing timer: a run measures how long input has been absent, then waits for
// the rest of the limit or stops the running work-times. With a limit of 600 s and 240 s idle, the
// next check is armed 360 s ahead.
void CountController::scheduleIdleObserver(IdleCheck check)
{
    Scheduler *scheduler = Scheduler::shared();
    // Cancelled before the early return, so a check left from earlier does not fire once detection
    // is off or nothing counts.
    scheduler->cancelOperation(this, kIdleObserver);
    // Only running work-times can go idle; counting's start arms the check again.
    if (!detectIdleOn() || !m_counting)
        return;
    const double limit = idleLimitSeconds();
    std::optional<double> idle = m_idleTimeSource ? m_idleTimeSource->secondsSinceLastInput() : std::nullopt;
    if (idle && check == IdleCheck::Start && *idle >= limit) {
        // A source that lags behind the input that started counting; the next check asks again.
        qCDebug(lcEngine) << "idle time at the start of counting taken as none:" << *idle << "s";
        // Zero leads into the branch that waits a full limit. Keeping the stale value would stop
        // the work-time that has just been started.
        idle = 0.0;
    }
    auto rearm = [this, scheduler](double delay) {
        scheduler->arm(this, kIdleObserver, {}, delay, [this] { scheduleIdleObserver(); });
    };
    if (!idle) {
        // No answer now; a service that comes back is asked at the next check.
        rearm(limit);
        return;
    }
    if (limit - *idle > 0) {
        rearm(limit - *idle);
        // Input has been seen again, so the absence is over. The signal goes out on the change
        // alone, not at each check that finds the user active.
        if (m_idleDetected) {
            m_idleDetected = false;
            Q_EMIT idleDetectedChanged(false);
        }
        return;
    }
    // One absence is handled once: while the flag stands, later checks wait another full limit
    // instead of stopping and notifying again.
    if (m_idleDetected) {
        rearm(limit);
        return;
    }
    // The work ended with the last input, not now that the check noticed it.
    const int stopped
        = stopCountingRecordsInContext(StopMode::Idle, mainContext(), Clock::now().addMSecs(-qint64(*idle * 1000.0)));
    if (stopped > 0)
        sendIdleNotificationWithResume(IdleNotificationText::WithResume);
    // The stop works on records fetched from the store, so the running list and its count are
    // brought in line here.
    m_currentCountingTimeRecords.clear();
    setCountingCount(0);
    // This path arms no new check itself. The flag stays set until a later check finds input
    // younger than the limit.
    m_idleDetected = true;
    Q_EMIT idleDetectedChanged(true);
}

// Returns how many work-times were stopped, which the sleep handler uses to decide about saving.
// With detection off nothing is touched and the result is 0.
int CountController::idleRunningWorkTimes()
{
    if (!detectIdleOn())
        return 0;
    return idleRunningRecordsUpdateDuration(StopMode::Idle, mainContext());
}

// The empty end date selects the variant of stopping that hands over no explicit duration.
int CountController::idleRunningRecordsUpdateDuration(StopMode mode, ManagedObjectContext *context)
{
    return stopCountingRecordsInContext(mode, context, {});
}

// Selects by stored state instead of the running list, so work-times left counting by an earlier
// run are found too. A null context or a failed fetch also returns 0, so 0 does not prove that
// nothing is counting.
int CountController::stopCountingRecordsInContext(StopMode mode, ManagedObjectContext *context, const QDateTime &endAt)
{
    if (!context)
        return 0;
    namespace K = ModelKeys;
    const Result<QList<ManagedObject *>> found
        = context->executeFetchRequest(FetchRequest::forEntity(TimeRecordMO::EntityName,
            Predicate::equal(K::cState, int(TimeRecordMO::WorkTimeState::Counting))
                && Predicate::equal(K::defunct, false)));
    if (!found) {
        qCWarning(lcEngine) << "running work-times not fetched:" << found.error().description;
        return 0;
    }
    int stopped = 0;
    for (ManagedObject *object : found.value()) {
        auto record = qobject_cast<TimeRecordMO *>(object);
        if (!record)
            continue;
        bool done = false;
        if (endAt.isValid()) {
            // A start at 10:00 with an end at 10:25 gives 1500 s. A work-time started 5 s after
            // the given end would give -5, which is raised to 0 so that no negative duration is
            // passed on.
            const float seconds = std::max(0.0f, float(double(record->cStartDate().msecsTo(endAt)) / 1000.0));
            done = stopTimeRecordWithDuration(record, mode, seconds);
        } else {
            done = stopTimeRecord(record, mode);
        }
        if (done) {
            ++stopped;
            ManagedObjectExtended::sync(record);
        }
    }
    // Posted once after the loop, so observers do not react to a half-processed list.
    if (!found->isEmpty())
        NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
    return stopped;
}

// Resumes idle work-times whose end is recent enough and leaves the older ones idle for the user
// to resolve.
void CountController::restartIdleRecordsInContext(ManagedObjectContext *context)
{
    if (!context)
        return;
    namespace K = ModelKeys;
    const Result<QList<ManagedObject *>> found
        = context->executeFetchRequest(FetchRequest::forEntity(TimeRecordMO::EntityName,
            Predicate::equal(K::cState, int(TimeRecordMO::WorkTimeState::Idle)) && Predicate::equal(K::defunct, false),
            { SortDescriptor { K::cStartDate, SortOrder::Ascending } }));
    if (!found || found->isEmpty())
        return;
    // Opened after the early return and held to the end of the method, so all state changes of the
    // loop fall inside it.
    const UndoManager::Scope engineWork(context, UndoManager::Scope::Kind::Barrier);
    const QDateTime now = Clock::now();
    // With a limit of 10 minutes at 12:00, a work-time that ended at 11:55 resumes, since 12:05 is
    // not before now; one that ended at 11:45 stays idle.
    const qint64 limitMs = qint64(idleLimitSeconds() * 1000.0);
    int remaining = 0;
    for (ManagedObject *object : found.value()) {
        auto record = qobject_cast<TimeRecordMO *>(object);
        if (!record)
            continue;
        // Inserted at the front in start order, so the latest start leads the running list.
        if (record->endDate().addMSecs(limitMs) >= now) {
            record->setCState(TimeRecordMO::WorkTimeState::Counting);
            addToCountingRecords(record, InsertPosition::Front);
        } else {
            ++remaining;
        }
        ManagedObjectExtended::sync(record);
    }
    // One notification covers all that stay idle, however many there are.
    if (remaining > 0)
        sendIdleNotificationWithResume(IdleNotificationText::WithoutResume);
}

// The old monitor must be disconnected before the pointer changes, since unregistering reaches it
// through that pointer. Registering also restarts the reminder delay and clears delivered
// notifications.
void CountController::setSessionMonitor(SessionMonitor *monitor)
{
    unregisterNotifications();
    m_sessionMonitor = monitor;
    registerNotifications();
}

void CountController::registerNotifications()
{
    // These connections are not unique, so registering twice without unregistering in between
    // would run the handlers twice per event.
    if (m_sessionMonitor) {
        SessionMonitor *monitor = m_sessionMonitor;
        for (auto signal : { &SessionMonitor::willSleep, &SessionMonitor::willPowerOff })
            connect(monitor, signal, this, &CountController::handleSleepNote);
        // Screen sleep and a session switch write the idle state but do not force a save, unlike
        // the sleep and power-off handler.
        for (auto signal : { &SessionMonitor::screensDidSleep, &SessionMonitor::sessionDidResignActive })
            connect(monitor, signal, this, [this] { idleRunningWorkTimes(); });
        for (auto signal :
            { &SessionMonitor::didWake, &SessionMonitor::screensDidWake, &SessionMonitor::sessionDidBecomeActive })
            connect(monitor, signal, this, &CountController::handleWakeNote);
    }
    if (m_userNotifications) {
        m_userNotifications->removeAllDeliveredNotifications();
        // The same connection is made when the notification service is set; the unique flag keeps
        // one click from being handled twice.
        connect(m_userNotifications, &UserNotifications::notificationActivated, this,
            &CountController::handleNotificationActivated, Qt::UniqueConnection);
    }
    scheduleCountingNotificationReset(ReminderDelay::RestartNow);
}

void CountController::unregisterNotifications()
{
    if (m_sessionMonitor)
        disconnect(m_sessionMonitor, nullptr, this, nullptr);
}

void CountController::handleSleepNote()
{
    // The machine waits for this handler while the inhibitor is held, so the idle state is
    // written before it sleeps or powers off.
    if (idleRunningWorkTimes() == 0)
        return;
    ManagedObjectContext *context = mainContext();
    if (context && context->hasChanges()) {
        const Result<void> saved = CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(context);
        if (!saved)
            qCWarning(lcEngine) << "idle work-times not saved before sleep:" << saved.error().description;
    }
}

// The reminder delay starts anew at waking, so the hours asleep do not make it due at once. Idle
// work-times are not resumed here.
void CountController::handleWakeNote()
{
    scheduleCountingNotificationReset(ReminderDelay::RestartNow);
}

// Works in two passes: it first collects the work-times that are idle, then resolves them, because
// resolving may change or delete records.
void CountController::resolveIdleMismatchForTimeRecords(const QList<TimeRecordMO *> &records, IdleResolveMode mode)
{
    // A list made earlier (a sheet left open, an old notification) may name work-times that
    // have been resolved since; only those idle now are touched.
    const UndoManager::Scope engineWork(mainContext(), UndoManager::Scope::Kind::Barrier);
    QList<QPointer<TimeRecordMO>> idle;
    for (TimeRecordMO *record : records) {
        if (record && !record->defunct() && !record->isDeleted()
            && record->cState() == TimeRecordMO::WorkTimeState::Idle)
            idle.append(record);
    }
    for (const QPointer<TimeRecordMO> &record : std::as_const(idle)) {
        // The guarded pointer turns null if the record was deleted meanwhile, and the state is
        // read again in case an earlier step of this loop changed it.
        if (!record || record->cState() != TimeRecordMO::WorkTimeState::Idle)
            continue;
        switch (mode) {
        case IdleResolveMode::ContinueCounting:
            record->setCState(TimeRecordMO::WorkTimeState::Counting);
            record->setSubText1({});
            addToCountingRecords(record, InsertPosition::Front);
            ManagedObjectExtended::sync(record);
            break;
        case IdleResolveMode::StopAtLastIdle:
            stopTimeRecord(record, StopMode::IdleResolved);
            break;
        case IdleResolveMode::RestartCounting:
            // The old work-time is finished before a new one is started from it. Stopping may
            // delete the record, hence the second look at the pointer.
            stopTimeRecord(record, StopMode::IdleResolved);
            if (record)
                startWithItem(record);
            break;
        }
    }
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
    if (m_userNotifications)
        m_userNotifications->removeAllDeliveredNotifications();
}
