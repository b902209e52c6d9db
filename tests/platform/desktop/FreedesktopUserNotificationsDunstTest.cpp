/*
 * Shows one notification through dunst, triggers its default action, then shows a second one and
 * closes everything, checking the signals that FreedesktopUserNotifications emits on the way.
 * initTestCase() runs dunst as a child process and cleanupTestCase() stops it. What is on display
 * is asked from dunstctl, so the count doesn't depend on the class under test. Without a private
 * bus, a display or the dunst programs the run is skipped, while a missing xdotool or import only
 * leaves out its own check.
 */
#include "platform/desktop/FreedesktopUserNotifications.h"
#include "support/FakeBusPeer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// One run against a real notification server (dunst) on Xvfb, when it is installed. Leaves a
// screenshot of the shown notification in the build folder.
class FreedesktopUserNotificationsDunstTest : public QObject {
    Q_OBJECT

private:
    QProcess m_dunst;

    static QString tool(const char *name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

    // Gives -1 when dunstctl doesn't finish in time. No caller expects that value, so QTRY_COMPARE
    // simply asks again.
    static int displayedCount()
    {
        QProcess dunstctl;
        dunstctl.start(tool("dunstctl"), { u"count"_qs, u"displayed"_qs });
        if (!dunstctl.waitForFinished(3000))
            return -1;
        return dunstctl.readAllStandardOutput().trimmed().toInt();
    }

    // Whether dunst has mapped its window, which it draws on its own schedule after the count.
    static bool dunstWindowShown()
    {
        // Without xdotool the window can't be looked for, so the wait ends at once instead of
        // failing the test.
        if (tool("xdotool").isEmpty())
            return true;
        QProcess search;
        search.start(tool("xdotool"), { u"search"_qs, u"--onlyvisible"_qs, u"--class"_qs, u"Dunst"_qs });
        return search.waitForFinished(3000) && !search.readAllStandardOutput().trimmed().isEmpty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!FakeBusPeer::hasPrivateBus(FakeBusPeer::Bus::Session) || qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs a private session bus and an X display (run through desktop-run-with-desktop --display)");
        if (tool("dunst").isEmpty() || tool("dunstctl").isEmpty())
            QSKIP("dunst is not installed");
        m_dunst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_dunst.start(tool("dunst"), {});
        QVERIFY(m_dunst.waitForStarted());
        // A started process is not yet a ready server; only when the name is owned on the bus can
        // notifications reach dunst.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(u"org.freedesktop.Notifications"_qs), 10000);
    }

    void cleanupTestCase()
    {
        // Nothing is running when the tests were skipped before the start. Otherwise dunst gets
        // three seconds to end by itself before it is killed.
        if (m_dunst.state() != QProcess::NotRunning) {
            m_dunst.terminate();
            if (!m_dunst.waitForFinished(3000))
                m_dunst.kill();
        }
    }

    void showsActsOnAndClosesANotification()
    {
        FreedesktopUserNotifications notifications(QDBusConnection::sessionBus());
        QTRY_VERIFY(notifications.isAvailable());
        QVERIFY(notifications.supportsActions());
        QSignalSpy activated(&notifications, &UserNotifications::notificationActivated);
        QSignalSpy closed(&notifications, &UserNotifications::notificationClosed);

        // The body holds angle brackets and an ampersand, which a server that reads markup would
        // take as tags and entities unless they are escaped.
        notifications.deliverNotification(UserNotification { u"ResolveIdleNotification"_qs, u"Work-times on Idle !"_qs,
            u"Click to show <work-times> on idle & resume."_qs, u"Resolve"_qs,
            { { u"CC"_qs, u"Continue counting"_qs }, { u"SLI"_qs, u"Stop counting at last idle"_qs } } });
        QTRY_COMPARE(displayedCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(dunstWindowShown(), 10000);

        if (!tool("import").isEmpty()) {
            const QString shot = QStringLiteral(VORLO_TEST_OUTPUT_DIR "/dunst-notification.png");
            // Removes the picture of an earlier run, so that the size check below can only pass on
            // a new one.
            QFile::remove(shot);
            QCOMPARE(QProcess::execute(tool("import"), { u"-window"_qs, u"root"_qs, shot }), 0);
            QVERIFY(QFileInfo(shot).size() > 0);
            qInfo("screenshot: %s", qPrintable(shot));
        }

        // dunst's own "action" runs the notification's default action, as a click does.
        QCOMPARE(QProcess::execute(tool("dunstctl"), { u"action"_qs, u"0"_qs }), 0);
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(activated.first().at(0).toString(), u"ResolveIdleNotification"_qs);
        QCOMPARE(activated.first().at(1).value<UserNotifications::ActivationType>(),
            UserNotifications::ActivationType::ContentsClicked);

        // The action may or may not have closed the first notification, so the next count is
        // relative to this one: from 0 to 1, or from 1 to 2.
        const int shown = displayedCount();
        notifications.deliverNotification(UserNotification { u"CounterNotification"_qs, u"What are you working on ?"_qs,
            u"Click to start a new Vorlo Task."_qs, u"Snooze"_qs, {} });
        QTRY_COMPARE(displayedCount(), shown + 1);
        QCOMPARE(QProcess::execute(tool("dunstctl"), { u"close-all"_qs }), 0);
        // The list empties as the server's close messages come in, so this shows that they were
        // matched to the notifications. The exact number of closes is left open for the reason
        // given above.
        QTRY_VERIFY(notifications.deliveredNotifications().isEmpty());
        QVERIFY(!closed.isEmpty());
    }
};

QTEST_GUILESS_MAIN(FreedesktopUserNotificationsDunstTest)
#include "FreedesktopUserNotificationsDunstTest.moc"
