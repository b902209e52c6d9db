#pragma once

#include "platform/desktop/UserNotifications.h"

// User notifications kept in memory: what was delivered can be read back, and the test plays
// the user clicking or closing them.
class FakeUserNotifications final : public UserNotifications {
    Q_OBJECT

public:
    explicit FakeUserNotifications(QObject *parent = nullptr)
        : UserNotifications(parent)
    {
    }

    bool isAvailable() const override { return m_available; }
    bool supportsActions() const override { return m_supportsActions; }
    void setAvailable(bool available) { m_available = available; }
    void setSupportsActions(bool supportsActions);

    void deliverNotification(const UserNotification &notification) override;
    void removeDeliveredNotification(const QString &identifier) override;
    void removeAllDeliveredNotifications() override { m_delivered.clear(); }
    QList<UserNotification> deliveredNotifications() const override { return m_delivered; }

    // Every delivery so far, including those since replaced or removed.
    QList<UserNotification> deliveryLog() const { return m_log; }

    // Answers false, sending nothing, when no notification of that identifier is delivered.
    bool simulateActivation(const QString &identifier, ActivationType type, const QString &actionIdentifier = {});
    bool simulateClose(const QString &identifier);

private:
    bool m_available = true;
    bool m_supportsActions = true;
    QList<UserNotification> m_delivered;
    QList<UserNotification> m_log;
};
