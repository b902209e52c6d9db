#pragma once

#include "widgets/FlatToolButton.h"

#include <QPointer>

class TimelinePopover;

// The counter band's timeline button: shows the popover arrow while the pointer is over it, and
// opens the timeline popover beside itself, or closes it when it is shown.
class TimelineButton : public FlatToolButton {
    Q_OBJECT

public:
    explicit TimelineButton(QWidget *parent = nullptr);

    bool hover() const { return m_hover; }
    TimelinePopover *popover() const;
    // Closes the popover when it is shown, otherwise makes a new one and shows it.
    void presentTimelinePopover();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<TimelinePopover> m_popover;
    bool m_hover = false;
};
