#pragma once

#include "platform/desktop/SessionMonitor.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusPendingCallWatcher;

// The session monitor of the running program: logind on the system bus for sleep, power-off,
// the delay inhibitor and the session's Active property; the screen saver's ActiveChanged on
// the session bus. Every call is asynchronous; a missing service just leaves its events unseen.
class LogindSessionMonitor final : public SessionMonitor {
    Q_OBJECT

public:
    LogindSessionMonitor(
        const QDBusConnection &systemBus, const QDBusConnection &sessionBus, QObject *parent = nullptr);
    ~LogindSessionMonitor() override;

    bool isAvailable() const override { return m_available; }
    bool hasInhibitor() const override { return m_inhibitorFd >= 0; }
    void releaseInhibitor() override;

    // The logind session object being watched; empty until it is found.
    QString sessionPath() const { return m_sessionPath; }

protected:
    void takeInhibitor() override;

private Q_SLOTS:
    void handlePrepareForSleep(bool starting);
    void handlePrepareForShutdown(bool starting);
    void handleScreenSaverActiveChanged(bool active);
    void handleSessionPropertiesChanged(
        const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void findSession(bool byProcess);
    void watchSession(const QString &path);
    void fetchSessionActive(bool reportChange);
    void closeInhibitor();

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    bool m_available = false;
    int m_inhibitorFd = -1;
    bool m_inhibitorWanted = true;
    QDBusPendingCallWatcher *m_pendingInhibit = nullptr;
    QString m_sessionPath;
};
