#pragma once

#include "additions/CalendarListItem.h"
#include "model/ReminderDetailInterface.h"

#include <QPointer>

#include <optional>

class AdditionReminderMO;

// One open reminder of the shared calendar store as a row of the main list. After it is
// completed or deleted through the item it holds no reminder any more.
class ReminderItem : public CalendarListItem, public ReminderDetailInterface {
    Q_OBJECT

public:
    explicit ReminderItem(QObject *parent = nullptr);

    std::optional<CalendarReminder> associatedReminder() const override { return m_reminder; }
    // Its record is looked up in the store, or the one given, as a source finds them for many
    // rows at once.
    void setAssociatedReminder(const std::optional<CalendarReminder> &reminder);
    void setAssociatedReminder(const CalendarReminder &reminder, AdditionReminderMO *addition);
    // Whether the row shows the reminder as it is.
    bool shows(const CalendarReminder &reminder) const;
    // Takes the reminder it shows as it is, from a newer read.
    // Holds the newer read's copy of the reminder it shows, under its calendar's title now.
    void keep(const CalendarReminder &reminder, const QString &calendarTitle)
    {
        m_reminder = reminder;
        takeCalendarTitle(calendarTitle);
    }

    // The phrase after the due date's leading space: "Today ", "Tomorrow ", "3 Days left ",
    // "1 Day Overdue "... counted in calendar days in the due date's own zone, so a clock change
    // between now and the due day changes nothing. Empty without a due date.
    static QString dueDateText(const CalendarReminder &reminder, const QDateTime &now);
    QString attributedDueDate() const;

    // ListItemInterface
    QString listTitle() const override;
    QString image() const override { return QStringLiteral("additionReminder"); }

    // ListItemOperations
    AdditionMO *addition() const override;
    std::optional<ListItemMenu> menuForItem() const override;
    std::optional<bool> removeItem() override { return deleteReminder(); }
    std::optional<bool> additionMenuActionForTag(int tag) override;
    bool menuTagDeletesOutsideData(int tag) const override { return tag == DeleteReminderTag; }

    // CountableItemInterface
    Kind countableKind() const override { return Kind::Reminder; }
    QString countingTitle() const override { return title(); }
    AdditionMO *additionForCountingInContext(ManagedObjectContext *context) override;
    void setAddition(AdditionMO *addition) override;

    // ReminderDetailInterface
    QString title() const override { return m_reminder ? m_reminder->title : QString(); }
    void setTitle(const QString &title) override;
    QString notes() const override { return m_reminder ? m_reminder->notes : QString(); }
    void setNotes(const QString &notes) override;
    std::optional<CalendarInfo> calendar() const override;
    void setCalendar(const QString &calendarIdentifier) override;
    int priority() const override { return m_reminder ? m_reminder->priority : 0; }
    void setPriority(int priority) override;
    bool saveReminder() override;
    bool completeReminder() override;
    bool deleteReminder() override;
    bool showInReminders() override;

protected:
    void makeDateTexts(QString *text, QColor *color) const override;

private:
    void show(const std::optional<CalendarReminder> &reminder);
    void setup();
    // The reminder as the store holds it now, so that an edit sets only its own field over what
    // another program may have changed since the row was made.
    void refresh();
    void edited();

    std::optional<CalendarReminder> m_reminder;
    QPointer<AdditionReminderMO> m_addition;
};
