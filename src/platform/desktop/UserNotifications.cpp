/*
 * Delays deliveries through the shared scheduler; scheduling and cancelling must name the same
 * object, operation and identifier to meet.
 */
#include "platform/desktop/UserNotifications.h"

#include "platform/Scheduler.h"

namespace {
const QString kDeliverOperation = QStringLiteral("deliverNotification");
}

void UserNotifications::scheduleNotification(const UserNotification &notification, double delaySeconds)
{
    Scheduler::shared()->rearm(this, kDeliverOperation, notification.identifier, delaySeconds,
        [this, notification] { deliverNotification(notification); });
}

void UserNotifications::cancelScheduledNotification(const QString &identifier)
{
    Scheduler::shared()->cancel(this, kDeliverOperation, identifier);
}
