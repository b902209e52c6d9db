#pragma once

#include "platform/calendar/CalendarItems.h"

#include <QString>

#include <optional>

// What an event's addition record and the event's list item both answer, so that an inspector
// section acts on either. Menu tags: 1 delete the event, 2 show it in a calendar program.
class EventDetailInterface {
public:
    enum MenuTag { DeleteEventTag = 1, ShowInCalendarTag = 2 };

    virtual ~EventDetailInterface() = default;

    // The live event; nothing when it is gone.
    virtual std::optional<CalendarEvent> associatedEvent() const = 0;
    virtual QString title() const = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual QString notes() const = 0;
    virtual void setNotes(const QString &notes) = 0;
    // The live event's calendar; nothing without one.
    virtual std::optional<CalendarInfo> calendar() const = 0;
    virtual void setCalendar(const QString &calendarIdentifier) = 0;
    virtual bool saveEvent() = 0;
    // Removes this occurrence and commits at once.
    virtual bool deleteEvent() = 0;
    virtual bool showInCalendar() = 0;

    // Runs the action of a menu tag; other tags do nothing.
    void runMenuActionForTag(int tag)
    {
        if (tag == DeleteEventTag)
            deleteEvent();
        else if (tag == ShowInCalendarTag)
            showInCalendar();
    }
};
