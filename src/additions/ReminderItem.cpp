/*
 * Shows one reminder as a list row, words its due date and carries edits back to the calendar
 * store. Reminders arrive through setAssociatedReminder, which ignores one whose compared fields
 * are equal, and show then stores the value, recomputes the texts and emits the signals. Each
 * setter refreshes the held value, changes one field, stages it with saveReminder and arms the
 * deferred commit. The item owns its reminder by value and may hold none, so methods test for that
 * before they read it.
 */
#include "additions/ReminderItem.h"

#include "model/AdditionReminderMO.h"
#include "platform/Clock.h"
#include "platform/calendar/CalendarStore.h"
#include "services/DateExtended.h"

#include <QTimeZone>

namespace {

bool sameRow(const CalendarReminder &a, const CalendarReminder &b)
{
    return a.calendarItemIdentifier == b.calendarItemIdentifier && a.title == b.title && a.notes == b.notes
        && a.dueDate == b.dueDate && a.priority == b.priority && a.completed == b.completed
        && a.calendarIdentifier == b.calendarIdentifier;
}

} // namespace

ReminderItem::ReminderItem(QObject *parent)
    : CalendarListItem(parent)
{
}

void ReminderItem::setAssociatedReminder(const std::optional<CalendarReminder> &reminder)
{
    // Nothing to do if both are empty or both hold equal rows. The has_value comparison comes
    // first, so both sides are known to be filled when sameRow reads them.
    if (m_reminder.has_value() == reminder.has_value() && (!reminder || sameRow(*m_reminder, *reminder)))
        return;
    if (reminder)
        m_addition = AdditionReminderMO::additionForReminder(*reminder, nullptr, AdditionReminderMO::Creation::Find);
    show(reminder);
}

void ReminderItem::setAssociatedReminder(const CalendarReminder &reminder, AdditionReminderMO *addition)
{
    // Set even when the row is unchanged, since the record may have been found or replaced in the
    // meantime.
    m_addition = addition;
    if (m_reminder && sameRow(*m_reminder, reminder))
        return;
    show(reminder);
}

bool ReminderItem::shows(const CalendarReminder &value) const
{
    return m_reminder && sameRow(*m_reminder, value);
}

void ReminderItem::show(const std::optional<CalendarReminder> &reminder)
{
    // Worked out before the assignment, while the old value is still there. Priority counts as
    // part of the title because listTitle puts its marks in front; gaining or losing the reminder
    // counts too.
    const bool titleChanges = !m_reminder || !reminder || m_reminder->title != reminder->title
        || m_reminder->priority != reminder->priority;
    m_reminder = reminder;
    if (m_reminder)
        setup();
    if (titleChanges)
        Q_EMIT titleChanged();
    Q_EMIT rowChanged();
}

void ReminderItem::setup()
{
    const std::optional<CalendarInfo> info = calendar();
    m_subText1 = info ? info->title : QString();
    dateTextsChanged();
}

void ReminderItem::makeDateTexts(QString *text, QColor *color) const
{
    if (!m_reminder || !m_reminder->dueDate.isValid())
        return;
    *text = DateExtended::stringForDueDayCalendar(m_reminder->dueDate);
    *color = DateExtended::colorForDueDayCalendar(m_reminder->dueDate);
}

QString ReminderItem::dueDateText(const CalendarReminder &reminder, const QDateTime &now)
{
    if (!reminder.dueDate.isValid())
        return {};
    // Today in the due date's own zone; the day count is the difference of calendar dates plus
    // the due time's share of its day.
    const QDateTime due = reminder.dueDate;
    // With a due date in a zone two hours ahead of UTC, 23:00 UTC on 3 May is already 4 May, and
    // days are counted from there.
    const QDate today
        = due.timeSpec() == Qt::LocalTime ? now.toLocalTime().date() : now.toTimeZone(due.timeZone()).date();
    // The time of day is read off the clock face, so 18:00 is 0.75 of a day even on a day when the
    // clocks change. A whole-day reminder adds nothing and d stays a whole number.
    const double fraction = reminder.dueAllDay ? 0.0 : due.time().msecsSinceStartOfDay() / 86400000.0;
    const double d = double(today.daysTo(due.date())) + fraction;
    // The cast cuts towards zero: due in three days at 18:00 gives d = 3.75 and "3 Days left ".
    const long whole = long(d);
    if (d == 0)
        return tr("Today ");
    if (d == 1)
        return tr("Tomorrow ");
    if (d > 1 && d < 7)
        return tr("%1 Days left ").arg(whole);
    if (d >= 7 && d < 14)
        return tr("1 week left ");
    // Full weeks only: 16 days give 16 / 7 = 2.28, shown as 2 weeks. The range from 7 up to 14 is
    // worded separately above for the singular.
    if (d >= 14)
        return tr("%1 Weeks left ").arg(long(d / 7));
    if (d == -1)
        return tr("1 Day Overdue ");
    if (d > -7 && d < -1)
        return tr("%1 Days Overdue ").arg(-whole);
    if (d > -14 && d <= -7)
        return tr("1 Week Overdue ");
    // Dividing by -7 makes the count positive: -20 gives 2.86, shown as 2 weeks.
    if (d <= -14)
        return tr("%1 Weeks Overdue ").arg(long(d / -7));
    return {};
}

QString ReminderItem::attributedDueDate() const
{
    if (!m_reminder || !m_reminder->dueDate.isValid())
        return {};
    return u' ' + dueDateText(*m_reminder, Clock::now());
}

QString ReminderItem::listTitle() const
{
    // Only the exact values 1, 5 and 9 get marks; a priority of 3, for example, shows the plain
    // title.
    switch (priority()) {
    case 1:
        return u"!!! "_qs + title();
    case 5:
        return u"!! "_qs + title();
    case 9:
        return u"! "_qs + title();
    default:
        return title();
    }
}

AdditionMO *ReminderItem::addition() const
{
    return m_addition;
}

AdditionMO *ReminderItem::additionForCountingInContext(ManagedObjectContext *context)
{
    if (!m_reminder)
        return nullptr;
    // Creates the record if needed, in the given context, and leaves m_addition untouched.
    return AdditionReminderMO::additionForReminder(*m_reminder, context, AdditionReminderMO::Creation::Create);
}

void ReminderItem::setAddition(AdditionMO *addition)
{
    m_addition = qobject_cast<AdditionReminderMO *>(addition);
}

std::optional<ListItemMenu> ReminderItem::menuForItem() const
{
    ListItemMenu menu;
    menu.entries
        = { { ListItemMenuEntry::Type::Action, tr("Start Counting"), ListItemActions::selectListItem, 0, true },
              { ListItemMenuEntry::Type::Action, tr("Show Info"), ListItemActions::showInfo, 0, true },
              ListItemMenuEntry::separator(),
              { ListItemMenuEntry::Type::Action, tr("Complete Reminder"), ListItemActions::additionMenuAction,
                  CompleteReminderTag, true },
              { ListItemMenuEntry::Type::Action, tr("Delete Reminder"), ListItemActions::additionMenuAction,
                  DeleteReminderTag, true },
              { ListItemMenuEntry::Type::Action, tr("Show in Reminders"), ListItemActions::additionMenuAction,
                  ShowInRemindersTag, true } };
    return menu;
}

std::optional<bool> ReminderItem::additionMenuActionForTag(int tag)
{
    runMenuActionForTag(tag);
    return false;
}

std::optional<CalendarInfo> ReminderItem::calendar() const
{
    return m_reminder ? storeCalendar(m_reminder->calendarIdentifier) : std::nullopt;
}

void ReminderItem::refresh()
{
    CalendarStore *store = CalendarStore::shared();
    if (!m_reminder || !store)
        return;
    // A reminder the store does not find leaves the held value in place, so m_reminder is still
    // filled when the setters write to it after this call.
    if (const std::optional<CalendarReminder> current
        = store->reminderWithIdentifier(m_reminder->calendarItemIdentifier))
        m_reminder = current;
}

void ReminderItem::edited()
{
    saveReminder();
    scheduleStoreCommit();
}

void ReminderItem::setTitle(const QString &title)
{
    if (!m_reminder)
        return;
    refresh();
    m_reminder->title = title;
    edited();
    // Follows edited because saveReminder may have replaced the held value with the one the store
    // returned.
    setup();
    Q_EMIT titleChanged();
}

void ReminderItem::setNotes(const QString &notes)
{
    if (!m_reminder)
        return;
    refresh();
    m_reminder->notes = notes;
    edited();
}

void ReminderItem::setCalendar(const QString &calendarIdentifier)
{
    if (!m_reminder)
        return;
    refresh();
    m_reminder->calendarIdentifier = calendarIdentifier;
    edited();
    setup();
    Q_EMIT rowChanged();
}

void ReminderItem::setPriority(int priority)
{
    if (!m_reminder)
        return;
    refresh();
    // Values outside the range are pulled to its ends: 12 becomes 9, -1 becomes 0.
    m_reminder->priority = std::clamp(priority, 0, 9);
    edited();
    // The title text itself is unchanged, but the marks from listTitle are. They are built on each
    // call, so setup is not needed.
    Q_EMIT titleChanged();
}

bool ReminderItem::saveReminder()
{
    CalendarStore *store = CalendarStore::shared();
    if (!m_reminder || !store)
        return false;
    // Staged without a commit; scheduleStoreCommit, called from edited, arranges the writing.
    const auto saved = store->saveReminder(*m_reminder, CalendarStore::Commit::Later);
    if (!saved)
        return false;
    m_reminder = saved.value();
    return true;
}

bool ReminderItem::completeReminder()
{
    if (!m_reminder)
        return true;
    refresh();
    m_reminder->completed = true;
    edited();
    // Must come after edited: saveReminder needs the value and also puts the saved copy back into
    // m_reminder.
    m_reminder.reset();
    Q_EMIT rowChanged();
    return true;
}

bool ReminderItem::deleteReminder()
{
    CalendarStore *store = CalendarStore::shared();
    if (!m_reminder || !store)
        return false;
    // Committed at once. If the store refuses, the row keeps its reminder; on success it is
    // emptied without a signal from here.
    if (!store->removeReminder(*m_reminder, CalendarStore::Commit::Now))
        return false;
    m_reminder.reset();
    return true;
}

bool ReminderItem::showInReminders()
{
    if (m_reminder)
        showStoreItem(m_reminder->calendarItemIdentifier);
    return true;
}
