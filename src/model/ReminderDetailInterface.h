#pragma once

#include "platform/calendar/CalendarItems.h"

#include <QString>

#include <optional>

// What a reminder's addition record and the reminder's list item both answer, so that an
// inspector section acts on either. Menu tags: 1 complete, 2 delete, 3 show in a program.
class ReminderDetailInterface {
public:
    enum MenuTag { CompleteReminderTag = 1, DeleteReminderTag = 2, ShowInRemindersTag = 3 };

    virtual ~ReminderDetailInterface() = default;

    virtual std::optional<CalendarReminder> associatedReminder() const = 0;
    virtual QString title() const = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual QString notes() const = 0;
    virtual void setNotes(const QString &notes) = 0;
    virtual std::optional<CalendarInfo> calendar() const = 0;
    virtual void setCalendar(const QString &calendarIdentifier) = 0;
    // 0 none, 1 highest to 9 lowest.
    virtual int priority() const = 0;
    virtual void setPriority(int priority) = 0;
    virtual bool saveReminder() = 0;
    virtual bool completeReminder() = 0;
    virtual bool deleteReminder() = 0;
    virtual bool showInReminders() = 0;

    // Runs the action of a menu tag; other tags do nothing.
    void runMenuActionForTag(int tag)
    {
        switch (tag) {
        case CompleteReminderTag:
            completeReminder();
            break;
        case DeleteReminderTag:
            deleteReminder();
            break;
        case ShowInRemindersTag:
            showInReminders();
            break;
        default:
            break;
        }
    }
};
