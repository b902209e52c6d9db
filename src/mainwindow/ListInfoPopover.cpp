#include "mainwindow/ListInfoPopover.h"

#include <QMetaObject>
#include <QVBoxLayout>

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
    move(topRight.x(), topRight.y() - height() / 2);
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
