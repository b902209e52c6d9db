#pragma once

#include "additions/CalendarAdditionType.h"
#include "additions/CalendarRowBuild.h"
#include "platform/calendar/CalendarItems.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class ReminderItem;

// The source of reminders: while switched on it offers one ReminderItem per open to-do of the
// chosen lists (all lists, whole sources, single lists; each reminder once).
class AdditionTypeReminder final : public CalendarAdditionType {
    Q_OBJECT

public:
    static inline const QString ListAllReminderKey = QStringLiteral("ListAllReminder");
    static inline const QString ActiveReminderListsSourcesKey = QStringLiteral("ActiveReminderListsSources");
    static inline const QString ActiveReminderListsKey = QStringLiteral("ActiveReminderLists");
    static inline const QString AllReminderListsIdent = QStringLiteral("ALL_REMINDER_LISTS");

    static AdditionTypeReminder *sharedAdditionType();
    // Takes the shared one down (at quit, while the application exists).
    static void releaseSharedAdditionType();
    // A source of its own on the given store, for tests.
    explicit AdditionTypeReminder(CalendarStore *store, QObject *parent = nullptr);
    ~AdditionTypeReminder() override;

    QString title() const override;
    QString imageName() const override { return QStringLiteral("additionReminderIcon"); }
    QString settingsControllerName() const override { return QStringLiteral("AdditionReminderViewController"); }
    QString defaultsKey() const override { return QStringLiteral("AdditionTypeReminderSettings"); }

    bool listAllReminder() const { return m_listAll; }
    void setListAllReminder(bool listAll) { m_listAll = listAll; }
    std::optional<QStringList> activeReminderListsSources() const { return m_activeSources; }
    void setActiveReminderListsSources(const std::optional<QStringList> &sources) { m_activeSources = sources; }
    std::optional<QStringList> activeReminderLists() const { return m_activeCalendars; }
    void setActiveReminderLists(const std::optional<QStringList> &lists) { m_activeCalendars = lists; }

    void refreshReminderListsAndSources() { refreshCalendarRows(); }
    void requestUncompletedReminder() { requestItems(); }
    // The rows become those of the open ones of these (see buildInSlices); until the last is
    // made the rows stay those of the read before.
    void updateReminderArrayForArray(const QList<CalendarReminder> &reminders);
    QList<ReminderItem *> reminderSet() const { return m_reminderSet; }

    QList<QVariantMap> settingsDisplayArray() const { return settingsRows(tr("Reminder Lists"), CellIdents::No); }
    // Per source {"value": the first list, "label": "*<source>"}, then its lists.
    QList<QVariantMap> allReminderLists() const;
    std::optional<QList<CalendarMenuEntry>> allReminderMenu() const { return calendarMenu(); }

protected:
    void fetchItemsFromCalendars(const QStringList &calendars) override;

private:
    using Build = CalendarRowBuild<ReminderItem, CalendarReminder>;

    QList<ReminderItem *> m_reminderSet;
    std::unique_ptr<Build> m_build;
};
