/*
 * Plays a notification server on the session bus and checks the calls FreedesktopUserNotifications
 * makes to it, and the signals it emits for the server's answers. startServer() publishes a
 * FakeDBusObject through m_peer; it records each call, so tests read back the Notify and
 * CloseNotification arguments. Ids are handed out from 100 upwards in order of arrival, which lets
 * tests name them in advance. Nearly everything is asynchronous: tests wait for a call or signal
 * with QTRY macros, and the absence of something is checked only after a later event or a short
 * wait.
 */
#include "platform/desktop/FreedesktopUserNotifications.h"
#include "support/FakeBusPeer.h"
#include "support/FakeDBusObject.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
using Activation = UserNotifications::ActivationType;

// Carries everything that can vary on the wire: characters that need escaping in markup, a button
// title and three additional actions. Tests compare whole notifications with it, so each call must
// return equal values.
UserNotification idleNotification()
{
    return UserNotification { u"ResolveIdleNotification"_qs, u"Work-times on Idle !"_qs,
        u"Click to show <work-times> & resume."_qs, u"Resolve"_qs,
        { { u"CC"_qs, u"Continue counting"_qs }, { u"RC"_qs, u"Restart counting"_qs },
            { u"SLI"_qs, u"Stop counting at last idle"_qs } } };
}

// The identifier is fixed and the text can change, so delivering it twice with different texts is
// an update of one notification, not a second one.
UserNotification reminder(const QString &text = u"Click to start a new Vorlo Task or snooze for 5 minutes."_qs)
{
    return UserNotification { u"CounterNotification"_qs, u"What are you working on ?"_qs, text, u"Snooze"_qs, {} };
}
} // namespace

// A notification server played by the test on the private session bus.
class FreedesktopUserNotificationsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeBusPeer> m_peer;
    std::unique_ptr<FakeDBusObject> m_server;
    // The id for the next new notification. init() sets it back, so the first one in each test is
    // 100 and the second 101.
    uint m_nextId = 100;

    // Installs the three methods the client calls and publishes the object last, so that the
    // service name appears only when all of them can answer. Tests that need a poorer server pass
    // their own capabilities.
    void startServer(const QStringList &capabilities = { u"actions"_qs, u"body"_qs, u"body-markup"_qs })
    {
        m_server = std::make_unique<FakeDBusObject>();
        m_server->setMethod(kInterface, u"GetCapabilities"_qs,
            [capabilities](const QDBusMessage &call) { return call.createReply(QVariant::fromValue(capabilities)); });
        m_server->setMethod(kInterface, u"Notify"_qs, [this](const QDBusMessage &call) {
            // Argument 1 is the id to replace, with 0 for a new notification. A first call with 0
            // returns 100 and moves the counter to 101; a later call with 100 returns 100 and
            // leaves the counter alone.
            const uint replaces = call.arguments().value(1).toUInt();
            return call.createReply(QVariant::fromValue(replaces != 0 ? replaces : m_nextId++));
        });
        m_server->setMethod(kInterface, u"CloseNotification"_qs, [this](const QDBusMessage &call) {
            // Announces the close as a server does, even though the client asked for it.
            // removesDeliveredNotifications() relies on this to show that such closes are not
            // passed on.
            m_peer->emitSignal(
                kPath, kInterface, u"NotificationClosed"_qs, { call.arguments().value(0).toUInt(), uint(3) });
            return call.createReply();
        });
        QVERIFY(m_peer->publish(kService, kPath, m_server.get()));
    }

    QList<QDBusMessage> notifyCalls() const { return m_server->callsOf(u"Notify"_qs); }

    QList<uint> closedIds() const
    {
        QList<uint> ids;
        for (const QDBusMessage &call : m_server->callsOf(u"CloseNotification"_qs))
            ids << call.arguments().value(0).toUInt();
        return ids;
    }

    // Waits until the client has found the server, so a test can start from a settled state.
    // Returns null on a timeout, which callers must check before use.
    std::unique_ptr<FreedesktopUserNotifications> makeReadyNotifications()
    {
        auto notifications = std::make_unique<FreedesktopUserNotifications>(QDBusConnection::sessionBus());
        if (!QTest::qWaitFor([&] { return notifications->isAvailable(); }))
            return nullptr;
        return notifications;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!FakeBusPeer::hasPrivateBus(FakeBusPeer::Bus::Session))
            QSKIP("needs a private session bus (run through desktop-run-with-desktop)");
    }

    void init()
    {
        m_nextId = 100;
        m_peer = std::make_unique<FakeBusPeer>(FakeBusPeer::Bus::Session);
        QVERIFY(m_peer->isConnected());
    }

    void cleanup()
    {
        m_server.reset();
        m_peer.reset();
    }

    void notifiesAsTheServerCan_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<bool>("supportsActions");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");

        // A flat list of key and label in turn, five pairs in ten strings: the click on the body,
        // the main button, then the additional actions in their own order.
        const QStringList allActions { u"default"_qs, u"Show"_qs, u"vorlo-action-button"_qs, u"Resolve"_qs, u"CC"_qs,
            u"Continue counting"_qs, u"RC"_qs, u"Restart counting"_qs, u"SLI"_qs, u"Stop counting at last idle"_qs };
        // With markup support the body has to be escaped, so < becomes &lt; and & becomes &amp;.
        QTest::newRow("actions and markup") << QStringList { u"actions"_qs, u"body"_qs, u"body-markup"_qs } << true
                                            << u"Click to show &lt;work-times&gt; &amp; resume."_qs << allActions;
        // Without markup the same body goes out as it is, since escapes would be shown literally.
        // Without actions the list is empty, although the notification has a button and three more
        // choices.
        QTest::newRow("plain text, no actions")
            << QStringList { u"body"_qs } << false << u"Click to show <work-times> & resume."_qs << QStringList {};
    }

    void notifiesAsTheServerCan()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(bool, supportsActions);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        startServer(capabilities);
        // Built directly rather than with makeReadyNotifications(), which would wait until the
        // server is known and so miss the early delivery tested here.
        FreedesktopUserNotifications notifications(QDBusConnection::sessionBus());
        QSignalSpy capabilitiesChanged(&notifications, &UserNotifications::capabilitiesChanged);
        // Delivered before the capabilities are known: it waits for them.
        notifications.deliverNotification(idleNotification());

        QTRY_COMPARE(notifyCalls().size(), 1);
        QVERIFY(notifications.isAvailable());
        QCOMPARE(notifications.supportsActions(), supportsActions);
        QCOMPARE(capabilitiesChanged.size(), 1);
        const QVariantList args = notifyCalls().first().arguments();
        // The eight arguments of Notify: program name, replaced id, icon, title, body, actions,
        // hints and expiry time. The index numbers in these tests follow that order.
        QCOMPARE(args.size(), 8);
        QCOMPARE(args.at(0).toString(), u"Vorlo"_qs);
        QCOMPARE(args.at(1).toUInt(), 0u);
        QCOMPARE(args.at(3).toString(), u"Work-times on Idle !"_qs);
        QCOMPARE(args.at(4).toString(), body);
        QCOMPARE(args.at(5).toStringList(), actions);
        QCOMPARE(notifications.deliveredNotifications(), QList<UserNotification> { idleNotification() });
    }

    // A notification that waits for the user is resident and never expires; others let the
    // server choose.
    void persistenceBecomesHintsAndExpiry()
    {
        startServer();
        auto notifications = makeReadyNotifications();
        QVERIFY(notifications);
        UserNotification waiting = idleNotification();
        waiting.persistence = UserNotification::Persistence::UntilAnswered;
        notifications->deliverNotification(waiting);
        notifications->deliverNotification(reminder());
        QTRY_COMPARE(notifyCalls().size(), 2);
        const QVariantList resident = notifyCalls().at(0).arguments();
        // The hints are a map nested in the message and arrive as a QDBusArgument, so they need
        // qdbus_cast; a plain toMap() would come back empty.
        QCOMPARE(qdbus_cast<QVariantMap>(resident.at(6)).value(u"resident"_qs), QVariant(true));
        QCOMPARE(resident.at(7).toInt(), 0);
        const QVariantList ordinary = notifyCalls().at(1).arguments();
        QVERIFY(!qdbus_cast<QVariantMap>(ordinary.at(6)).contains(u"resident"_qs));
        // Here -1 leaves the time to the server, while the 0 above asks for no expiry at all. The
        // resident hint is left out entirely rather than sent as false.
        QCOMPARE(ordinary.at(7).toInt(), -1);
    }

    void deliveringAgainReplacesTheNotification()
    {
        startServer();
        auto notifications = makeReadyNotifications();
        QVERIFY(notifications);
        // The three deliveries run without returning to the event loop, so no answer can be
        // handled between them. The first two go out as new, while the third has the identifier of
        // the first and must wait for its id.
        notifications->deliverNotification(reminder());
        notifications->deliverNotification(idleNotification());
        // Sent again before the server answered the first: it follows with the server's id.
        notifications->deliverNotification(reminder(u"snooze for 1 minute."_qs));
        QTRY_COMPARE(notifyCalls().size(), 3);
        const QVariantList replacement = notifyCalls().at(2).arguments();
        // The first reminder was the first call and got 100, so the held-back update names 100 and
        // the server keeps a single notification for it.
        QCOMPARE(replacement.at(1).toUInt(), 100u);
        QCOMPARE(replacement.at(4).toString(), u"snooze for 1 minute."_qs);
        const QList<UserNotification> delivered = notifications->deliveredNotifications();
        // Two entries, not three: the update takes the place of the old reminder and stays first
        // in the list.
        QCOMPARE(delivered.size(), 2);
        QCOMPARE(delivered.at(0), reminder(u"snooze for 1 minute."_qs));
        QCOMPARE(delivered.at(1).identifier, u"ResolveIdleNotification"_qs);
    }

    void mapsActionsToIdentifiers_data()
    {
        QTest::addColumn<uint>("serverId");
        QTest::addColumn<QString>("actionKey");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<Activation>("type");
        QTest::addColumn<QString>("actionIdentifier");

        // 100 is the id the fake gives to the single notification delivered in each row.
        QTest::newRow("clicked") << 100u << u"default"_qs << true << Activation::ContentsClicked << QString();
        QTest::newRow("action button") << 100u << u"vorlo-action-button"_qs << true << Activation::ActionButtonClicked
                                       << QString();
        QTest::newRow("additional action")
            << 100u << u"SLI"_qs << true << Activation::AdditionalActionClicked << u"SLI"_qs;
        // A key that the notification never offered must not be reported. The last two columns are
        // not read in rows where nothing is reported.
        QTest::newRow("unknown action") << 100u << u"XX"_qs << false << Activation::ContentsClicked << QString();
        // The signal is broadcast to all listeners, so clicks on notifications of other programs
        // are heard too; an id that was not handed to this client is ignored.
        QTest::newRow("another program's notification")
            << 7u << u"default"_qs << false << Activation::ContentsClicked << QString();
    }

    void mapsActionsToIdentifiers()
    {
        QFETCH(uint, serverId);
        QFETCH(QString, actionKey);
        QFETCH(bool, reported);
        QFETCH(Activation, type);
        QFETCH(QString, actionIdentifier);
        startServer();
        auto notifications = makeReadyNotifications();
        QVERIFY(notifications);
        QSignalSpy activated(notifications.get(), &UserNotifications::notificationActivated);
        QSignalSpy closed(notifications.get(), &UserNotifications::notificationClosed);
        notifications->deliverNotification(idleNotification());
        QTRY_COMPARE(notifyCalls().size(), 1);

        m_peer->emitSignal(kPath, kInterface, u"ActionInvoked"_qs, { serverId, actionKey });
        // The server closes it after the action; that arrives after the action itself.
        m_peer->emitSignal(kPath, kInterface, u"NotificationClosed"_qs, { 100u, 2u });
        // Serves as the end mark. The close is sent after the action on the same connection, so
        // once it has been seen the action has been handled, and a count of 0 below really means
        // it was ignored.
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toString(), u"ResolveIdleNotification"_qs);
        QVERIFY(notifications->deliveredNotifications().isEmpty());
        QCOMPARE(activated.size(), reported ? 1 : 0);
        if (reported) {
            QCOMPARE(activated.first().at(0).toString(), u"ResolveIdleNotification"_qs);
            QCOMPARE(activated.first().at(1).value<Activation>(), type);
            QCOMPARE(activated.first().at(2).toString(), actionIdentifier);
        }
    }

    void removesDeliveredNotifications()
    {
        startServer();
        auto notifications = makeReadyNotifications();
        QVERIFY(notifications);
        QSignalSpy closed(notifications.get(), &UserNotifications::notificationClosed);
        notifications->deliverNotification(reminder());
        notifications->deliverNotification(idleNotification());
        QTRY_COMPARE(notifyCalls().size(), 2);
        QTest::qWait(50); // let the ids arrive

        notifications->removeDeliveredNotification(u"CounterNotification"_qs);
        // The entry leaves the list at once, without waiting for the server to confirm; only the
        // CloseNotification call is waited for.
        QCOMPARE(notifications->deliveredNotifications(), QList<UserNotification> { idleNotification() });
        QTRY_COMPARE(closedIds(), QList<uint> { 100u });

        // Its earlier copy is gone, so this one is new and gets id 102, after 100 for the first
        // reminder and 101 for the idle notification.
        notifications->deliverNotification(reminder());
        // Removed before the server answered: closed as soon as its id is known.
        notifications->removeAllDeliveredNotifications();
        QVERIFY(notifications->deliveredNotifications().isEmpty());
        QTRY_COMPARE(closedIds().size(), 3);
        const QList<uint> ids = closedIds();
        // Compared as a set because the order of the last two is open: 101 is known and can be
        // closed directly, while 102 has to wait for the answer to its Notify.
        QCOMPARE(QSet<uint>(ids.cbegin(), ids.cend()), (QSet<uint> { 100u, 101u, 102u }));
        // Gives the fake's NotificationClosed signals time to arrive; without the wait the zero
        // below would prove nothing.
        QTest::qWait(50);
        QCOMPARE(closed.size(), 0); // our own removals are not reported as closes
    }

    void followsTheServerGoingAndComing()
    {
        // This server has no actions, so supportsActions() can turn true at the end only if the
        // client asks the next server afresh.
        startServer({ u"body"_qs });
        auto notifications = makeReadyNotifications();
        QVERIFY(notifications);
        notifications->deliverNotification(reminder());
        QTRY_COMPARE(notifyCalls().size(), 1);

        // Only the name is given up, as when a server exits. Ids belong to the server that issued
        // them, so the delivered list has to be emptied with it.
        QVERIFY(m_peer->releaseService(kService));
        QTRY_VERIFY(!notifications->isAvailable());
        QVERIFY(notifications->deliveredNotifications().isEmpty());

        // Another server with other capabilities takes over.
        m_server->setMethod(kInterface, u"GetCapabilities"_qs, [](const QDBusMessage &call) {
            return call.createReply(QVariant::fromValue(QStringList { u"actions"_qs }));
        });
        QVERIFY(m_peer->claimService(kService));
        QTRY_VERIFY(notifications->isAvailable());
        QVERIFY(notifications->supportsActions());
    }

    void withoutServerNothingIsDelivered()
    {
        FreedesktopUserNotifications notifications(QDBusConnection::sessionBus());
        notifications.deliverNotification(reminder());
        // Time for any late answer to arrive, so the empty list is the settled result: a delivery
        // without a server is dropped, not kept for later.
        QTest::qWait(100);
        QVERIFY(!notifications.isAvailable());
        QVERIFY(!notifications.supportsActions());
        QVERIFY(notifications.deliveredNotifications().isEmpty());

        // A QDBusConnection made from a name that was never connected is a disconnected one.
        // Delivering and removing on it must simply do nothing.
        FreedesktopUserNotifications detached(QDBusConnection(u"not-connected"_qs));
        detached.deliverNotification(reminder());
        detached.removeAllDeliveredNotifications();
        QVERIFY(!detached.isAvailable());
    }
};

QTEST_GUILESS_MAIN(FreedesktopUserNotificationsTest)
#include "FreedesktopUserNotificationsTest.moc"
