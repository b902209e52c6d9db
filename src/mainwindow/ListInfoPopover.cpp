#include "mainwindow/ListInfoPopover.h"

#include "mainwindow/MainWindowLog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMetaObject>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A widget's layout passes a new size up to its parent only as it lays out, and the layouts
// inside a window that was never shown have not done so since the texts and views were set
// (a column that keeps a fixed size even holds on to the one it had when empty): the sizes the
// popover would take are those of before. Laying out each widget of the popover, the innermost
// first, makes the size it shows at the one it keeps, instead of growing (and moving from under
// the pointer) in the first passes after it appears.
void layOutHiddenContent(QWidget *window)
{
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    // Children come after their parents in the list.
    for (auto widget = widgets.crbegin(); widget != widgets.crend(); ++widget) {
        if ((*widget)->isWindow())
            continue;
        if (QLayout *layout = (*widget)->layout()) {
            layout->invalidate();
            layout->activate();
        }
        (*widget)->updateGeometry();
    }
    if (QLayout *layout = window->layout())
        layout->invalidate();
}

void callIfAnswered(QObject *object, const char *method)
{
    if (object && object->metaObject()->indexOfMethod(QByteArray(QByteArray(method) + "()").constData()) >= 0)
        QMetaObject::invokeMethod(object, method);
}
} // namespace

ListInfoPopover::ListInfoPopover(QWidget *anchorWidget)
    : QFrame(anchorWidget, Qt::Popup)
    , m_anchor(anchorWidget)
{
    setFrameShape(QFrame::StyledPanel);
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
}

void ListInfoPopover::setContent(QWidget *content)
{
    m_content = content;
    layout()->addWidget(content);
}

void ListInfoPopover::showRelativeTo(const QRect &rect)
{
    if (!m_anchor)
        return;
    if (!isVisible())
        layOutHiddenContent(this);
    adjustSize();
    const QPoint topRight = m_anchor->mapToGlobal(QPoint(rect.right(), rect.center().y()));
    QPoint position(topRight.x(), topRight.y() - height() / 2);
    // Beside the row on the side that has room: a window at the screen's right edge gets it
    // on its left.
    if (const QScreen *screen = m_anchor->screen()) {
        const QRect room = screen->availableGeometry();
        if (position.x() + width() > room.right())
            position.setX(std::max(room.left(), m_anchor->window()->mapToGlobal(QPoint(0, 0)).x() - width()));
        position.setY(std::clamp(position.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    move(position);
    if (!isVisible())
        show();
}

void ListInfoPopover::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    qApp->installEventFilter(this);
    callIfAnswered(m_content, "didShow");
    tellPlace();
}

void ListInfoPopover::hideEvent(QHideEvent *event)
{
    Q_EMIT aboutToClose();
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
    callIfAnswered(m_content, "popoverDidClose");
    Q_EMIT closed();
}

void ListInfoPopover::moveEvent(QMoveEvent *event)
{
    QFrame::moveEvent(event);
    tellPlace();
}

void ListInfoPopover::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    tellPlace();
}

void ListInfoPopover::tellPlace() const
{
    if (!isVisible())
        return;
    const QRect place = geometry();
    qCDebug(lcMainWindow).noquote() << QStringLiteral("inspector at %1,%2 %3x%4")
                                           .arg(place.x())
                                           .arg(place.y())
                                           .arg(place.width())
                                           .arg(place.height());
}

bool ListInfoPopover::listOfContentIsOpen() const
{
    const QWidget *popup = QApplication::activePopupWidget();
    if (!popup || popup == this)
        return false;
    // A list of a pop-up button is a window of its own whose parent is the button.
    for (const QWidget *widget = popup->parentWidget(); widget; widget = widget->parentWidget()) {
        if (widget == this)
            return true;
    }
    return false;
}

bool ListInfoPopover::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Cancel) && listOfContentIsOpen())
            m_listEscapeTime = key->timestamp();
    }
    return QFrame::eventFilter(watched, event);
}

void ListInfoPopover::keyPressEvent(QKeyEvent *event)
{
    // The Escape that closes an open list of a button inside may come on here once the list
    // has gone (the window system hands the key to the window below): it closes the list alone.
    if (event->matches(QKeySequence::Cancel) && m_listEscapeTime == event->timestamp()) {
        m_listEscapeTime.reset();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}
