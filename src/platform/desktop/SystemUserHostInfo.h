#pragma once

#include "platform/desktop/UserHostInfo.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

// Names from the password database and the system: the login and full name of the process's
// user, the kernel's host name, and the pretty host name systemd-hostnamed keeps (read once
// at start and kept current from its change signal; the host name stands in until then).
class SystemUserHostInfo final : public UserHostInfo {
    Q_OBJECT

public:
    explicit SystemUserHostInfo(const QDBusConnection &systemBus, QObject *parent = nullptr);

    std::optional<QString> userName() const override;
    std::optional<QString> fullUserName() const override;
    std::optional<QString> hostName() const override;
    std::optional<QString> fullHostName() const override;

private Q_SLOTS:
    void handlePropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void fetchPrettyHostname();
    void setPrettyHostname(const QString &name);

    QDBusConnection m_bus;
    QString m_prettyHostname;
};
