/*
 * Links a stored addition to a calendar event that lives in the calendar store. Reads go through
 * associatedEvent, which looks the event up again on each call and caches the result in m_event;
 * when nothing is found, title and notes fall back to the snapshot. Edits change a copy of the
 * event, save it and take over the version the store returns. The snapshot is refreshed or patched
 * alongside, so the addition stays readable after its event has gone.
 */
#include "model/AdditionEventMO.h"

#include "model/CalendarSnapshot.h"
#include "model/ModelLog.h"
#include "model/TimeRecordMO.h"
#include "platform/calendar/CalendarStore.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace K = ModelKeys;

namespace {

AdditionEventMO *firstWith(const QString &key, const QString &identifier, ManagedObjectContext *context)
{
    context = ModelObject::contextOrMain(context);
    // An empty identifier stops here, so it is never used as a search key that could match
    // additions lacking one.
    if (!context || identifier.isEmpty())
        return nullptr;
    // Soft-deleted additions are excluded, so counting on their event again does not bring them
    // back.
    auto found = context->executeFetchRequest(FetchRequest::forEntity(
        AdditionEventMO::EntityName, Predicate::equal(key, identifier) && Predicate::equal(K::defunct, false)));
    if (!found) {
        qCWarning(lcModel) << "event additions could not be fetched:" << found.error().description;
        return nullptr;
    }
    for (ManagedObject *object : found.value())
        if (auto addition = qobject_cast<AdditionEventMO *>(object))
            return addition;
    return nullptr;
}

} // namespace

AdditionEventMO::AdditionEventMO() = default;

AdditionEventMO *AdditionEventMO::getAdditionWithItemIdentifier(
    const QString &identifier, ManagedObjectContext *context)
{
    return firstWith(K::identLocal, identifier, context);
}

AdditionEventMO *AdditionEventMO::getAdditionWithExternalItemIdentifier(
    const QString &identifier, ManagedObjectContext *context)
{
    return firstWith(K::identGlobal, identifier, context);
}

AdditionEventMO *AdditionEventMO::additionForEvent(
    const CalendarEvent &event, ManagedObjectContext *context, Creation creation)
{
    context = contextOrMain(context);
    if (!context || !event.isValid())
        return nullptr;
    // The local identifier is tried first; the external one is the fallback when no live addition
    // carries the local one.
    AdditionEventMO *addition = getAdditionWithItemIdentifier(event.calendarItemIdentifier, context);
    if (!addition)
        addition = getAdditionWithExternalItemIdentifier(event.calendarItemExternalIdentifier, context);
    if (!addition && creation == Creation::Create) {
        addition = context->insertNewObject<AdditionEventMO>(EntityName);
        if (addition) {
            addition->setIdentGlobal(event.calendarItemExternalIdentifier);
            addition->setIdentLocal(event.calendarItemIdentifier);
        }
    }
    // Counting on an item fixes the occurrence the record stands for; rows that only look the
    // record up (another occurrence of the same series) leave it.
    if (addition && creation == Creation::Create)
        addition->m_event = event;
    return addition;
}

void AdditionEventMO::setIdentLocal(const QString &identifier)
{
    setOptionalString(K::identLocal, identifier);
}

void AdditionEventMO::setIdentGlobal(const QString &identifier)
{
    setOptionalString(K::identGlobal, identifier);
}

void AdditionEventMO::setPersistentDisplayString(const QString &text)
{
    setOptionalString(K::persistentDisplayString, text);
}

// Chooses the date near which associatedEvent searches, from the most specific source to the
// least: the cached recurring occurrence, the last work-time, the latest start, then the snapshot.
// It must read m_event directly, because asking associatedEvent from here would recurse.
QDateTime AdditionEventMO::occurrenceHint() const
{
    if (m_event && m_event->isRecurring())
        return m_event->occurrenceDate;
    if (const TimeRecordMO *record = lastTimeRecord())
        return record->cStartDate();
    // An invalid date marks "none yet", so the first record is taken unconditionally. Starts of
    // 9:00, 11:00 and 10:00 give 11:00.
    QDateTime latest;
    for (const TimeRecordMO *record : timeRecords())
        if (!latest.isValid() || record->cStartDate() > latest)
            latest = record->cStartDate();
    if (latest.isValid())
        return latest;
    // A snapshot without this key yields an invalid date, so callers of the hint must accept one.
    return snapshot().value(QStringLiteral("eventStartDate")).toDateTime();
}

std::optional<CalendarEvent> AdditionEventMO::associatedEvent() const
{
    CalendarStore *store = CalendarStore::shared();
    if (!store)
        return std::nullopt;
    // Taken before the lookup because it depends on the m_event that is replaced at the end.
    const QDateTime near = occurrenceHint();
    std::optional<CalendarEvent> found;
    if (m_event) {
        // A recurring event shares its identifier with the rest of its series, so the date has to
        // pick the occurrence. The external search then prefers the candidate with the same
        // occurrenceDate, even if that occurrence now starts at another time.
        found = store->eventWithIdentifier(
            m_event->calendarItemIdentifier, m_event->isRecurring() ? m_event->occurrenceDate : near);
        // The same occurrence, found by its original start.
        if (found && m_event->isRecurring())
            for (const CalendarEvent &candidate :
                store->eventsWithExternalIdentifier(m_event->calendarItemExternalIdentifier, m_event->occurrenceDate))
                if (candidate.occurrenceDate == m_event->occurrenceDate)
                    found = candidate;
    }
    if (!found)
        found = store->eventWithIdentifier(identLocal(), near);
    if (!found) {
        const QList<CalendarEvent> external = store->eventsWithExternalIdentifier(identGlobal(), near);
        if (!external.isEmpty())
            found = external.first();
    }
    // A failed lookup clears the cache as well, so the next call starts from the stored
    // identifiers.
    m_event = found;
    return found;
}

QString AdditionEventMO::title() const
{
    if (const auto event = associatedEvent())
        return event->title;
    return snapshot().value(QStringLiteral("title")).toString();
}

QString AdditionEventMO::notes() const
{
    if (const auto event = associatedEvent())
        return event->notes;
    return snapshot().value(QStringLiteral("notes")).toString();
}

std::optional<CalendarInfo> AdditionEventMO::calendar() const
{
    const auto event = associatedEvent();
    CalendarStore *store = CalendarStore::shared();
    if (!event || !store)
        return std::nullopt;
    return store->calendarWithIdentifier(event->calendarIdentifier);
}

void AdditionEventMO::updateSnapshotKey(const QString &key, const QVariant &value)
{
    QVariantMap map = snapshot();
    // An empty snapshot stays empty; inserting one key would create a partial snapshot without the
    // other event details.
    if (map.isEmpty())
        return;
    map.insert(key, value);
    setSnapshot(map);
}

void AdditionEventMO::setTitle(const QString &title)
{
    if (auto event = associatedEvent()) {
        event->title = title;
        // saveEvent writes m_event, so the edited copy has to be put there first.
        m_event = event;
        saveEvent();
        // The store cannot be null here, since associatedEvent finds an event only when there is
        // one.
        CalendarStore::shared()->scheduleCommit();
    }
    // Runs without an event too, so title() returns the new text from an existing snapshot.
    updateSnapshotKey(QStringLiteral("title"), title);
}

void AdditionEventMO::setNotes(const QString &notes)
{
    if (auto event = associatedEvent()) {
        event->notes = notes;
        m_event = event;
        saveEvent();
        CalendarStore::shared()->scheduleCommit();
    }
    updateSnapshotKey(QStringLiteral("notes"), notes);
}

void AdditionEventMO::setCalendar(const QString &calendarIdentifier)
{
    auto event = associatedEvent();
    if (!event)
        return;
    event->calendarIdentifier = calendarIdentifier;
    m_event = event;
    if (saveEvent()) {
        // saveEvent has replaced m_event with the stored version, whose identifier may differ from
        // the one recorded before the move. Recording it keeps later lookups working.
        setIdentLocal(m_event->calendarItemIdentifier);
        CalendarStore::shared()->scheduleCommit();
        makeSnapshot();
    }
}

bool AdditionEventMO::saveEvent()
{
    CalendarStore *store = CalendarStore::shared();
    if (!store || !m_event)
        return false;
    // Only this occurrence is changed, not the rest of its series. The commit is left to the
    // caller, which schedules it.
    const auto saved = store->saveEvent(*m_event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later);
    if (!saved) {
        qCWarning(lcModel) << "event not saved:" << saved.error().displayText();
        return false;
    }
    m_event = saved.value();
    return true;
}

bool AdditionEventMO::setEventTimes(const QDateTime &start, const QDateTime &end)
{
    auto event = associatedEvent();
    CalendarStore *store = CalendarStore::shared();
    if (!event || !store)
        return false;
    event->startDate = start;
    event->endDate = end;
    // Committed at once, so no scheduleCommit follows. The new times are in a local copy until the
    // save succeeds, so a refusal leaves m_event with the old ones.
    const auto saved = store->saveEvent(*event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now);
    if (!saved) {
        qCWarning(lcModel) << "event not moved:" << saved.error().displayText();
        return false;
    }
    m_event = saved.value();
    makeSnapshot();
    return true;
}

bool AdditionEventMO::deleteEvent()
{
    auto event = associatedEvent();
    CalendarStore *store = CalendarStore::shared();
    if (!event || !store)
        return false;
    const Result<void> removed = store->removeEvent(*event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now);
    if (!removed)
        return false;
    // Drops the cached copy of the removed event. The identifiers and the snapshot remain, so the
    // addition can still show its title.
    m_event.reset();
    return true;
}

bool AdditionEventMO::showInCalendar()
{
    // The associatedEvent call also refreshes m_event, which makes the dereference below valid.
    if (CalendarStore *store = CalendarStore::shared(); store && associatedEvent())
        store->showItem(m_event->calendarItemIdentifier);
    return true;
}

QString AdditionEventMO::displayString()
{
    const auto event = associatedEvent();
    if (!event)
        return persistentDisplayString();
    // Keeps the last seen title for the time when the event can no longer be found. Comparing
    // first avoids a write on each display of an unchanged title.
    if (persistentDisplayString() != event->title)
        setPersistentDisplayString(event->title);
    // The substitute text is only shown; the stored string stays empty for an untitled event.
    return event->title.isEmpty() ? tr("Event") : event->title;
}

QStringList AdditionEventMO::menuItemsForAddition() const
{
    return { tr("Delete Event"), tr("Show in Calendar") };
}

bool AdditionEventMO::additionMenuActionForTag(int tag)
{
    runMenuActionForTag(tag);
    return false;
}

bool AdditionEventMO::makeSnapshot()
{
    const auto event = associatedEvent();
    CalendarStore *store = CalendarStore::shared();
    // Leaves the previous snapshot untouched when the event cannot be found, as it may be the only
    // remaining copy of the details.
    if (!event || !store)
        return false;
    // An unknown calendar is replaced by a default CalendarInfo, so the event's own details are
    // still captured.
    setSnapshot(CalendarSnapshot::forEvent(
        *event, store->calendarWithIdentifier(event->calendarIdentifier).value_or(CalendarInfo())));
    setPersistentDisplayString(event->title);
    return true;
}
