#pragma once

#include "platform/desktop/StatusNotifierItem.h"

#include <QIcon>

// A status-notifier item kept in memory: what the program gave it can be read back, and the test
// plays the panel coming and going, clicking the item and opening its menu.
class FakeStatusNotifierItem final : public StatusNotifierItem {
    Q_OBJECT

public:
    using StatusNotifierItem::StatusNotifierItem;

    bool isAvailable() const override { return m_available; }
    void setAvailable(bool available)
    {
        if (available == m_available)
            return;
        m_available = available;
        Q_EMIT availableChanged(available);
    }

    void setIcon(const QIcon &icon) override { m_icon = icon; }
    void setToolTip(const QString &title, const QString &text) override
    {
        m_toolTipTitle = title;
        m_toolTipText = text;
    }
    void setLabel(const QString &label, const QString &guide) override
    {
        m_label = label;
        m_labelGuide = guide;
    }
    void setMenuActions(const QList<QAction *> &actions) override { m_menuActions = actions; }
    void setItemIsMenu(bool isMenu) override { m_itemIsMenu = isMenu; }

    QIcon icon() const { return m_icon; }
    QString toolTipTitle() const { return m_toolTipTitle; }
    QString toolTipText() const { return m_toolTipText; }
    QString label() const { return m_label; }
    QString labelGuide() const { return m_labelGuide; }
    QList<QAction *> menuActions() const { return m_menuActions; }
    bool itemIsMenu() const { return m_itemIsMenu; }

    void simulateActivation(QPoint point = {}) { Q_EMIT activated(point); }
    void simulateContextMenuRequest(QPoint point = {}) { Q_EMIT contextMenuRequested(point); }
    // As a panel opens its menu: first the chance to update it, then the opening.
    void simulateMenuOpening()
    {
        Q_EMIT menuAboutToShow();
        Q_EMIT menuOpened();
    }
    void simulateMenuClosing() { Q_EMIT menuClosed(); }

private:
    bool m_available = false;
    QIcon m_icon;
    QString m_toolTipTitle;
    QString m_toolTipText;
    QString m_label;
    QString m_labelGuide;
    QList<QAction *> m_menuActions;
    bool m_itemIsMenu = false;
};
