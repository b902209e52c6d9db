/*
 * Answers the calendar questions of token arrays by passing them to the calendar store and
 * reducing its records to the small type the tokens use. Nothing is cached, so each call asks the
 * store anew. Without a store, look-ups find nothing, lists are empty and a commit request does
 * nothing.
 */
#include "extensions/calendar/CalendarTokenStore.h"

#include "platform/calendar/CalendarStore.h"

namespace {

// Filled by position, so the order must match the fields of Calendar. Whether the calendar can be
// modified is not carried over; the calendar extension looks that up again by identifier.
TokenCalendarStore::Calendar fromInfo(const CalendarInfo &info)
{
    return {info.identifier, info.title, info.sourceIdentifier};
}

} // namespace

std::optional<TokenCalendarStore::Calendar> CalendarTokenStore::defaultCalendarForNewEvents() const
{
    if (!m_store)
        return std::nullopt;
    if (const auto info = m_store->defaultCalendarForNewEvents())
        return fromInfo(*info);
    return std::nullopt;
}

std::optional<TokenCalendarStore::Calendar> CalendarTokenStore::calendarWithIdentifier(const QString &identifier) const
{
    if (!m_store)
        return std::nullopt;
    if (const auto info = m_store->calendarWithIdentifier(identifier))
        return fromInfo(*info);
    return std::nullopt;
}

bool CalendarTokenStore::hasSourceWithIdentifier(const QString &identifier) const
{
    // Exact, case-sensitive match; false without a store, as the list is then empty.
    return sourceIdentifiers().contains(identifier);
}

QStringList CalendarTokenStore::sourceIdentifiers() const
{
    QStringList identifiers;
    if (m_store)
        for (const CalendarSourceInfo &source : m_store->sources())
            identifiers.append(source.identifier);
    return identifiers;
}

QList<TokenCalendarStore::Calendar> CalendarTokenStore::eventCalendars(const QString &sourceIdentifier) const
{
    QList<Calendar> calendars;
    if (!m_store)
        return calendars;
    // An empty source identifier turns the filter off and returns the event calendars of every
    // source.
    for (const CalendarInfo &info : m_store->calendars(CalendarStore::EntityType::Event))
        if (sourceIdentifier.isEmpty() || info.sourceIdentifier == sourceIdentifier)
            calendars.append(fromInfo(info));
    return calendars;
}

TokenCalendarStore::NewCalendar CalendarTokenStore::makeEventCalendar(const QString &title,
                                                                      const QString &sourceIdentifier)
{
    if (!m_store)
        return {};
    const Result<CalendarInfo> made = m_store->makeCalendar(title, sourceIdentifier);
    // The store's error is dropped here; the caller gets only a default result.
    if (!made)
        return {};
    return {fromInfo(made.value()), SaveOutcome::Saved};
}

void CalendarTokenStore::scheduleCommit()
{
    if (m_store)
        m_store->scheduleCommit();
}
