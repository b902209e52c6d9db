#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class QWheelEvent;

// The gesture rule of the swipe-to-adjust controls: a horizontal two-finger swipe moves a value
// in whole minutes counted from its value at the start of the gesture (one minute for every
// two pixels of travel). Pixel deltas are tracked with or without a scroll phase: without one
// (X11) a gesture ends after a short pause. Vertical and mouse-wheel scrolling is left to the
// enclosing views, so a list under the control still scrolls.
class SwipeTracker : public QObject {
    Q_OBJECT

public:
    using ValueGetter = std::function<double()>;
    using ValueSetter = std::function<void(double seconds)>;
    using Condition = std::function<bool()>;

    static constexpr double PixelsPerMinute = 2.0;
    // Seconds without an event that end a gesture that has no phase.
    static constexpr double PauseSeconds = 0.25;

    SwipeTracker(ValueGetter value, ValueSetter setValue, QObject *parent = nullptr);

    // Asked at the start of each gesture; a refused gesture changes nothing.
    void setCondition(Condition condition) { m_condition = std::move(condition); }

    // Answers whether the event was used; an unused event is to be ignored by the caller.
    bool handleWheel(QPoint pixelDelta, QPoint angleDelta, Qt::ScrollPhase phase);
    bool handleWheelEvent(QWheelEvent *event);

    bool isSwiping() const { return m_swiping; }
    // Whether a scroll moves more up or down than sideways (pixels where given, else the wheel).
    static bool isVertical(QPoint pixelDelta, QPoint angleDelta);
    qint64 valueOffset() const { return m_valueOffset; }
    void endGesture();

private:
    ValueGetter m_value;
    ValueSetter m_setValue;
    Condition m_condition;
    bool m_swiping = false;
    qint64 m_valueOffset = 0;
    double m_travel = 0;
    bool m_moved = false;
};
