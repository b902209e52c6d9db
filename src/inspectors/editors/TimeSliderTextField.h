#pragma once

#include <QPointer>
#include <QPushButton>

#include <functional>

class SwipeTracker;
class TimeRecordMO;

// A work-time's duration as a flat button that a horizontal two-finger swipe adjusts in whole
// minutes (SwipeTracker), written through the work-time's validation and its end anchor. A
// counting work-time is not swiped, and swipes are taken only while `swipeCondition` allows
// (the list row's field: while its adjust popover is open). Unused scroll events are ignored so
// that the enclosing list scrolls.
class TimeSliderTextField : public QPushButton {
    Q_OBJECT

public:
    using Condition = std::function<bool()>;

    explicit TimeSliderTextField(QWidget *parent = nullptr);

    void setTimeRecord(TimeRecordMO *record);
    TimeRecordMO *timeRecord() const;
    void setSwipeCondition(Condition condition) { m_condition = std::move(condition); }

    double swipeValue() const;
    void setSwipeValue(double seconds);
    SwipeTracker *tracker() const { return m_tracker; }

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    void refresh();

    QPointer<TimeRecordMO> m_record;
    SwipeTracker *m_tracker = nullptr;
    Condition m_condition;
};
