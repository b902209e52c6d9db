#pragma once

#include "platform/desktop/NetworkNameSource.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The Wi-Fi name as NetworkManager on the system bus knows it. The name is kept up to date from
// NetworkManager's change signals, so asking for it never waits on the bus.
class NetworkManagerNameSource final : public NetworkNameSource {
    Q_OBJECT

public:
    explicit NetworkManagerNameSource(const QDBusConnection &systemBus, QObject *parent = nullptr);

    bool isAvailable() const override { return m_available; }
    std::optional<QString> wLANName() const override { return m_name; }

    // Asks NetworkManager again; wLANNameChanged() follows when the answer differs.
    void refresh();

private Q_SLOTS:
    void handlePropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void handleDevicesChanged();

private:
    void checkDevice(const QList<QDBusObjectPath> &devices, qsizetype index, quint64 generation);
    void readProperty(const QString &path, const QString &interface, const QString &name, quint64 generation,
        std::function<void(const QVariant &)> handler);
    void finish(const std::optional<QString> &name, quint64 generation);

    QDBusConnection m_bus;
    bool m_available = false;
    quint64 m_generation = 0;
    std::optional<QString> m_name;
};
