/*
 * Checks the user's full name, user name and host names, and how the pretty host name follows the
 * hostname service. The parsing and process tests need no bus; the others publish a fake service
 * on the private system bus and skip without one. Fake and source share one thread, so the QTRY
 * macros must spin the event loop before a request can be answered. Until a usable pretty name
 * arrives, the plain host name is reported in its place.
 */
#include "platform/desktop/SystemUserHostInfo.h"
#include "support/FakeBusPeer.h"
#include "support/FakeDBusObject.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <memory>

namespace {
const QString kService = QStringLiteral("org.freedesktop.hostname1");
const QString kPath = QStringLiteral("/org/freedesktop/hostname1");
const QString kInterface = QStringLiteral("org.freedesktop.hostname1");
} // namespace

class SystemUserHostInfoTest : public QObject {
    Q_OBJECT

private:
    // Stays null when there is no private system bus, which is what the bus tests check before
    // they skip.
    std::unique_ptr<FakeBusPeer> m_peer;
    std::unique_ptr<FakeDBusObject> m_hostnamed;

    void publishHostnamed(const QString &prettyHostname)
    {
        m_hostnamed = std::make_unique<FakeDBusObject>();
        // Set before publishing, so the first request already finds the name.
        m_hostnamed->setDBusProperty(kInterface, u"PrettyHostname"_qs, prettyHostname);
        QVERIFY(m_peer->publish(kService, kPath, m_hostnamed.get()));
    }

private Q_SLOTS:
    void init()
    {
        if (FakeBusPeer::hasPrivateBus(FakeBusPeer::Bus::System))
            m_peer = std::make_unique<FakeBusPeer>(FakeBusPeer::Bus::System);
    }

    void cleanup()
    {
        // The fake goes before the peer it was published on.
        m_hostnamed.reset();
        m_peer.reset();
    }

    void fullNameFromGecos_data()
    {
        QTest::addColumn<QByteArray>("gecos");
        QTest::addColumn<QString>("expected"); // null: none

        QTest::newRow("name and office") << QByteArray("Anna Berg,Room 4,555-1234,,") << u"Anna Berg"_qs;
        QTest::newRow("name only") << QByteArray("Jonas Weber") << u"Jonas Weber"_qs;
        // The text up to the first comma is taken and then trimmed: "  Jo  ,x" gives "  Jo  ",
        // then "Jo".
        QTest::newRow("padded") << QByteArray("  Jo  ,x") << u"Jo"_qs;
        QTest::newRow("utf-8") << QByteArray("Ünal Çelik,,,") << u"Ünal Çelik"_qs;
        // An empty first field means no name; the fields after it are not used instead.
        QTest::newRow("empty name, other fields") << QByteArray(",Room 4,,") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void fullNameFromGecos()
    {
        QFETCH(QByteArray, gecos);
        QFETCH(QString, expected);
        QCOMPARE(UserHostInfo::fullNameFromGecos(gecos),
            expected.isNull() ? std::nullopt : std::optional<QString>(expected));
    }

    void userAndHostNamesOfThisProcess()
    {
        SystemUserHostInfo info(QDBusConnection(u"not-connected"_qs));
        QProcess id;
        id.start(u"id"_qs, { u"-un"_qs });
        QVERIFY(id.waitForFinished());
        // trimmed() removes the newline that id prints after the name.
        QCOMPARE(info.userName(), std::optional<QString>(QString::fromLocal8Bit(id.readAllStandardOutput().trimmed())));
        QCOMPARE(info.hostName(), std::optional<QString>(QSysInfo::machineHostName()));
        // Without the host service the host name stands in for the pretty one.
        QCOMPARE(info.fullHostName(), info.hostName());
    }

    void fullHostNameFromHostnamed_data()
    {
        QTest::addColumn<QString>("prettyHostname");
        QTest::addColumn<bool>("useHostName");
        QTest::newRow("pretty name") << u"Anna's Laptop"_qs << false;
        QTest::newRow("none set") << QString() << true;
        QTest::newRow("blank") << u"   "_qs << true;
    }

    void fullHostNameFromHostnamed()
    {
        QFETCH(QString, prettyHostname);
        QFETCH(bool, useHostName);
        if (!m_peer)
            QSKIP("needs a private system bus (run through desktop-run-with-desktop)");
        publishHostnamed(prettyHostname);
        SystemUserHostInfo info(QDBusConnection::systemBus());
        // Waits for the request first. Before the reply the host name is reported anyway, so the
        // fallback rows would pass even if the service were never asked.
        QTRY_COMPARE(m_hostnamed->callsOf(u"Get"_qs).size(), 1);
        QTRY_COMPARE(info.fullHostName(), useHostName ? info.hostName() : std::optional<QString>(prettyHostname));
    }

    void followsPrettyHostnameChanges()
    {
        if (!m_peer)
            QSKIP("needs a private system bus (run through desktop-run-with-desktop)");
        publishHostnamed(u"Old Name"_qs);
        SystemUserHostInfo info(QDBusConnection::systemBus());
        // Connected before the event loop runs, so the arrival of "Old Name" counts as the first
        // change.
        QSignalSpy changed(&info, &UserHostInfo::fullHostNameChanged);
        QTRY_COMPARE(info.fullHostName(), std::optional<QString>(u"Old Name"_qs));

        // The signal carries the new value while the fake's property still says "Old Name", so the
        // name has to come from the signal.
        m_peer->emitPropertiesChanged(kPath, kInterface, { { u"PrettyHostname"_qs, u"New Name"_qs } });
        QTRY_COMPARE(info.fullHostName(), std::optional<QString>(u"New Name"_qs));

        m_hostnamed->setDBusProperty(kInterface, u"PrettyHostname"_qs, u"Asked Name"_qs);
        // Here the property is only listed as invalidated, with no value, so the source has to ask
        // again to learn "Asked Name".
        m_peer->emitPropertiesChanged(kPath, kInterface, {}, { u"PrettyHostname"_qs });
        QTRY_COMPARE(info.fullHostName(), std::optional<QString>(u"Asked Name"_qs));
        // One change for each way a name arrived: the first reply, the value in the signal and the
        // repeated request.
        QCOMPARE(changed.size(), 3);
    }
};

QTEST_GUILESS_MAIN(SystemUserHostInfoTest)
#include "SystemUserHostInfoTest.moc"
