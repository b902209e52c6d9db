/*
 * Toggles a popover on each click and paints a small arrow while the pointer is inside. The click
 * signal leads to presentTimelinePopover(), which uses the guarded pointer to decide between
 * closing and opening.
 */
#include "timelines/TimelineButton.h"

#include "timelines/TimelinePopover.h"

#include <QIcon>
#include <QPainter>

TimelineButton::TimelineButton(QWidget *parent)
    : FlatToolButton(parent)
{
    setObjectName(QStringLiteral("timelineButton"));
    setIcon(QIcon(QStringLiteral(":/mainwindow/timelineButton.svg")));
    setIconSize(QSize(20, 20));
    setFixedSize(28, 24);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(tr("Timelines"));
    setFieldColors({}, QColor(255, 255, 255, 24), 4);
    connect(this, &QToolButton::clicked, this, &TimelineButton::presentTimelinePopover);
}

TimelinePopover *TimelineButton::popover() const
{
    return m_popover;
}

void TimelineButton::presentTimelinePopover()
{
    // The QPointer turns null by itself once the popover is destroyed. While the object exists, a
    // click closes it and makes no second one.
    if (m_popover) {
        m_popover->close();
        return;
    }
    m_popover = new TimelinePopover(window());
    m_popover->showRelativeToWidget(this);
}

void TimelineButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    FlatToolButton::enterEvent(event);
}

void TimelineButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    FlatToolButton::leaveEvent(event);
}

void TimelineButton::paintEvent(QPaintEvent *event)
{
    // The base paints first, so the arrow lies on top of the button.
    FlatToolButton::paintEvent(event);
    if (!m_hover)
        return;
    QPainter painter(this);
    // The arrow's bottom left is given as (3, 20); taking off its height of 8 gives the top left
    // (3, 12), inside the 24 pixel high button.
    QIcon(QStringLiteral(":/timelines/timelinePopoverArrow.svg"))
        .paint(&painter, QRect(QPoint(3, 20) - QPoint(0, 8), QSize(8, 8)));
}
