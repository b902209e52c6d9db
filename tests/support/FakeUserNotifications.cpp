/*
 * Keeps two lists: the notifications showing now, at most one per identifier, and a log that
 * delivery only adds to. Removal touches the first alone, and the simulate methods look there
 * before they emit a signal.
 */
#include "support/FakeUserNotifications.h"

void FakeUserNotifications::setSupportsActions(bool supportsActions)
{
    if (m_supportsActions == supportsActions)
        return;
    m_supportsActions = supportsActions;
    Q_EMIT capabilitiesChanged();
}

void FakeUserNotifications::deliverNotification(const UserNotification &notification)
{
    if (!m_available)
        return;
    // Logged before the search for one to replace: delivering "a" twice gives two log entries but
    // one delivered notification, still at its first position.
    m_log.append(notification);
    for (UserNotification &delivered : m_delivered) {
        if (delivered.identifier == notification.identifier) {
            delivered = notification;
            return;
        }
    }
    m_delivered.append(notification);
}

void FakeUserNotifications::removeDeliveredNotification(const QString &identifier)
{
    m_delivered.removeIf([&](const UserNotification &n) { return n.identifier == identifier; });
}

bool FakeUserNotifications::simulateActivation(
    const QString &identifier, ActivationType type, const QString &actionIdentifier)
{
    const bool delivered = std::any_of(m_delivered.cbegin(), m_delivered.cend(),
        [&](const UserNotification &n) { return n.identifier == identifier; });
    if (delivered)
        Q_EMIT notificationActivated(identifier, type, actionIdentifier);
    return delivered;
}

bool FakeUserNotifications::simulateClose(const QString &identifier)
{
    const qsizetype before = m_delivered.size();
    removeDeliveredNotification(identifier);
    // An unchanged size means the identifier was not there, so no close is signalled.
    if (m_delivered.size() == before)
        return false;
    Q_EMIT notificationClosed(identifier);
    return true;
}
