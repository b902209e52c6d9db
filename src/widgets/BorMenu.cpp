/*
 * Builds menu items from marked-up titles. Both public methods get a finished action from
 * makeItem() and differ only in where they put it.
 */
#include "widgets/BorMenu.h"

BorMenu::BorMenu(QWidget *parent)
    : QMenu(parent)
{
}

BorMenu::BorMenu(const QString &title, QWidget *parent)
    : QMenu(title, parent)
{
}

QAction *BorMenu::makeItem(const QString &title, std::function<void()> action, const QKeySequence &keyEquivalent)
{
    auto *item = new QAction(this);
    // Tested first; the rest of the title, the action and the shortcut are all dropped for a
    // separator.
    if (title.startsWith(u"---")) {
        item->setSeparator(true);
        return item;
    }
    if (title.startsWith(u'*')) {
        item->setText(title.mid(1));
        item->setEnabled(false);
    } else {
        item->setText(title);
    }
    item->setShortcut(keyEquivalent);
    if (action)
        connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
    return item;
}

QAction *BorMenu::addItemWithTitle(
    const QString &title, std::function<void()> action, const QKeySequence &keyEquivalent)
{
    QAction *item = makeItem(title, std::move(action), keyEquivalent);
    addAction(item);
    return item;
}

QAction *BorMenu::insertItemWithTitle(
    const QString &title, std::function<void()> action, const QKeySequence &keyEquivalent, int atIndex)
{
    QAction *item = makeItem(title, std::move(action), keyEquivalent);
    const QList<QAction *> items = actions();
    // With three items, index 1 inserts before the second, and 3 or more yields null, for which
    // insertAction() appends. An empty menu yields null for every index.
    QAction *before = atIndex < 0 ? items.value(0) : items.value(atIndex);
    insertAction(before, item);
    return item;
}
