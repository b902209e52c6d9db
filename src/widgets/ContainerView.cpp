#include "widgets/ContainerView.h"

#include "widgets/WidgetColors.h"

#include <QWheelEvent>

ContainerView::ContainerView(QWidget *parent)
    : QWidget(parent)
    , m_backgroundColor(WidgetColors::white(0.8))
{
}

void ContainerView::wheelEvent(QWheelEvent *event)
{
    // Accepted, so the event does not travel on to the parent.
    event->accept();
}
