#pragma once

#include <QDBusConnection>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class FakeDBusObject;

// A second connection to a test bus that owns service names and serves fake objects, so the
// code under test talks to them through the bus daemon as it would to the real services.
// The bus closes a connection on a thread of its own, after the peer is gone: the peer
// gives up its names and objects first, so the next test's peer can take the same names at
// once. Objects it serves should still be deleted before the peer.
class FakeBusPeer {
public:
    enum class Bus { Session, System };

    explicit FakeBusPeer(Bus bus);
    ~FakeBusPeer();
    FakeBusPeer(const FakeBusPeer &) = delete;
    FakeBusPeer &operator=(const FakeBusPeer &) = delete;

    bool isConnected() const { return m_connection.isConnected(); }
    QDBusConnection connection() const { return m_connection; }

    // Serves `object` (not owned) at `path`, and owns `service` unless it is empty.
    bool publish(const QString &service, const QString &path, FakeDBusObject *object);
    bool claimService(const QString &service);
    bool releaseService(const QString &service);

    void emitSignal(
        const QString &path, const QString &interface, const QString &name, const QVariantList &arguments = {});
    void emitPropertiesChanged(
        const QString &path, const QString &interface, const QVariantMap &changed, const QStringList &invalidated = {});

    // Whether the test runs with a private bus of that kind (see desktop-run-with-desktop).
    static bool hasPrivateBus(Bus bus);

private:
    QString m_name;
    QDBusConnection m_connection;
    QStringList m_services;
    QStringList m_paths;
};
