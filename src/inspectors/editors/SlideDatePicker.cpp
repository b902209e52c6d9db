#include "inspectors/editors/SlideDatePicker.h"

#include "inspectors/editors/SwipeTracker.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {
const QDateTime &referenceDate()
{
    static const QDateTime s_reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return s_reference;
}
} // namespace

SlideDatePicker::SlideDatePicker(QWidget *parent)
    : QDateTimeEdit(parent)
{
    m_tracker
        = new SwipeTracker([this] { return swipeValue(); }, [this](double seconds) { setSwipeValue(seconds); }, this);
    lineEdit()->installEventFilter(this);
}

bool SlideDatePicker::eventFilter(QObject *watched, QEvent *event)
{
    // The press has placed the cursor between the part's digits, where a typed digit would make
    // no date and be dropped without a sign; a drag that selected text keeps its selection.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText()
        && currentSection() != NoSection)
        setSelectedSection(currentSection());
    return QDateTimeEdit::eventFilter(watched, event);
}

double SlideDatePicker::swipeValue() const
{
    return referenceDate().msecsTo(dateTime()) / 1000.0;
}

void SlideDatePicker::setSwipeValue(double seconds)
{
    if (seconds == swipeValue())
        return;
    setDateTime(referenceDate().addMSecs(qint64(seconds * 1000.0)).toTimeSpec(timeSpec()));
}

void SlideDatePicker::wheelEvent(QWheelEvent *event)
{
    if (m_tracker->handleWheelEvent(event))
        return;
    // Scrolling up or down goes on to the enclosing views (the date is never stepped by it);
    // sideways scrolling that is no swipe goes no further.
    event->setAccepted(!SwipeTracker::isVertical(event->pixelDelta(), event->angleDelta()));
}
