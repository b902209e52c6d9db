#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

struct Notification
{
    QString name;
    QPointer<QObject> object;
    QVariantMap userInfo;
};

// Named posts with an object and user info. An observer belongs to an owner and goes away
// with it; it may ask for posts of one object only. Delivery is synchronous, in the order the
// observers were added; an observer removed during a post is not called after its removal.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter *defaultCenter();
    // nullptr releases it; the next use makes an empty one.
    static void setDefaultCenter(std::unique_ptr<NotificationCenter> center);

    void post(const QString &name, QObject *object = nullptr, const QVariantMap &userInfo = {});

    // `sender` nullptr observes every post of that name.
    void addObserver(QObject *owner, const QString &name, const QObject *sender, Handler handler);
    void removeObserver(const QObject *owner);
    void removeObserver(const QObject *owner, const QString &name);

    int observerCount() const { return int(m_observers.size()); }

private:
    struct Observer
    {
        quint64 id = 0;
        QPointer<QObject> owner;
        const QObject *ownerKey = nullptr;
        QString name;
        const QObject *sender = nullptr;
        bool senderGiven = false;
        QPointer<const QObject> senderGuard;
        std::shared_ptr<Handler> handler;
    };

    void forgetOwner(const QObject *owner);

    std::vector<Observer> m_observers;
    quint64 m_nextId = 0;
};
