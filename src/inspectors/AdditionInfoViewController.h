#pragma once

#include "inspectors/InfoPopoverContainer.h"

class AdditionActionInfoViewController;
class CalendarInfoViewController;
class ContextInfoViewController;
class LocationInfoViewController;
class NoteInfoViewController;
class PriorityInfoViewController;
class TitleInfoViewController;

// The inspector of an item the main list offers to count on: a calendar event, a reminder, a
// to-do, a nearby place or a context. Its column is fixed: the item's action section, its
// title and note, and for events and reminders the calendar (and a reminder's priority). Edits
// and actions go to the item; the item's source tells the lists of changes, so closing posts
// nothing.
class AdditionInfoViewController : public InfoPopoverContainer {
    Q_OBJECT

public:
    using Kind = AdditionDetail::Kind;

    // `item`: a list item of the sources, or a context record.
    AdditionInfoViewController(Kind kind, QObject *item, QWidget *parent = nullptr);
    ~AdditionInfoViewController() override;

    Kind kind() const { return m_kind; }
    QObject *item() const { return m_item; }
    bool validItem() const { return m_valid; }

    AdditionActionInfoViewController *actionViewController() const { return m_action; }
    TitleInfoViewController *titleInfoViewController() const { return m_title; }
    NoteInfoViewController *noteViewController() const { return m_note; }
    PriorityInfoViewController *priorityViewController() const { return m_priority; }
    CalendarInfoViewController *calendarInfoViewController() const { return m_calendar; }
    LocationInfoViewController *locationInfoViewController() const { return m_location; }
    ContextInfoViewController *contextViewController() const { return m_context; }

    QObject *inspectedItemFor(AdditionDetail::Kind kind) const override;
    void setItemValid(AdditionDetail::Kind kind, bool valid) override;

protected:
    void inspectionEnded() override;

private:
    Kind m_kind;
    QPointer<QObject> m_item;
    bool m_valid = true;
    AdditionActionInfoViewController *m_action = nullptr;
    TitleInfoViewController *m_title = nullptr;
    NoteInfoViewController *m_note = nullptr;
    PriorityInfoViewController *m_priority = nullptr;
    CalendarInfoViewController *m_calendar = nullptr;
    LocationInfoViewController *m_location = nullptr;
    ContextInfoViewController *m_context = nullptr;
};
