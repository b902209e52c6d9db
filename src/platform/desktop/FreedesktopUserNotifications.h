#pragma once

#include "platform/desktop/UserNotifications.h"

#include <QDBusConnection>
#include <QStringList>

#include <optional>

class QDBusServiceWatcher;

// User notifications through the desktop's notification server on the session bus. The
// server's capabilities are asked first (and again when another server takes over), so bodies
// are escaped for servers that read markup and actions are only offered where they are shown.
class FreedesktopUserNotifications final : public UserNotifications {
    Q_OBJECT

public:
    explicit FreedesktopUserNotifications(const QDBusConnection &sessionBus, QObject *parent = nullptr);

    bool isAvailable() const override { return m_available; }
    bool supportsActions() const override { return m_capabilities.contains(QLatin1String("actions")); }
    QStringList serverCapabilities() const { return m_capabilities; }

    void deliverNotification(const UserNotification &notification) override;
    void removeDeliveredNotification(const QString &identifier) override;
    void removeAllDeliveredNotifications() override;
    QList<UserNotification> deliveredNotifications() const override;

    // The action keys sent for a click on the notification and on its action button.
    static QString contentsActionKey();
    static QString actionButtonKey();

private Q_SLOTS:
    void handleActionInvoked(uint serverId, const QString &actionKey);
    void handleNotificationClosed(uint serverId, uint reason);

private:
    struct Delivered {
        UserNotification notification;
        quint64 token = 0; // tells this entry from a later one with the same identifier
        uint serverId = 0; // 0 while the server has not answered
        std::optional<UserNotification> replacement; // delivered again before the server answered
    };

    void fetchCapabilities();
    void send(const UserNotification &notification, uint replacesId, quint64 token);
    void closeOnServer(uint serverId);
    void handleServerGone();
    qsizetype indexOf(const QString &identifier) const;
    qsizetype indexOfServerId(uint serverId) const;

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_serviceWatcher = nullptr;
    bool m_available = false;
    bool m_capabilitiesPending = false;
    quint64 m_serverGeneration = 0;
    quint64 m_nextToken = 1;
    QStringList m_capabilities;
    QList<UserNotification> m_waitingForCapabilities;
    QList<Delivered> m_delivered;
};
