/*
 * Shows notifications through the org.freedesktop.Notifications service with asynchronous calls,
 * and keeps a list of what was sent so that a second delivery under the same identifier replaces
 * the first. A delivery may wait twice: for the answer to GetCapabilities, which decides about
 * markup and actions, and for the answer to Notify, which brings the server's id. The
 * ActionInvoked and NotificationClosed signals are matched to entries by that id. When a server
 * leaves the bus, a generation counter is raised so that answers to calls made before are ignored.
 */
#include "platform/desktop/FreedesktopUserNotifications.h"

#include "platform/desktop/DesktopLog.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {
namespace NotificationService {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace NotificationService

const QString kApplicationName = QStringLiteral("Vorlo");
constexpr int kDefaultExpiry = -1; // the server decides
constexpr int kNeverExpires = 0;
} // namespace

FreedesktopUserNotifications::FreedesktopUserNotifications(const QDBusConnection &sessionBus, QObject *parent)
    : UserNotifications(parent)
    , m_bus(sessionBus)
{
    // Leaving here keeps m_available false, and deliverNotification makes the same check, so
    // without a bus nothing is queued or sent.
    if (!m_bus.isConnected()) {
        qCDebug(lcDesktop) << "no session bus: user notifications are not shown";
        return;
    }
    m_bus.connect(NotificationService::Service, NotificationService::Path, NotificationService::Interface,
        QStringLiteral("ActionInvoked"), this, SLOT(handleActionInvoked(uint, QString)));
    m_bus.connect(NotificationService::Service, NotificationService::Path, NotificationService::Interface,
        QStringLiteral("NotificationClosed"), this, SLOT(handleNotificationClosed(uint, uint)));
    m_serviceWatcher
        = new QDBusServiceWatcher(NotificationService::Service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // A server that starts has an empty old owner, one that stops an empty new owner, and a
    // handover carries both. The old state must go first: in the other order handleServerGone
    // would make the fresh capabilities request look outdated.
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &oldOwner, const QString &newOwner) {
            if (!oldOwner.isEmpty())
                handleServerGone();
            if (!newOwner.isEmpty())
                fetchCapabilities();
        });
    // The watcher reports changes of owner only, so a server that is already running has to be
    // asked here.
    fetchCapabilities();
}

QString FreedesktopUserNotifications::contentsActionKey()
{
    return QStringLiteral("default");
}

QString FreedesktopUserNotifications::actionButtonKey()
{
    // Must differ from the identifiers callers give their additional actions; send() leaves out
    // one that equals it.
    return QStringLiteral("vorlo-action-button");
}

// Asks the server what it supports. Until the answer comes, deliverNotification queues instead of
// sending, because send() shapes the body and the actions by the capabilities.
void FreedesktopUserNotifications::fetchCapabilities()
{
    m_capabilitiesPending = true;
    const quint64 generation = m_serverGeneration;
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(QDBusMessage::createMethodCall(NotificationService::Service, NotificationService::Path,
            NotificationService::Interface, QStringLiteral("GetCapabilities"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // An answer from before the server went must not clear the pending flag, which may by now
        // belong to a request to its successor.
        if (generation != m_serverGeneration)
            return;
        m_capabilitiesPending = false;
        const QDBusPendingReply<QStringList> reply = *w;
        const bool wasAvailable = m_available;
        const QStringList previous = m_capabilities;
        if (reply.isError()) {
            qCDebug(lcDesktop) << "no notification server:" << reply.error().name();
            m_available = false;
            m_capabilities.clear();
        } else {
            m_available = true;
            m_capabilities = reply.value();
            qCDebug(lcDesktop) << "notification server capabilities:" << m_capabilities;
        }
        // Compared with the values from before the answer, so a new request that brings the same
        // result stays silent.
        if (wasAvailable != m_available || previous != m_capabilities)
            Q_EMIT capabilitiesChanged();
        // The pending flag is already off, so these now go on to send(), or are dropped with a
        // debug line if the request failed.
        const QList<UserNotification> waiting = std::exchange(m_waitingForCapabilities, {});
        for (const UserNotification &notification : waiting)
            deliverNotification(notification);
    });
}

void FreedesktopUserNotifications::handleServerGone()
{
    // A new server knows nothing of the old one's notifications.
    ++m_serverGeneration;
    // The ids in these entries were given by the old server, and a new one may use the same
    // numbers for other notifications. The entries go without a notificationClosed signal.
    m_delivered.clear();
    m_available = false;
    m_capabilitiesPending = false;
    m_capabilities.clear();
    Q_EMIT capabilitiesChanged();
}

// Takes one of three ways for a known server: an unknown identifier is sent as new, one whose
// first Notify is unanswered stores the new content, and one with a server id is replaced at once.
void FreedesktopUserNotifications::deliverNotification(const UserNotification &notification)
{
    if (!m_bus.isConnected())
        return;
    if (m_capabilitiesPending) {
        // Only the newest content of an identifier waits, at the end of the queue: A, B and then A
        // again leaves B and the second A.
        m_waitingForCapabilities.removeIf(
            [&](const UserNotification &n) { return n.identifier == notification.identifier; });
        m_waitingForCapabilities.append(notification);
        return;
    }
    if (!m_available) {
        qCDebug(lcDesktop) << "no notification server for" << notification.identifier;
        return;
    }
    const qsizetype index = indexOf(notification.identifier);
    if (index < 0) {
        // The identifier alone cannot tell two entries apart. If "a" is delivered with token 1,
        // removed and delivered again with token 2, the answer to the first call finds token 2 and
        // closes its own notification instead of claiming the new entry.
        const quint64 token = m_nextToken++;
        m_delivered.append(Delivered { notification, token, 0, std::nullopt });
        send(notification, 0, token);
        return;
    }
    Delivered &entry = m_delivered[index];
    // There is no id to replace yet, and a second Notify with 0 would show a second notification.
    // A further delivery before the answer overwrites this replacement, so only the last one is
    // sent.
    if (entry.serverId == 0) {
        entry.replacement = notification;
        return;
    }
    entry.notification = notification;
    send(notification, entry.serverId, entry.token);
}

// Builds and sends one Notify call. A replacesId of 0 asks for a new notification; the token names
// the entry the answer belongs to.
void FreedesktopUserNotifications::send(const UserNotification &notification, uint replacesId, quint64 token)
{
    QString body = notification.informativeText;
    // With markup, a text such as "a < b" must go out as "a &lt; b" to be shown as written. Other
    // servers get the plain text, as they would show the escapes.
    if (m_capabilities.contains(QLatin1String("body-markup")))
        body = body.toHtmlEscaped();

    // A flat list of pairs, each key followed by its title. An odd number of strings would shift
    // every later pair.
    QStringList actions;
    if (supportsActions()) {
        actions << contentsActionKey() << QCoreApplication::translate("UserNotifications", "Show");
        if (!notification.actionButtonTitle.isEmpty())
            actions << actionButtonKey() << notification.actionButtonTitle;
        for (const UserNotificationAction &action : notification.additionalActions) {
            // handleActionInvoked tests the two fixed keys first, so an additional action using
            // one of them would be reported as the wrong kind of click.
            if (action.identifier == contentsActionKey() || action.identifier == actionButtonKey()
                || action.identifier.isEmpty()) {
                qCWarning(lcDesktop) << "notification action with a reserved identifier left out:" << action.identifier;
                continue;
            }
            actions << action.identifier << action.title;
        }
    }

    QDBusMessage call = QDBusMessage::createMethodCall(NotificationService::Service, NotificationService::Path,
        NotificationService::Interface, QStringLiteral("Notify"));
    // A notification that must wait for the user is resident (an action does not close it) and
    // never expires, as the freedesktop notification standard provides.
    const bool resident = notification.persistence == UserNotification::Persistence::UntilAnswered;
    QVariantMap hints;
    if (resident)
        hints.insert(QStringLiteral("resident"), true);
    // Notify takes its arguments by position and type, so this order and the integer types have to
    // stay.
    call << kApplicationName << replacesId << QString() << notification.title << body << actions << hints
         << (resident ? kNeverExpires : kDefaultExpiry);
    // The answer handler looks the entry up again by identifier and token, since the list may have
    // changed and an index or reference would be stale.
    const QString identifier = notification.identifier;
    const quint64 generation = m_serverGeneration;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, identifier, generation, token](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<uint> reply = *w;
            if (generation != m_serverGeneration)
                return;
            qsizetype index = indexOf(identifier);
            if (index >= 0 && m_delivered[index].token != token)
                index = -1;
            if (reply.isError()) {
                qCWarning(lcDesktop) << "notification" << identifier << "not shown:" << reply.error().name()
                                     << reply.error().message();
                // Only a first showing that failed loses its entry. If a replacement fails, the
                // entry keeps the id of the earlier notification and can still be closed or
                // replaced.
                if (index >= 0 && m_delivered[index].serverId == 0) {
                    // Copied out because removeAt destroys the entry holding it. The delivery
                    // below then starts afresh with a new token.
                    std::optional<UserNotification> replacement = m_delivered[index].replacement;
                    m_delivered.removeAt(index);
                    if (replacement)
                        deliverNotification(*replacement);
                }
                return;
            }
            if (index < 0) {
                // Removed while the server was still answering.
                closeOnServer(reply.value());
                return;
            }
            Delivered &entry = m_delivered[index];
            entry.serverId = reply.value();
            if (entry.replacement) {
                // The replacement is emptied as it is taken, otherwise the answer to the send()
                // below would find it and send it again.
                entry.notification = *std::exchange(entry.replacement, std::nullopt);
                send(entry.notification, entry.serverId, entry.token);
            }
        });
}

void FreedesktopUserNotifications::closeOnServer(uint serverId)
{
    QDBusMessage call = QDBusMessage::createMethodCall(NotificationService::Service, NotificationService::Path,
        NotificationService::Interface, QStringLiteral("CloseNotification"));
    call << serverId;
    // Nothing depends on the answer; the watcher exists only until the call is finished.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

// Withdraws a notification at whichever stage it is. One without a server id cannot be closed yet;
// the Notify handler closes it when the id arrives and no entry matches.
void FreedesktopUserNotifications::removeDeliveredNotification(const QString &identifier)
{
    m_waitingForCapabilities.removeIf([&](const UserNotification &n) { return n.identifier == identifier; });
    const qsizetype index = indexOf(identifier);
    if (index < 0)
        return;
    const uint serverId = m_delivered[index].serverId;
    // Gone from the list before the server is told, so the NotificationClosed signal that follows
    // finds no entry and is not passed on as a closing by the user or server.
    m_delivered.removeAt(index);
    if (serverId != 0)
        closeOnServer(serverId);
}

void FreedesktopUserNotifications::removeAllDeliveredNotifications()
{
    m_waitingForCapabilities.clear();
    const QList<Delivered> delivered = std::exchange(m_delivered, {});
    for (const Delivered &entry : delivered) {
        if (entry.serverId != 0)
            closeOnServer(entry.serverId);
    }
}

// Includes entries the server has not answered yet, with the content last sent. Stored
// replacements and notifications waiting for capabilities are not listed.
QList<UserNotification> FreedesktopUserNotifications::deliveredNotifications() const
{
    QList<UserNotification> result;
    result.reserve(m_delivered.size());
    for (const Delivered &entry : m_delivered)
        result.append(entry.notification);
    return result;
}

void FreedesktopUserNotifications::handleActionInvoked(uint serverId, const QString &actionKey)
{
    // Signals can concern notifications of other programs, whose ids are not in the list.
    const qsizetype index = indexOfServerId(serverId);
    if (index < 0)
        return;
    // A copy, because a receiver of the signals below may remove or redeliver the notification and
    // so change the list.
    const UserNotification notification = m_delivered[index].notification;
    if (actionKey == contentsActionKey()) {
        Q_EMIT notificationActivated(notification.identifier, ActivationType::ContentsClicked, QString());
    } else if (actionKey == actionButtonKey()) {
        Q_EMIT notificationActivated(notification.identifier, ActivationType::ActionButtonClicked, QString());
    } else if (std::any_of(notification.additionalActions.cbegin(), notification.additionalActions.cend(),
                   [&](const UserNotificationAction &a) { return a.identifier == actionKey; })) {
        Q_EMIT notificationActivated(notification.identifier, ActivationType::AdditionalActionClicked, actionKey);
    } else {
        qCDebug(lcDesktop) << "unknown action" << actionKey << "on notification" << notification.identifier;
    }
}

void FreedesktopUserNotifications::handleNotificationClosed(uint serverId, uint reason)
{
    const qsizetype index = indexOfServerId(serverId);
    if (index < 0)
        return;
    const QString identifier = m_delivered[index].notification.identifier;
    // Removed before the signal, so a receiver that delivers the same identifier again gets a new
    // entry rather than replacing a closed one.
    m_delivered.removeAt(index);
    qCDebug(lcDesktop) << "notification" << identifier << "closed, reason" << reason;
    Q_EMIT notificationClosed(identifier);
}

qsizetype FreedesktopUserNotifications::indexOf(const QString &identifier) const
{
    for (qsizetype i = 0; i < m_delivered.size(); ++i) {
        if (m_delivered[i].notification.identifier == identifier)
            return i;
    }
    return -1;
}

qsizetype FreedesktopUserNotifications::indexOfServerId(uint serverId) const
{
    // 0 marks entries still without an answer, so searching for it would hit an unrelated one.
    if (serverId == 0)
        return -1;
    for (qsizetype i = 0; i < m_delivered.size(); ++i) {
        if (m_delivered[i].serverId == serverId)
            return i;
    }
    return -1;
}
