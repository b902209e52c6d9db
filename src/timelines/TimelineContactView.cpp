/*
 * Accepts or refuses drags by the kind of data they carry and passes the drop itself to the pane
 * set on it. The highlight flag is switched on by an accepted drag and off by a leave or a drop,
 * and painting reads it to draw the ring. The pane's answer to the drop decides what the drag
 * source is told.
 */
#include "timelines/TimelineContactView.h"

#include "timelines/TimelineCardDrop.h"
#include "timelines/TimelineContactViewController.h"
#include "timelines/TimelinesLog.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

TimelineContactView::TimelineContactView(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("timelineContactView"));
    setAcceptDrops(true);
}

bool TimelineContactView::acceptsDrag(const QMimeData *data)
{
    // Tests formats and file names without reading a card, so performDrop() may still refuse what
    // was accepted here.
    return TimelineCardDrop::hasCardFile(data) || TimelineCardDrop::hasCardData(data);
}

void TimelineContactView::dragEnterEvent(QDragEnterEvent *event)
{
    const bool accepted = acceptsDrag(event->mimeData());
    qCDebug(lcTimelines) << "drag entered the contact area:" << (accepted ? "accepted" : "refused");
    if (!accepted) {
        event->ignore();
        return;
    }
    // Copy is set explicitly, so a source that proposed a move is not told to remove its card.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setHighlight(true);
}

void TimelineContactView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setHighlight(false);
    QFrame::dragLeaveEvent(event);
}

void TimelineContactView::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the ring has to be cleared here, whether or not the
    // card is taken.
    setHighlight(false);
    // Without a pane the drop is refused.
    const bool taken = m_pane && m_pane->performDrop(event->mimeData());
    qCDebug(lcTimelines) << "drop on the contact area:" << (taken ? "taken" : "refused");
    if (taken) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TimelineContactView::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (!m_highlight)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 3, 3);
}

void TimelineContactView::setHighlight(bool on)
{
    if (m_highlight == on)
        return;
    m_highlight = on;
    update();
}
