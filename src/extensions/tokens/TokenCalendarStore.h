#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the calendar lookup of a token array needs of the event store: calendars by identifier
// and title, sources, and making a calendar. The calendar extension hands in the shared store.
class TokenCalendarStore
{
public:
    struct Calendar {
        QString identifier;
        QString title;
        QString sourceIdentifier;
        bool operator==(const Calendar &) const = default;
    };
    enum class SaveOutcome { Saved, Failed };
    struct NewCalendar {
        Calendar calendar;
        SaveOutcome outcome = SaveOutcome::Failed;
    };

    virtual ~TokenCalendarStore() = default;

    virtual std::optional<Calendar> defaultCalendarForNewEvents() const = 0;
    virtual std::optional<Calendar> calendarWithIdentifier(const QString &identifier) const = 0;
    virtual bool hasSourceWithIdentifier(const QString &identifier) const = 0;
    // In the store's order.
    virtual QStringList sourceIdentifiers() const = 0;
    // The event calendars of one source; of every source when `sourceIdentifier` is empty.
    virtual QList<Calendar> eventCalendars(const QString &sourceIdentifier) const = 0;
    // Makes and stages (without commit) a new event calendar.
    virtual NewCalendar makeEventCalendar(const QString &title, const QString &sourceIdentifier) = 0;
    // Drops a pending deferred commit and arms one half a second from now.
    virtual void scheduleCommit() = 0;
};
