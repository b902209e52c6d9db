#pragma once

#include "platform/desktop/UserNotification.h"

#include <QObject>

// The desktop's user notifications: delivers notifications with action buttons, tells which one
// the user clicked and how, and removes delivered ones. Where the desktop offers no actions,
// supportsActions() is false and the program offers the same choices in its own window.
class UserNotifications : public QObject {
    Q_OBJECT

public:
    enum class ActivationType {
        ContentsClicked, // the notification itself
        ActionButtonClicked, // the button titled actionButtonTitle
        AdditionalActionClicked, // one of additionalActions; its identifier comes along
    };
    Q_ENUM(ActivationType)

    using QObject::QObject;

    // Whether a notification server answered.
    virtual bool isAvailable() const = 0;
    virtual bool supportsActions() const = 0;

    // Shows the notification, replacing a delivered one with the same identifier.
    virtual void deliverNotification(const UserNotification &notification) = 0;
    // Delivers it after `delaySeconds` on the shared scheduler; scheduling the same identifier
    // again replaces the earlier pending one.
    void scheduleNotification(const UserNotification &notification, double delaySeconds);
    void cancelScheduledNotification(const QString &identifier);

    virtual void removeDeliveredNotification(const QString &identifier) = 0;
    virtual void removeAllDeliveredNotifications() = 0;
    // In delivery order, without those closed or removed since.
    virtual QList<UserNotification> deliveredNotifications() const = 0;

Q_SIGNALS:
    // `actionIdentifier` is empty unless `type` is AdditionalActionClicked.
    void notificationActivated(
        const QString &identifier, UserNotifications::ActivationType type, const QString &actionIdentifier);
    // The user or the desktop closed a delivered notification (not sent for removals of our own).
    void notificationClosed(const QString &identifier);
    void capabilitiesChanged();
};
