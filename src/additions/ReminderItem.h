#pragma once

#include "model/CountableItemInterface.h"
#include "model/ListItemInterface.h"
#include "model/ListItemOperations.h"
#include "model/ReminderDetailInterface.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <optional>

class AdditionReminderMO;

// One open reminder of the shared calendar store as a row of the main list. After it is
// completed or deleted through the item it holds no reminder any more.
class ReminderItem : public QObject,
                     public ListItemInterface,
                     public ListItemOperations,
                     public CountableItemInterface,
                     public ReminderDetailInterface {
    Q_OBJECT

public:
    explicit ReminderItem(QObject *parent = nullptr);

    std::optional<CalendarReminder> associatedReminder() const override { return m_reminder; }
    void setAssociatedReminder(const std::optional<CalendarReminder> &reminder);

    // The phrase after the due date's leading space: "Today ", "Tomorrow ", "3 Days left ",
    // "1 Day Overdue "... counted in calendar days in the due date's own zone, so a clock change
    // between now and the due day changes nothing. Empty without a due date.
    static QString dueDateText(const CalendarReminder &reminder, const QDateTime &now);
    QString attributedDueDate() const;

    // ListItemInterface
    QString listTitle() const override;
    QString subText1() const override { return m_subText1; }
    QString subText2() const override { return m_subText2; }
    QColor subText2Color() const override { return m_subText2Color; }
    QString subText3() const override;
    QString image() const override { return QStringLiteral("additionReminder"); }
    QString internalUUID() const override { return m_internalUUID; }
    bool isShowingDetails() const override { return m_showingDetails; }
    void setIsShowingDetails(bool showing) override { m_showingDetails = showing; }

    // ListItemOperations
    QString searchString() const override { return m_sortString; }
    QString sortString() const override { return m_sortString; }
    AdditionMO *addition() const override;
    std::optional<ListItemMenu> menuForItem() const override;
    std::optional<bool> removeItem() override { return deleteReminder(); }
    std::optional<bool> additionMenuActionForTag(int tag) override;
    bool removalDeletesOutsideData() const override { return true; }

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

Q_SIGNALS:
    void titleChanged();
    void rowChanged();

private:
    void setup();
    void edited();

    std::optional<CalendarReminder> m_reminder;
    QPointer<AdditionReminderMO> m_addition;
    QString m_internalUUID;
    bool m_showingDetails = false;
    QString m_sortString;
    QString m_subText1;
    QString m_subText2;
    QColor m_subText2Color;
};
