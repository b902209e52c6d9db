/*
 * Answers what the inspectors ask about an addition and carries their edits and actions to it,
 * whatever class the object has. A question goes first to the reminder or event interface found by
 * dynamic_cast or to a known record class, then to properties and invokable methods looked up by
 * name through Qt's meta-object system, and last to the record's snapshot. liveObject() decides
 * which side answers and whether edits are let through; a context record takes its title and note
 * without that test. The kind, settled at construction, picks the operation names and menu tags
 * that perform() uses.
 */
#include "inspectors/AdditionDetail.h"

#include "model/AdditionContextMO.h"
#include "model/AdditionEventMO.h"
#include "model/AdditionLocationMO.h"
#include "model/AdditionReminderMO.h"
#include "model/AdditionThingsMO.h"
#include "model/EventDetailInterface.h"
#include "model/ReminderDetailInterface.h"

#include <QMetaMethod>

namespace {
// Counts down from the highest index, so a method declared in a subclass is found before an
// inherited one with the same name and parameter count. Signals are passed over, and -1 stands for
// both a null object and no match.
int methodIndex(const QObject *object, const char *name, int parameters)
{
    if (!object)
        return -1;
    const QMetaObject *meta = object->metaObject();
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() == name && method.parameterCount() == parameters
            && (method.methodType() == QMetaMethod::Method || method.methodType() == QMetaMethod::Slot))
            return i;
    }
    return -1;
}

// Reads a property of that name, or calls an invokable getter of that name.
std::optional<QVariant> callGetter(const QObject *object, const char *name)
{
    if (!object)
        return std::nullopt;
    const QMetaObject *meta = object->metaObject();
    const int property = meta->indexOfProperty(name);
    if (property >= 0)
        return meta->property(property).read(object);
    const int index = methodIndex(object, name, 0);
    if (index < 0)
        return std::nullopt;
    const QMetaMethod method = meta->method(index);
    if (method.returnType() == QMetaType::Void)
        return std::nullopt;
    // Builds a default value of the return type for invoke() to write into. The direct connection
    // makes the call run at once, so the value is filled in before it is returned.
    QVariant result(method.returnMetaType(), nullptr);
    if (!method.invoke(const_cast<QObject *>(object), Qt::DirectConnection,
            QGenericReturnArgument(method.typeName(), result.data())))
        return std::nullopt;
    return result;
}

// Calls an invokable operation without arguments; nothing when there is none. A void
// operation answers true.
std::optional<bool> callOperation(QObject *object, const char *name)
{
    const int index = methodIndex(object, name, 0);
    if (index < 0)
        return std::nullopt;
    const QMetaMethod method = object->metaObject()->method(index);
    if (method.returnType() == QMetaType::Bool) {
        bool answer = false;
        // A bool operation that cannot be invoked counts as a refusal, not as absent, so perform()
        // stops with Failed instead of trying its next target.
        if (!method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(bool, answer)))
            return false;
        return answer;
    }
    return method.invoke(object, Qt::DirectConnection);
}

QObject *liveItemOf(const AdditionMO *record, AdditionDetail::Kind kind)
{
    const char *name = kind == AdditionDetail::Kind::Reminder ? "associatedReminder"
        : kind == AdditionDetail::Kind::Event                 ? "associatedEvent"
                                                              : nullptr;
    if (!name)
        return nullptr;
    const std::optional<QVariant> live = callGetter(record, name);
    if (!live)
        return nullptr;
    return live->value<QObject *>();
}
// dynamic_cast crosses from QObject to the interface by the object's real type and gives null for
// a null object, so callers pass m_object without testing it first.
ReminderDetailInterface *reminderOf(QObject *object)
{
    return dynamic_cast<ReminderDetailInterface *>(object);
}

EventDetailInterface *eventOf(QObject *object)
{
    return dynamic_cast<EventDetailInterface *>(object);
}
} // namespace

// The kind is worked out once and kept. m_object is a QPointer and turns null when the object is
// destroyed, but operationName() and menuTag() still answer for the old kind, which is why
// perform() tests the pointer as well.
AdditionDetail::AdditionDetail(QObject *object)
    : m_object(object)
    , m_kind(kindOf(object))
{
}

// Goes from the surest sign to the weakest: record class, then detail interface, then the name of
// an offered operation. The first match wins, so an otherwise unknown object offering both
// completeReminder and showInCalendar is a reminder.
AdditionDetail::Kind AdditionDetail::kindOf(const QObject *object)
{
    if (!object)
        return Kind::Other;
    if (qobject_cast<const AdditionReminderMO *>(object))
        return Kind::Reminder;
    if (qobject_cast<const AdditionEventMO *>(object))
        return Kind::Event;
    if (qobject_cast<const AdditionThingsMO *>(object))
        return Kind::Things;
    if (qobject_cast<const AdditionContextMO *>(object))
        return Kind::Context;
    if (qobject_cast<const AdditionLocationMO *>(object))
        return Kind::Location;
    auto *mutableObject = const_cast<QObject *>(object);
    if (reminderOf(mutableObject))
        return Kind::Reminder;
    if (eventOf(mutableObject))
        return Kind::Event;
    // Other items are told by the operations they answer.
    if (methodIndex(object, "completeReminder", 0) >= 0)
        return Kind::Reminder;
    if (methodIndex(object, "showInCalendar", 0) >= 0)
        return Kind::Event;
    if (methodIndex(object, "completeToDo", 0) >= 0)
        return Kind::Things;
    return Kind::Other;
}

AdditionMO *AdditionDetail::record() const
{
    return qobject_cast<AdditionMO *>(m_object.data());
}

// For an object with a detail interface the associated reminder or event is only tested for
// presence, and the object itself is returned. Other reminder and event records return the
// associated item instead. Null means the item is gone.
QObject *AdditionDetail::liveObject() const
{
    if (!m_object)
        return nullptr;
    if (ReminderDetailInterface *reminder = reminderOf(m_object))
        return reminder->associatedReminder() ? m_object.data() : nullptr;
    if (EventDetailInterface *event = eventOf(m_object))
        return event->associatedEvent() ? m_object.data() : nullptr;
    const AdditionMO *stored = record();
    if (!stored)
        return m_object;
    // To-do and context records count as live without a further test. Whether a to-do has been
    // read is asked separately, with hasKnownItem(), before its title or notes are set.
    if (m_kind == Kind::Things || m_kind == Kind::Context)
        return m_object;
    // A location record that comes this far gets null, so its values come from the snapshot and
    // write() turns edits away.
    return liveItemOf(stored, m_kind);
}

QVariant AdditionDetail::read(const char *name, const QString &snapshotKey) const
{
    if (QObject *live = liveObject()) {
        // A record answers through its live item when it offers no getter of its own.
        const QObject *asked = live;
        // live differs from m_object only when the record stands for a separate item. The record's
        // getter is then preferred, and the item is asked when the record has none.
        if (record() && live != m_object && callGetter(m_object, name))
            asked = m_object;
        if (const std::optional<QVariant> value = callGetter(asked, name); value && value->isValid())
            return *value;
    }
    // Reached when nothing is live, or when the live side has no such getter or gives an invalid
    // value; a record then falls back on its snapshot.
    if (const AdditionMO *stored = record())
        return stored->snapshot().value(snapshotKey);
    return {};
}

QString AdditionDetail::title() const
{
    if (ReminderDetailInterface *reminder = reminderOf(m_object))
        return reminder->title();
    if (EventDetailInterface *event = eventOf(m_object))
        return event->title();
    if (auto *toDo = qobject_cast<AdditionThingsMO *>(m_object.data()))
        return toDo->knownTitle();
    QString text = read("title", QStringLiteral("title")).toString();
    if (text.isEmpty()) {
        if (auto *reminder = qobject_cast<const AdditionReminderMO *>(m_object.data()))
            text = reminder->persistentDisplayString();
        else if (auto *event = qobject_cast<const AdditionEventMO *>(m_object.data()))
            text = event->persistentDisplayString();
    }
    return text;
}

QString AdditionDetail::notes() const
{
    if (auto *context = qobject_cast<const AdditionContextMO *>(m_object.data()))
        return context->note();
    if (ReminderDetailInterface *reminder = reminderOf(m_object))
        return reminder->notes();
    if (EventDetailInterface *event = eventOf(m_object))
        return event->notes();
    if (auto *toDo = qobject_cast<AdditionThingsMO *>(m_object.data()))
        return toDo->knownNotes();
    return read("notes", QStringLiteral("notes")).toString();
}

QString AdditionDetail::calendarTitle() const
{
    std::optional<CalendarInfo> info;
    if (ReminderDetailInterface *reminder = reminderOf(m_object))
        info = reminder->calendar();
    else if (EventDetailInterface *event = eventOf(m_object))
        info = event->calendar();
    if (info && info->isValid())
        return info->title;
    // An object with an interface but no valid calendar goes straight to the snapshot title and
    // skips the lookups by name below.
    if (reminderOf(m_object) || eventOf(m_object)) {
        if (const AdditionMO *stored = record())
            return stored->snapshot().value(QStringLiteral("calendarTitle")).toString();
        return {};
    }
    if (isLive()) {
        const QVariant calendar = this->calendar();
        if (auto *object = calendar.value<QObject *>()) {
            if (const std::optional<QVariant> title = callGetter(object, "title"))
                return title->toString();
        }
        if (calendar.canConvert<QString>() && !calendar.toString().isEmpty())
            return calendar.toString();
        if (const std::optional<QVariant> title = callGetter(liveObject(), "calendarTitle"))
            return title->toString();
    }
    if (const AdditionMO *stored = record())
        return stored->snapshot().value(QStringLiteral("calendarTitle")).toString();
    return {};
}

QVariant AdditionDetail::calendar() const
{
    if (!isLive())
        return {};
    std::optional<CalendarInfo> info;
    if (ReminderDetailInterface *reminder = reminderOf(m_object))
        info = reminder->calendar();
    else if (EventDetailInterface *event = eventOf(m_object))
        info = event->calendar();
    if (info)
        return info->identifier;
    return read("calendar", QString());
}

int AdditionDetail::priority() const
{
    if (ReminderDetailInterface *reminder = reminderOf(m_object))
        return reminder->priority();
    return read("priority", QStringLiteral("priority")).toInt();
}

bool AdditionDetail::isCompleted() const
{
    if (ReminderDetailInterface *reminder = reminderOf(m_object)) {
        if (const std::optional<CalendarReminder> live = reminder->associatedReminder())
            return live->completed;
    }
    // For a gone reminder record either stored flag is enough: completed() false and a snapshot
    // value of true give true.
    if (auto *reminder = qobject_cast<const AdditionReminderMO *>(m_object.data()); reminder && !isLive())
        return reminder->completed() || reminder->snapshot().value(QStringLiteral("completed")).toBool();
    return read("completed", QStringLiteral("completed")).toBool();
}

bool AdditionDetail::write(const char *name, const QVariant &value)
{
    QObject *live = liveObject();
    if (!live)
        return false;
    // "set" plus the name with its first letter raised: "priority" becomes "setPriority". The name
    // must not be empty, since the text from name + 1 is read.
    const QByteArray setter = QByteArray("set") + char(QChar::toUpper(name[0])) + QByteArray(name + 1);
    for (QObject *target : { m_object.data(), live }) {
        if (!target)
            continue;
        const QMetaObject *meta = target->metaObject();
        const int property = meta->indexOfProperty(name);
        if (property >= 0 && meta->property(property).isWritable())
            return meta->property(property).write(target, value);
        const int index = methodIndex(target, setter.constData(), 1);
        if (index >= 0) {
            const QMetaMethod method = meta->method(index);
            QVariant argument = value;
            // invoke() receives a raw pointer to the value, so the variant must first hold exactly
            // the parameter's type. A failed conversion ends the write without trying the other
            // object.
            if (!argument.convert(method.parameterMetaType(0)))
                return false;
            return method.invoke(target, Qt::DirectConnection,
                QGenericArgument(method.parameterTypeName(0).constData(), argument.constData()));
        }
    }
    return false;
}

bool AdditionDetail::setTitle(const QString &title)
{
    if (auto *context = qobject_cast<AdditionContextMO *>(m_object.data())) {
        context->setTitle(title);
        return true;
    }
    // Tested before the interfaces because an object keeps its interface after its reminder or
    // event is gone.
    if (!isLive())
        return false;
    if (ReminderDetailInterface *reminder = reminderOf(m_object)) {
        reminder->setTitle(title);
        return true;
    }
    if (EventDetailInterface *event = eventOf(m_object)) {
        event->setTitle(title);
        return true;
    }
    if (auto *toDo = qobject_cast<AdditionThingsMO *>(m_object.data())) {
        // The record renames only a to-do the source has read.
        if (!toDo->hasKnownItem())
            return false;
        toDo->setTitle(title);
        return true;
    }
    return write("title", title);
}

bool AdditionDetail::setNotes(const QString &notes)
{
    if (auto *context = qobject_cast<AdditionContextMO *>(m_object.data())) {
        context->setNote(notes);
        return true;
    }
    if (!isLive())
        return false;
    if (ReminderDetailInterface *reminder = reminderOf(m_object)) {
        reminder->setNotes(notes);
        return true;
    }
    if (EventDetailInterface *event = eventOf(m_object)) {
        event->setNotes(notes);
        return true;
    }
    if (auto *toDo = qobject_cast<AdditionThingsMO *>(m_object.data())) {
        if (!toDo->hasKnownItem())
            return false;
        toDo->setNotes(notes);
        return true;
    }
    return write("notes", notes);
}

bool AdditionDetail::setCalendar(const QVariant &calendar)
{
    // An invalid variant, or one with no text form such as an object pointer, also turns into an
    // empty string and is refused here.
    if (!isLive() || calendar.toString().isEmpty())
        return false;
    if (ReminderDetailInterface *reminder = reminderOf(m_object)) {
        reminder->setCalendar(calendar.toString());
        return true;
    }
    if (EventDetailInterface *event = eventOf(m_object)) {
        event->setCalendar(calendar.toString());
        return true;
    }
    return write("calendar", calendar);
}

bool AdditionDetail::setPriority(int priority)
{
    if (ReminderDetailInterface *reminder = reminderOf(m_object)) {
        if (!isLive())
            return false;
        reminder->setPriority(priority);
        return true;
    }
    return write("priority", priority);
}

// These strings are also the names perform() looks up as invokable methods, so they must match the
// methods exactly. An empty name, as for completing an event or deleting a to-do, makes perform()
// answer NotOffered.
QString AdditionDetail::operationName(Action action) const
{
    switch (m_kind) {
    case Kind::Reminder:
        return action == Action::Complete ? QStringLiteral("completeReminder")
            : action == Action::Show      ? QStringLiteral("showInReminders")
                                          : QStringLiteral("deleteReminder");
    case Kind::Event:
        return action == Action::Complete ? QString()
            : action == Action::Show      ? QStringLiteral("showInCalendar")
                                          : QStringLiteral("deleteEvent");
    case Kind::Things:
        return action == Action::Complete ? QStringLiteral("completeToDo")
            : action == Action::Show      ? QStringLiteral("showInThings")
                                          : QString();
    default:
        break;
    }
    return {};
}

// Tags are numbered per kind, so the same number means different things: 1 completes a reminder or
// a to-do but deletes an event, and Show is 3 for a reminder or a to-do but 2 for an event.
int AdditionDetail::menuTag(Action action) const
{
    switch (m_kind) {
    case Kind::Reminder:
        return action == Action::Complete ? 1 : action == Action::Delete ? 2 : 3;
    case Kind::Event:
        return action == Action::Delete ? 1 : action == Action::Show ? 2 : 0;
    case Kind::Things:
        return action == Action::Complete ? 1 : action == Action::Show ? 3 : 0;
    default:
        break;
    }
    return 0;
}

AdditionDetail::Outcome AdditionDetail::perform(Action action)
{
    const QString name = operationName(action);
    if (name.isEmpty() || !m_object)
        return Outcome::NotOffered;
    QObject *live = liveObject();
    // An item that is already gone fails for each offered action, delete included.
    if (!live)
        return Outcome::Failed;
    if (ReminderDetailInterface *reminder = reminderOf(m_object)) {
        const bool done = action == Action::Complete ? reminder->completeReminder()
            : action == Action::Show                 ? reminder->showInReminders()
                                                     : reminder->deleteReminder();
        return done ? Outcome::Done : Outcome::Failed;
    }
    if (EventDetailInterface *event = eventOf(m_object)) {
        // Anything but Show deletes here. Complete cannot arrive for an event, because its
        // operation name is empty and the method has already returned.
        const bool done = action == Action::Show ? event->showInCalendar() : event->deleteEvent();
        return done ? Outcome::Done : Outcome::Failed;
    }
    if (auto *toDo = qobject_cast<AdditionThingsMO *>(m_object.data())) {
        const bool done = action == Action::Complete ? toDo->completeToDo() : toDo->showInThings();
        return done ? Outcome::Done : Outcome::Failed;
    }
    const QByteArray operation = name.toLatin1();
    for (QObject *target : { m_object.data(), live }) {
        // The first object that has the operation settles the result, even with a refusal; the
        // live item is asked only when the record lacks it.
        if (const std::optional<bool> answer = callOperation(target, operation.constData()))
            return *answer ? Outcome::Done : Outcome::Failed;
    }
    if (AdditionMO *stored = record()) {
        // A record that offers only its item menu runs the entry of the same tag.
        stored->additionMenuActionForTag(menuTag(action));
        // The menu call gives no result to use, so a delete is judged by looking again: an item
        // still live means Failed. Complete and Show count as Done once the entry has been run.
        if (action == Action::Delete)
            return liveObject() ? Outcome::Failed : Outcome::Done;
        return Outcome::Done;
    }
    return Outcome::Failed;
}
