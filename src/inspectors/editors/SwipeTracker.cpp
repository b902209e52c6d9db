/*
 * Turns wheel events into whole-minute changes of a value that it reads and writes through two
 * callbacks. The first sideways event of a gesture fixes the base value, later ones add to the
 * travel, and each target is computed from base and total travel, so rounding never piles up. A
 * gesture ends by its phase or by a scheduled call after a pause.
 */
#include "inspectors/editors/SwipeTracker.h"

#include "platform/Scheduler.h"

#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

namespace {
const QString GestureEndOperation = QStringLiteral("endSwipeGesture");
}

SwipeTracker::SwipeTracker(ValueGetter value, ValueSetter setValue, QObject *parent)
    : QObject(parent)
    , m_value(std::move(value))
    , m_setValue(std::move(setValue))
{
}

bool SwipeTracker::handleWheelEvent(QWheelEvent *event)
{
    const bool used = handleWheel(event->pixelDelta(), event->angleDelta(), event->phase());
    event->setAccepted(used);
    return used;
}

bool SwipeTracker::handleWheel(QPoint pixelDelta, QPoint angleDelta, Qt::ScrollPhase phase)
{
    Q_UNUSED(angleDelta)
    if (phase == Qt::ScrollEnd || phase == Qt::ScrollMomentum) {
        // Momentum ends the gesture too, so the value does not coast on after the fingers lift;
        // the event counts as used only if a swipe was running.
        const bool was = m_swiping;
        endGesture();
        return was;
    }
    // A mouse wheel gives no pixel delta; a vertical scroll belongs to the list.
    if (pixelDelta.isNull() || std::abs(pixelDelta.x()) <= std::abs(pixelDelta.y())) {
        if (!m_swiping)
            return false;
        // A vertical event inside a horizontal gesture is swallowed rather than scrolling.
        Scheduler::shared()->rearm(this, GestureEndOperation, {}, PauseSeconds, [this] { endGesture(); });
        return !pixelDelta.isNull();
    }
    if (!m_swiping) {
        if (m_condition && !m_condition())
            return false;
        m_swiping = true;
        m_travel = 0;
        m_moved = false;
        // The base is cut to whole seconds: 3725.6 becomes 3725.
        m_valueOffset = static_cast<qint64>(std::trunc(m_value ? m_value() : 0.0));
    }
    m_travel += pixelDelta.x();
    // Truncation works alike in both directions: 5 pixels give 2 minutes and -5 give -2, so a base
    // of 3725 becomes 3845 or 3605.
    const double minutes = std::trunc(m_travel / PixelsPerMinute);
    const double target = minutes * 60.0 + static_cast<double>(m_valueOffset);
    // Under a minute of travel leaves the value as it was, fractions of a second included.
    if ((minutes != 0 || m_moved) && m_setValue && m_value && target != m_value()) {
        // Once set, travel back to under a minute writes the base again, which lets a swipe be
        // undone within its gesture.
        m_moved = true;
        m_setValue(target);
    }
    if (phase == Qt::NoScrollPhase)
        Scheduler::shared()->rearm(this, GestureEndOperation, {}, PauseSeconds, [this] { endGesture(); });
    return true;
}

bool SwipeTracker::isVertical(QPoint pixelDelta, QPoint angleDelta)
{
    const QPoint delta = pixelDelta.isNull() ? angleDelta : pixelDelta;
    return std::abs(delta.y()) > std::abs(delta.x());
}

void SwipeTracker::endGesture()
{
    m_swiping = false;
    m_travel = 0;
    Scheduler::shared()->cancel(this, GestureEndOperation);
}
