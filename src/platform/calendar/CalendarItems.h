#pragma once

#include <QColor>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <memory>

// Plain values the calendar store hands out and takes back. An event or reminder keeps the
// identifiers that find it again: `calendarItemIdentifier` is the store's own local identifier
// (never holds ":"), `calendarItemExternalIdentifier` the iCalendar UID that other programs
// share. An occurrence of a repeating event also carries its original start.

struct CalendarSourceInfo {
    QString identifier;
    QString title;
    friend bool operator==(const CalendarSourceInfo &, const CalendarSourceInfo &) = default;
};

struct CalendarInfo {
    QString identifier;
    QString title;
    QColor color;
    QString sourceIdentifier;
    QString sourceTitle;
    bool allowsContentModifications = true;
    bool holdsEvents = true;
    bool holdsReminders = true;

    bool isValid() const { return !identifier.isEmpty(); }
    friend bool operator==(const CalendarInfo &, const CalendarInfo &) = default;
};

struct CalendarEvent {
    QString calendarItemIdentifier;
    QString calendarItemExternalIdentifier;
    QString calendarIdentifier;
    QString title;
    QString notes;
    QString location;
    QUrl url;
    QDateTime startDate;
    QDateTime endDate;
    bool allDay = false;
    QString timeZone;
    QDateTime creationDate;
    QString organizerName;
    QString organizerURL;
    // The occurrence's original start when the event repeats; invalid for a single event.
    QDateTime occurrenceDate;

    bool isValid() const { return !calendarItemIdentifier.isEmpty(); }
    bool isRecurring() const { return occurrenceDate.isValid(); }
};

// An event kept by the store and those who hold it as it is, one copy for them all.
using SharedCalendarEvent = std::shared_ptr<const CalendarEvent>;

struct CalendarReminder {
    QString calendarItemIdentifier;
    QString calendarItemExternalIdentifier;
    QString calendarIdentifier;
    QString title;
    QString notes;
    QString location;
    QUrl url;
    QDateTime creationDate;
    QDateTime startDate;
    // The due moment in the due date's own zone; a date without a time when dueAllDay.
    QDateTime dueDate;
    bool dueAllDay = false;
    QString dueTimeZone;
    // 0 none, 1 highest to 9 lowest.
    int priority = 0;
    bool completed = false;
    QDateTime completionDate;

    bool isValid() const { return !calendarItemIdentifier.isEmpty(); }
};

Q_DECLARE_METATYPE(CalendarInfo)
Q_DECLARE_METATYPE(CalendarEvent)
Q_DECLARE_METATYPE(CalendarReminder)
