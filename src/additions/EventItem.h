#pragma once

#include "additions/CalendarListItem.h"
#include "model/EventDetailInterface.h"

#include <QPointer>

#include <functional>
#include <optional>

class AdditionEventMO;

// One event occurrence of the shared calendar store as a row of the main list: counted on,
// edited through the inspectors, deleted (after asking, since it removes outside data) or shown.
// Edits are staged without commit and re-arm the store's deferred commit, so a run of edits is
// written once.
class EventItem : public CalendarListItem, public EventDetailInterface {
    Q_OBJECT

public:
    explicit EventItem(QObject *parent = nullptr);

    std::optional<CalendarEvent> associatedEvent() const override;
    // The event as the row holds it: shared with the store that handed it out, until an edit.
    SharedCalendarEvent sharedEvent() const { return m_event; }
    // Keeps the event and recomputes the row when it differs from the current one; its record
    // is looked up in the store, or the one given, as a source finds them for many rows at once.
    void setAssociatedEvent(const CalendarEvent &event);
    void setAssociatedEvent(const SharedCalendarEvent &event, AdditionEventMO *addition);
    // Whether the row shows the event as it is.
    bool shows(const CalendarEvent &event) const;
    // Takes the event it shows as it is, from a newer read.
    // Holds the newer read's copy of the event it shows, under its calendar's title now.
    void keep(const SharedCalendarEvent &event, const QString &calendarTitle)
    {
        m_event = event;
        takeCalendarTitle(calendarTitle);
    }

    // ListItemInterface
    QString listTitle() const override { return title(); }
    QString image() const override { return QStringLiteral("additionEvent"); }

    // ListItemOperations
    AdditionMO *addition() const override;
    std::optional<ListItemMenu> menuForItem() const override;
    std::optional<bool> removeItem() override { return deleteEvent(); }
    std::optional<bool> additionMenuActionForTag(int tag) override;
    bool menuTagDeletesOutsideData(int tag) const override { return tag == DeleteEventTag; }

    // CountableItemInterface
    Kind countableKind() const override { return Kind::Event; }
    QString countingTitle() const override { return title(); }
    AdditionMO *additionForCountingInContext(ManagedObjectContext *context) override;
    void setAddition(AdditionMO *addition) override;

    // EventDetailInterface
    QString title() const override { return m_event ? m_event->title : QString(); }
    void setTitle(const QString &title) override;
    QString notes() const override { return m_event ? m_event->notes : QString(); }
    void setNotes(const QString &notes) override;
    std::optional<CalendarInfo> calendar() const override;
    void setCalendar(const QString &calendarIdentifier) override;
    bool saveEvent() override;
    bool deleteEvent() override;
    bool showInCalendar() override;

protected:
    void makeDateTexts(QString *text, QColor *color) const override;

private:
    void show(const SharedCalendarEvent &event);
    // Holds a copy of the event that differs from the one held in `change`.
    void changeEvent(const std::function<void(CalendarEvent &)> &change);
    void setup();
    // The event as the store holds it now, so that an edit sets only its own field over what
    // another program may have changed since the row was made.
    void refresh();
    void edited();

    SharedCalendarEvent m_event;
    QPointer<AdditionEventMO> m_addition;
};
