/*
 * Holds one work-time and at most one linked reminder, event, context and to-do, together with
 * pointers to the sections that show them. The base container is overridden here, so code that
 * knows only InfoPopoverContainer can ask for the inspected item of a kind, or whether there is a
 * work-time at all. Model objects are held by QPointer and read as null once they are destroyed,
 * while sections are plain pointers that start out null. Whether the reminder or event is valid is
 * kept in separate flags, apart from whether its pointer is set.
 */
#pragma once

#include "inspectors/InfoPopoverContainer.h"

#include <functional>

// Only pointers to these types appear here, so code that calls into a section or model object
// through the getters needs that type's own header as well.
class AdditionActionInfoViewController;
class AdditionContextMO;
class AdditionEventMO;
class AdditionReminderMO;
class AdditionThingsMO;
class BillingInfoViewController;
class CalendarInfoViewController;
class ContextInfoViewController;
class LocationInfoViewController;
class NoteInfoViewController;
class PriorityInfoViewController;
class RevenueInfoViewController;
class TimeInfoViewController;
class TimeRecordMO;
class TRURLViewController;
class TimelineInfoViewController;
class TitleInfoViewController;

// The inspector of one work-time: title, time, revenue, billing (for a billed work-time), note
// and timeline, then one section per linked addition (place, reminder, event, context, to-do).
// An expanded addition section shows that addition's details below the column. Edits go
// straight to the work-time and its additions; closing tells the engine and posts
// "ModelChangedNotification" once.
class TimeRecordInfoViewController : public InfoPopoverContainer {
    Q_OBJECT

public:
    // The shell installs what closing tells the counting engine.
    using InspectionEndedHandler = std::function<void(TimeRecordMO *record)>;
    // Static, so it is set without an instance and does not belong to one open inspector.
    static void setInspectionEndedHandler(InspectionEndedHandler handler);

    explicit TimeRecordInfoViewController(QWidget *parent = nullptr);
    ~TimeRecordInfoViewController() override;

    void setTimeRecord(TimeRecordMO *record);
    TimeRecordMO *timeRecord() const;
    // Like the getters beside it, this can answer nullptr, so check before use.
    AdditionReminderMO *reminder() const;
    AdditionEventMO *event() const;
    AdditionContextMO *context() const;
    AdditionThingsMO *thingsItem() const;
    // A separate flag that starts false; a non-null reminder() does not imply that it is true.
    bool validReminder() const { return m_validReminder; }
    bool validEvent() const { return m_validEvent; }
    // Returns a copy of the list, so later changes to the member do not show in it. The sections
    // in it are plain pointers and must not be used after those sections are destroyed.
    QList<InfoSection *> currentDetailViewArray() const { return m_detailViews; }

    TitleInfoViewController *titleInfoViewController() const { return m_title; }
    TimeInfoViewController *timeInfoViewController() const { return m_time; }
    RevenueInfoViewController *revenueInfoViewController() const { return m_revenue; }
    BillingInfoViewController *billingInfoViewController() const { return m_billing; }
    NoteInfoViewController *noteInfoViewController() const { return m_note; }
    TimelineInfoViewController *timelineInfoViewController() const { return m_timeline; }
    TRURLViewController *urlViewController() const { return m_url; }
    LocationInfoViewController *locationInfoViewController() const { return m_location; }
    AdditionActionInfoViewController *reminderViewController() const { return m_reminderSection; }
    AdditionActionInfoViewController *eventInfoViewController() const { return m_eventSection; }
    ContextInfoViewController *contextInfoViewController() const { return m_contextSection; }
    AdditionActionInfoViewController *thingsInfoViewController() const { return m_thingsSection; }

    bool prepairNextViewControllerForController(InfoSection *section) override;
    QObject *inspectedItemFor(AdditionDetail::Kind kind) const override;
    // Turns false by itself when the work-time is destroyed, because the QPointer is then null.
    bool hasTimeRecord() const override { return m_record != nullptr; }
    void setItemValid(AdditionDetail::Kind kind, bool valid) override;

protected:
    bool handleSectionClick(InfoSection *section, const QPoint &globalPoint) override;
    void inspectionEnded() override;

private:
    void switchTo(InfoSection *section);
    void removeDetails();
    void displayDetailsFor(InfoSection *section);
    void thingsItemArrived();
    void addDetailTitle(QObject *item, bool editable);
    void addDetailNotes(QObject *item, bool editable, bool bottom);

    // The model objects belong to others; QPointer keeps a deleted one from leaving a dangling
    // pointer here.
    QPointer<TimeRecordMO> m_record;
    QPointer<AdditionReminderMO> m_reminder;
    QPointer<AdditionEventMO> m_event;
    QPointer<AdditionContextMO> m_context;
    QPointer<AdditionThingsMO> m_things;
    bool m_validReminder = false;
    bool m_validEvent = false;
    // Plain pointers: a section that is destroyed must also leave this list.
    QList<InfoSection *> m_detailViews;

    TitleInfoViewController *m_title = nullptr;
    TimeInfoViewController *m_time = nullptr;
    RevenueInfoViewController *m_revenue = nullptr;
    BillingInfoViewController *m_billing = nullptr;
    NoteInfoViewController *m_note = nullptr;
    TimelineInfoViewController *m_timeline = nullptr;
    TRURLViewController *m_url = nullptr;
    LocationInfoViewController *m_location = nullptr;
    AdditionActionInfoViewController *m_reminderSection = nullptr;
    AdditionActionInfoViewController *m_eventSection = nullptr;
    ContextInfoViewController *m_contextSection = nullptr;
    AdditionActionInfoViewController *m_thingsSection = nullptr;
};
