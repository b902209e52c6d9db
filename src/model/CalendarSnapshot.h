#pragma once

#include "platform/calendar/CalendarItems.h"

#include <QVariantMap>

// The snapshot dictionaries of event and reminder additions: the item's fields as last seen,
// so that a work-time keeps its texts after the item is gone. A key whose value the item lacks
// is left out.
namespace CalendarSnapshot {

QVariantMap forEvent(const CalendarEvent &event, const CalendarInfo &calendar);
QVariantMap forReminder(const CalendarReminder &reminder, const CalendarInfo &calendar);
// "dueDateComponents": year, month, day, and hour and minute unless the due date is a day only,
// with the due date's zone.
QVariantMap dueDateComponents(const CalendarReminder &reminder);

} // namespace CalendarSnapshot
