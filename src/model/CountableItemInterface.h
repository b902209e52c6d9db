#pragma once

#include <QString>

class AdditionMO;
class ManagedObjectContext;

// A list item that a work-time can be started on: a proposal for a new work-time, or the item
// of a reminder, a calendar event, a to-do or a place. The item classes implement it; the kind
// is that of the exact class, so a class derived from an item class answers its own kind.
class CountableItemInterface {
public:
    enum class Kind { NewWorkTime, Reminder, Event, Things, Location };

    virtual ~CountableItemInterface() = default;

    virtual Kind countableKind() const = 0;
    // The title the work-time takes: the proposal's search text, the reminder's or event's
    // title, the to-do's name. Not asked of places (the work-time takes the place's title).
    virtual QString countingTitle() const = 0;
    // The addition record that stands for the item, made when it is missing; null for a
    // proposal and when the record cannot be had.
    virtual AdditionMO *additionForCountingInContext(ManagedObjectContext *context) = 0;
    // Remembers the record that stands for the item; no other effect.
    virtual void setAddition(AdditionMO *addition) = 0;
};
