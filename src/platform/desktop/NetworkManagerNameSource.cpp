/*
 * Finds the SSID through a chain of asynchronous D-Bus calls: GetDevices, then for one device
 * after another its DeviceType, its ActiveAccessPoint and that access point's Ssid, until one
 * yields a name. Change signals from the service start the whole chain again through refresh(). A
 * refresh takes a new m_generation, and the reply handlers compare their own number with it before
 * going on, so just the newest chain gets as far as finish(), which stores the name and signals a
 * change.
 */
#include "platform/desktop/NetworkManagerNameSource.h"

#include "platform/desktop/DesktopLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {
namespace NM {
const QString Service = QStringLiteral("org.freedesktop.NetworkManager");
const QString Path = QStringLiteral("/org/freedesktop/NetworkManager");
const QString Interface = QStringLiteral("org.freedesktop.NetworkManager");
const QString DeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString WirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString AccessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr uint DeviceTypeWifi = 2;
// Changes that can move the computer to another network; signal strength and the like are not.
const QStringList RelevantProperties { QStringLiteral("ActiveAccessPoint"), QStringLiteral("Devices"),
    QStringLiteral("Ssid"), QStringLiteral("State"), QStringLiteral("PrimaryConnection"),
    QStringLiteral("ActiveConnections") };
} // namespace NM
} // namespace

NetworkManagerNameSource::NetworkManagerNameSource(const QDBusConnection &systemBus, QObject *parent)
    : NetworkNameSource(parent)
    , m_bus(systemBus)
{
    // Without a bus nothing is subscribed and no call is made: isAvailable() stays false and the
    // name stays unset for the life of the object.
    if (!m_bus.isConnected()) {
        qCDebug(lcDesktop) << "no system bus: no Wi-Fi name";
        return;
    }
    // The empty path matches signals from any object of the service, so this one subscription
    // covers the manager, its devices and the access points.
    m_bus.connect(NM::Service, QString(), NM::PropertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(handlePropertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.connect(
        NM::Service, NM::Path, NM::Interface, QStringLiteral("DeviceAdded"), this, SLOT(handleDevicesChanged()));
    m_bus.connect(
        NM::Service, NM::Path, NM::Interface, QStringLiteral("DeviceRemoved"), this, SLOT(handleDevicesChanged()));
    // A service that starts, stops or is replaced changes its owner on the bus; asking again then
    // updates both the name and m_available.
    auto *serviceWatcher = new QDBusServiceWatcher(NM::Service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &NetworkManagerNameSource::refresh);
    // The first query goes out after the subscriptions, so a change that happens while it runs
    // still triggers another refresh.
    refresh();
}

void NetworkManagerNameSource::refresh()
{
    if (!m_bus.isConnected())
        return;
    // Answers to an earlier refresh that arrive late are dropped by their generation.
    const quint64 generation = ++m_generation;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(QDBusMessage::createMethodCall(NM::Service, NM::Path,
                                                    NM::Interface, QStringLiteral("GetDevices"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (generation != m_generation)
            return;
        const QDBusPendingReply<QList<QDBusObjectPath>> reply = *w;
        if (reply.isError()) {
            qCDebug(lcDesktop) << "NetworkManager not reached:" << reply.error().name();
            // Set before finish(), because a slot on wLANNameChanged() may ask isAvailable(). A
            // change of availability alone sends no signal.
            m_available = false;
            finish(std::nullopt, generation);
            return;
        }
        m_available = true;
        checkDevice(reply.value(), 0, generation);
    });
}

// Looks at one device and moves to the next index from a reply handler, so one call is in flight
// at a time and the first usable name wins. With two devices, the first of them not Wi-Fi, index 0
// goes on to 1; if that one has no access point, index 2 equals the size and the name becomes
// none.
void NetworkManagerNameSource::checkDevice(const QList<QDBusObjectPath> &devices, qsizetype index, quint64 generation)
{
    if (index >= devices.size()) {
        finish(std::nullopt, generation);
        return;
    }
    const QString device = devices.at(index).path();
    // Captures the list and index by value, since it runs from a reply handler after this call has
    // returned.
    auto next = [this, devices, index, generation] { checkDevice(devices, index + 1, generation); };
    readProperty(
        device, NM::DeviceInterface, QStringLiteral("DeviceType"), generation, [=, this](const QVariant &type) {
            // A failed read arrives as an invalid QVariant, which converts to 0 and so counts as
            // not Wi-Fi.
            if (type.toUInt() != NM::DeviceTypeWifi) {
                next();
                return;
            }
            readProperty(device, NM::WirelessInterface, QStringLiteral("ActiveAccessPoint"), generation,
                [=, this](const QVariant &accessPoint) {
                    const QString apPath = accessPoint.value<QDBusObjectPath>().path();
                    // NetworkManager gives "/" for a device without an access point; the empty
                    // path comes from a failed read.
                    if (apPath.isEmpty() || apPath == u"/") {
                        next();
                        return;
                    }
                    readProperty(apPath, NM::AccessPointInterface, QStringLiteral("Ssid"), generation,
                        [=, this](const QVariant &ssid) {
                            // An SSID is raw bytes, not text: bytes that are not valid UTF-8 turn
                            // into replacement characters in the name.
                            const QByteArray bytes = ssid.toByteArray();
                            if (bytes.isEmpty())
                                next();
                            else
                                finish(QString::fromUtf8(bytes), generation);
                        });
                });
        });
}

// Runs `handler` at most once, later from the event loop: with an invalid QVariant on an error,
// and not at all when a newer refresh has begun meanwhile.
void NetworkManagerNameSource::readProperty(const QString &path, const QString &interface, const QString &name,
    quint64 generation, std::function<void(const QVariant &)> handler)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(NM::Service, path, NM::PropertiesInterface, QStringLiteral("Get"));
    call << interface << name;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, generation, handler = std::move(handler)](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            if (generation != m_generation)
                return;
            const QDBusPendingReply<QDBusVariant> reply = *w;
            // A device that vanished meanwhile reads as nothing and the search goes on.
            handler(reply.isError() ? QVariant() : reply.value().variant());
        });
}

void NetworkManagerNameSource::finish(const std::optional<QString> &name, quint64 generation)
{
    // An unchanged name sends no signal; that includes a first search that finds nothing, as
    // m_name starts out unset.
    if (generation != m_generation || name == m_name)
        return;
    // Stored before the signal, so that slots calling wLANName() read the new name.
    m_name = name;
    qCDebug(lcDesktop) << "Wi-Fi network" << (m_name ? "known" : "none");
    Q_EMIT wLANNameChanged();
}

void NetworkManagerNameSource::handlePropertiesChanged(
    const QString &, const QVariantMap &changed, const QStringList &invalidated)
{
    // The new values in `changed` are not used, just the property names: a match starts a full
    // search. One refresh is enough however many properties match.
    for (const QString &property : NM::RelevantProperties) {
        if (changed.contains(property) || invalidated.contains(property)) {
            refresh();
            return;
        }
    }
}

void NetworkManagerNameSource::handleDevicesChanged()
{
    refresh();
}
