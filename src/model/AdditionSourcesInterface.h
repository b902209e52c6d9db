#pragma once

#include <QDateTime>

#include <memory>
#include <optional>

class AdditionEventMO;
class AdditionReminderMO;
class QObject;

// What work-times ask of the calendar-event and reminder sources. Installed at launch; with
// none installed events are never adjusted and reminders are not offered as list items.
class AdditionSourcesInterface {
public:
    enum class EventAdjustment { None = 0, EventTakesWorkTime = 1, WorkTimeTakesEvent = 2 };

    struct EventTimes {
        QDateTime start;
        QDateTime end;
    };

    virtual ~AdditionSourcesInterface() = default;

    static std::shared_ptr<AdditionSourcesInterface> shared() { return s_shared; }
    static void setShared(std::shared_ptr<AdditionSourcesInterface> sources) { s_shared = std::move(sources); }

    // The calendar-events source's "Adjustment" setting.
    virtual EventAdjustment eventAdjustment() const = 0;
    // The times of the addition's event; nothing when the event is gone.
    virtual std::optional<EventTimes> eventTimesForAddition(AdditionEventMO *addition) = 0;
    // Moves the addition's event to these times and saves it.
    virtual void setEventTimesForAddition(AdditionEventMO *addition, const EventTimes &times) = 0;
    // A new reminder list item wrapping the addition's reminder, owned by the reminder source;
    // null when the reminder is gone.
    virtual QObject *reminderItemForAddition(AdditionReminderMO *addition) = 0;

private:
    static inline std::shared_ptr<AdditionSourcesInterface> s_shared;
};
