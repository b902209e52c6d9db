#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

// Sends a horizontal scroll straight to `widget` and answers whether it kept the event. A kept
// (accepted) wheel event goes no further; one left unaccepted travels on to the parent widgets
// when the window system delivers it.
inline bool scrollKeptBy(QWidget *widget, int delta)
{
    const QPointF position(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(position, widget->mapToGlobal(position), QPoint(), QPoint(delta, 0), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    event.setAccepted(false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}
