#pragma once

#include "additions/AdditionType.h"
#include "platform/calendar/CalendarItems.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class CalendarStore;
class ReminderItem;

// The source of reminders: while switched on it offers one ReminderItem per open to-do of the
// chosen lists (all lists, whole sources, single lists; each reminder once).
class AdditionTypeReminder final : public AdditionType {
    Q_OBJECT

public:
    static inline const QString ListAllReminderKey = QStringLiteral("ListAllReminder");
    static inline const QString ActiveReminderListsSourcesKey = QStringLiteral("ActiveReminderListsSources");
    static inline const QString ActiveReminderListsKey = QStringLiteral("ActiveReminderLists");
    static inline const QString AllReminderListsIdent = QStringLiteral("ALL_REMINDER_LISTS");

    enum class Refresh { No, Yes };

    static AdditionTypeReminder *sharedAdditionType();
    // A source of its own on the given store, for tests.
    explicit AdditionTypeReminder(CalendarStore *store, QObject *parent = nullptr);
    ~AdditionTypeReminder() override;

    QString title() const override;
    QString imageName() const override { return QStringLiteral("additionReminderIcon"); }
    QString settingsControllerName() const override { return QStringLiteral("AdditionReminderViewController"); }
    QString defaultsKey() const override { return QStringLiteral("AdditionTypeReminderSettings"); }

    void setActivated(bool activated) override;
    bool listAllReminder() const { return m_listAllReminder; }
    void setListAllReminder(bool listAll) { m_listAllReminder = listAll; }
    std::optional<QStringList> activeReminderListsSources() const { return m_activeReminderListsSources; }
    void setActiveReminderListsSources(const std::optional<QStringList> &sources)
    {
        m_activeReminderListsSources = sources;
    }
    std::optional<QStringList> activeReminderLists() const { return m_activeReminderLists; }
    void setActiveReminderLists(const std::optional<QStringList> &lists) { m_activeReminderLists = lists; }

    bool granted() const { return m_granted; }
    void checkAutentificationStatus();
    void setObserveEventStore(bool observe);
    void storeChanged();
    void refreshReminderListsAndSources();
    void requestUncompletedReminder();
    void updateReminderArrayForArray(const QList<CalendarReminder> &reminders);
    QList<ReminderItem *> reminderSet() const { return m_reminderSet; }

    QList<QVariantMap> settingsDisplayArray() const;
    // Per source {"value": the first list, "label": "*<source>"}, then its lists.
    QList<QVariantMap> allReminderLists() const;
    struct CalendarMenuEntry {
        QString title;
        std::optional<CalendarInfo> calendar;
    };
    std::optional<QList<CalendarMenuEntry>> allReminderMenu() const;

    // The check box of a settings row changed ("listed" is the new state): the show-all row,
    // a whole source or one list; the settings are stored and fetched again.
    void setRowListed(const QVariantMap &row, bool listed);

    QVariantMap convertToDictionary() const override;
    void archiveAdditionTypeWithRefresh(Refresh refresh);

protected:
    void initFromDictionary(const QVariantMap &dictionary) override;

private:
    CalendarStore *store() const;

    CalendarStore *m_store = nullptr;
    bool m_useSharedStore = false;
    bool m_listAllReminder = true;
    std::optional<QStringList> m_activeReminderListsSources;
    std::optional<QStringList> m_activeReminderLists;
    bool m_granted = false;
    bool m_observeEventStore = false;
    QList<QVariantMap> m_reminderCalendarRows;
    QList<QPair<QString, QList<QVariantMap>>> m_reminderCalendarSourceDictionary;
    QList<ReminderItem *> m_reminderSet;
    // Dropped items live on a while: the list and the inspectors may still show them.
    QList<ReminderItem *> m_retired;
    void retire(ReminderItem *item);
};
