#pragma once

#include "platform/desktop/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class DBusMenuAdaptor;
class QAction;

// Publishes a list of actions on the bus as a com.canonical.dbusmenu menu, which panels read to
// draw a status-notifier item's menu themselves: each action's text, enabled and visible state,
// check state and separators, kept current as the actions change, and a click in the panel
// triggers the action (after the panel has its answer). The menu is flat: submenus are not
// published.
class DBusMenuExporter : public QObject {
    Q_OBJECT

public:
    DBusMenuExporter(const QDBusConnection &bus, const QString &path, QObject *parent = nullptr);
    ~DBusMenuExporter() override;

    bool isPublished() const { return m_published; }
    QString path() const { return m_path; }
    // The entries in order (not owned). A different list is a new layout for the panel.
    void setActions(const QList<QAction *> &actions);
    QList<QAction *> actions() const;
    uint revision() const { return m_revision; }

    // The text a panel shows for an action's text: mnemonics marked with '_' instead of '&'.
    static QString labelForText(const QString &text);
    static QVariantMap propertiesOf(const QAction *action);

Q_SIGNALS:
    void aboutToShow();
    void opened();
    void closed();

private:
    friend class DBusMenuAdaptor;
    static constexpr int RootId = 0;

    QAction *actionFor(int id) const;
    bool hasEntry(int id) const { return id == RootId || actionFor(id); }
    QVariantMap currentProperties(int id) const;
    DBusMenuLayoutItem layoutItem(int id, int depth, const QStringList &names);
    void handleActionChanged(QAction *action);
    void handleActionDestroyed(QObject *action);
    void layoutChanged();
    // Answers whether the id is known. Clicks are delivered after the call returns.
    bool handleEvent(int id, const QString &eventId);
    // Answers whether the panel should read the menu again.
    bool handleAboutToShow(int id);
    void remember(int id, const QVariantMap &properties) { m_sent.insert(id, properties); }

    QDBusConnection m_bus;
    QString m_path;
    DBusMenuAdaptor *m_adaptor = nullptr;
    bool m_published = false;
    QList<QPointer<QAction>> m_actions;
    QHash<const QObject *, int> m_ids;
    int m_nextId = 1;
    uint m_revision = 1;
    // What the panel was last given of each entry, to tell it only of what changed.
    QHash<int, QVariantMap> m_sent;
    int m_updatesSent = 0;
};
