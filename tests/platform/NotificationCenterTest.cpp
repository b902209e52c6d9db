/*
 * Checks whom NotificationCenter calls: an observer is chosen by name and, where one is given, by
 * sender, and it lasts no longer than its owner. Each test builds its own center, so no
 * registration carries over. The results are compared right after post(), so the calls have to be
 * made before it returns.
 */
#include "platform/NotificationCenter.h"

#include <QTest>

class NotificationCenterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversByNameAndSender()
    {
        NotificationCenter center;
        QObject owner;
        QObject senderA;
        QObject senderB;
        QStringList seen;
        center.addObserver(&owner, QStringLiteral("N"), nullptr, [&](const Notification &n) {
            seen << u"any:"_qs + n.userInfo.value(u"k"_qs).toString();
        });
        center.addObserver(&owner, QStringLiteral("N"), &senderA, [&](const Notification &n) {
            QCOMPARE(n.object.data(), &senderA);
            seen << u"a"_qs;
        });
        // This post matches both observers, which run in the order they were added: "any:1", then
        // "a". The next has another sender and reaches only the observer added with nullptr:
        // "any:2".
        center.post(QStringLiteral("N"), &senderA, {{u"k"_qs, 1}});
        center.post(QStringLiteral("N"), &senderB, {{u"k"_qs, 2}});
        center.post(QStringLiteral("Other"), &senderA);
        QCOMPARE(seen, (QStringList{u"any:1"_qs, u"a"_qs, u"any:2"_qs}));
    }

    void observersGoAwayWithTheirOwner()
    {
        NotificationCenter center;
        int calls = 0;
        {
            QObject owner;
            center.addObserver(&owner, QStringLiteral("N"), nullptr, [&](const Notification &) { ++calls; });
            center.post(QStringLiteral("N"));
        }
        center.post(QStringLiteral("N"));
        QCOMPARE(calls, 1);
        QCOMPARE(center.observerCount(), 0);
    }

    void observerRemovedDuringPostIsNotCalled()
    {
        NotificationCenter center;
        QObject first;
        // On the heap, so that the first callback can destroy it in the middle of the post.
        auto *second = new QObject;
        int secondCalls = 0;
        center.addObserver(&first, QStringLiteral("N"), nullptr, [&](const Notification &) { delete second; });
        center.addObserver(second, QStringLiteral("N"), nullptr, [&](const Notification &) { ++secondCalls; });
        center.post(QStringLiteral("N"));
        QCOMPARE(secondCalls, 0);
    }
};

QTEST_GUILESS_MAIN(NotificationCenterTest)
#include "NotificationCenterTest.moc"
