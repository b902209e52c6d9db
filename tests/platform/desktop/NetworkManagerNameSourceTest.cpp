/*
 * Checks that the source reports the SSID of the active access point, against a fake that offers
 * the chain leading to it: GetDevices, then each device's type and active access point, then the
 * Ssid. A test with a network publishes devices and manager first, then builds the source, then
 * spins the event loop through the QTRY macros, because fakes and source share one thread.
 * m_objects owns the fakes; m_manager and m_devices only refer to them and are reset with them
 * after each test.
 */
#include "platform/desktop/NetworkManagerNameSource.h"
#include "support/FakeBusPeer.h"
#include "support/FakeDBusObject.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kDevice = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kWireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kAccessPoint = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
// Typed uint because DeviceType is an unsigned D-Bus property; a plain int would be sent with a
// different signature.
constexpr uint kEthernet = 1;
constexpr uint kWifi = 2;
} // namespace

// A fake NetworkManager on the private system bus. Devices are written as "ethernet",
// "wifi" (not connected) or "wifi:<SSID>" ("wifi:" + an empty SSID is a hidden network).
class NetworkManagerNameSourceTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeBusPeer> m_peer;
    std::vector<std::unique_ptr<FakeDBusObject>> m_objects;
    FakeDBusObject *m_manager = nullptr;
    // The answer to GetDevices, in the order the devices were described. The row with several wifi
    // devices depends on that order.
    QList<QDBusObjectPath> m_devices;

    // Without a service the object is published by path alone; the manager is the one that passes
    // kService. A failed publish is only warned about, and the returned pointer stays valid until
    // cleanup().
    FakeDBusObject *addObject(const QString &path, const QString &service = {})
    {
        m_objects.push_back(std::make_unique<FakeDBusObject>());
        if (!m_peer->publish(service, path, m_objects.back().get()))
            qWarning("cannot publish %s", qPrintable(path));
        return m_objects.back().get();
    }

    QString addAccessPoint(const QByteArray &ssid)
    {
        // Numbered by all fakes so far, not by access points. For a single "wifi:Home" the device
        // is already in m_objects, so its access point becomes AccessPoint/1; one added after the
        // manager becomes AccessPoint/3. The roaming test spells out the first path.
        const QString path = u"/org/freedesktop/NetworkManager/AccessPoint/%1"_qs.arg(m_objects.size());
        addObject(path)->setDBusProperty(kAccessPoint, u"Ssid"_qs, ssid);
        return path;
    }

    FakeDBusObject *addDevice(const QString &description)
    {
        const QString path = u"/org/freedesktop/NetworkManager/Devices/%1"_qs.arg(m_devices.size() + 1);
        FakeDBusObject *device = addObject(path);
        const bool wifi = description.startsWith(u"wifi");
        device->setDBusProperty(kDevice, u"DeviceType"_qs, wifi ? kWifi : kEthernet);
        if (wifi) {
            // mid(5) cuts off "wifi:", so "wifi:Office" gives "Office" and "wifi:" an empty SSID.
            // A bare "wifi" gets "/", the D-Bus convention for no object.
            const QString accessPoint
                = description.startsWith(u"wifi:") ? addAccessPoint(description.mid(5).toUtf8()) : u"/"_qs;
            device->setDBusProperty(
                kWireless, u"ActiveAccessPoint"_qs, QVariant::fromValue(QDBusObjectPath(accessPoint)));
        }
        m_devices.append(QDBusObjectPath(path));
        return device;
    }

    QList<FakeDBusObject *> publishManager(const QStringList &devices)
    {
        QList<FakeDBusObject *> objects;
        for (const QString &description : devices)
            objects << addDevice(description);
        // Last, so that every device and access point is in place before the service name is
        // handed to the peer.
        m_manager = addObject(kPath, kService);
        // Reads m_devices when the call arrives, not when the method is set.
        m_manager->setMethod(u"org.freedesktop.NetworkManager"_qs, u"GetDevices"_qs,
            [this](const QDBusMessage &call) { return call.createReply(QVariant::fromValue(m_devices)); });
        return objects;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!FakeBusPeer::hasPrivateBus(FakeBusPeer::Bus::System))
            QSKIP("needs a private system bus (run through desktop-run-with-desktop)");
    }

    void init()
    {
        m_peer = std::make_unique<FakeBusPeer>(FakeBusPeer::Bus::System);
        QVERIFY(m_peer->isConnected());
    }

    void cleanup()
    {
        // The borrowed pointer goes first, then the fakes, then the peer they were published on.
        m_manager = nullptr;
        m_devices.clear();
        m_objects.clear();
        m_peer.reset();
    }

    void namesTheWifiNetwork_data()
    {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QString>("expected"); // null: no name

        QTest::newRow("wifi") << QStringList { u"wifi:Café Net"_qs } << u"Café Net"_qs;
        QTest::newRow("cable only") << QStringList { u"ethernet"_qs } << QString();
        QTest::newRow("wifi not connected") << QStringList { u"wifi"_qs } << QString();
        QTest::newRow("hidden network") << QStringList { u"wifi:"_qs } << QString();
        QTest::newRow("cable and wifi") << QStringList { u"ethernet"_qs, u"wifi:Office"_qs } << u"Office"_qs;
        // The unconnected device is passed over, and the search ends at the first SSID, not the
        // last.
        QTest::newRow("first connected wifi")
            << QStringList { u"wifi"_qs, u"wifi:Second"_qs, u"wifi:Third"_qs } << u"Second"_qs;
        QTest::newRow("no devices") << QStringList {} << QString();
    }

    void namesTheWifiNetwork()
    {
        QFETCH(QStringList, devices);
        QFETCH(QString, expected);
        publishManager(devices);
        NetworkManagerNameSource source(QDBusConnection::systemBus());
        QTRY_VERIFY(source.isAvailable());
        // The chain of answers may still be on its way: wait for the last call it would make.
        QTRY_COMPARE(source.wLANName(), expected.isNull() ? std::nullopt : std::optional<QString>(expected));
        // A row that expects no name can pass the first comparison before any reply has come in.
        // The pause gives a wrong name time to show up, and the second comparison would catch it.
        QTest::qWait(50);
        QCOMPARE(source.wLANName(), expected.isNull() ? std::nullopt : std::optional<QString>(expected));
    }

    void followsRoamingButNotSignalStrength()
    {
        FakeDBusObject *wifi = publishManager({ u"wifi:Home"_qs }).first();
        NetworkManagerNameSource source(QDBusConnection::systemBus());
        // Attached before the event loop has run, so the first name found is counted too.
        QSignalSpy changed(&source, &NetworkNameSource::wLANNameChanged);
        QTRY_COMPARE(source.wLANName(), std::optional<QString>(u"Home"_qs));
        QCOMPARE(changed.size(), 1);
        // One GetDevices call stands for one walk through the devices, so this counts how often
        // the source looked again.
        const auto refreshes = [this] { return m_manager->callsOf(u"GetDevices"_qs).size(); };
        QCOMPARE(refreshes(), 1);

        const QString devicePath = m_devices.first().path();
        // Sent for the access point in use, so the source could well mistake it for a change of
        // network.
        m_peer->emitPropertiesChanged(
            u"/org/freedesktop/NetworkManager/AccessPoint/1"_qs, kAccessPoint, { { u"Strength"_qs, uchar(40) } });
        // Roaming to another access point.
        const QString cafe = addAccessPoint("Café");
        // The property changes before the signal goes out, so a source that reads it again on the
        // signal finds the new access point.
        wifi->setDBusProperty(kWireless, u"ActiveAccessPoint"_qs, QVariant::fromValue(QDBusObjectPath(cafe)));
        m_peer->emitPropertiesChanged(
            devicePath, kWireless, { { u"ActiveAccessPoint"_qs, QVariant::fromValue(QDBusObjectPath(cafe)) } });
        QTRY_COMPARE(source.wLANName(), std::optional<QString>(u"Café"_qs));
        QCOMPARE(changed.size(), 2);
        // One walk at the start and one for roaming; a third would mean the Strength signal had
        // caused one.
        QCOMPARE(refreshes(), 2);

        // Off the network: NetworkManager goes away.
        QVERIFY(m_peer->releaseService(kService));
        QTRY_COMPARE(source.wLANName(), std::nullopt);
        QVERIFY(!source.isAvailable());
    }

    void noNetworkManager()
    {
        NetworkManagerNameSource source(QDBusConnection::systemBus());
        // There is no state to poll for, so a fixed wait gives the source its chance to get this
        // wrong.
        QTest::qWait(100);
        QVERIFY(!source.isAvailable());
        QCOMPARE(source.wLANName(), std::nullopt);
        // A name no connection was opened under yields a disconnected QDBusConnection, so this
        // covers having no bus at all.
        NetworkManagerNameSource detached(QDBusConnection(u"not-connected"_qs));
        QVERIFY(!detached.isAvailable());
        QCOMPARE(detached.wLANName(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(NetworkManagerNameSourceTest)
#include "NetworkManagerNameSourceTest.moc"
