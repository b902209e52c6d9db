/*
 * Places a popup frame beside a rectangle of its anchor, keeps it on the screen and turns any way
 * of hiding it into a close, which deletes it.
 */
#include "journal/JournalPopover.h"

#include <QGuiApplication>
#include <QScreen>

JournalPopover::JournalPopover(QWidget *anchor)
    : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint)
    , m_anchor(anchor)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet(
        QStringLiteral("JournalPopover { background: #f4f4f4; border: 1px solid #b8b8b8; border-radius: 6px; }"
                       "QLabel { color: #404040; font-size: 11px; }"));
}

void JournalPopover::showBeside(const QRect &rect, Edge edge)
{
    // The size has to be final first, since the position is computed from width() and height().
    adjustSize();
    QPoint topLeft;
    if (edge == Edge::Left) {
        topLeft = m_anchor->mapToGlobal(QPoint(rect.left() - width() - 2, rect.top()));
    } else {
        topLeft = m_anchor->mapToGlobal(QPoint(rect.right() - width(), rect.bottom() + 2));
    }
    if (const QScreen *screen = m_anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // std::max keeps the upper bound from falling below the lower one, which std::clamp
        // requires: a popover wider than the screen starts at its left edge.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(topLeft);
    show();
}

// A plain hide() would not delete the popover; close() makes WA_DeleteOnClose take effect.
// Listeners get closed() while the object still exists.
void JournalPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
    close();
}
