#include "mainwindow/ListInfoPopover.h"

#include <QMetaObject>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {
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
    callIfAnswered(m_content, "didShow");
}

void ListInfoPopover::hideEvent(QHideEvent *event)
{
    Q_EMIT aboutToClose();
    QFrame::hideEvent(event);
    callIfAnswered(m_content, "popoverDidClose");
    Q_EMIT closed();
}
