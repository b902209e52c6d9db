#pragma once

#include "additions/AdditionType.h"
#include "platform/calendar/CalendarItems.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class CalendarStore;
class EventItem;

// The source of calendar events: while switched on it offers one EventItem per event of the
// chosen calendars in a time window around now ("EventsDisplayed": hours either side, 99 for
// today), and it holds the "Adjustment" setting read when a work-time counted on an event stops.
class AdditionTypeEvent final : public AdditionType {
    Q_OBJECT

public:
    static inline const QString ListAllCalendarKey = QStringLiteral("ListAllCalendar");
    static inline const QString ActiveCalendarSourcesKey = QStringLiteral("ActiveCalendarSources");
    static inline const QString ActiveCalendarsKey = QStringLiteral("ActiveCalendars");
    static inline const QString EventsDisplayedKey = QStringLiteral("EventsDisplayed");
    static inline const QString AdjustmentKey = QStringLiteral("Adjustment");
    static inline const QString AllCalendarIdent = QStringLiteral("ALL_CALENDAR");
    static constexpr int EventsDisplayedToday = 99;

    enum class Refresh { No, Yes };

    static AdditionTypeEvent *sharedAdditionType();
    // A source of its own on the given store, for tests.
    explicit AdditionTypeEvent(CalendarStore *store, QObject *parent = nullptr);
    ~AdditionTypeEvent() override;

    QString title() const override;
    QString imageName() const override { return QStringLiteral("additionEventIcon"); }
    QString settingsControllerName() const override { return QStringLiteral("AdditionEventsViewController"); }
    QString defaultsKey() const override { return QStringLiteral("AdditionTypeEventSettings"); }

    void setActivated(bool activated) override;
    bool listAllCalendar() const { return m_listAllCalendar; }
    void setListAllCalendar(bool listAll) { m_listAllCalendar = listAll; }
    std::optional<QStringList> activeCalendarSources() const { return m_activeCalendarSources; }
    void setActiveCalendarSources(const std::optional<QStringList> &sources) { m_activeCalendarSources = sources; }
    std::optional<QStringList> activeCalendars() const { return m_activeCalendars; }
    void setActiveCalendars(const std::optional<QStringList> &calendars) { m_activeCalendars = calendars; }
    int eventsDisplayed() const { return m_eventsDisplayed; }
    void setEventsDisplayed(int hours) { m_eventsDisplayed = hours; }
    // 0 none, 1 the event takes the work-time's times, 2 the work-time takes the event's.
    int adjustment() const { return m_adjustment; }
    void setAdjustment(int adjustment) { m_adjustment = adjustment; }

    bool granted() const { return m_granted; }
    void checkAutentificationStatus();
    void setObserveEventStore(bool observe);
    void storeChanged();
    void refreshCalendarsAndSources();
    void requestEvents();
    void updateEventsArrayForArray(const QList<CalendarEvent> &events);
    QList<EventItem *> eventSet() const { return m_eventSet; }

    // The settings pane's rows (AdditionSettingsRow dictionaries); empty without access.
    QList<QVariantMap> settingsDisplayArray() const;
    // The event calendars as {"value": identifier, "label": title}.
    QList<QVariantMap> allCalendar() const;
    // Per source a title entry without calendar, then its calendars; nothing without access.
    struct CalendarMenuEntry {
        QString title;
        std::optional<CalendarInfo> calendar;
    };
    std::optional<QList<CalendarMenuEntry>> allCalendarMenu() const;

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
    bool m_listAllCalendar = true;
    std::optional<QStringList> m_activeCalendarSources;
    std::optional<QStringList> m_activeCalendars;
    int m_eventsDisplayed = 0;
    int m_adjustment = 0;
    bool m_granted = false;
    bool m_observeEventStore = false;
    QList<QVariantMap> m_eventCalendarRows;
    QList<QPair<QString, QList<QVariantMap>>> m_eventCalendarSourceDictionary;
    QList<EventItem *> m_eventSet;
    // Dropped items live on a while: the list and the inspectors may still show them.
    QList<EventItem *> m_retired;
    void retire(EventItem *item);
};
