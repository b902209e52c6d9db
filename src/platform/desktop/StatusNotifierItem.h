#pragma once

#include <QList>
#include <QObject>
#include <QPoint>

class QAction;
class QIcon;

// The program's item in a panel that hosts status-notifier items: an image, a tool tip, a short
// text beside the image where the panel shows one, and a menu the panel draws itself. While
// isAvailable() is false no panel shows the item, and the program shows its status elsewhere.
class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isAvailable() const = 0;

    virtual void setIcon(const QIcon &icon) = 0;
    virtual void setToolTip(const QString &title, const QString &text) = 0;
    // The text beside the image, empty for the image alone; `guide` is the widest text of its
    // kind, so that the panel keeps the same room as the text changes.
    virtual void setLabel(const QString &label, const QString &guide) = 0;
    // The menu's entries in order, separators included (not owned); later changes of the actions
    // reach the panel, and a click there triggers the action.
    virtual void setMenuActions(const QList<QAction *> &actions) = 0;
    // Whether the panel opens the menu on a left click, rather than activating the item.
    virtual void setItemIsMenu(bool isMenu) = 0;

Q_SIGNALS:
    void availableChanged(bool available);
    // A left click, and a request for the item's own context menu, at a point on the screen
    // (null when the panel does not tell).
    void activated(const QPoint &point);
    void contextMenuRequested(const QPoint &point);
    // The panel is about to show the menu: the actions can be brought up to date now.
    void menuAboutToShow();
    void menuOpened();
    void menuClosed();
};
