#pragma once

#include "model/AdditionMO.h"
#include "model/EventDetailInterface.h"

#include <optional>

class ManagedObjectContext;

// The link of work-times to a calendar event. It finds its event again in the shared calendar
// store by the local identifier, then by the UID; of a repeating event it takes the occurrence
// nearest its work-time (or its snapshot), never simply the series' first.
class AdditionEventMO : public AdditionMO, public EventDetailInterface {
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("AdditionEvent");
    enum class Creation { Find, Create };

    AdditionEventMO();

    // The record of the event: by local identifier, then by UID; a new one with Create. With
    // Create the record also takes this occurrence as its event.
    static AdditionEventMO *additionForEvent(
        const CalendarEvent &event, ManagedObjectContext *context, Creation creation);
    static AdditionEventMO *getAdditionWithItemIdentifier(const QString &identifier, ManagedObjectContext *context);
    static AdditionEventMO *getAdditionWithExternalItemIdentifier(
        const QString &identifier, ManagedObjectContext *context);

    // The item's local identifier in the calendar store, and its external one.
    QString identLocal() const { return stringValue(ModelKeys::identLocal); }
    void setIdentLocal(const QString &identifier);
    QString identGlobal() const { return stringValue(ModelKeys::identGlobal); }
    void setIdentGlobal(const QString &identifier);
    // The item's title as last seen.
    QString persistentDisplayString() const { return stringValue(ModelKeys::persistentDisplayString); }
    void setPersistentDisplayString(const QString &text);

    std::optional<CalendarEvent> associatedEvent() const override;
    void setAssociatedEvent(const std::optional<CalendarEvent> &event) { m_event = event; }
    QString title() const override;
    void setTitle(const QString &title) override;
    QString notes() const override;
    void setNotes(const QString &notes) override;
    std::optional<CalendarInfo> calendar() const override;
    void setCalendar(const QString &calendarIdentifier) override;
    bool saveEvent() override;
    bool deleteEvent() override;
    bool showInCalendar() override;
    // Moves the event to these times and saves it with an immediate commit.
    bool setEventTimes(const QDateTime &start, const QDateTime &end);

    // The event's title ("Event" without one), which becomes the title last seen; without the
    // event, the title last seen.
    QString displayString();
    QStringList menuItemsForAddition() const override;
    bool additionMenuActionForTag(int tag) override;
    bool menuTagDeletesOutsideData(int tag) const override { return tag == DeleteEventTag; }
    bool makeSnapshot() override;

private:
    // The time the occurrence is looked up near.
    QDateTime occurrenceHint() const;
    void updateSnapshotKey(const QString &key, const QVariant &value);

    mutable std::optional<CalendarEvent> m_event;
};
