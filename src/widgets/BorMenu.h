#pragma once

#include <QKeySequence>
#include <QMenu>

#include <functional>

// A menu filled from plain titles: a title that begins with "---" becomes a separator, one that
// begins with "*" a disabled item titled with the rest of the text.
class BorMenu : public QMenu {
    Q_OBJECT

public:
    explicit BorMenu(QWidget *parent = nullptr);
    explicit BorMenu(const QString &title, QWidget *parent = nullptr);

    // Both answer the added item (the separator for a "---" title).
    QAction *addItemWithTitle(
        const QString &title, std::function<void()> action = {}, const QKeySequence &keyEquivalent = {});
    // An index past the end appends; a negative one inserts first.
    QAction *insertItemWithTitle(
        const QString &title, std::function<void()> action, const QKeySequence &keyEquivalent, int atIndex);

private:
    QAction *makeItem(const QString &title, std::function<void()> action, const QKeySequence &keyEquivalent);
};
