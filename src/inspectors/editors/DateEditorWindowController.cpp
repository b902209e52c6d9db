#include "inspectors/editors/DateEditorWindowController.h"

#include "inspectors/InspectorBinding.h"
#include "inspectors/InspectorDateFormat.h"
#include "inspectors/TimeLimitReason.h"
#include "inspectors/editors/SlideDatePicker.h"
#include "model/TimeRecordMO.h"
#include "platform/Scheduler.h"
#include "platform/objectstore/ManagedObject.h"
#include "services/DateExtended.h"
#include "widgets/FieldNotice.h"
#include "widgets/WeekNumberColumn.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
const QString CommitOperation = QStringLiteral("commitTypedDate");

// The pickers read a wall-clock time that a fall-back change shows twice as its later instant.
// A pick keeps the UTC offset of the date it changes when that offset shows the same wall-clock
// time, so that an edit within the first of the repeated hours stays in it.
QDateTime inOccurrenceOf(const QDateTime &picked, const QDateTime &current)
{
    if (!picked.isValid() || !current.isValid())
        return picked;
    const QDateTime wall = picked.toLocalTime();
    const int offset = current.toLocalTime().offsetFromUtc();
    if (wall.offsetFromUtc() == offset)
        return picked;
    const QDateTime sameOffset(wall.date(), wall.time(), Qt::OffsetFromUTC, offset);
    const QDateTime shown = sameOffset.toLocalTime();
    return shown.date() == wall.date() && shown.time() == wall.time() ? sameOffset : picked;
}

QPointer<DateEditorWindowController> &sharedEditor()
{
    static QPointer<DateEditorWindowController> shared;
    return shared;
}
} // namespace

DateEditorWindowController *DateEditorWindowController::sharedWindowController()
{
    QPointer<DateEditorWindowController> &shared = sharedEditor();
    if (!shared)
        shared = new DateEditorWindowController();
    return shared;
}

void DateEditorWindowController::releaseSharedWindowController()
{
    delete sharedEditor().data();
}

DateEditorWindowController::DateEditorWindowController()
    : FloatingEditorWindow(Shape::Tab)
{
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 8);
    layout->setSpacing(6);
    m_textual = new SlideDatePicker(this);
    m_textual->setTimeSpec(Qt::LocalTime);
    // Typing is written when committed; the record's bounds, not the picker's, limit it, so that
    // a limit is explained rather than applied silently while the user types.
    m_textual->setKeyboardTracking(false);
    m_textual->installEventFilter(this);
    layout->addWidget(m_textual, 0, Qt::AlignLeft);
    layout->addSpacing(2);
    m_graphical = new QCalendarWidget(this);
    m_graphical->setGridVisible(false);
    // Weeks start on the user's first weekday, as in the reports; no week numbers.
    WeekNumberColumn::install(m_graphical, DateExtended::firstWeekdayOfCalendar(), {});
    m_graphical->installEventFilter(this);
    for (QWidget *part : m_graphical->findChildren<QWidget *>())
        part->installEventFilter(this);
    layout->addWidget(m_graphical);
    setFixedSize(280, 250);

    connect(m_textual, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &date) {
        if (!m_refreshing)
            pickDate(date);
    });
    if (QLineEdit *edit = m_textual->findChild<QLineEdit *>()) {
        connect(edit, &QLineEdit::textEdited, this, [this] {
            m_typing = true;
            Scheduler::shared()->rearm(this, CommitOperation, {}, PauseSeconds, [this] { commitTyping(); });
        });
    }
    connect(m_graphical, &QCalendarWidget::clicked, this, [this](QDate day) {
        if (m_refreshing || !m_target.value)
            return;
        const QDateTime current = m_target.value().toLocalTime();
        pickDate(QDateTime(day, current.isValid() ? current.time() : QTime(0, 0)));
    });
}

void DateEditorWindowController::presentForControl(QWidget *control, ManagedObject *object, const QString &keyPath,
    const QString &minKeyPath, const QString &maxKeyPath, const QPointF &offset)
{
    if (!object)
        return;
    QPointer<ManagedObject> observed(object);
    const auto dateOf = [observed](const QString &key) {
        return observed && !key.isEmpty() ? observed->value(key).toDateTime() : QDateTime();
    };
    Target target;
    target.object = object;
    target.value = [dateOf, keyPath] { return dateOf(keyPath); };
    target.minimum = [dateOf, minKeyPath] { return dateOf(minKeyPath); };
    target.maximum = [dateOf, maxKeyPath] { return dateOf(maxKeyPath); };
    target.write = [observed, keyPath](const QDateTime &date) {
        if (!observed)
            return QString();
        // Validated once here, so that a clamp sounds once and its reason is read from the
        // bounds as they were.
        QVariant kept(date);
        QString reason;
        if (auto *record = qobject_cast<TimeRecordMO *>(observed.data())) {
            record->validateValueForKey(kept, keyPath);
            reason = TimeLimitReason::forDate(record, keyPath, date, kept.toDateTime());
        }
        InspectorBinding::writeValue(observed, keyPath, kept);
        return reason;
    };
    presentForControl(control, std::move(target), keyPath, offset);
}

void DateEditorWindowController::presentForControl(
    QWidget *control, Target target, const QString &keyPath, const QPointF &offset)
{
    unbind();
    m_target = std::move(target);
    m_keyPath = keyPath;
    m_textual->setDisplayFormat(
        m_target.displayFormat.isEmpty() ? InspectorDateFormat::editorDisplayFormat() : m_target.displayFormat);
    m_textual->adjustSize();
    if (auto *object = qobject_cast<ManagedObject *>(m_target.object.data()))
        connect(object, &ManagedObject::valueChanged, this, [this] {
            // Typing in progress is the user's until committed.
            if (!m_typing)
                refresh();
        });
    refresh();
    presentAt(control, offset);
    m_textual->setFocus(Qt::PopupFocusReason);
    // Typing replaces the first part of the date; Tab and "/" or ":" move on.
    m_textual->setSelectedSection(m_textual->sectionAt(0));
}

void DateEditorWindowController::pickDate(const QDateTime &date)
{
    Scheduler::shared()->cancel(this, CommitOperation);
    m_typing = false;
    if (!m_target.write || !date.isValid())
        return;
    const QString reason = m_target.write(inOccurrenceOf(date, m_target.value ? m_target.value() : QDateTime()));
    // A clamped pick shows the date the record kept, and why.
    refresh();
    if (!reason.isEmpty())
        FieldNotice::show(isPresented() ? static_cast<QWidget *>(m_textual) : control(), reason);
}

void DateEditorWindowController::commitTyping()
{
    if (m_typing)
        m_textual->interpretText();
    m_typing = false;
}

void DateEditorWindowController::commitEditing()
{
    commitTyping();
}

void DateEditorWindowController::refresh()
{
    if (!m_target.value || m_refreshing)
        return;
    m_refreshing = true;
    const QDateTime min = m_target.minimum ? m_target.minimum() : QDateTime();
    const QDateTime max = m_target.maximum ? m_target.maximum() : QDateTime();
    // Days outside the bounds cannot be picked in the calendar; the textual picker is open.
    m_graphical->setMinimumDate(min.isValid() ? min.toLocalTime().date() : QDate(1752, 9, 14));
    m_graphical->setMaximumDate(max.isValid() ? max.toLocalTime().date() : QDate(9999, 12, 31));
    const QDateTime value = m_target.value().toLocalTime();
    if (value.isValid()) {
        m_textual->setDateTime(value);
        m_graphical->setSelectedDate(value.date());
    }
    m_refreshing = false;
}

bool DateEditorWindowController::eventFilter(QObject *watched, QEvent *event)
{
    const bool picker
        = watched == m_textual || watched == m_graphical || m_graphical->isAncestorOf(qobject_cast<QWidget *>(watched));
    if (picker && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Handled before the pickers see them, so that typing is committed with the editor
        // already closing (its note then goes beside the control) and the key goes no further.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            removeWindow();
            return true;
        }
    }
    return FloatingEditorWindow::eventFilter(watched, event);
}

void DateEditorWindowController::unbind()
{
    Scheduler::shared()->cancel(this, CommitOperation);
    m_typing = false;
    if (m_target.object)
        disconnect(m_target.object, nullptr, this, nullptr);
    m_target = {};
}

QObject *DateEditorWindowController::represendetObject() const
{
    return m_target.object.data();
}
