/*
 * Delivers named posts to registered handlers, directly within post(). Observers sit in one vector
 * in the order they were added; post first collects the ids of those that match, then looks each
 * up again before calling it, so handlers may add or remove observers. An owner's destruction
 * removes its entries through forgetOwner.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace {
std::unique_ptr<NotificationCenter> &sharedCenter()
{
    static std::unique_ptr<NotificationCenter> center;
    return center;
}
} // namespace

NotificationCenter *NotificationCenter::defaultCenter()
{
    auto &center = sharedCenter();
    if (!center)
        center = std::make_unique<NotificationCenter>();
    return center.get();
}

void NotificationCenter::setDefaultCenter(std::unique_ptr<NotificationCenter> center)
{
    // Destroys the center held before along with its observers, so pointers taken earlier from
    // defaultCenter() end here.
    sharedCenter() = std::move(center);
}

void NotificationCenter::post(const QString &name, QObject *object, const QVariantMap &userInfo)
{
    const Notification notification{name, object, userInfo};
    // Ids rather than iterators, which a handler's change to the vector would invalidate. An
    // observer added during the post is not in the list and misses it.
    std::vector<quint64> ids;
    for (const Observer &o : m_observers) {
        if (o.name != name || !o.owner)
            continue;
        // senderGiven keeps an observer whose sender has died from passing as one for every
        // sender; the guard keeps it from matching a new object at the same address.
        if (o.senderGiven && (!o.senderGuard || o.sender != object))
            continue;
        ids.push_back(o.id);
    }
    for (quint64 id : ids) {
        // Looked up again: an earlier handler may have removed this observer.
        auto it = std::find_if(m_observers.begin(), m_observers.end(), [id](const Observer &o) { return o.id == id; });
        if (it == m_observers.end() || !it->owner)
            continue;
        // This copy keeps the handler alive while it runs, even if it removes its own observer.
        std::shared_ptr<Handler> handler = it->handler;
        (*handler)(notification);
    }
}

void NotificationCenter::addObserver(QObject *owner, const QString &name, const QObject *sender, Handler handler)
{
    Q_ASSERT(owner);
    const bool known = std::any_of(m_observers.begin(), m_observers.end(),
                                   [owner](const Observer &o) { return o.ownerKey == owner; });
    Observer o;
    o.id = ++m_nextId;
    o.owner = owner;
    // The plain address still identifies the owner when destroyed() arrives, by which time the
    // QPointer is already null.
    o.ownerKey = owner;
    o.name = name;
    o.sender = sender;
    o.senderGiven = sender != nullptr;
    o.senderGuard = sender;
    o.handler = std::make_shared<Handler>(std::move(handler));
    m_observers.push_back(std::move(o));
    if (!known)
        connect(owner, &QObject::destroyed, this, [this, owner] { forgetOwner(owner); });
}

void NotificationCenter::removeObserver(const QObject *owner)
{
    forgetOwner(owner);
}

void NotificationCenter::removeObserver(const QObject *owner, const QString &name)
{
    std::erase_if(m_observers, [&](const Observer &o) { return o.ownerKey == owner && o.name == name; });
}

void NotificationCenter::forgetOwner(const QObject *owner)
{
    std::erase_if(m_observers, [owner](const Observer &o) { return o.ownerKey == owner; });
}
