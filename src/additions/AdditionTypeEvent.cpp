#include "additions/AdditionTypeEvent.h"

#include "additions/EventItem.h"
#include "platform/Clock.h"

#include <utility>

namespace {
AdditionTypeEvent *s_sharedSource = nullptr;
} // namespace

void AdditionTypeEvent::releaseSharedAdditionType()
{
    delete std::exchange(s_sharedSource, nullptr);
}

AdditionTypeEvent *AdditionTypeEvent::sharedAdditionType()
{
    AdditionTypeEvent *&instance = s_sharedSource;
    if (!instance) {
        instance = new AdditionTypeEvent(nullptr);
        instance->m_useSharedStore = true;
        if (instance->activated())
            instance->checkAutentificationStatus();
    }
    return instance;
}

AdditionTypeEvent::AdditionTypeEvent(CalendarStore *store, QObject *parent)
    : CalendarAdditionType(store, CalendarStore::EntityType::Event,
        { ListAllCalendarKey, ActiveCalendarSourcesKey, ActiveCalendarsKey, AllCalendarIdent }, parent)
{
    // Loading stores nothing and asks for nothing; the shared instance asks for access after.
    loadSettings();
}

QString AdditionTypeEvent::title() const
{
    return tr("Events");
}

void AdditionTypeEvent::initFromDictionary(const QVariantMap &dictionary)
{
    CalendarAdditionType::initFromDictionary(dictionary);
    m_eventsDisplayed = dictionary.value(EventsDisplayedKey).toInt();
    m_adjustment = dictionary.value(AdjustmentKey).toInt();
}

QVariantMap AdditionTypeEvent::convertToDictionary() const
{
    QVariantMap dictionary = CalendarAdditionType::convertToDictionary();
    dictionary.insert(EventsDisplayedKey, m_eventsDisplayed);
    dictionary.insert(AdjustmentKey, m_adjustment);
    return dictionary;
}

void AdditionTypeEvent::fetchItemsFromCalendars(const QStringList &calendars)
{
    if (calendars.isEmpty()) {
        updateEventsArrayForArray({});
        return;
    }
    const QDateTime now = Clock::now();
    QDateTime start;
    QDateTime end;
    if (m_eventsDisplayed == EventsDisplayedToday) {
        const QDate today = now.toLocalTime().date();
        start = QDateTime(today, QTime(0, 0));
        end = QDateTime(today.addDays(1), QTime(0, 0));
    } else {
        start = now.addSecs(-qint64(m_eventsDisplayed) * 3600);
        end = now.addSecs(qint64(m_eventsDisplayed) * 3600);
    }
    updateEventsArrayForArray(store()->events(start, end, calendars));
}

void AdditionTypeEvent::updateEventsArrayForArray(const QList<CalendarEvent> &events)
{
    QList<CalendarEvent> remaining = events;
    QList<EventItem *> kept;
    for (EventItem *item : std::as_const(m_eventSet)) {
        const std::optional<CalendarEvent> current = item->associatedEvent();
        // The same occurrence first, then any occurrence of the same item.
        auto match = std::find_if(remaining.begin(), remaining.end(), [&](const CalendarEvent &event) {
            return current && event.calendarItemExternalIdentifier == current->calendarItemExternalIdentifier
                && event.occurrenceDate == current->occurrenceDate;
        });
        if (match == remaining.end())
            match = std::find_if(remaining.begin(), remaining.end(), [&](const CalendarEvent &event) {
                return current && event.calendarItemExternalIdentifier == current->calendarItemExternalIdentifier;
            });
        if (match == remaining.end()) {
            retire(item);
            continue;
        }
        item->setAssociatedEvent(*match);
        remaining.erase(match);
        kept.append(item);
    }
    for (const CalendarEvent &event : std::as_const(remaining)) {
        auto *item = new EventItem(this);
        item->setAssociatedEvent(event);
        kept.append(item);
    }
    m_eventSet = kept;
}

QList<QVariantMap> AdditionTypeEvent::allCalendar() const
{
    QList<QVariantMap> choices;
    for (const QVariantMap &row : m_calendarRows) {
        const CalendarInfo calendar = row.value(QStringLiteral("calendar")).value<CalendarInfo>();
        choices.append(
            { { QStringLiteral("value"), calendar.identifier }, { QStringLiteral("label"), calendar.title } });
    }
    return choices;
}
