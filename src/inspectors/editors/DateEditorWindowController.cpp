#include "inspectors/editors/DateEditorWindowController.h"

#include "inspectors/InspectorBinding.h"
#include "platform/objectstore/ManagedObject.h"
#include "services/DateExtended.h"
#include "widgets/WeekNumberColumn.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QVBoxLayout>

namespace {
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
    m_textual = new QDateTimeEdit(this);
    m_textual->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    m_textual->setFixedWidth(170);
    m_textual->setTimeSpec(Qt::LocalTime);
    layout->addWidget(m_textual);
    layout->addSpacing(2);
    m_graphical = new QCalendarWidget(this);
    m_graphical->setGridVisible(false);
    // Weeks start on the user's first weekday, as in the reports; no week numbers.
    WeekNumberColumn::install(m_graphical, DateExtended::firstWeekdayOfCalendar(), {});
    layout->addWidget(m_graphical);
    setFixedSize(260, 250);

    connect(m_textual, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &date) {
        if (!m_refreshing)
            pickDate(date);
    });
    connect(m_graphical, &QCalendarWidget::clicked, this, [this](QDate day) {
        if (m_refreshing || !m_object)
            return;
        const QDateTime current = m_object->value(m_keyPath).toDateTime().toLocalTime();
        pickDate(QDateTime(day, current.isValid() ? current.time() : QTime(0, 0)));
    });
}

void DateEditorWindowController::presentForControl(QWidget *control, ManagedObject *object, const QString &keyPath,
    const QString &minKeyPath, const QString &maxKeyPath, const QPointF &offset)
{
    unbind();
    m_object = object;
    m_keyPath = keyPath;
    m_minKeyPath = minKeyPath;
    m_maxKeyPath = maxKeyPath;
    if (object)
        connect(object, &ManagedObject::valueChanged, this, [this] { refresh(); });
    refresh();
    presentAt(control, offset);
    m_textual->setFocus(Qt::PopupFocusReason);
}

void DateEditorWindowController::pickDate(const QDateTime &date)
{
    if (!m_object || !date.isValid())
        return;
    InspectorBinding::writeValue(m_object, m_keyPath, date);
    // A clamped pick shows the date the record kept.
    refresh();
}

void DateEditorWindowController::refresh()
{
    if (!m_object || m_refreshing)
        return;
    m_refreshing = true;
    const QDateTime min = m_minKeyPath.isEmpty() ? QDateTime() : m_object->value(m_minKeyPath).toDateTime();
    const QDateTime max = m_maxKeyPath.isEmpty() ? QDateTime() : m_object->value(m_maxKeyPath).toDateTime();
    if (min.isValid()) {
        m_textual->setMinimumDateTime(min.toLocalTime());
        m_graphical->setMinimumDate(min.toLocalTime().date());
    } else {
        m_textual->clearMinimumDateTime();
        m_graphical->setMinimumDate(QDate(1752, 9, 14));
    }
    if (max.isValid()) {
        m_textual->setMaximumDateTime(max.toLocalTime());
        m_graphical->setMaximumDate(max.toLocalTime().date());
    } else {
        m_textual->clearMaximumDateTime();
        m_graphical->setMaximumDate(QDate(9999, 12, 31));
    }
    const QDateTime value = m_object->value(m_keyPath).toDateTime().toLocalTime();
    if (value.isValid()) {
        m_textual->setDateTime(value);
        m_graphical->setSelectedDate(value.date());
    }
    m_refreshing = false;
}

void DateEditorWindowController::unbind()
{
    if (m_object)
        disconnect(m_object, nullptr, this, nullptr);
    m_object = nullptr;
}

ManagedObject *DateEditorWindowController::represendetObject() const
{
    return m_object.data();
}
