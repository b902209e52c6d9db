// The reminder to count and the idle notification: when they are sent, and what a click or
// one of their actions does.

#include "engine/CountController.h"

#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "services/DefaultsKeys.h"

#include <algorithm>

namespace {
const QString kCountingNotificationReset = QStringLiteral("scheduleCountingNotificationReset");
} // namespace

// Uses the same bounds as the idle limit, so both settings accept the same range of minutes.
qint64 CountController::counterNotificationDelayMinutes()
{
    const qint64 minutes = UserDefaults::standardUserDefaults()->integerForKey(DefaultsKeys::CounterNotificationDelay);
    return std::clamp(minutes, MinimumMinutes, MaximumMinutes);
}

QString CountController::counterNotificationText(qint64 delayMinutes)
{
    if (delayMinutes == 1)
        return tr("Click to start a new Vorlo Task or snooze for 1 minute.");
    return tr("Click to start a new Vorlo Task or snooze for %1 minutes.").arg(delayMinutes);
}

// Measures the time since the recorded stop and either sends the reminder or waits for the
// remainder. RestartNow moves that stop to now; Keep continues the wait already begun.
void CountController::scheduleCountingNotificationReset(ReminderDelay delay)
{
    Scheduler *scheduler = Scheduler::shared();
    scheduler->cancelOperation(this, kCountingNotificationReset);
    // Stamped before the checks below, so the moment is recorded even when counting or a
    // switched-off reminder ends the call early.
    if (delay == ReminderDelay::RestartNow)
        m_countingStopTime = Clock::now();
    if (m_counting)
        return;
    if (!UserDefaults::standardUserDefaults()->boolForKey(DefaultsKeys::CounterNotification))
        return;
    // The reminder must be allowed twice: by the user default and by the current timeline.
    TimelineMO *timeline = currentTimeline();
    if (!timeline || !timeline->counterNotifications())
        return;
    // A delay of 15 minutes is 900 s; if counting stopped 400 s ago, the timer is armed for the
    // remaining 500 s.
    const double wait = double(counterNotificationDelayMinutes()) * 60.0;
    const double elapsed = double(m_countingStopTime.msecsTo(Clock::now())) / 1000.0;
    if (wait <= elapsed) {
        // Nothing is armed after sending, so another reminder needs a new call, such as the one a
        // snooze makes.
        sendCountingNotification();
        return;
    }
    // The callback must pass Keep. RestartNow would set the elapsed time back to about zero at
    // each firing, and the reminder would never be sent. A timer that fires early just waits for
    // what is left.
    scheduler->arm(this, kCountingNotificationReset, int(ReminderDelay::Keep), wait - elapsed,
        [this] { scheduleCountingNotificationReset(ReminderDelay::Keep); });
}

void CountController::sendCountingNotification()
{
    if (!m_userNotifications)
        return;
    UserNotification notification;
    // The activation handler compares this identifier to tell a reminder from an idle
    // notification.
    notification.identifier = CounterNotificationIdentifier;
    notification.title = tr("What are you working on ?");
    // Shows the clamped delay, the same number a snooze will wait, not the raw setting.
    notification.informativeText = counterNotificationText(counterNotificationDelayMinutes());
    notification.actionButtonTitle = tr("Snooze");
    // Not closed as expired after a few seconds: it waits for a click, a snooze or counting.
    notification.persistence = UserNotification::Persistence::UntilAnswered;
    m_userNotifications->scheduleNotification(notification, NotificationDeliveryDelaySeconds);
}

// The user default silences the notification alone; callers have already settled the idle state,
// so work-times go idle without it too.
void CountController::sendIdleNotificationWithResume(IdleNotificationText text)
{
    if (!m_userNotifications || !UserDefaults::standardUserDefaults()->boolForKey(DefaultsKeys::DetectIdleNotification))
        return;
    UserNotification notification;
    notification.identifier = ResolveIdleNotificationIdentifier;
    notification.title = tr("Work-times on Idle !");
    notification.informativeText = text == IdleNotificationText::WithResume
        ? tr("Click to show work-times on idle or resume.")
        : tr("Click to show work-times on idle.");
    notification.actionButtonTitle = tr("Resolve");
    // These identifiers come back in the activation handler, which maps each to a way of
    // resolving; an action added here needs a branch there.
    notification.additionalActions = { { ContinueCountingAction, tr("Continue counting") },
        { RestartCountingAction, tr("Restart counting") }, { StopAtLastIdleAction, tr("Stop counting at last idle") } };
    // Someone back after a long time away must still find it.
    notification.persistence = UserNotification::Persistence::UntilAnswered;
    m_userNotifications->scheduleNotification(notification, NotificationDeliveryDelaySeconds);
}

// The identifier decides first, then the kind of click. Notifications with any other identifier
// are ignored.
void CountController::handleNotificationActivated(
    const QString &identifier, UserNotifications::ActivationType type, const QString &actionIdentifier)
{
    using Type = UserNotifications::ActivationType;
    auto showWindow = [this](int mode) {
        if (m_showWindowMode)
            m_showWindowMode(mode);
    };
    if (identifier == CounterNotificationIdentifier) {
        if (type == Type::ContentsClicked) {
            showWindow(2);
            scheduleCountingNotificationReset(ReminderDelay::RestartNow);
            if (m_userNotifications)
                m_userNotifications->removeAllDeliveredNotifications();
        } else if (type == Type::ActionButtonClicked) {
            // Snoozing is a restart of the delay: with 15 minutes set, the next reminder is due 15
            // minutes after the click, unless counting has begun.
            scheduleCountingNotificationReset(ReminderDelay::RestartNow);
            if (m_userNotifications)
                m_userNotifications->removeDeliveredNotification(identifier);
        }
        return;
    }
    if (identifier != ResolveIdleNotificationIdentifier)
        return;
    // The idle work-times are read at the click, not when the notification was sent, so the action
    // applies to the current state.
    auto resolveAll = [this](IdleResolveMode mode) {
        resolveIdleMismatchForTimeRecords(TimeRecordMO::arrayWithIdleTimeRecordsInContext(mainContext()), mode);
    };
    switch (type) {
    case Type::ContentsClicked:
        // A click on the text resolves nothing; the work-times stay idle for the user to decide in
        // the window.
        showWindow(0);
        if (m_userNotifications)
            m_userNotifications->removeDeliveredNotification(identifier);
        break;
    case Type::ActionButtonClicked:
        // The main button takes the same path as the additional action that continues counting.
        resolveAll(IdleResolveMode::ContinueCounting);
        if (m_userNotifications)
            m_userNotifications->removeDeliveredNotification(identifier);
        break;
    case Type::AdditionalActionClicked:
        // Resolving removes the delivered notifications itself, so none is removed here. An
        // unknown action identifier changes nothing.
        if (actionIdentifier == ContinueCountingAction)
            resolveAll(IdleResolveMode::ContinueCounting);
        else if (actionIdentifier == RestartCountingAction)
            resolveAll(IdleResolveMode::RestartCounting);
        else if (actionIdentifier == StopAtLastIdleAction)
            resolveAll(IdleResolveMode::StopAtLastIdle);
        break;
    }
}

// The old service is disconnected first, or its clicks would still arrive. Null is accepted and
// turns both senders into no-ops.
void CountController::setUserNotifications(UserNotifications *notifications)
{
    if (m_userNotifications)
        disconnect(m_userNotifications, nullptr, this, nullptr);
    m_userNotifications = notifications;
    if (m_userNotifications)
        connect(m_userNotifications, &UserNotifications::notificationActivated, this,
            &CountController::handleNotificationActivated, Qt::UniqueConnection);
}
