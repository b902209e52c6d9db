#pragma once

#include "additions/CalendarAdditionType.h"
#include "additions/CalendarRowBuild.h"
#include "platform/calendar/CalendarItems.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class EventItem;

// The source of calendar events: while switched on it offers one EventItem per event of the
// chosen calendars in a time window around now ("EventsDisplayed": hours either side, 99 for
// today), and it holds the "Adjustment" setting read when a work-time counted on an event stops.
class AdditionTypeEvent final : public CalendarAdditionType {
    Q_OBJECT

public:
    static inline const QString ListAllCalendarKey = QStringLiteral("ListAllCalendar");
    static inline const QString ActiveCalendarSourcesKey = QStringLiteral("ActiveCalendarSources");
    static inline const QString ActiveCalendarsKey = QStringLiteral("ActiveCalendars");
    static inline const QString EventsDisplayedKey = QStringLiteral("EventsDisplayed");
    static inline const QString AdjustmentKey = QStringLiteral("Adjustment");
    static inline const QString AllCalendarIdent = QStringLiteral("ALL_CALENDAR");
    static constexpr int EventsDisplayedToday = 99;

    static AdditionTypeEvent *sharedAdditionType();
    // Takes the shared one down (at quit, while the application exists).
    static void releaseSharedAdditionType();
    // A source of its own on the given store, for tests.
    explicit AdditionTypeEvent(CalendarStore *store, QObject *parent = nullptr);
    ~AdditionTypeEvent() override;

    QString title() const override;
    QString imageName() const override { return QStringLiteral("additionEventIcon"); }
    QString settingsControllerName() const override { return QStringLiteral("AdditionEventsViewController"); }
    QString defaultsKey() const override { return QStringLiteral("AdditionTypeEventSettings"); }

    bool listAllCalendar() const { return m_listAll; }
    void setListAllCalendar(bool listAll) { m_listAll = listAll; }
    std::optional<QStringList> activeCalendarSources() const { return m_activeSources; }
    void setActiveCalendarSources(const std::optional<QStringList> &sources) { m_activeSources = sources; }
    std::optional<QStringList> activeCalendars() const { return m_activeCalendars; }
    void setActiveCalendars(const std::optional<QStringList> &calendars) { m_activeCalendars = calendars; }
    int eventsDisplayed() const { return m_eventsDisplayed; }
    void setEventsDisplayed(int hours) { m_eventsDisplayed = hours; }
    // 0 none, 1 the event takes the work-time's times, 2 the work-time takes the event's.
    int adjustment() const { return m_adjustment; }
    void setAdjustment(int adjustment) { m_adjustment = adjustment; }

    void refreshCalendarsAndSources() { refreshCalendarRows(); }
    void requestEvents() { requestItems(); }
    // The rows become those of these events (see buildInSlices); until the last is made the
    // rows stay those of the read before.
    void updateEventsArrayForArray(const QList<CalendarEvent> &events);
    QList<EventItem *> eventSet() const { return m_eventSet; }

    // The settings pane's rows (AdditionSettingsRow dictionaries); empty without access.
    QList<QVariantMap> settingsDisplayArray() const { return settingsRows(tr("Calendar"), CellIdents::Yes); }
    // The event calendars as {"value": identifier, "label": title}.
    QList<QVariantMap> allCalendar() const;
    // Per source a title entry without calendar, then its calendars; nothing without access.
    std::optional<QList<CalendarMenuEntry>> allCalendarMenu() const { return calendarMenu(); }

    QVariantMap convertToDictionary() const override;

protected:
    void initFromDictionary(const QVariantMap &dictionary) override;
    void fetchItemsFromCalendars(const QStringList &calendars) override;

private:
    // The rows hold the events as the store shares them: one copy of each for the store and rows.
    using Build = CalendarRowBuild<EventItem, SharedCalendarEvent>;
    // Events taken from the store at a time, in one slice.
    static constexpr qsizetype EventsPerPiece = 5000;

    // The rows become those of `events` and of what `more` hands out, a piece a call, until it
    // answers that it handed out the last.
    void build(const QList<SharedCalendarEvent> &events, std::function<bool(QList<SharedCalendarEvent> *)> more);

    int m_eventsDisplayed = 0;
    int m_adjustment = 0;
    QList<EventItem *> m_eventSet;
    std::unique_ptr<Build> m_build;
};
