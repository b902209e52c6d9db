#pragma once

#include "model/AdditionMO.h"
#include "model/ReminderDetailInterface.h"

#include <optional>

class ManagedObjectContext;

// The link of work-times to a reminder of the shared calendar store.
class AdditionReminderMO : public AdditionMO, public ReminderDetailInterface {
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("AdditionReminder");
    enum class Creation { Find, Create };

    AdditionReminderMO();

    static AdditionReminderMO *additionForReminder(
        const CalendarReminder &reminder, ManagedObjectContext *context, Creation creation);
    static AdditionReminderMO *getAdditionWithItemIdentifier(const QString &identifier, ManagedObjectContext *context);
    static AdditionReminderMO *getAdditionWithExternalItemIdentifier(
        const QString &identifier, ManagedObjectContext *context);

    // The item's local identifier in the calendar store, and its external one.
    QString identLocal() const { return stringValue(ModelKeys::identLocal); }
    void setIdentLocal(const QString &identifier);
    QString identGlobal() const { return stringValue(ModelKeys::identGlobal); }
    void setIdentGlobal(const QString &identifier);
    // The item's title as last seen.
    QString persistentDisplayString() const { return stringValue(ModelKeys::persistentDisplayString); }
    void setPersistentDisplayString(const QString &text);
    bool completed() const { return boolValue(ModelKeys::completed); }
    void setCompleted(bool completed);

    std::optional<CalendarReminder> associatedReminder() const override;
    void setAssociatedReminder(const std::optional<CalendarReminder> &reminder) { m_reminder = reminder; }
    QString title() const override;
    void setTitle(const QString &title) override;
    QString notes() const override;
    void setNotes(const QString &notes) override;
    std::optional<CalendarInfo> calendar() const override;
    void setCalendar(const QString &calendarIdentifier) override;
    int priority() const override;
    void setPriority(int priority) override;
    bool saveReminder() override;
    bool completeReminder() override;
    bool deleteReminder() override;
    bool showInReminders() override;

    // The reminder's due text followed by its title ("Reminder" without one), and the title
    // alone becomes the one last seen; without the reminder, the title last seen.
    QString displayString();
    // How far the due date lies from today's midnight: "TODAY ", "TOMORROW ", "3 DAYS LEFT ",
    // "1 WEEK LEFT ", "2 WEEKS LEFT ", "1 DAY OVERDUE "... (each ends in a blank, the title
    // follows); empty for no due date and for less than a day either side of midnight that is
    // not a whole day. A due date without a time counts from its day's local midnight.
    static QString dueDateStringForDate(const QDateTime &due, bool allDay);
    QStringList menuItemsForAddition() const override;
    bool additionMenuActionForTag(int tag) override;
    bool menuTagDeletesOutsideData(int tag) const override { return tag == DeleteReminderTag; }
    bool makeSnapshot() override;

private:
    void updateSnapshotKey(const QString &key, const QVariant &value);

    mutable std::optional<CalendarReminder> m_reminder;
};
