#include "support/WindowReach.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

namespace {

QString textOf(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text().isEmpty() ? button->accessibleName() : button->text();
    if (const auto *field = qobject_cast<const QLineEdit *>(widget))
        return field->text().isEmpty() ? field->placeholderText() : field->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    return {};
}

bool isLookedAt(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().isEmpty();
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
        || qobject_cast<const QComboBox *>(widget);
}

// How far a scroll bar can move the content from where it is now: up to `back` towards its start
// and `ahead` towards its end.
struct Range {
    int back = 0;
    int ahead = 0;
};

Range rangeOf(const QScrollBar *bar)
{
    if (!bar || !bar->isEnabled())
        return {};
    return { bar->value() - bar->minimum(), bar->maximum() - bar->value() };
}

// Moves `span` (low..high) into 0..`length` by at most the range; false when it cannot be done.
bool scrollInto(int &low, int &high, int length, Range range)
{
    if (high > length) {
        const int by = std::min(high - length, range.ahead);
        low -= by;
        high -= by;
    } else if (low < 0) {
        const int by = std::min(-low, range.back);
        low += by;
        high += by;
    }
    return low >= 0 && high <= length;
}

// The control's rectangle in `top`, scrolled as far into view as its scroll areas go; false
// where some box it lies in, the window included, cuts it.
bool placeInReach(const QWidget *widget, const QWidget *top, QRect &rect)
{
    rect = QRect(QPoint(0, 0), widget->size());
    for (const QWidget *at = widget; at != top; at = at->parentWidget()) {
        const QWidget *parent = at->parentWidget();
        if (!parent)
            return false;
        rect.translate(at->pos());
        const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        const bool scrolled = area && area->viewport() == parent;
        const Range vertical = scrolled ? rangeOf(area->verticalScrollBar()) : Range {};
        const Range horizontal = scrolled ? rangeOf(area->horizontalScrollBar()) : Range {};
        int upper = rect.top(), lower = rect.bottom() + 1, left = rect.left(), right = rect.right() + 1;
        if (!scrollInto(upper, lower, parent->height(), vertical)
            || !scrollInto(left, right, parent->width(), horizontal))
            return false;
        rect = QRect(QPoint(left, upper), rect.size());
    }
    return true;
}

} // namespace

namespace WindowReach {

QStringList outOfReach(const QWidget *top)
{
    QStringList found;
    for (const QWidget *widget : top->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(top) || !isLookedAt(widget))
            continue;
        // A control that is part of another (the field of a pop-up button) goes with it.
        if (qobject_cast<const QComboBox *>(widget->parentWidget()))
            continue;
        QRect rect;
        if (!placeInReach(widget, top, rect)) {
            const QRect inTop(widget->mapTo(top, QPoint(0, 0)), widget->size());
            found.append(u"%1 '%2': %3..%4 of 0..%5"_qs
                             .arg(QString::fromLatin1(widget->metaObject()->className()), textOf(widget))
                             .arg(inTop.top())
                             .arg(inTop.bottom() + 1)
                             .arg(top->height()));
        }
    }
    return found;
}

} // namespace WindowReach
