#pragma once

#include <QDateTimeEdit>

class SwipeTracker;

// A textual date picker whose date a horizontal two-finger swipe moves in whole minutes, counted
// from the date at the start of the gesture (SwipeTracker). A moved date is set on the picker,
// which tells it as a change of its date, so that whoever edits through it validates and stores
// it like a typed one. Scrolling up or down is left to the enclosing views. A click into a part
// of the date (the day, the hour, the minutes) selects that part, so that digits typed next
// replace it.
class SlideDatePicker : public QDateTimeEdit {
    Q_OBJECT

public:
    explicit SlideDatePicker(QWidget *parent = nullptr);

    // The date as seconds since 1 January 2001, 00:00 UTC.
    double swipeValue() const;
    void setSwipeValue(double seconds);
    SwipeTracker *tracker() const { return m_tracker; }

protected:
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SwipeTracker *m_tracker = nullptr;
};
