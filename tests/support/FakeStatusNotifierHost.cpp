/*
 * Acts as both sides of a panel over one bus connection. As the watcher, it publishes an object,
 * claims the watcher's service name, queues each accepted registration and then subscribes to the
 * signals of the item and its menu. As the host, it reads properties and calls methods on items
 * through one blocking helper, addressing them by splitting the "service/path" string. The item
 * list is mirrored into a published property after changes, and the watching flag decides whether
 * that list or the bus is asked.
 */
#include "support/FakeStatusNotifierHost.h"

#include "support/FakeBusPeer.h"
#include "support/FakeDBusObject.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>

namespace {
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kCallTimeoutMs = 5000;
const QStringList kItemSignals { QStringLiteral("NewTitle"), QStringLiteral("NewIcon"), QStringLiteral("NewToolTip"),
    QStringLiteral("NewStatus"), QStringLiteral("XAyatanaNewLabel") };
const QStringList kMenuSignals { QStringLiteral("LayoutUpdated"), QStringLiteral("ItemsPropertiesUpdated") };

// A property read over the bus arrives wrapped once more.
QVariant unwrap(const QDBusMessage &reply)
{
    // A failed call gives an invalid variant, which the typed readers turn into an empty string,
    // list or default value.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}
} // namespace

FakeStatusNotifierHost::FakeStatusNotifierHost(QObject *parent)
    : QObject(parent)
    , m_peer(std::make_unique<FakeBusPeer>(FakeBusPeer::Bus::Session))
{
    // The item structures must be known to the D-Bus type system before replies carrying them can
    // be decoded.
    StatusNotifier::registerTypes();
    if (!m_peer->isConnected())
        return;
    // Starts without a service to watch; addItem adds each item's service as it registers.
    m_itemWatcher
        = new QDBusServiceWatcher(QString(), m_peer->connection(), QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_itemWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &FakeStatusNotifierHost::removeItemsOf);
}

FakeStatusNotifierHost::~FakeStatusNotifierHost()
{
    // The published object goes while the connection it was published on still exists.
    m_watcher.reset();
    m_peer.reset();
}

bool FakeStatusNotifierHost::isConnected() const
{
    return m_peer->isConnected();
}

bool FakeStatusNotifierHost::startWatcher(Registrations registrations)
{
    // Taken over on each call, so a second start can switch between accepting and refusing.
    m_registrations = registrations;
    // The object is built once and survives stopWatcher(); a restart just claims the name again.
    if (!m_watcher) {
        m_watcher = std::make_unique<FakeDBusObject>();
        const QString interface = StatusNotifier::WatcherInterface;
        m_watcher->setMethod(interface, QStringLiteral("RegisterStatusNotifierItem"),
            [this](const QDBusMessage &call) { return handleRegistration(call); });
        m_watcher->setMethod(interface, QStringLiteral("RegisterStatusNotifierHost"),
            [](const QDBusMessage &call) { return call.createReply(); });
        m_watcher->setDBusProperty(interface, QStringLiteral("IsStatusNotifierHostRegistered"), true);
        m_watcher->setDBusProperty(interface, QStringLiteral("ProtocolVersion"), 0);
        // The property exists before the object becomes reachable on the bus.
        publishItems();
        if (!m_peer->publish(QString(), StatusNotifier::WatcherPath, m_watcher.get()))
            return false;
    }
    // A starting watcher knows no items. The list is emptied before the name is claimed, so an
    // item reacting to the new owner registers into a fresh list.
    m_items.clear();
    publishItems();
    m_watching = m_peer->claimService(StatusNotifier::WatcherService);
    return m_watching;
}

void FakeStatusNotifierHost::stopWatcher()
{
    if (!m_watching)
        return;
    // Cleared first, so a registration still queued is dropped by addItem.
    m_watching = false;
    m_peer->releaseService(StatusNotifier::WatcherService);
    m_items.clear();
    publishItems();
}

QDBusMessage FakeStatusNotifierHost::handleRegistration(const QDBusMessage &call)
{
    // Nothing is queued here, so a refused item appears neither in the list nor in the log.
    if (m_registrations == Registrations::Refuse)
        return call.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("refused"));
    // An item names its service (at the usual path) or only its path (on the caller's connection).
    const QString argument = call.arguments().value(0).toString();
    // From caller ":1.7", the argument "/a/b" becomes ":1.7/a/b"; the argument "org.x" becomes
    // "org.x" followed by the usual item path.
    const QString item = argument.startsWith(u'/') ? call.service() + argument : argument + StatusNotifier::ItemPath;
    // After the answer, as a watcher does: the item may be asked for its properties then, and
    // handlers may run on the bus's thread while the item list belongs to this object's.
    QMetaObject::invokeMethod(
        this, [this, item] { addItem(item); }, Qt::QueuedConnection);
    return call.createReply();
}

void FakeStatusNotifierHost::addItem(const QString &item)
{
    // The watcher may have stopped between the answer and this queued call.
    if (!m_watching)
        return;
    // Logged ahead of the duplicate check, so a repeated registration shows in the log while the
    // list keeps one entry.
    m_registrationLog.append(item);
    if (!m_items.contains(item))
        m_items.append(item);
    publishItems();
    const QString service = serviceOf(item);
    m_itemWatcher->addWatchedService(service);
    QDBusConnection bus = m_peer->connection();
    for (const QString &name : kItemSignals)
        bus.connect(
            service, pathOf(item), StatusNotifier::ItemInterface, name, this, SLOT(handleItemSignal(QDBusMessage)));
    // Asks the item over the bus and serves events meanwhile. The path is kept because menu
    // signals carry it instead of the item's own path.
    const QString menu = menuPath(item);
    m_menuPaths.insert(item, menu);
    if (!menu.isEmpty()) {
        for (const QString &name : kMenuSignals)
            bus.connect(service, menu, StatusNotifier::MenuInterface, name, this, SLOT(handleItemSignal(QDBusMessage)));
    }
    // Bus listeners are told after the list property is up to date, and local ones last, when the
    // signal subscriptions are in place.
    m_peer->emitSignal(StatusNotifier::WatcherPath, StatusNotifier::WatcherInterface,
        QStringLiteral("StatusNotifierItemRegistered"), { item });
    Q_EMIT itemRegistered(item);
}

void FakeStatusNotifierHost::removeItemsOf(const QString &service)
{
    const qsizetype before = m_items.size();
    // One service may own several items at different paths; they all leave with it.
    m_items.removeIf([&](const QString &item) { return serviceOf(item) == service; });
    if (m_items.size() != before)
        publishItems();
}

void FakeStatusNotifierHost::publishItems()
{
    if (m_watcher)
        m_watcher->setDBusProperty(
            StatusNotifier::WatcherInterface, QStringLiteral("RegisteredStatusNotifierItems"), m_items);
}

void FakeStatusNotifierHost::handleItemSignal(const QDBusMessage &message)
{
    // The sender is the item's unique name; the item was registered under its well-known one.
    QString item;
    // Matching goes by path, either the item's own or its remembered menu's. With no match the
    // name stays empty and the signal is still passed on.
    for (const QString &candidate : std::as_const(m_items)) {
        if (pathOf(candidate) == message.path() || message.path() == m_menuPaths.value(candidate))
            item = candidate;
    }
    Q_EMIT itemSignal(item, message.member(), message.arguments());
}

QStringList FakeStatusNotifierHost::items() const
{
    // Its own list needs no bus call; otherwise the current owner of the watcher name is asked.
    if (m_watching)
        return m_items;
    const QDBusMessage reply = call(StatusNotifier::WatcherService, StatusNotifier::WatcherPath, kPropertiesInterface,
        QStringLiteral("Get"), { StatusNotifier::WatcherInterface, QStringLiteral("RegisteredStatusNotifierItems") });
    return unwrap(reply).toStringList();
}

QString FakeStatusNotifierHost::serviceOf(const QString &item)
{
    // "org.x/a/b" gives "org.x". Without a slash, indexOf returns -1 and left(-1) keeps the whole
    // string.
    return item.left(item.indexOf(u'/'));
}

QString FakeStatusNotifierHost::pathOf(const QString &item)
{
    const qsizetype slash = item.indexOf(u'/');
    // The slash stays part of the path: "org.x/a/b" gives "/a/b".
    return slash < 0 ? StatusNotifier::ItemPath : item.mid(slash);
}

QDBusMessage FakeStatusNotifierHost::call(const QString &service, const QString &path, const QString &interface,
    const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // BlockWithGui runs an event loop while waiting, so an item in this thread can answer. State
    // may therefore change during the call. After 5000 ms the result is an error message.
    return m_peer->connection().call(message, QDBus::BlockWithGui, kCallTimeoutMs);
}

QVariant FakeStatusNotifierHost::itemProperty(const QString &item, const QString &name) const
{
    return unwrap(call(serviceOf(item), pathOf(item), kPropertiesInterface, QStringLiteral("Get"),
        { StatusNotifier::ItemInterface, name }));
}

QString FakeStatusNotifierHost::label(const QString &item) const
{
    return itemProperty(item, QStringLiteral("XAyatanaLabel")).toString();
}

StatusNotifierToolTip FakeStatusNotifierHost::toolTip(const QString &item) const
{
    // The structure arrives as an undecoded D-Bus argument, which qdbus_cast unpacks into the
    // type.
    return qdbus_cast<StatusNotifierToolTip>(itemProperty(item, QStringLiteral("ToolTip")));
}

StatusNotifierPixmapList FakeStatusNotifierHost::iconPixmaps(const QString &item) const
{
    return qdbus_cast<StatusNotifierPixmapList>(itemProperty(item, QStringLiteral("IconPixmap")));
}

QDBusMessage FakeStatusNotifierHost::callItem(
    const QString &item, const QString &method, const QVariantList &arguments) const
{
    return call(serviceOf(item), pathOf(item), StatusNotifier::ItemInterface, method, arguments);
}

QDBusMessage FakeStatusNotifierHost::activate(const QString &item, QPoint point) const
{
    return callItem(item, QStringLiteral("Activate"), { point.x(), point.y() });
}

QString FakeStatusNotifierHost::menuPath(const QString &item) const
{
    return itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
}

QDBusMessage FakeStatusNotifierHost::callMenu(
    const QString &item, const QString &method, const QVariantList &arguments) const
{
    const QString path = menuPath(item);
    // An item can name "/" to say it has no menu. The error is made locally, so callers handle it
    // like a failed call.
    if (path.isEmpty() || path == u"/")
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), item);
    return call(serviceOf(item), path, StatusNotifier::MenuInterface, method, arguments);
}

QList<FakeStatusNotifierHost::MenuEntry> FakeStatusNotifierHost::menu(const QString &item) const
{
    // Id 0 is the menu's root. Asking first gives the item its chance to refresh the entries read
    // next.
    if (callMenu(item, QStringLiteral("AboutToShow"), { 0 }).type() != QDBusMessage::ReplyMessage)
        return {};
    // Parent 0, depth -1 for all levels, and an empty name list for all properties.
    const QDBusMessage reply = callMenu(item, QStringLiteral("GetLayout"), { 0, -1, QStringList() });
    // The answer holds a revision number and then the layout, hence the two arguments and index 1.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};
    return entriesOf(qdbus_cast<DBusMenuLayoutItem>(reply.arguments().at(1)));
}

QList<FakeStatusNotifierHost::MenuEntry> FakeStatusNotifierHost::entriesOf(const DBusMenuLayoutItem &root)
{
    QList<MenuEntry> entries;
    // Takes the root's direct children; entries of submenus are not collected.
    for (const DBusMenuLayoutItem &child : root.children) {
        MenuEntry entry;
        entry.id = child.id;
        const QVariantMap &p = child.properties;
        // Properties left at their defaults may be omitted by the item, so each falls back: an
        // entry sent with just a label is "standard", enabled, visible and has toggle state -1.
        entry.type = p.value(QStringLiteral("type"), entry.type).toString();
        entry.label = p.value(QStringLiteral("label")).toString();
        entry.enabled = p.value(QStringLiteral("enabled"), true).toBool();
        entry.visible = p.value(QStringLiteral("visible"), true).toBool();
        entry.toggleType = p.value(QStringLiteral("toggle-type")).toString();
        entry.toggleState = p.value(QStringLiteral("toggle-state"), -1).toInt();
        entries.append(entry);
    }
    return entries;
}

bool FakeStatusNotifierHost::clickMenuEntry(const QString &item, const QString &label) const
{
    // Reading the menu also announces its opening to the item, so a click follows the same steps
    // as a user's.
    for (const MenuEntry &entry : menu(item)) {
        if (entry.visible && entry.label == label) {
            // The event takes the entry id, its name, a variant of data and a timestamp. The data
            // is wrapped to be sent as a variant, and 0u keeps the timestamp unsigned as the
            // signature demands.
            const QDBusMessage reply = callMenu(item, QStringLiteral("Event"),
                { entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u });
            return reply.type() == QDBusMessage::ReplyMessage;
        }
    }
    return false;
}
