/*
 * Checks how LogindSessionMonitor turns logind and screen saver messages into its own signals, and
 * when it holds the inhibitor that delays sleep. publishLogind() puts a manager and a session
 * object on the private system bus, and makeMonitor() then connects a monitor to both buses. Tests
 * send signals as the service would and compare the recorded calls, the emitted signals and the
 * state of the newest inhibitor pipe. The pipes give an independent view: they show whether the
 * descriptor is really closed, whatever hasInhibitor() says.
 */
#include "platform/desktop/LogindSessionMonitor.h"
#include "support/FakeBusPeer.h"
#include "support/FakeDBusObject.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <poll.h>
#include <unistd.h>

namespace {
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
// The answer to each successful session lookup and also the path where the fake session object is
// published.
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

// A fake logind on the private system bus. Each inhibitor it hands out is the write end of a
// pipe whose read end it keeps, so the test sees when the last copy of the descriptor closes.
class LogindSessionMonitorTest : public QObject {
    Q_OBJECT

private:
    // Two peers, one for each bus: this one plays logind, the next one the screen saver.
    std::unique_ptr<FakeBusPeer> m_system;
    std::unique_ptr<FakeBusPeer> m_session;
    std::unique_ptr<FakeDBusObject> m_manager;
    std::unique_ptr<FakeDBusObject> m_sessionObject;
    // One entry for each Inhibit call, in order, so the last belongs to the newest inhibitor. The
    // test owns these descriptors and closes them in cleanup().
    QList<int> m_inhibitorReadEnds;

    // Sets up the manager with its two ways to find a session, and a session that is active from
    // the start. GetSession accepts only the given id, so any other id acts as a stale one. Call
    // it before makeMonitor() when the monitor should find logind at once.
    void publishLogind(const QString &knownSessionId = QStringLiteral("c7"))
    {
        m_manager = std::make_unique<FakeDBusObject>();
        m_manager->setMethod(kManager, QStringLiteral("Inhibit"), [this](const QDBusMessage &call) {
            int fds[2];
            if (pipe(fds) != 0)
                return call.createErrorReply(QDBusError::Failed, QStringLiteral("pipe"));
            m_inhibitorReadEnds.append(fds[0]);
            // The local write end is closed below because a writer left open in the test would
            // keep the pipe from ever hanging up, and the inhibitor would look held forever.
            const QDBusUnixFileDescriptor writeEnd(fds[1]); // keeps a copy of its own
            ::close(fds[1]);
            return call.createReply(QVariant::fromValue(writeEnd));
        });
        m_manager->setMethod(kManager, QStringLiteral("GetSession"), [knownSessionId](const QDBusMessage &call) {
            if (call.arguments().value(0).toString() != knownSessionId)
                return call.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"), QString());
            return call.createReply(QVariant::fromValue(QDBusObjectPath(kSessionPath)));
        });
        m_manager->setMethod(kManager, QStringLiteral("GetSessionByPID"), [](const QDBusMessage &call) {
            // The monitor runs in this very process, so its own process id is the one to accept.
            if (call.arguments().value(0).toUInt() != uint(getpid()))
                return call.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"), QString());
            return call.createReply(QVariant::fromValue(QDBusObjectPath(kSessionPath)));
        });
        QVERIFY(m_system->publish(kLogind, kManagerPath, m_manager.get()));
        m_sessionObject = std::make_unique<FakeDBusObject>();
        m_sessionObject->setDBusProperty(kSession, QStringLiteral("Active"), true);
        // Published without a service name, because the same connection already owns the logind
        // name and a second object needs only its path.
        QVERIFY(m_system->publish(QString(), kSessionPath, m_sessionObject.get()));
    }

    // Whether anyone still holds the newest inhibitor handed out.
    bool newestInhibitorHeld() const
    {
        if (m_inhibitorReadEnds.isEmpty())
            return false;
        // Nothing is ever written to the pipe, so poll() with no waiting time returns 0 while a
        // write end is open. When the last one closes it returns 1 for the hang-up, which poll()
        // reports even though only POLLIN was asked for.
        pollfd p { m_inhibitorReadEnds.constLast(), POLLIN, 0 };
        return poll(&p, 1, 0) == 0; // no hang-up yet
    }

    std::unique_ptr<LogindSessionMonitor> makeMonitor()
    {
        auto monitor
            = std::make_unique<LogindSessionMonitor>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        return monitor;
    }

    // The flag is true before the sleep or power-off and false when it is over or was cancelled.
    void sendManagerSignal(const QString &name, bool starting)
    {
        m_system->emitSignal(kManagerPath, kManager, name, { starting });
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!FakeBusPeer::hasPrivateBus(FakeBusPeer::Bus::System)
            || !FakeBusPeer::hasPrivateBus(FakeBusPeer::Bus::Session))
            QSKIP("needs private session and system buses (run through desktop-run-with-desktop)");
    }

    void init()
    {
        // The session running the tests may have set this, which would change how the monitor
        // looks up its session. It also clears what findsTheSession() set in an earlier row.
        qunsetenv("XDG_SESSION_ID");
        m_system = std::make_unique<FakeBusPeer>(FakeBusPeer::Bus::System);
        m_session = std::make_unique<FakeBusPeer>(FakeBusPeer::Bus::Session);
        QVERIFY(m_system->isConnected());
    }

    void cleanup()
    {
        m_manager.reset();
        m_sessionObject.reset();
        m_system.reset();
        m_session.reset();
        // Empties the list while closing, so the next test can't mistake an old pipe for its
        // newest inhibitor.
        for (int fd : std::exchange(m_inhibitorReadEnds, {}))
            ::close(fd);
    }

    void holdsADelayInhibitorFromStart()
    {
        publishLogind();
        auto monitor = makeMonitor();
        QTRY_VERIFY(monitor->hasInhibitor());
        QVERIFY(monitor->isAvailable());
        const QList<QDBusMessage> calls = m_manager->callsOf(QStringLiteral("Inhibit"));
        QCOMPARE(calls.size(), 1);
        // One request covers both sleep and shutdown, hence the single call. The mode "delay" only
        // holds the system back for a while, as opposed to blocking it.
        QCOMPARE(calls.first().arguments(),
            (QVariantList { u"sleep:shutdown"_qs, u"Vorlo"_qs, u"Saving running work-times"_qs, u"delay"_qs }));
        QTRY_VERIFY(newestInhibitorHeld());

        monitor->releaseInhibitor();
        QVERIFY(!monitor->hasInhibitor());
        // Retried because a copy inside a D-Bus message may be freed a little later than the
        // monitor's own; the pipe hangs up only with the last one.
        QTRY_VERIFY(!newestInhibitorHeld());
    }

    void sleepWaitsForTheHandlersThenWakeTakesANewInhibitor_data()
    {
        QTest::addColumn<QString>("signalName");
        QTest::newRow("sleep") << u"PrepareForSleep"_qs;
        QTest::newRow("power-off") << u"PrepareForShutdown"_qs;
    }

    void sleepWaitsForTheHandlersThenWakeTakesANewInhibitor()
    {
        QFETCH(QString, signalName);
        publishLogind();
        auto monitor = makeMonitor();
        QTRY_VERIFY(monitor->hasInhibitor());

        bool heldDuringHandler = false;
        // Samples the state while the signal is being emitted, as the program's handler would see
        // it. The handlers save work at that moment, so the inhibitor must still be held. It is
        // connected to both signals to serve both rows.
        auto check = [&] { heldDuringHandler = monitor->hasInhibitor() && newestInhibitorHeld(); };
        connect(monitor.get(), &SessionMonitor::willSleep, this, check);
        connect(monitor.get(), &SessionMonitor::willPowerOff, this, check);
        QSignalSpy willSleep(monitor.get(), &SessionMonitor::willSleep);
        QSignalSpy willPowerOff(monitor.get(), &SessionMonitor::willPowerOff);
        QSignalSpy didWake(monitor.get(), &SessionMonitor::didWake);

        sendManagerSignal(signalName, true);
        QSignalSpy &expected = signalName == u"PrepareForSleep" ? willSleep : willPowerOff;
        QTRY_COMPARE(expected.size(), 1);
        // Together with the count above this shows that the other signal stayed silent: a
        // power-off is not reported as a sleep too.
        QCOMPARE(willSleep.size() + willPowerOff.size(), 1);
        QVERIFY(heldDuringHandler);
        // Not retried: once the handlers have returned the monitor must let go by itself, or the
        // system would be kept waiting for nothing.
        QVERIFY(!monitor->hasInhibitor());
        QTRY_VERIFY(!newestInhibitorHeld());

        // Waking (or a cancelled power-off) guards the next sleep again.
        sendManagerSignal(signalName, false);
        QTRY_VERIFY(monitor->hasInhibitor());
        // An inhibitor can't be used twice once closed, so a second Inhibit call is needed: one
        // from the start, one from now.
        QCOMPARE(m_manager->callsOf(QStringLiteral("Inhibit")).size(), 2);
        QTRY_VERIFY(newestInhibitorHeld());
        // A cancelled power-off takes a new inhibitor as well but is no wake-up, so didWake stays
        // at 0 in that row.
        QCOMPARE(didWake.size(), signalName == u"PrepareForSleep" ? 1 : 0);
    }

    void ignoresSignalsFromOthersThanLogind()
    {
        publishLogind();
        auto monitor = makeMonitor();
        QTRY_VERIFY(monitor->hasInhibitor());
        // Waits until the monitor has asked for the session's Active property, so it is following
        // the session before the signals below are sent.
        QTRY_COMPARE(m_sessionObject->callsOf(QStringLiteral("Get")).size(), 1);
        QSignalSpy willSleep(monitor.get(), &SessionMonitor::willSleep);
        QSignalSpy resigned(monitor.get(), &SessionMonitor::sessionDidResignActive);
        // A second connection to the same bus that doesn't own the logind name. Its signal has the
        // right path, interface and member, so only the sender tells it apart.
        FakeBusPeer impostor(FakeBusPeer::Bus::System);
        impostor.emitSignal(kManagerPath, kManager, QStringLiteral("PrepareForSleep"), { true });
        // A change from the real service, sent after it, shows the impostor's has been seen.
        m_system->emitPropertiesChanged(kSessionPath, kSession, { { u"Active"_qs, false } });
        QTRY_COMPARE(resigned.size(), 1);
        QCOMPARE(willSleep.size(), 0);
        QVERIFY(monitor->hasInhibitor());
    }

    void screenSaverChangesAreReportedOnce()
    {
        // No logind is published here, so the screen saver has to be followed without it. The
        // monitor also exists before the screen saver service does.
        auto monitor = makeMonitor();
        QSignalSpy sleeps(monitor.get(), &SessionMonitor::screensDidSleep);
        QSignalSpy wakes(monitor.get(), &SessionMonitor::screensDidWake);
        FakeDBusObject screenSaver;
        QVERIFY(m_session->publish(kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver));

        m_session->emitSignal(u"/org/freedesktop/ScreenSaver"_qs, kScreenSaver, u"ActiveChanged"_qs, { true });
        QTRY_COMPARE(sleeps.size(), 1);
        // Some screen savers send the same change on their second path too.
        m_session->emitSignal(u"/ScreenSaver"_qs, kScreenSaver, u"ActiveChanged"_qs, { true });
        m_session->emitSignal(u"/ScreenSaver"_qs, kScreenSaver, u"ActiveChanged"_qs, { false });
        // The change to false comes last and acts as the end mark: once it is seen, the repeated
        // true has been handled too, and the count of sleeps is final.
        QTRY_COMPARE(wakes.size(), 1);
        QCOMPARE(sleeps.size(), 1);
    }

    void findsTheSession_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::newRow("by process") << QString() << QStringList { u"GetSessionByPID"_qs };
        QTest::newRow("by session id") << u"c7"_qs << QStringList { u"GetSession"_qs };
        // The environment names a session the fake doesn't know, so GetSession fails and the
        // lookup must go on by process id.
        QTest::newRow("stale session id") << u"c1"_qs << QStringList { u"GetSession"_qs, u"GetSessionByPID"_qs };
    }

    void findsTheSession()
    {
        QFETCH(QString, sessionId);
        QFETCH(QStringList, expectedCalls);
        // Set before the monitor is made, so that it is in place when the session is looked up.
        if (!sessionId.isEmpty())
            qputenv("XDG_SESSION_ID", sessionId.toUtf8());
        publishLogind();
        auto monitor = makeMonitor();
        QTRY_COMPARE(monitor->sessionPath(), kSessionPath);
        QStringList calls;
        // The log also holds Inhibit calls. The prefix keeps both lookup methods, as
        // GetSessionByPID starts with GetSession too, and their order shows which was tried first.
        for (const QDBusMessage &call : m_manager->calls()) {
            if (call.member().startsWith(u"GetSession"))
                calls << call.member();
        }
        QCOMPARE(calls, expectedCalls);
    }

    void sessionActiveChanges()
    {
        publishLogind();
        auto monitor = makeMonitor();
        // The monitor has to have asked for the starting value before changes are sent, as each
        // report depends on the state known before it.
        QTRY_COMPARE(m_sessionObject->callsOf(QStringLiteral("Get")).size(), 1);
        QSignalSpy resigned(monitor.get(), &SessionMonitor::sessionDidResignActive);
        QSignalSpy became(monitor.get(), &SessionMonitor::sessionDidBecomeActive);

        // Active at start: a repeated "true" is no change.
        m_system->emitPropertiesChanged(kSessionPath, kSession, { { u"Active"_qs, true } });
        m_system->emitPropertiesChanged(kSessionPath, u"org.freedesktop.login1.Other"_qs, { { u"Active"_qs, false } });
        m_system->emitPropertiesChanged(kSessionPath, kSession, { { u"Active"_qs, false } });
        QTRY_COMPARE(resigned.size(), 1);
        QCOMPARE(became.size(), 0);

        // Told only that it changed: the monitor asks.
        m_sessionObject->setDBusProperty(kSession, QStringLiteral("Active"), true);
        m_system->emitPropertiesChanged(kSessionPath, kSession, {}, { u"Active"_qs });
        QTRY_COMPARE(became.size(), 1);
        QCOMPARE(resigned.size(), 1);
    }

    void worksWithoutLogindOrBuses()
    {
        {
            // Both buses work but no logind is on them. Releasing an inhibitor that was never
            // taken must do nothing.
            auto monitor = makeMonitor();
            QTest::qWait(100);
            QVERIFY(!monitor->isAvailable());
            QVERIFY(!monitor->hasInhibitor());
            monitor->releaseInhibitor();
        }
        // With connections that were never opened, construction must still succeed and leave the
        // monitor unavailable.
        LogindSessionMonitor detached(QDBusConnection(u"not-connected"_qs), QDBusConnection(u"not-connected"_qs));
        QVERIFY(!detached.isAvailable());
        QVERIFY(!detached.hasInhibitor());
    }
};

QTEST_GUILESS_MAIN(LogindSessionMonitorTest)
#include "LogindSessionMonitorTest.moc"
