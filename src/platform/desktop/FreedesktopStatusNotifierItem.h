#pragma once

#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QString>

class DBusMenuExporter;
class QDBusServiceWatcher;
class QImage;
class StatusNotifierItemAdaptor;

// The item published on the session bus as org.kde.StatusNotifierItem, with its menu as
// com.canonical.dbusmenu beside it, and registered with the panel's watcher
// (org.kde.StatusNotifierWatcher) whenever one runs: again when a watcher comes back. The text
// beside the image travels as XAyatanaLabel, which the AppIndicator kind of panel shows. The item
// is available from the moment a watcher is seen until the watcher goes or refuses it.
class FreedesktopStatusNotifierItem final : public StatusNotifierItem {
    Q_OBJECT

public:
    explicit FreedesktopStatusNotifierItem(const QDBusConnection &sessionBus, QObject *parent = nullptr);
    ~FreedesktopStatusNotifierItem() override;

    bool isAvailable() const override { return m_available; }
    void setIcon(const QIcon &icon) override;
    void setToolTip(const QString &title, const QString &text) override;
    void setLabel(const QString &label, const QString &guide) override;
    void setMenuActions(const QList<QAction *> &actions) override;
    void setItemIsMenu(bool isMenu) override;

    // The bus name the item is published under and registered with.
    QString serviceName() const { return m_serviceName; }
    // The sizes, in pixels, of the images the panel is given of the icon.
    static QList<int> pixmapSizes() { return { 22, 44 }; }
    static StatusNotifierPixmap pixmapOf(const QImage &image);

private:
    friend class StatusNotifierItemAdaptor;

    void registerWithWatcher();
    void setAvailable(bool available);

    QDBusConnection m_bus;
    QString m_serviceName;
    StatusNotifierItemAdaptor *m_adaptor = nullptr;
    DBusMenuExporter *m_menu = nullptr;
    QDBusServiceWatcher *m_watcherWatcher = nullptr;
    bool m_published = false;
    bool m_available = false;
    quint64 m_registration = 0; // tells the answer to the latest registration from older ones
    StatusNotifierPixmapList m_pixmaps;
    QString m_toolTipTitle;
    QString m_toolTipText;
    QString m_label;
    QString m_labelGuide;
    bool m_itemIsMenu = false;
};
