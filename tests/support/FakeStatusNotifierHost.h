#pragma once

#include "platform/desktop/StatusNotifierTypes.h"

#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QStringList>

#include <memory>

class FakeBusPeer;
class FakeDBusObject;
class QDBusServiceWatcher;

// A panel that shows status-notifier items, for tests: on a session-bus connection of its own it
// plays the watcher the items register with (or asks a watcher running elsewhere for them), and
// reads and drives an item as a panel does: its properties, its exported menu, its clicks. Items
// are named "service/path". Every call waits for its answer while serving events, so the item may
// live in the calling thread.
class FakeStatusNotifierHost : public QObject {
    Q_OBJECT

public:
    // Refuse: the watcher answers registrations with an error.
    enum class Registrations { Accept, Refuse };

    // An entry of an item's menu, with the protocol's defaults where the item sent nothing.
    struct MenuEntry {
        int id = 0;
        QString type = QStringLiteral("standard");
        QString label;
        bool enabled = true;
        bool visible = true;
        QString toggleType;
        int toggleState = -1;
    };

    explicit FakeStatusNotifierHost(QObject *parent = nullptr);
    ~FakeStatusNotifierHost() override;

    bool isConnected() const;
    // Takes the watcher's name; false when it could not.
    bool startWatcher(Registrations registrations = Registrations::Accept);
    // Gives the name up: the watcher is gone for the items.
    void stopWatcher();

    // The items registered, in order: with this watcher while it runs, else with the one on the bus.
    QStringList items() const;
    // Every item that registered with this watcher, again after each re-registration.
    QStringList registrationLog() const { return m_registrationLog; }

    QVariant itemProperty(const QString &item, const QString &name) const;
    QString label(const QString &item) const;
    StatusNotifierToolTip toolTip(const QString &item) const;
    StatusNotifierPixmapList iconPixmaps(const QString &item) const;
    // The item's answer to a call of its own interface; an error message when it failed.
    QDBusMessage callItem(const QString &item, const QString &method, const QVariantList &arguments = {}) const;
    QDBusMessage activate(const QString &item, QPoint point = {}) const;

    // As a panel opens the menu: tells the item it is about to show, then reads the whole layout.
    // Empty when the item has no menu or did not answer.
    QList<MenuEntry> menu(const QString &item) const;
    QDBusMessage callMenu(const QString &item, const QString &method, const QVariantList &arguments = {}) const;
    // Sends "clicked" to the first visible entry of that label; false when there is none or the
    // item answered with an error.
    bool clickMenuEntry(const QString &item, const QString &label) const;

    static QString serviceOf(const QString &item);
    static QString pathOf(const QString &item);
    static QList<MenuEntry> entriesOf(const DBusMenuLayoutItem &root);

Q_SIGNALS:
    void itemRegistered(const QString &item);
    // A signal of a registered item or its menu (NewIcon, XAyatanaNewLabel, LayoutUpdated, ...).
    void itemSignal(const QString &item, const QString &name, const QVariantList &arguments);

private Q_SLOTS:
    void handleItemSignal(const QDBusMessage &message);

private:
    QDBusMessage handleRegistration(const QDBusMessage &call);
    void addItem(const QString &item);
    void removeItemsOf(const QString &service);
    void publishItems();
    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
        const QVariantList &arguments) const;
    QString menuPath(const QString &item) const;

    std::unique_ptr<FakeBusPeer> m_peer;
    std::unique_ptr<FakeDBusObject> m_watcher;
    QDBusServiceWatcher *m_itemWatcher = nullptr;
    bool m_watching = false;
    Registrations m_registrations = Registrations::Accept;
    QStringList m_items;
    QStringList m_registrationLog;
    QHash<QString, QString> m_menuPaths; // of the registered items, as they said at registration
};
