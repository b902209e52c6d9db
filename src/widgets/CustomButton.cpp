/*
 * Push button that copies the details of each mouse press before handling it.
 */
#include "widgets/CustomButton.h"

#include <QMouseEvent>

CustomButton::CustomButton(QWidget *parent)
    : QPushButton(parent)
{
}

CustomButton::CustomButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
}

void CustomButton::mousePressEvent(QMouseEvent *event)
{
    // Stored before the base class runs, so slots of pressed() already see this press.
    m_lastDownEvent = MouseDownEvent { event->position(), event->globalPosition(), event->button(), event->buttons(),
        event->modifiers(), event->timestamp() };
    QPushButton::mousePressEvent(event);
}
