/*
 * Shows the duration of one work-time and lets a swipe change it. Wheel events go to the tracker,
 * which reads the duration and writes a new one through validation into the record. The record's
 * change signal then updates the text, so swipes and changes made elsewhere take the same path to
 * the display.
 */
#include "inspectors/editors/TimeSliderTextField.h"

#include "inspectors/editors/SwipeTracker.h"
#include "model/TimeRecordMO.h"

#include <QWheelEvent>

TimeSliderTextField::TimeSliderTextField(QWidget *parent)
    : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_tracker
        = new SwipeTracker([this] { return swipeValue(); }, [this](double seconds) { setSwipeValue(seconds); }, this);
    // The condition is looked up at the start of each gesture, so one set later still applies; an
    // empty one allows swiping.
    m_tracker->setCondition([this] { return m_record && !m_record->counting() && (!m_condition || m_condition()); });
}

void TimeSliderTextField::setTimeRecord(TimeRecordMO *record)
{
    // Without this, a field given another record would still refresh on changes of the former one.
    if (m_record)
        disconnect(m_record, nullptr, this, nullptr);
    m_record = record;
    if (record)
        connect(record, &ManagedObject::valueChanged, this, [this](const QString &key) {
            if (key == ModelKeys::cDuration || key == ModelKeys::cStartDate || key == ModelKeys::cState)
                refresh();
        });
    refresh();
}

double TimeSliderTextField::swipeValue() const
{
    return m_record ? double(m_record->duration()) : 0.0;
}

void TimeSliderTextField::setSwipeValue(double seconds)
{
    // Checked again here because counting can start in the middle of a gesture, after the
    // tracker's condition has passed.
    if (!m_record || m_record->counting() || seconds == swipeValue())
        return;
    QVariant value(seconds);
    m_record->validateValueForKey(value, QStringLiteral("duration"));
    // Read back from the variant, so that a value replaced there by validation is the one stored.
    m_record->setDuration(value.toFloat());
}

void TimeSliderTextField::wheelEvent(QWheelEvent *event)
{
    if (m_tracker->handleWheelEvent(event))
        return;
    // Scrolling up or down goes on to the enclosing views; sideways scrolling that is no swipe
    // (a wheel, or any over a counting work-time) goes no further.
    event->setAccepted(!SwipeTracker::isVertical(event->pixelDelta(), event->angleDelta()));
}

void TimeSliderTextField::refresh()
{
    setText(m_record ? m_record->durationHMSString() : QString());
}

TimeRecordMO *TimeSliderTextField::timeRecord() const
{
    return m_record.data();
}
