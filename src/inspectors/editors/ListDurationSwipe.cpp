/*
 * Lets a press on a row's duration field open an adjust popover and a sideways swipe over that
 * field change the duration. Events enter through the application-wide eventFilter, which asks the
 * locator which work-time was hit and passes wheel movement to one SwipeTracker. The viewport,
 * record, field and popover kept here describe the one open row; the tracker's callbacks read them
 * when called, so it serves each row in turn. Repaints and window moves go to followRow, which
 * asks m_fieldOf for the field's present place.
 */
#include "inspectors/editors/ListDurationSwipe.h"

#include "inspectors/editors/SwipeTracker.h"
#include "inspectors/editors/TimeRecordDurationAdjustViewController.h"
#include "mainwindow/ListTableModel.h"
#include "mainwindow/ListTableView.h"
#include "model/TimeRecordMO.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {
// The right-aligned duration of a row as the list's cell draws it.
constexpr int DurationWidth = 90;
constexpr int DurationRightMargin = 8;

// Accepts a widget when it is the viewport of a ListTableView whose model is a ListTableModel. The
// static casts of the model in mainListHit and mainListField rest on this check.
ListTableView *mainListOf(QWidget *viewport)
{
    auto *table = viewport ? qobject_cast<ListTableView *>(viewport->parentWidget()) : nullptr;
    return table && table->viewport() == viewport && qobject_cast<ListTableModel *>(table->model()) ? table : nullptr;
}

// QRect::right() is the last pixel inside the row: a row from x 0 with width 400 has right() 399,
// so its field starts at 301 and ends at 390.
QRect fieldOfRow(const QRect &row)
{
    return QRect(row.right() - DurationWidth - DurationRightMargin, row.top(), DurationWidth, row.height());
}

ListDurationSwipe::Hit mainListHit(QWidget *viewport, const QPoint &position)
{
    ListTableView *table = mainListOf(viewport);
    if (!table)
        return {};
    const QModelIndex index = table->indexAt(position);
    if (!index.isValid())
        return {};
    // Rows whose item is no work-time give a null record here and count as no hit.
    auto *record = qobject_cast<TimeRecordMO *>(static_cast<ListTableModel *>(table->model())->itemAt(index.row()));
    const QRect field = fieldOfRow(table->visualRect(index));
    if (!record || !field.contains(position))
        return {};
    return { record, field };
}

std::optional<QRect> mainListField(QWidget *viewport, const TimeRecordMO *record)
{
    ListTableView *table = mainListOf(viewport);
    if (!table || !record)
        return std::nullopt;
    auto *model = static_cast<ListTableModel *>(table->model());
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->itemAt(row) != record)
            continue;
        // A field that is partly scrolled out counts as not in view, which makes followRow close
        // the popover.
        const QRect field = fieldOfRow(table->visualRect(model->index(row)));
        if (viewport->rect().contains(field))
            return field;
        return std::nullopt;
    }
    return std::nullopt;
}
} // namespace

ListDurationSwipe::ListDurationSwipe(Locator locator, FieldOf fieldOf, QObject *parent)
    : QObject(parent)
    , m_locator(locator ? std::move(locator) : Locator(mainListHit))
    , m_fieldOf(fieldOf ? std::move(fieldOf) : FieldOf(mainListField))
{
    // The tracker reads the duration and hands back a new one in seconds. With the record gone it
    // reads 0 and writes nothing.
    m_tracker = new SwipeTracker([this] { return m_record ? double(m_record->duration()) : 0.0; },
        [this](double seconds) {
            if (!m_record || m_record->counting())
                return;
            // The duration is taken from the variant after validation, so a value that validation
            // replaced is the one stored.
            QVariant value(seconds);
            m_record->validateValueForKey(value, QStringLiteral("duration"));
            m_record->setDuration(value.toFloat());
        },
        this);
    m_tracker->setCondition([this] { return m_popover && m_record && !m_record->counting(); });
}

ListDurationSwipe::~ListDurationSwipe()
{
    delete m_popover;
}

void ListDurationSwipe::install()
{
    qApp->installEventFilter(this);
}

TimeRecordDurationAdjustViewController *ListDurationSwipe::adjustPopover() const
{
    return m_popover.data();
}

TimeRecordMO *ListDurationSwipe::timeRecord() const
{
    return m_record.data();
}

// Ends the gesture first, while the record is still set, then clears the state before hiding. The
// closed handler compares against m_popover, finds it null and does nothing, so the teardown does
// not run twice.
void ListDurationSwipe::closePopover()
{
    m_tracker->endGesture();
    // Hiding tells the popover's closed handler, which clears m_popover: work on a copy.
    const QPointer<TimeRecordDurationAdjustViewController> popover = m_popover;
    m_popover = nullptr;
    m_record = nullptr;
    if (popover) {
        popover->hide();
        // Hiding runs other handlers, so the guarded pointer is asked again. Deletion is deferred
        // because closing can start from an event on its way to the popover itself.
        if (popover)
            popover->deleteLater();
    }
}

void ListDurationSwipe::openPopover(QWidget *viewport, const Hit &hit)
{
    // Clears what belongs to the former row before the fields below are filled for the new one;
    // called later, it would wipe them.
    closePopover();
    m_viewport = viewport;
    m_record = hit.record;
    m_field = hit.field;
    auto popover = new TimeRecordDurationAdjustViewController(hit.record, viewport->window());
    connect(popover, &TimeRecordDurationAdjustViewController::closed, this, [this, popover] {
        // A popover replaced by a newer one may still report its closing; the comparison keeps
        // that from clearing the newer row's state.
        if (m_popover == popover) {
            m_popover = nullptr;
            m_record = nullptr;
            m_tracker->endGesture();
        }
    });
    m_popover = popover;
    // placePopover subtracts the popover's width and height, so the size must be settled before it
    // is placed and shown.
    popover->adjustSize();
    placePopover();
    popover->show();
}

void ListDurationSwipe::placePopover()
{
    if (!m_popover || !m_viewport)
        return;
    // Above the field, its right edge at the field's.
    const QPoint anchor = m_viewport->mapToGlobal(QPoint(m_field.right(), m_field.top()));
    const QPoint at(anchor.x() - m_popover->width(), anchor.y() - m_popover->height() - 2);
    // followRow comes here at each repaint of the list, so a popover already in place is not moved
    // again.
    if (m_popover->pos() != at)
        m_popover->move(at);
}

void ListDurationSwipe::followRow()
{
    if (!m_popover)
        return;
    const std::optional<QRect> field
        = m_viewport && m_record && m_viewport->isVisible() ? m_fieldOf(m_viewport, m_record) : std::nullopt;
    if (!field) {
        closePopover();
        return;
    }
    m_field = *field;
    placePopover();
}

bool ListDurationSwipe::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The list drew anew (rows came, went or scrolled) or its window moved: the popover follows.
    // Every event passes here, also those a widget sends while it is destroyed, so the guards
    // are asked without taking their pointers as their own classes.
    if (!m_popover.isNull() && !m_viewport.isNull()) {
        if ((watched == m_viewport && (type == QEvent::Paint || type == QEvent::Resize || type == QEvent::Hide))
            || (watched == m_viewport->window() && type == QEvent::Move)) {
            // The event is only observed: returning false lets the list still paint or resize and
            // the window still move.
            followRow();
            return false;
        }
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::Wheel && type != QEvent::KeyPress)
        return false;
    // An application filter also sees events sent to objects that are not widgets, such as
    // windows; the cast below needs a real widget.
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (type == QEvent::KeyPress) {
        if (m_popover && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            closePopover();
            return true;
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        // Presses inside the popover operate its own controls and must not count as a click
        // elsewhere.
        if (m_popover && (widget == m_popover || m_popover->isAncestorOf(widget)))
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const Hit hit = m_locator(widget, mouse->position().toPoint());
        // A press on the field of the row already open keeps its popover. In each case the press
        // goes on to the list, which can still handle it as an ordinary click.
        if (hit.record && mouse->button() == Qt::LeftButton) {
            if (!m_popover || hit.record != m_record)
                openPopover(widget, hit);
            return false;
        }
        if (m_popover)
            closePopover();
        return false;
    }
    // Wheel events: only over the open row's field.
    auto *wheel = static_cast<QWheelEvent *>(event);
    if (!m_popover || widget != m_viewport)
        return false;
    const Hit hit = m_locator(widget, wheel->position().toPoint());
    // Once a swipe is under way the pointer may leave the field without breaking it off; before
    // that, the pointer has to be over the open row's field.
    if (hit.record != m_record && !m_tracker->isSwiping())
        return false;
    if (m_tracker->handleWheel(wheel->pixelDelta(), wheel->angleDelta(), wheel->phase()))
        return true;
    // What the field does not take goes no further unless it scrolls the list up or down: the
    // list's own sideways gesture (which starts counting) is not for a field being adjusted.
    return !SwipeTracker::isVertical(wheel->pixelDelta(), wheel->angleDelta());
}
