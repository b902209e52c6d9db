/*
 * Ties work-times to a reminder in the shared calendar store and edits that reminder through the
 * record. Reads go through associatedReminder, which looks the reminder up again on each call and
 * falls back to the snapshot when it is gone. Edits change the copy they were given, put it into
 * m_reminder and call saveReminder, which writes m_reminder to the store; the order matters, since
 * a lookup in between would replace the edited copy. Most edits leave the commit to
 * scheduleCommit, while deletion commits at once. Identifiers, last title and snapshot are kept in
 * the record.
 */
#include "model/AdditionReminderMO.h"

#include "model/CalendarSnapshot.h"
#include "model/ModelLog.h"
#include "platform/Clock.h"
#include "platform/calendar/CalendarStore.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace K = ModelKeys;

namespace {

// An empty identifier matches nothing, since otherwise any record stored without one could be
// taken for the reminder. Soft-deleted records are left out.
AdditionReminderMO *firstWith(const QString &key, const QString &identifier, ManagedObjectContext *context)
{
    context = ModelObject::contextOrMain(context);
    if (!context || identifier.isEmpty())
        return nullptr;
    auto found = context->executeFetchRequest(FetchRequest::forEntity(
        AdditionReminderMO::EntityName, Predicate::equal(key, identifier) && Predicate::equal(K::defunct, false)));
    if (!found) {
        qCWarning(lcModel) << "reminder additions could not be fetched:" << found.error().description;
        return nullptr;
    }
    for (ManagedObject *object : found.value())
        if (auto addition = qobject_cast<AdditionReminderMO *>(object))
            return addition;
    return nullptr;
}

} // namespace

AdditionReminderMO::AdditionReminderMO() = default;

AdditionReminderMO *AdditionReminderMO::getAdditionWithItemIdentifier(
    const QString &identifier, ManagedObjectContext *context)
{
    return firstWith(K::identLocal, identifier, context);
}

AdditionReminderMO *AdditionReminderMO::getAdditionWithExternalItemIdentifier(
    const QString &identifier, ManagedObjectContext *context)
{
    return firstWith(K::identGlobal, identifier, context);
}

AdditionReminderMO *AdditionReminderMO::additionForReminder(
    const CalendarReminder &reminder, ManagedObjectContext *context, Creation creation)
{
    context = contextOrMain(context);
    if (!context || !reminder.isValid())
        return nullptr;
    // The local identifier goes first; the external one is tried only when no record carries it. A
    // record found by the external one keeps its stored local identifier here.
    AdditionReminderMO *addition = getAdditionWithItemIdentifier(reminder.calendarItemIdentifier, context);
    if (!addition)
        addition = getAdditionWithExternalItemIdentifier(reminder.calendarItemExternalIdentifier, context);
    if (!addition && creation == Creation::Create) {
        addition = context->insertNewObject<AdditionReminderMO>(EntityName);
        if (addition) {
            addition->setIdentGlobal(reminder.calendarItemExternalIdentifier);
            addition->setIdentLocal(reminder.calendarItemIdentifier);
        }
    }
    // Found and new records alike take the caller's reminder as the starting point of the next
    // lookup.
    if (addition)
        addition->m_reminder = reminder;
    return addition;
}

void AdditionReminderMO::setIdentLocal(const QString &identifier)
{
    setOptionalString(K::identLocal, identifier);
}

void AdditionReminderMO::setIdentGlobal(const QString &identifier)
{
    setOptionalString(K::identGlobal, identifier);
}

void AdditionReminderMO::setPersistentDisplayString(const QString &text)
{
    setOptionalString(K::persistentDisplayString, text);
}

void AdditionReminderMO::setCompleted(bool completed)
{
    setValueIfChanged(K::completed, completed);
}

std::optional<CalendarReminder> AdditionReminderMO::associatedReminder() const
{
    CalendarStore *store = CalendarStore::shared();
    if (!store)
        return std::nullopt;
    std::optional<CalendarReminder> found;
    // The held reminder serves only for its identifier; its fields are fetched anew, so changes
    // made elsewhere in the store show up. After it come the stored local identifier and then the
    // external one, of whose matches the first is taken.
    if (m_reminder)
        found = store->reminderWithIdentifier(m_reminder->calendarItemIdentifier);
    if (!found)
        found = store->reminderWithIdentifier(identLocal());
    if (!found) {
        const QList<CalendarReminder> external = store->remindersWithExternalIdentifier(identGlobal());
        if (!external.isEmpty())
            found = external.first();
    }
    // Also stored when nothing was found, which drops a reminder that no longer exists.
    m_reminder = found;
    return found;
}

QString AdditionReminderMO::title() const
{
    // A live reminder wins even if its title is empty; the snapshot is asked only without one.
    if (const auto reminder = associatedReminder())
        return reminder->title;
    return snapshot().value(QStringLiteral("title")).toString();
}

QString AdditionReminderMO::notes() const
{
    if (const auto reminder = associatedReminder())
        return reminder->notes;
    return snapshot().value(QStringLiteral("notes")).toString();
}

int AdditionReminderMO::priority() const
{
    if (const auto reminder = associatedReminder())
        return reminder->priority;
    return snapshot().value(QStringLiteral("priority")).toInt();
}

std::optional<CalendarInfo> AdditionReminderMO::calendar() const
{
    const auto reminder = associatedReminder();
    CalendarStore *store = CalendarStore::shared();
    if (!reminder || !store)
        return std::nullopt;
    return store->calendarWithIdentifier(reminder->calendarIdentifier);
}

void AdditionReminderMO::updateSnapshotKey(const QString &key, const QVariant &value)
{
    // A record without a snapshot stays without one, as a map holding just this key would pass for
    // a full copy of the reminder.
    QVariantMap map = snapshot();
    if (map.isEmpty())
        return;
    map.insert(key, value);
    setSnapshot(map);
}

void AdditionReminderMO::setTitle(const QString &title)
{
    // associatedReminder answers nothing without a store, so a reminder here means the store was
    // there. The snapshot key below is updated even when there is no live reminder.
    if (auto reminder = associatedReminder()) {
        reminder->title = title;
        m_reminder = reminder;
        saveReminder();
        CalendarStore::shared()->scheduleCommit();
    }
    updateSnapshotKey(QStringLiteral("title"), title);
}

void AdditionReminderMO::setNotes(const QString &notes)
{
    if (auto reminder = associatedReminder()) {
        reminder->notes = notes;
        m_reminder = reminder;
        saveReminder();
        CalendarStore::shared()->scheduleCommit();
    }
    updateSnapshotKey(QStringLiteral("notes"), notes);
}

void AdditionReminderMO::setPriority(int priority)
{
    // Limits the value to 0 to 9 before both writes, so reminder and snapshot agree: 12 becomes 9,
    // -1 becomes 0.
    priority = std::clamp(priority, 0, 9);
    if (auto reminder = associatedReminder()) {
        reminder->priority = priority;
        m_reminder = reminder;
        saveReminder();
        CalendarStore::shared()->scheduleCommit();
    }
    updateSnapshotKey(QStringLiteral("priority"), uint(priority));
}

void AdditionReminderMO::setCalendar(const QString &calendarIdentifier)
{
    auto reminder = associatedReminder();
    if (!reminder)
        return;
    reminder->calendarIdentifier = calendarIdentifier;
    m_reminder = reminder;
    if (saveReminder()) {
        // The identifier is taken from the saved reminder, in case the move to another calendar
        // changed it. This has to precede makeSnapshot, whose lookup may fall back on the stored
        // one.
        setIdentLocal(m_reminder->calendarItemIdentifier);
        CalendarStore::shared()->scheduleCommit();
        makeSnapshot();
    }
}

bool AdditionReminderMO::saveReminder()
{
    CalendarStore *store = CalendarStore::shared();
    if (!store || !m_reminder)
        return false;
    // Nothing is committed here; a caller that wants the change to last must schedule the commit
    // itself.
    const auto saved = store->saveReminder(*m_reminder, CalendarStore::Commit::Later);
    if (!saved) {
        qCWarning(lcModel) << "reminder not saved:" << saved.error().displayText();
        return false;
    }
    // The store's returned version replaces the edited copy, so later steps see the identifiers it
    // has after saving.
    m_reminder = saved.value();
    return true;
}

bool AdditionReminderMO::completeReminder()
{
    if (auto reminder = associatedReminder()) {
        reminder->completed = true;
        m_reminder = reminder;
        if (saveReminder())
            CalendarStore::shared()->scheduleCommit();
    }
    // The answer is true in every case, with or without a reminder, so it does not tell whether
    // the save worked.
    return true;
}

bool AdditionReminderMO::deleteReminder()
{
    auto reminder = associatedReminder();
    CalendarStore *store = CalendarStore::shared();
    if (!reminder || !store)
        return false;
    if (!store->removeReminder(*reminder, CalendarStore::Commit::Now))
        return false;
    // Only the held copy is dropped. The record keeps its identifiers and snapshot, and title,
    // notes and priority then come from the snapshot.
    m_reminder.reset();
    return true;
}

bool AdditionReminderMO::showInReminders()
{
    // The lookup in the condition also fills m_reminder, which the next line reads.
    if (CalendarStore *store = CalendarStore::shared(); store && associatedReminder())
        store->showItem(m_reminder->calendarItemIdentifier);
    return true;
}

QString AdditionReminderMO::displayString()
{
    const auto reminder = associatedReminder();
    if (!reminder)
        return persistentDisplayString();
    // Compared first, so that merely displaying an unchanged title does not write to the record.
    if (persistentDisplayString() != reminder->title)
        setPersistentDisplayString(reminder->title);
    return dueDateStringForDate(reminder->dueDate, reminder->dueAllDay)
        + (reminder->title.isEmpty() ? tr("Reminder") : reminder->title);
}

QString AdditionReminderMO::dueDateStringForDate(const QDateTime &due, bool allDay)
{
    if (!due.isValid())
        return {};
    const QDateTime midnight(Clock::now().toLocalTime().date(), QTime(0, 0));
    // An all-day due date keeps its own calendar day without conversion to local time, which could
    // shift it to a neighbouring day.
    const QDateTime date = allDay ? QDateTime(due.date(), QTime(0, 0)) : due.toLocalTime();
    const qint64 d = midnight.secsTo(date);
    // In days, as a single-precision number: only whole days of exactly 86400 s are singular.
    const float b = float(d) / 86400.0f;
    if (d == 0)
        return tr("TODAY ");
    if (d > 0) {
        if (b == 1.0f)
            return tr("TOMORROW ");
        // Fractions are cut off: due in three days at noon gives b = 3.5 and "3 DAYS LEFT".
        if (b > 1.0f && b < 7.0f)
            return tr("%1 DAYS LEFT ").arg(long(b));
        if (b >= 7.0f && b < 14.0f)
            return tr("1 WEEK LEFT ");
        // Whole weeks, rounded down: 17 days give 17 / 7 = 2.43, hence "2 WEEKS LEFT".
        if (b >= 14.0f)
            return tr("%1 WEEKS LEFT ").arg(long(b / 7.0f));
        return {};
    }
    // From here d is negative, and the steps mirror those above with the sign turned: -3 days give
    // "3 DAYS OVERDUE", -10 days "1 WEEK OVERDUE" and -15 days "2 WEEKS OVERDUE".
    if (b == -1.0f)
        return tr("1 DAY OVERDUE ");
    if (b > -7.0f && b < -1.0f)
        return tr("%1 DAYS OVERDUE ").arg(long(-b));
    if (b > -14.0f && b <= -7.0f)
        return tr("1 WEEK OVERDUE ");
    if (b <= -14.0f)
        return tr("%1 WEEKS OVERDUE ").arg(long(-b / 7.0f));
    return {};
}

QStringList AdditionReminderMO::menuItemsForAddition() const
{
    return { tr("Complete Reminder"), tr("Delete Reminder"), tr("Show in Reminders") };
}

bool AdditionReminderMO::additionMenuActionForTag(int tag)
{
    runMenuActionForTag(tag);
    return false;
}

bool AdditionReminderMO::makeSnapshot()
{
    const auto reminder = associatedReminder();
    CalendarStore *store = CalendarStore::shared();
    if (!reminder || !store)
        return false;
    // If the calendar cannot be found, a default CalendarInfo stands in, so the reminder's own
    // fields are still copied.
    setSnapshot(CalendarSnapshot::forReminder(
        *reminder, store->calendarWithIdentifier(reminder->calendarIdentifier).value_or(CalendarInfo())));
    setPersistentDisplayString(reminder->title);
    return true;
}
