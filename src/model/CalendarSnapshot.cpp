/*
 * Turns calendar events and reminders into key-value maps. forEvent() and forReminder() both start
 * with putCommon(), which writes the calendar and item fields the two kinds share, and then add
 * their own. The put() helpers drop empty strings and invalid dates, so readers have to expect
 * missing keys. Nothing is kept between calls.
 */
#include "model/CalendarSnapshot.h"

namespace CalendarSnapshot {
namespace {

void put(QVariantMap &map, const QString &key, const QString &value)
{
    if (!value.isEmpty())
        map.insert(key, value);
}

void put(QVariantMap &map, const QString &key, const QDateTime &value)
{
    if (value.isValid())
        map.insert(key, value);
}

void putCommon(QVariantMap &map, const CalendarInfo &calendar, const QString &local, const QString &external,
    const QString &title, const QString &location, const QString &notes, const QUrl &url, const QDateTime &creation,
    const QString &timeZone)
{
    put(map, QStringLiteral("calendarSourceIdentifier"), calendar.sourceIdentifier);
    put(map, QStringLiteral("calendarSourceTitle"), calendar.sourceTitle);
    put(map, QStringLiteral("calendarCalendarIdentifier"), calendar.identifier);
    put(map, QStringLiteral("calendarTitle"), calendar.title);
    put(map, QStringLiteral("calendarItemIdentifier"), local);
    put(map, QStringLiteral("calendarItemExternalIdentifier"), external);
    put(map, QStringLiteral("title"), title);
    put(map, QStringLiteral("location"), location);
    put(map, QStringLiteral("notes"), notes);
    // An empty or malformed URL is left out; a valid one is stored as text, not as a QUrl.
    if (url.isValid() && !url.isEmpty())
        map.insert(QStringLiteral("URL"), url.toString());
    put(map, QStringLiteral("creationDate"), creation);
    put(map, QStringLiteral("timeZone"), timeZone);
}

} // namespace

QVariantMap forEvent(const CalendarEvent &event, const CalendarInfo &calendar)
{
    QVariantMap map;
    putCommon(map, calendar, event.calendarItemIdentifier, event.calendarItemExternalIdentifier, event.title,
        event.location, event.notes, event.url, event.creationDate, event.timeZone);
    // Inserted directly instead of through put(), so the key is there for false as well.
    map.insert(QStringLiteral("allDay"), event.allDay);
    put(map, QStringLiteral("eventStartDate"), event.startDate);
    put(map, QStringLiteral("eventEndDate"), event.endDate);
    put(map, QStringLiteral("eventOrganizerName"), event.organizerName);
    put(map, QStringLiteral("eventOrganizerURL"), event.organizerURL);
    return map;
}

// A due date of 7 May 2024, 14:30 gives year 2024, month 5, day 7, hour 14 and minute 30. With
// dueAllDay set, hour and minute are missing, which lets a reader tell a whole day from a time at
// midnight. Without a valid due date the map is empty, zone included, and forReminder() then
// leaves the key out.
QVariantMap dueDateComponents(const CalendarReminder &reminder)
{
    if (!reminder.dueDate.isValid())
        return {};
    QVariantMap components { { QStringLiteral("year"), reminder.dueDate.date().year() },
        { QStringLiteral("month"), reminder.dueDate.date().month() },
        { QStringLiteral("day"), reminder.dueDate.date().day() } };
    if (!reminder.dueAllDay) {
        components.insert(QStringLiteral("hour"), reminder.dueDate.time().hour());
        components.insert(QStringLiteral("minute"), reminder.dueDate.time().minute());
    }
    if (!reminder.dueTimeZone.isEmpty())
        components.insert(QStringLiteral("timeZone"), reminder.dueTimeZone);
    return components;
}

QVariantMap forReminder(const CalendarReminder &reminder, const CalendarInfo &calendar)
{
    QVariantMap map;
    // The due date's zone doubles as the reminder's own "timeZone", so it is written there even
    // when the due date itself is not valid.
    putCommon(map, calendar, reminder.calendarItemIdentifier, reminder.calendarItemExternalIdentifier, reminder.title,
        reminder.location, reminder.notes, reminder.url, reminder.creationDate, reminder.dueTimeZone);
    if (reminder.startDate.isValid())
        map.insert(QStringLiteral("startDateComponents"), reminder.startDate);
    const QVariantMap due = dueDateComponents(reminder);
    if (!due.isEmpty())
        map.insert(QStringLiteral("dueDateComponents"), due);
    map.insert(QStringLiteral("completed"), reminder.completed);
    put(map, QStringLiteral("completionDate"), reminder.completionDate);
    // Like "completed", the priority is written unconditionally, so a value of 0 is stored and not
    // dropped.
    map.insert(QStringLiteral("priority"), uint(reminder.priority));
    return map;
}

} // namespace CalendarSnapshot
