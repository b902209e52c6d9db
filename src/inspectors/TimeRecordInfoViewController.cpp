/*
 * Builds the column of sections for one work-time and swaps the detail views below it.
 * setTimeRecord adds the basic sections, then those for the billing and the additions the record
 * has. Clicks and requests for the next section both end in switchTo, which removes the old
 * details, expands the section and lets displayDetailsFor add new ones. Detail views are
 * short-lived: m_detailViews lists those on show, and they are rebuilt when the validity of an
 * item or the to-do's data changes. inspectionEnded reports the record and then lets go of it.
 */
#include "inspectors/TimeRecordInfoViewController.h"

#include "inspectors/AdditionActionInfoViewController.h"
#include "inspectors/BillingInfoViewController.h"
#include "inspectors/CalendarInfoViewController.h"
#include "inspectors/ContextInfoViewController.h"
#include "inspectors/InspectorBinding.h"
#include "inspectors/LocationInfoViewController.h"
#include "inspectors/NoteInfoViewController.h"
#include "inspectors/PriorityInfoViewController.h"
#include "inspectors/ResizingTextView.h"
#include "inspectors/RevenueInfoViewController.h"
#include "inspectors/TRURLViewController.h"
#include "inspectors/TimeInfoViewController.h"
#include "inspectors/TimelineInfoViewController.h"
#include "inspectors/TitleInfoViewController.h"
#include "model/AdditionContextMO.h"
#include "model/AdditionEventMO.h"
#include "model/AdditionJourneyMO.h"
#include "model/AdditionLocationMO.h"
#include "model/AdditionReminderMO.h"
#include "model/AdditionThingsMO.h"
#include "model/TimeRecordMO.h"
#include "platform/NotificationCenter.h"
#include "store/ModelNotifications.h"

namespace {
TimeRecordInfoViewController::InspectionEndedHandler &endedHandler()
{
    // One handler is shared by all inspectors, and it may be empty; inspectionEnded tests it
    // before the call.
    static TimeRecordInfoViewController::InspectionEndedHandler s_handler;
    return s_handler;
}

constexpr int FixedRowHeight = 30;
constexpr int DetailRowHeight = 32;
} // namespace

void TimeRecordInfoViewController::setInspectionEndedHandler(InspectionEndedHandler handler)
{
    endedHandler() = std::move(handler);
}

TimeRecordInfoViewController::TimeRecordInfoViewController(QWidget *parent)
    : InfoPopoverContainer(parent)
{
    setObjectName(QStringLiteral("TimeRecordInfoViewController"));
}

TimeRecordInfoViewController::~TimeRecordInfoViewController() = default;

void TimeRecordInfoViewController::setTimeRecord(TimeRecordMO *record)
{
    // An inspector is for one work-time: the column is built once.
    if (!record || m_record)
        return;
    m_record = record;

    m_title = new TitleInfoViewController(this, this);
    m_title->setPlaceholderText(tr("Title"));
    m_time = new TimeInfoViewController(this, this);
    m_revenue = new RevenueInfoViewController(this, this);
    m_note = new NoteInfoViewController(this, this);
    m_timeline = new TimelineInfoViewController(this, this);
    m_timeline->setFixedSectionHeight(FixedRowHeight);
    m_timeline->setBackgroundMode(InfoSection::BackgroundMode::TopLine);
    // The work-time's link, below its timeline.
    m_url = new TRURLViewController(this, this);
    m_url->setFixedSectionHeight(FixedRowHeight);
    m_url->setBackgroundMode(InfoSection::BackgroundMode::TopLine);
    m_title->setBackgroundMode(InfoSection::BackgroundMode::None);
    // The basic sections are added from one list, so their order is set in this one place; the
    // optional sections follow in the blocks below.
    for (InfoSection *section :
        std::initializer_list<InfoSection *> { m_title, m_time, m_revenue, m_note, m_timeline, m_url })
        addSection(section, Selectable::Yes);

    // The title and note sections know nothing of the record here: their text views are bound
    // straight to its keys. The other sections are given the record and read it themselves.
    InspectorBinding::bind(m_title->resizingTextView(), "text", record, ModelKeys::title);
    InspectorBinding::bind(m_note->resizingTextView(), "text", record, ModelKeys::note);
    m_time->setTimeRecord(record);
    m_revenue->setTimeRecord(record);
    m_timeline->setTimeRecord(record);
    m_url->setTimeRecord(record);

    // An invalid billed value means there is nothing to show, and m_billing is not created.
    if (record->billed().isValid()) {
        m_billing = new BillingInfoViewController(this, this);
        m_billing->setTimeRecord(record);
        addSection(m_billing, Selectable::Yes, 3);
    }
    // qobject_cast gives null for a missing addition as well as for one of another class, so
    // either case skips the block. The same holds for the additions below.
    if (auto *location
        = qobject_cast<AdditionLocationMO *>(record->additionWithClassName(QStringLiteral("AdditionLocationMO")))) {
        m_location = new LocationInfoViewController(this, this);
        // The journey may be null here, as a location can come without one. A journey without a
        // location gets no section.
        m_location->setAdditions(location,
            qobject_cast<AdditionJourneyMO *>(record->additionWithClassName(QStringLiteral("AdditionJourneyMO"))));
        m_location->setBackgroundMode(InfoSection::BackgroundMode::TopLine);
        addSection(m_location, Selectable::Yes);
    }
    if (auto *reminder
        = qobject_cast<AdditionReminderMO *>(record->additionWithClassName(QStringLiteral("AdditionReminderMO")))) {
        m_reminder = reminder;
        const AdditionDetail detail(reminder);
        // The flag is taken once, when the column is built; later changes come in through
        // setItemValid. It decides whether the reminder's details can be edited.
        m_validReminder = detail.isLive();
        m_reminderSection = new AdditionActionInfoViewController(AdditionDetail::Kind::Reminder, this, this);
        m_reminderSection->setBackgroundMode(InfoSection::BackgroundMode::TopLine);
        // Completing is switched off just for a reminder that is live and already completed. One
        // that is live and open, or no longer live, leaves it enabled.
        m_reminderSection->setCompleteEnabled(!(m_validReminder && detail.isCompleted()));
        m_reminderSection->setFixedSectionHeight(FixedRowHeight);
        m_reminderSection->refresh();
        addSection(m_reminderSection, Selectable::Yes);
    }
    if (auto *event
        = qobject_cast<AdditionEventMO *>(record->additionWithClassName(QStringLiteral("AdditionEventMO")))) {
        m_event = event;
        m_validEvent = AdditionDetail(event).isLive();
        m_eventSection = new AdditionActionInfoViewController(AdditionDetail::Kind::Event, this, this);
        m_eventSection->setBackgroundMode(InfoSection::BackgroundMode::TopLine);
        m_eventSection->setFixedSectionHeight(FixedRowHeight);
        m_eventSection->refresh();
        addSection(m_eventSection, Selectable::Yes);
    }
    if (auto *context
        = qobject_cast<AdditionContextMO *>(record->additionWithClassName(QStringLiteral("AdditionContextMO")))) {
        m_context = context;
        m_contextSection
            = new ContextInfoViewController(ContextInfoViewController::Place::WorkTimeInspector, this, this);
        m_contextSection->setContext(context);
        m_contextSection->setFixedSectionHeight(FixedRowHeight);
        addSection(m_contextSection, Selectable::Yes);
    }
    if (auto *things
        = qobject_cast<AdditionThingsMO *>(record->additionWithClassName(QStringLiteral("AdditionThingsMO")))) {
        m_things = things;
        m_thingsSection = new AdditionActionInfoViewController(AdditionDetail::Kind::Things, this, this);
        m_thingsSection->setBackgroundMode(InfoSection::BackgroundMode::TopLine);
        m_thingsSection->setFixedSectionHeight(FixedRowHeight);
        m_thingsSection->refresh();
        addSection(m_thingsSection, Selectable::Yes);
        // The to-do is read from the to-do manager without waiting; until it answers the
        // section and its details show what the record last saw, and take no edits.
        things->refreshAssociatedItem([self = QPointer<TimeRecordInfoViewController>(this)] {
            // The answer may come after the inspector is gone; the guarded pointer is then null
            // and the answer is dropped. The section was added before the request, so an answer
            // that came at once would find it too.
            if (self)
                self->thingsItemArrived();
        });
    }
}

void TimeRecordInfoViewController::thingsItemArrived()
{
    if (!m_thingsSection)
        return;
    m_thingsSection->refresh();
    // The details read their texts and their read-only state when they are made, so refreshing the
    // section is not enough; they are built anew. If another section is current, its details stay
    // untouched.
    if (currentViewController() == m_thingsSection) {
        removeDetails();
        displayDetailsFor(m_thingsSection);
    }
}

QObject *TimeRecordInfoViewController::inspectedItemFor(AdditionDetail::Kind kind) const
{
    // The result is null for a kind without an item here and for one whose addition the record
    // lacks.
    switch (kind) {
    case AdditionDetail::Kind::Reminder:
        return m_reminder;
    case AdditionDetail::Kind::Event:
        return m_event;
    case AdditionDetail::Kind::Things:
        return m_things;
    case AdditionDetail::Kind::Context:
        return m_context;
    default:
        break;
    }
    return nullptr;
}

// Just reminders and events carry a validity flag; other kinds return before the details are
// touched.
void TimeRecordInfoViewController::setItemValid(AdditionDetail::Kind kind, bool valid)
{
    if (kind == AdditionDetail::Kind::Reminder)
        m_validReminder = valid;
    else if (kind == AdditionDetail::Kind::Event)
        m_validEvent = valid;
    else
        return;
    // Details shown for that item follow the flag.
    InfoSection *current = currentViewController();
    // Whether the title and notes can be edited was fixed when they were made, so a changed flag
    // needs new views. The rebuild applies to whichever of the two sections is current, even if
    // the flag belongs to the other.
    if (current && (current == m_reminderSection || current == m_eventSection)) {
        removeDetails();
        displayDetailsFor(current);
    }
}

bool TimeRecordInfoViewController::handleSectionClick(InfoSection *section, const QPoint &globalPoint)
{
    // At a point the section calls insensitive nothing is switched, and false tells the caller
    // that the click was not used up.
    if (section->insensitiveForPoint(globalPoint))
        return false;
    switchTo(section);
    // The click that expands a section does not also act on the control under it.
    return true;
}

bool TimeRecordInfoViewController::prepairNextViewControllerForController(InfoSection *section)
{
    // A section outside this inspector's column is refused, since switchTo would make it current
    // without a check.
    if (!viewControllerArray().contains(section))
        return false;
    switchTo(section);
    return true;
}

void TimeRecordInfoViewController::switchTo(InfoSection *section)
{
    // Read before makeCurrent changes it, because the old section decides whether there are
    // details to remove.
    InfoSection *previous = currentViewController();
    // These are the four sections for which displayDetailsFor adds views. A new section with
    // details must be named in both places, or its views would stay behind after a switch.
    const bool previousHadDetails = previous
        && (previous == m_reminderSection || previous == m_eventSection || previous == m_contextSection
            || previous == m_thingsSection);
    // This branch skips makeCurrent, as the section is current already, and collapses and expands
    // it by hand. Its details go in between and are added afresh at the end.
    if (previous == section) {
        // Collapsed and at once expanded again.
        section->displayShort();
        if (previousHadDetails)
            removeDetails();
        section->displayDetails();
    } else {
        // The old details leave the column before the new section becomes current, so that
        // m_detailViews holds the views of one section at a time.
        if (previousHadDetails)
            removeDetails();
        makeCurrent(section);
    }
    // For a section without details, such as the title or the time, this adds nothing.
    displayDetailsFor(section);
}

void TimeRecordInfoViewController::removeDetails()
{
    // as_const keeps the loop from detaching the list, which would copy it if it were shared.
    for (InfoSection *view : std::as_const(m_detailViews)) {
        removeSectionView(view);
        // Deletion waits for the event loop, because this can run while a signal or an event of
        // one of these views is still being handled. The view has already left the column by then.
        view->deleteLater();
    }
    // Cleared at once, so that no pointer to a view awaiting deletion is used again.
    m_detailViews.clear();
}

void TimeRecordInfoViewController::addDetailTitle(QObject *item, bool editable)
{
    auto title = new TitleInfoViewController(this, this);
    title->setTitleFont(TitleInfoViewController::TitleFont::Light);
    ResizingTextView *view = title->resizingTextView();
    // A context is bound to the view by key; other items go through AdditionDetail, which is
    // filled from once and written on each edit.
    if (auto *context = qobject_cast<AdditionContextMO *>(item)) {
        InspectorBinding::bind(view, "text", context, ModelKeys::title);
    } else {
        // The text is set before the connection is made, so filling the view cannot write back to
        // the item.
        view->setText(AdditionDetail(item).title());
        // The item's section above shows the title as typed.
        connect(view, &ResizingTextView::textEdited, this, [this, item = QPointer<QObject>(item), view] {
            // The item is held by a guarded pointer since it may go before the view does. The
            // plain view pointer is sound because the view is the sender, and its connection ends
            // with it. The section is refreshed only when setTitle reports success.
            if (AdditionDetail(item).setTitle(view->text())) {
                if (auto *section = qobject_cast<AdditionActionInfoViewController *>(currentViewController()))
                    section->refresh();
            }
        });
    }
    view->setReadOnly(!editable);
    // Not selectable, because the item's section must stay current while its details show: the
    // lambda above finds it through currentViewController.
    addSection(title, Selectable::No);
    // The order of this list matters: displayDetailsFor takes its last entry to be the title just
    // added.
    m_detailViews.append(title);
}

void TimeRecordInfoViewController::addDetailNotes(QObject *item, bool editable, bool bottom)
{
    auto notes = new NoteInfoViewController(this, this);
    ResizingTextView *view = notes->resizingTextView();
    if (auto *context = qobject_cast<AdditionContextMO *>(item)) {
        InspectorBinding::bind(view, "text", context, ModelKeys::note);
    } else {
        view->setText(AdditionDetail(item).notes());
        connect(view, &ResizingTextView::textEdited, this,
            [item = QPointer<QObject>(item), view] { AdditionDetail(item).setNotes(view->text()); });
    }
    view->setReadOnly(!editable);
    // Context and to-do details end with the notes and pass true; reminder and event details have
    // further rows below and pass false.
    notes->setBottomMode(bottom);
    notes->displayShort();
    addSection(notes, Selectable::No);
    m_detailViews.append(notes);
}

void TimeRecordInfoViewController::displayDetailsFor(InfoSection *section)
{
    // Each branch expects the former details to be gone already; the callers see to that. The item
    // is tested too, as it may have been deleted while its section remains.
    if (section == m_reminderSection && m_reminder) {
        const AdditionDetail detail(m_reminder);
        addDetailTitle(m_reminder, m_validReminder);
        // Notes are shown when they can be edited or hold text. A reminder that is no longer valid
        // and has empty notes gets a title alone, and the title then draws the line that closes
        // the block. last() has an entry to return because addDetailTitle has just appended one.
        if (m_validReminder || !detail.notes().isEmpty())
            addDetailNotes(m_reminder, m_validReminder, false);
        else
            m_detailViews.last()->setBackgroundMode(InfoSection::BackgroundMode::BottomLine);
        // The priority row belongs to reminders alone; the event branch goes from the notes
        // straight to the calendar.
        auto priority = new PriorityInfoViewController(this, this);
        priority->setItem(m_reminder);
        priority->setBackgroundMode(InfoSection::BackgroundMode::BottomLine);
        priority->setFixedSectionHeight(DetailRowHeight);
        addSection(priority, Selectable::No);
        m_detailViews.append(priority);
        auto calendar = new CalendarInfoViewController(this, this);
        calendar->setItem(m_reminder);
        calendar->setFixedSectionHeight(DetailRowHeight);
        addSection(calendar, Selectable::No);
        m_detailViews.append(calendar);
    } else if (section == m_eventSection && m_event) {
        const AdditionDetail detail(m_event);
        addDetailTitle(m_event, m_validEvent);
        // The same rule as for the reminder: empty notes that cannot be edited are left out, and
        // the title draws the line.
        if (m_validEvent || !detail.notes().isEmpty())
            addDetailNotes(m_event, m_validEvent, false);
        else
            m_detailViews.last()->setBackgroundMode(InfoSection::BackgroundMode::BottomLine);
        auto calendar = new CalendarInfoViewController(this, this);
        calendar->setItem(m_event);
        calendar->setFixedSectionHeight(DetailRowHeight);
        addSection(calendar, Selectable::No);
        m_detailViews.append(calendar);
    } else if (section == m_contextSection && m_context) {
        // A context's title and notes can always be edited here, so it needs no validity flag.
        addDetailTitle(m_context, true);
        addDetailNotes(m_context, true, true);
    } else if (section == m_thingsSection && m_things) {
        // Until the to-do is known the texts are read-only. thingsItemArrived runs this branch
        // again if the section is current, and hasKnownItem is then asked anew.
        addDetailTitle(m_things, m_things->hasKnownItem());
        addDetailNotes(m_things, m_things->hasKnownItem(), true);
    }
}

void TimeRecordInfoViewController::inspectionEnded()
{
    TimeRecordMO *record = m_record;
    // The handler runs first, so changes it makes to the record are in place before the
    // notification goes out.
    if (record && endedHandler())
        endedHandler()(record);
    // Posted even when there is no record or no handler.
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
    // Cleared last, so timeRecord() still answers while the handler and the observers run.
    m_record = nullptr;
}

TimeRecordMO *TimeRecordInfoViewController::timeRecord() const
{
    // Null before setTimeRecord and again after inspectionEnded.
    return m_record.data();
}

AdditionReminderMO *TimeRecordInfoViewController::reminder() const
{
    // Null when the work-time has no reminder; the getters below follow the same rule.
    // inspectionEnded does not clear these items.
    return m_reminder.data();
}

AdditionEventMO *TimeRecordInfoViewController::event() const
{
    return m_event.data();
}

AdditionContextMO *TimeRecordInfoViewController::context() const
{
    return m_context.data();
}

AdditionThingsMO *TimeRecordInfoViewController::thingsItem() const
{
    return m_things.data();
}
