/*
 * Serves a flat list of QActions to panels as a D-Bus menu. Calls from the bus enter through the
 * adaptor, which checks the entry id and asks the exporter; the exporter keeps the order of the
 * actions, their ids and the properties last recorded for each id. In the other direction, a new
 * list or a destroyed action announces a new layout, while a changed action announces just the
 * properties that differ from the recorded ones. Both kinds of news leave through the adaptor's
 * signals and are counted, and that count tells a panel about to open the menu whether it must
 * read it again.
 */
#include "platform/desktop/DBusMenuExporter.h"

#include "platform/desktop/DesktopLog.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QGuiApplication>

namespace {
namespace MenuProperty {
const QString Type = QStringLiteral("type");
const QString Label = QStringLiteral("label");
const QString Enabled = QStringLiteral("enabled");
const QString Visible = QStringLiteral("visible");
const QString IconName = QStringLiteral("icon-name");
const QString ToggleType = QStringLiteral("toggle-type");
const QString ToggleState = QStringLiteral("toggle-state");
const QString ChildrenDisplay = QStringLiteral("children-display");
} // namespace MenuProperty

const QString kUnknownId = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

// No names means no filter. Names the entry lacks are left out without an error: asking for
// "label" and "icon-name" of an entry with no icon gives "label" alone.
QVariantMap filtered(const QVariantMap &properties, const QStringList &names)
{
    if (names.isEmpty())
        return properties;
    QVariantMap kept;
    for (const QString &name : names) {
        if (properties.contains(name))
            kept.insert(name, properties.value(name));
    }
    return kept;
}
} // namespace

// The menu's side of the bus: com.canonical.dbusmenu, protocol version 3.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuAdaptor(DBusMenuExporter *menu)
        : QDBusAbstractAdaptor(menu)
        , m_menu(menu)
    {
        // Nothing is relayed from the parent object: the exporter emits the adaptor's signals
        // itself.
        setAutoRelaySignals(false);
    }

    uint version() const { return 3; }
    QString textDirection() const
    {
        return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
    }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    // The reply carries two values, the returned revision first and then the layout.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, const QDBusMessage &message,
        DBusMenuLayoutItem &layout)
    {
        if (!m_menu->hasEntry(parentId)) {
            refuse(message, parentId);
            // This 0 never reaches the caller, because refuse() has already sent the error as the
            // reply.
            return 0;
        }
        layout = m_menu->layoutItem(parentId, recursionDepth, propertyNames);
        return m_menu->revision();
    }

    // An empty list asks for every entry.
    QList<DBusMenuItemProperties> GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
    {
        QList<int> wanted = ids;
        if (wanted.isEmpty()) {
            for (const QPointer<QAction> &action : std::as_const(m_menu->m_actions))
                wanted.append(m_menu->m_ids.value(action.get()));
        }
        DBusMenuItemPropertiesList result;
        for (int id : std::as_const(wanted)) {
            if (!m_menu->hasEntry(id))
                continue;
            const QVariantMap properties = m_menu->currentProperties(id);
            // The full set is recorded, not the filtered one, since handleActionChanged() compares
            // complete sets.
            m_menu->remember(id, properties);
            result.append({ id, filtered(properties, propertyNames) });
        }
        return result;
    }

    QDBusVariant GetProperty(int id, const QString &name, const QDBusMessage &message)
    {
        if (!m_menu->hasEntry(id)) {
            refuse(message, id);
            return {};
        }
        const QVariantMap properties = m_menu->currentProperties(id);
        const auto found = properties.constFind(name);
        // A property the entry lacks has no value to send: the caller learns so at once.
        if (found == properties.cend()) {
            // Marking the reply as delayed stops Qt from sending the slot's return value as a
            // second answer to the same call.
            message.setDelayedReply(true);
            m_menu->m_bus.send(message.createErrorReply(
                kUnknownId, QStringLiteral("menu entry %1 has no property %2").arg(id).arg(name)));
            return {};
        }
        return QDBusVariant(*found);
    }

    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp, const QDBusMessage &message)
    {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        if (!m_menu->handleEvent(id, eventId))
            refuse(message, id);
    }

    // Answers the ids that are not in the menu; an error when none is.
    QList<int> EventGroup(const QList<DBusMenuEvent> &events, const QDBusMessage &message)
    {
        // With entry 1 known and 9 not, events for 1 and 9 are answered with the list [9], while
        // an event for 9 alone gets an error. An empty group gets an empty list.
        QList<int> unknown;
        for (const DBusMenuEvent &event : events) {
            if (!m_menu->handleEvent(event.id, event.eventId))
                unknown.append(event.id);
        }
        if (!events.isEmpty() && unknown.size() == events.size())
            refuse(message, unknown.constFirst());
        return unknown;
    }

    bool AboutToShow(int id, const QDBusMessage &message)
    {
        if (!m_menu->hasEntry(id)) {
            refuse(message, id);
            return false;
        }
        return m_menu->handleAboutToShow(id);
    }

    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
    {
        QList<int> updatesNeeded;
        for (int id : ids) {
            // An unknown id goes into the second output list and the others are still handled,
            // unlike AboutToShow(), which refuses the call.
            if (!m_menu->hasEntry(id))
                idErrors.append(id);
            else if (m_menu->handleAboutToShow(id))
                updatesNeeded.append(id);
        }
        return updatesNeeded;
    }

Q_SIGNALS:
    // The bus knows the lists by their full names.
    void ItemsPropertiesUpdated(
        const QList<DBusMenuItemProperties> &updatedProps, const QList<DBusMenuItemRemovedProperties> &removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // Answers the call with an error in place of the slot's result. The caller has to return
    // straight after it, and whatever it returns is discarded.
    void refuse(const QDBusMessage &message, int id)
    {
        message.setDelayedReply(true);
        m_menu->m_bus.send(message.createErrorReply(kUnknownId, QStringLiteral("no menu entry %1").arg(id)));
    }

    // Also the parent, which deletes the adaptor with its other children, so the pointer holds as
    // long as the adaptor lives.
    DBusMenuExporter *m_menu;
};

DBusMenuExporter::DBusMenuExporter(const QDBusConnection &bus, const QString &path, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_path(path)
{
    StatusNotifier::registerTypes();
    // Created even without a bus, because layoutChanged() and handleActionChanged() emit through
    // it unconditionally. It must exist before registerObject(), which exports the adaptors of the
    // object.
    m_adaptor = new DBusMenuAdaptor(this);
    if (!m_bus.isConnected())
        return;
    m_published = m_bus.registerObject(m_path, this, QDBusConnection::ExportAdaptors);
    if (!m_published)
        qCWarning(lcDesktop) << "the menu could not be published at" << m_path;
}

DBusMenuExporter::~DBusMenuExporter()
{
    // The path is given back only if this object took it; otherwise another object's registration
    // on the same connection could be removed.
    if (m_published)
        m_bus.unregisterObject(m_path);
}

QList<QAction *> DBusMenuExporter::actions() const
{
    QList<QAction *> list;
    for (const QPointer<QAction> &action : m_actions) {
        if (action)
            list.append(action);
    }
    return list;
}

void DBusMenuExporter::setActions(const QList<QAction *> &actions)
{
    // The same actions in the same order are no news: ids, revision and connections stay as they
    // are.
    if (actions == this->actions())
        return;
    for (const QPointer<QAction> &action : std::as_const(m_actions)) {
        // Drops the connections made below on an earlier call. Without this, an action that stays
        // would be handled twice for each change, and one that leaves would still report.
        if (action)
            action->disconnect(this);
    }
    m_actions.clear();
    QHash<const QObject *, int> ids;
    for (QAction *action : actions) {
        // An action that stays keeps its id, so that the panel's view of it stays valid.
        const int id = m_ids.value(action, 0) != 0 ? m_ids.value(action) : m_nextId++;
        ids.insert(action, id);
        m_actions.append(action);
        // Gives handleActionChanged() something to compare with, even before a panel has read the
        // entry.
        remember(id, propertiesOf(action));
        connect(action, &QAction::changed, this, [this, action] { handleActionChanged(action); });
        connect(action, &QObject::destroyed, this, &DBusMenuExporter::handleActionDestroyed);
    }
    // Replaced only after the loop, which still looks up the old ids. Actions that left the list
    // lose their id here.
    m_ids = ids;
    layoutChanged();
}

// A linear search through the list. The root has no action, so id 0 gives null just as an unknown
// id does; hasEntry() therefore tests for the root separately.
QAction *DBusMenuExporter::actionFor(int id) const
{
    for (const QPointer<QAction> &action : m_actions) {
        if (action && m_ids.value(action.get()) == id)
            return action;
    }
    return nullptr;
}

QString DBusMenuExporter::labelForText(const QString &text)
{
    QString label;
    label.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'&') {
            // Two '&' stand for a literal one, so both are consumed. A single '&' before another
            // character becomes the '_' mark, and one at the very end marks nothing and is
            // dropped: "A && B&" becomes "A & B".
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                label.append(u'&');
                ++i;
            } else if (i + 1 < text.size()) {
                label.append(u'_');
            }
        } else if (c == u'_') {
            // '_' is the mark in the panel's notation, so a literal one is doubled: "&my_file"
            // becomes "_my__file".
            label.append(QStringLiteral("__"));
        } else {
            label.append(c);
        }
    }
    return label;
}

// Reads the action's state afresh on each call. Keys that do not apply are left out rather than
// sent empty, and handleActionChanged() relies on that to find properties that have gone.
QVariantMap DBusMenuExporter::propertiesOf(const QAction *action)
{
    QVariantMap properties;
    if (action->isSeparator()) {
        properties.insert(MenuProperty::Type, QStringLiteral("separator"));
        properties.insert(MenuProperty::Visible, action->isVisible());
        return properties;
    }
    properties.insert(MenuProperty::Label, labelForText(action->text()));
    properties.insert(MenuProperty::Enabled, action->isEnabled());
    properties.insert(MenuProperty::Visible, action->isVisible());
    if (action->isCheckable()) {
        const QActionGroup *group = action->actionGroup();
        // An entry of a group that allows at most one checked action is drawn as a radio button,
        // any other checkable entry as a check mark.
        const bool exclusive = group && group->exclusionPolicy() != QActionGroup::ExclusionPolicy::None;
        properties.insert(MenuProperty::ToggleType, exclusive ? QStringLiteral("radio") : QStringLiteral("checkmark"));
        properties.insert(MenuProperty::ToggleState, action->isChecked() ? 1 : 0);
    }
    if (!action->icon().name().isEmpty())
        properties.insert(MenuProperty::IconName, action->icon().name());
    return properties;
}

// The root is no action and has just the property that says it holds children. An unknown id gives
// an empty map.
QVariantMap DBusMenuExporter::currentProperties(int id) const
{
    if (id == RootId)
        return { { MenuProperty::ChildrenDisplay, QStringLiteral("submenu") } };
    const QAction *action = actionFor(id);
    return action ? propertiesOf(action) : QVariantMap();
}

DBusMenuLayoutItem DBusMenuExporter::layoutItem(int id, int depth, const QStringList &names)
{
    DBusMenuLayoutItem item;
    item.id = id;
    const QVariantMap properties = currentProperties(id);
    remember(id, properties);
    item.properties = filtered(properties, names);
    // Only the root has children, so the recursion ends one level down. Depth 0 gives the root
    // alone; 1 and a negative depth such as -1 both give the whole menu.
    if (id == RootId && depth != 0) {
        for (const QPointer<QAction> &action : std::as_const(m_actions)) {
            if (action)
                item.children.append(layoutItem(m_ids.value(action.get()), depth - 1, names));
        }
    }
    return item;
}

// Compares the action's present properties with the recorded ones and sends the difference.
// QAction::changed also fires for things the menu does not show, and then nothing is sent.
void DBusMenuExporter::handleActionChanged(QAction *action)
{
    const int id = m_ids.value(action);
    if (id == 0)
        return;
    const QVariantMap before = m_sent.value(id);
    const QVariantMap now = propertiesOf(action);
    QVariantMap updated;
    QStringList removed;
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
        // A key that was not there before reads as an invalid QVariant, so it counts as changed.
        // An action that becomes checkable thus sends "toggle-type" and "toggle-state"; when it
        // stops being checkable, the loop below lists both as removed.
        if (before.value(it.key()) != it.value())
            updated.insert(it.key(), it.value());
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!now.contains(it.key()))
            removed.append(it.key());
    }
    if (updated.isEmpty() && removed.isEmpty())
        return;
    remember(id, now);
    // Counted so that handleAboutToShow() notices changes made while it runs.
    ++m_updatesSent;
    DBusMenuItemPropertiesList updates;
    if (!updated.isEmpty())
        updates.append({ id, updated });
    DBusMenuItemRemovedPropertiesList removals;
    if (!removed.isEmpty())
        removals.append({ id, removed });
    Q_EMIT m_adaptor->ItemsPropertiesUpdated(updates, removals);
}

// By now the QAction part of the object is gone, so the pointer serves only as a key into m_ids
// and must not be cast back or read.
void DBusMenuExporter::handleActionDestroyed(QObject *action)
{
    const int id = m_ids.take(action);
    if (id == 0)
        return;
    // QPointers to the object are already null when destroyed() is emitted, so removing the null
    // entries removes this action.
    m_actions.removeAll(nullptr);
    m_sent.remove(id);
    layoutChanged();
}

// Announces the whole menu as changed, from the root down. The revision goes up before the signal,
// so a GetLayout() call made in response returns the number announced here.
void DBusMenuExporter::layoutChanged()
{
    ++m_revision;
    ++m_updatesSent;
    Q_EMIT m_adaptor->LayoutUpdated(m_revision, RootId);
}

bool DBusMenuExporter::handleEvent(int id, const QString &eventId)
{
    if (!hasEntry(id))
        return false;
    // Events this code does not act on still return true for a known id, so the panel gets no
    // error for them.
    if (eventId == u"clicked") {
        if (QAction *action = actionFor(id)) {
            qCDebug(lcDesktop) << "menu entry" << id << "clicked in the panel";
            // The panel waits for the answer; what the action opens may run an event loop.
            QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
        }
    } else if (id == RootId && eventId == u"opened") {
        Q_EMIT opened();
    } else if (id == RootId && eventId == u"closed") {
        Q_EMIT closed();
    }
    return true;
}

bool DBusMenuExporter::handleAboutToShow(int id)
{
    if (id != RootId)
        return false;
    // Listeners may change the menu while the signal is emitted, and each update sent raises the
    // counter. Changes a listener puts off until later are not seen here.
    const int before = m_updatesSent;
    Q_EMIT aboutToShow();
    return m_updatesSent != before;
}

#include "DBusMenuExporter.moc"
