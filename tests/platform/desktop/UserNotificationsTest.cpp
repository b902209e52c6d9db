/*
 * Checks that scheduled notifications arrive when due, and that scheduling again or cancelling
 * takes back what was pending. Time moves only through the environment's advance(), so the tests
 * need no real waiting and can stop just short of a deadline.
 */
#include "support/FakeUserNotifications.h"
#include "support/TestEnvironment.h"

#include <QTest>

#include <memory>

// Scheduled delivery is shared by every implementation; the fake shows what arrives when.
class UserNotificationsTest : public QObject {
    Q_OBJECT

private:
    // Built anew for each test and before its notifications, so no pending delivery carries over
    // to the next one.
    std::unique_ptr<TestEnvironment> m_env;

    static UserNotification notification(const QString &identifier, const QString &text)
    {
        return UserNotification { identifier, u"Title"_qs, text, {}, {} };
    }

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void deliversAfterTheDelay()
    {
        FakeUserNotifications notifications;
        notifications.scheduleNotification(notification(u"A"_qs, u"first"_qs), 1.0);
        notifications.scheduleNotification(notification(u"B"_qs, u"other"_qs), 3.0);
        m_env->advance(0.9);
        QVERIFY(notifications.deliveredNotifications().isEmpty());
        // 0.9 + 0.1 reaches A's delay of 1.0 exactly: a notification is due at its delay, not
        // after it. B follows at 3.0.
        m_env->advance(0.1);
        QCOMPARE(
            notifications.deliveredNotifications(), QList<UserNotification> { notification(u"A"_qs, u"first"_qs) });
        m_env->advance(2.0);
        QCOMPARE(notifications.deliveredNotifications().size(), 2);
    }

    void schedulingAgainReplacesAndCancelDrops()
    {
        FakeUserNotifications notifications;
        notifications.scheduleNotification(notification(u"A"_qs, u"first"_qs), 1.0);
        // The same identifier replaces both text and delay, so nothing may arrive at 1.0.
        notifications.scheduleNotification(notification(u"A"_qs, u"second"_qs), 2.0);
        notifications.scheduleNotification(notification(u"B"_qs, u"dropped"_qs), 1.0);
        notifications.cancelScheduledNotification(u"B"_qs);
        // Runs past every delay used above, so a replaced or cancelled entry that was still alive
        // would be in the log.
        m_env->advance(10);
        QCOMPARE(notifications.deliveryLog(), QList<UserNotification> { notification(u"A"_qs, u"second"_qs) });
    }
};

QTEST_GUILESS_MAIN(UserNotificationsTest)
#include "UserNotificationsTest.moc"
