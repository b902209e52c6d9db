/*
 * Shows one calendar event as a list row and carries edits of it back to the calendar store. A new
 * event comes in through setAssociatedEvent, which drops it when the compared fields are equal and
 * otherwise hands it to show, where the texts are recomputed before the signals go out. The
 * setters share one order: refresh the held event, change a copy of it, stage that with saveEvent
 * and arm the deferred commit. The held event is constant and may be shared, so an edit swaps the
 * pointer instead of writing through it.
 */
#include "additions/EventItem.h"

#include "model/AdditionEventMO.h"
#include "platform/calendar/CalendarStore.h"
#include "services/DateExtended.h"
#include "services/Formatting.h"

#include <QLocale>

namespace {

bool sameRow(const CalendarEvent &a, const CalendarEvent &b)
{
    return a.calendarItemIdentifier == b.calendarItemIdentifier && a.occurrenceDate == b.occurrenceDate
        && a.title == b.title && a.notes == b.notes && a.startDate == b.startDate && a.endDate == b.endDate
        && a.calendarIdentifier == b.calendarIdentifier && a.location == b.location && a.url == b.url;
}

} // namespace

EventItem::EventItem(QObject *parent)
    : CalendarListItem(parent)
{
}

std::optional<CalendarEvent> EventItem::associatedEvent() const
{
    if (!m_event)
        return std::nullopt;
    return *m_event;
}

void EventItem::setAssociatedEvent(const CalendarEvent &event)
{
    // An equal event also skips the record look-up, so m_addition stays as it was.
    if (m_event && sameRow(*m_event, event))
        return;
    m_addition = AdditionEventMO::additionForEvent(event, nullptr, AdditionEventMO::Creation::Find);
    show(std::make_shared<const CalendarEvent>(event));
}

void EventItem::setAssociatedEvent(const SharedCalendarEvent &event, AdditionEventMO *addition)
{
    // Taken before the comparison, since the record can be a different one while the event is
    // unchanged. A null event changes the record and leaves the held event alone.
    m_addition = addition;
    if (!event || (m_event && sameRow(*m_event, *event)))
        return;
    show(event);
}

bool EventItem::shows(const CalendarEvent &value) const
{
    return m_event && sameRow(*m_event, value);
}

void EventItem::show(const SharedCalendarEvent &event)
{
    // Compared before m_event is replaced; afterwards the event would be compared with itself. A
    // first event counts as a title change.
    const bool titleChanges = !m_event || m_event->title != event->title;
    m_event = event;
    // Runs before the signals, so that a listener reading the row gets the new event's calendar
    // title.
    setup();
    if (titleChanges)
        Q_EMIT titleChanged();
    Q_EMIT rowChanged();
}

void EventItem::setup()
{
    const std::optional<CalendarInfo> info = calendar();
    m_subText1 = info ? info->title : QString();
    dateTextsChanged();
}

void EventItem::changeEvent(const std::function<void(CalendarEvent &)> &change)
{
    // Needs a held event, which the setters check first. The change goes to a copy because others
    // may hold the same object through sharedEvent; they keep the old values.
    auto event = std::make_shared<CalendarEvent>(*m_event);
    change(*event);
    m_event = std::move(event);
}

void EventItem::makeDateTexts(QString *text, QColor *color) const
{
    if (!m_event)
        return;
    if (m_event->allDay) {
        // Whole days: their dates, the last day being the one before the end.
        const QDate first = m_event->startDate.date();
        // The end of a whole-day event is exclusive: 3 May to 5 May gives 4 May as the last day,
        // and 3 May to 4 May gives the single date 3 May. If start and end are the same day,
        // subtracting one would give 2 May, and max brings it back to 3 May.
        const QDate last = std::max(first, m_event->endDate.date().addDays(-1));
        const QLocale locale;
        *text = first == last
            ? locale.toString(first, QLocale::ShortFormat)
            : tr("%1 to %2")
                  .arg(locale.toString(first, QLocale::ShortFormat), locale.toString(last, QLocale::ShortFormat));
    } else {
        *text = Formatting::stringForDate(
            m_event->startDate, m_event->endDate, Formatting::DateShown::WhenNeeded, Formatting::TimeShown::Yes);
    }
    *color = DateExtended::colorForEventWithEnd(m_event->startDate, m_event->endDate);
}

AdditionMO *EventItem::addition() const
{
    return m_addition;
}

AdditionMO *EventItem::additionForCountingInContext(ManagedObjectContext *context)
{
    if (!m_event)
        return nullptr;
    // May create the record, unlike the look-up in setAssociatedEvent. The row does not keep the
    // result; that takes a call of setAddition.
    return AdditionEventMO::additionForEvent(*m_event, context, AdditionEventMO::Creation::Create);
}

void EventItem::setAddition(AdditionMO *addition)
{
    // A record of another type casts to null and so clears the row's record.
    m_addition = qobject_cast<AdditionEventMO *>(addition);
}

std::optional<ListItemMenu> EventItem::menuForItem() const
{
    ListItemMenu menu;
    menu.entries
        = { { ListItemMenuEntry::Type::Action, tr("Start Counting"), ListItemActions::selectListItem, 0, true },
              { ListItemMenuEntry::Type::Action, tr("Show Info"), ListItemActions::showInfo, 0, true },
              ListItemMenuEntry::separator(),
              { ListItemMenuEntry::Type::Action, tr("Delete Event"), ListItemActions::additionMenuAction,
                  DeleteEventTag, true },
              { ListItemMenuEntry::Type::Action, tr("Show in Calendar"), ListItemActions::additionMenuAction,
                  ShowInCalendarTag, true } };
    return menu;
}

std::optional<bool> EventItem::additionMenuActionForTag(int tag)
{
    runMenuActionForTag(tag);
    return false;
}

std::optional<CalendarInfo> EventItem::calendar() const
{
    return m_event ? storeCalendar(m_event->calendarIdentifier) : std::nullopt;
}

void EventItem::refresh()
{
    CalendarStore *store = CalendarStore::shared();
    if (!m_event || !store)
        return;
    // The item identifier is enough for a single event. Occurrences of a series need the
    // occurrence date as well, and the calendar is compared because the external identifier alone
    // need not settle it. If nothing matches, the held copy stays and the edit goes on from there.
    if (!m_event->isRecurring()) {
        if (std::optional<CalendarEvent> current = store->eventWithIdentifier(m_event->calendarItemIdentifier))
            m_event = std::make_shared<const CalendarEvent>(std::move(*current));
        return;
    }
    // The same occurrence, found by its original start.
    for (const CalendarEvent &candidate :
        store->eventsWithExternalIdentifier(m_event->calendarItemExternalIdentifier, m_event->occurrenceDate)) {
        if (candidate.occurrenceDate == m_event->occurrenceDate
            && candidate.calendarIdentifier == m_event->calendarIdentifier) {
            m_event = std::make_shared<const CalendarEvent>(candidate);
            return;
        }
    }
}

void EventItem::edited()
{
    saveEvent();
    scheduleStoreCommit();
}

void EventItem::setTitle(const QString &title)
{
    if (!m_event)
        return;
    refresh();
    changeEvent([&](CalendarEvent &event) { event.title = title; });
    edited();
    // Comes after edited, because a successful save replaces the held event with the store's copy.
    setup();
    Q_EMIT titleChanged();
}

void EventItem::setNotes(const QString &notes)
{
    if (!m_event)
        return;
    refresh();
    changeEvent([&](CalendarEvent &event) { event.notes = notes; });
    edited();
}

void EventItem::setCalendar(const QString &calendarIdentifier)
{
    if (!m_event)
        return;
    refresh();
    changeEvent([&](CalendarEvent &event) { event.calendarIdentifier = calendarIdentifier; });
    edited();
    // The second line of the row is the calendar's title, so it has to be looked up again.
    setup();
    Q_EMIT rowChanged();
}

bool EventItem::saveEvent()
{
    CalendarStore *store = CalendarStore::shared();
    if (!m_event || !store)
        return false;
    const auto saved = store->saveEvent(*m_event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later);
    if (!saved)
        return false;
    // The store's copy is kept, so later edits and comparisons start from what was saved. On
    // failure the held event stays as it is.
    m_event = std::make_shared<const CalendarEvent>(saved.value());
    return true;
}

bool EventItem::deleteEvent()
{
    CalendarStore *store = CalendarStore::shared();
    if (!m_event || !store)
        return false;
    // Removal is committed at once, while edits wait for the deferred commit. The row goes on
    // holding the event.
    return bool(store->removeEvent(*m_event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
}

bool EventItem::showInCalendar()
{
    if (m_event)
        showStoreItem(m_event->calendarItemIdentifier);
    return true;
}
