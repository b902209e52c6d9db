/*
 * Holds a named bus connection on which a test registers fake objects, claims service names and
 * sends signals. Successful registrations are noted in m_paths and m_services, and the destructor
 * walks both lists before it disconnects.
 */
#include "support/FakeBusPeer.h"

#include "support/FakeDBusObject.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {
int s_peerCount = 0;
}

// The counter gives each peer its own connection name, so Qt does not hand a new peer the
// connection of an earlier one. Without a bus address nothing is connected: the name is unknown to
// Qt, and isConnected() is false.
FakeBusPeer::FakeBusPeer(Bus bus)
    : m_name(QStringLiteral("vorlo-fake-peer-%1").arg(++s_peerCount))
    , m_connection(hasPrivateBus(bus) ? QDBusConnection::connectToBus(
                       bus == Bus::Session ? QDBusConnection::SessionBus : QDBusConnection::SystemBus, m_name)
                                      : QDBusConnection(m_name))
{
}

FakeBusPeer::~FakeBusPeer()
{
    for (const QString &service : std::as_const(m_services))
        m_connection.unregisterService(service);
    for (const QString &path : std::as_const(m_paths))
        m_connection.unregisterObject(path);
    QDBusConnection::disconnectFromBus(m_name);
}

// The object is registered before the name is claimed, so a client that sees the service appear
// already finds it. If the claim fails, the path stays served until the peer is destroyed.
bool FakeBusPeer::publish(const QString &service, const QString &path, FakeDBusObject *object)
{
    if (!m_connection.registerVirtualObject(path, object))
        return false;
    m_paths.append(path);
    return service.isEmpty() || claimService(service);
}

bool FakeBusPeer::claimService(const QString &service)
{
    if (!m_connection.registerService(service))
        return false;
    if (!m_services.contains(service))
        m_services.append(service);
    return true;
}

bool FakeBusPeer::releaseService(const QString &service)
{
    m_services.removeAll(service);
    return m_connection.unregisterService(service);
}

void FakeBusPeer::emitSignal(
    const QString &path, const QString &interface, const QString &name, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    m_connection.send(message);
}

void FakeBusPeer::emitPropertiesChanged(
    const QString &path, const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    // Only announces the change: a later Get still answers from the FakeDBusObject, whose value
    // has to be set separately.
    emitSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
        { interface, changed, invalidated });
}

bool FakeBusPeer::hasPrivateBus(Bus bus)
{
    // Without the wrapper the system bus would be the machine's own.
    return !qEnvironmentVariableIsEmpty(bus == Bus::Session ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS");
}
