/*
 * Adapts the shared calendar store to the interface through which token arrays find or make
 * calendars.
 */
#pragma once

#include "extensions/tokens/TokenCalendarStore.h"

class CalendarStore;

// The calendar look-up of token arrays on the shared calendar store.
class CalendarTokenStore final : public TokenCalendarStore {
public:
    explicit CalendarTokenStore(CalendarStore *store) : m_store(store) {}

    std::optional<Calendar> defaultCalendarForNewEvents() const override;
    std::optional<Calendar> calendarWithIdentifier(const QString &identifier) const override;
    bool hasSourceWithIdentifier(const QString &identifier) const override;
    QStringList sourceIdentifiers() const override;
    QList<Calendar> eventCalendars(const QString &sourceIdentifier) const override;
    NewCalendar makeEventCalendar(const QString &title, const QString &sourceIdentifier) override;
    void scheduleCommit() override;

private:
    // Not owned and may be null. It is a plain pointer, so the store must outlive this object; the
    // calendar extension makes one per write.
    CalendarStore *m_store;
};
