#include "additions/AdditionTypeEvent.h"

#include "additions/EventItem.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/CalendarStore.h"
#include "store/ModelNotifications.h"

#include <QSet>

namespace {

std::optional<QStringList> stringList(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toStringList();
}

} // namespace

AdditionTypeEvent *AdditionTypeEvent::sharedAdditionType()
{
    static AdditionTypeEvent *instance = nullptr;
    if (!instance) {
        instance = new AdditionTypeEvent(nullptr);
        instance->m_useSharedStore = true;
        if (instance->activated())
            instance->checkAutentificationStatus();
    }
    return instance;
}

AdditionTypeEvent::AdditionTypeEvent(CalendarStore *store, QObject *parent)
    : AdditionType(false)
    , m_store(store)
{
    setParent(parent);
    // Loading stores nothing and asks for nothing; the shared instance asks for access after.
    loadSettings();
}

AdditionTypeEvent::~AdditionTypeEvent()
{
    Scheduler::shared()->cancelAll(this);
    qDeleteAll(m_retired);
}

QString AdditionTypeEvent::title() const
{
    return tr("Events");
}

CalendarStore *AdditionTypeEvent::store() const
{
    return m_useSharedStore ? CalendarStore::shared() : m_store;
}

void AdditionTypeEvent::initFromDictionary(const QVariantMap &dictionary)
{
    AdditionType::initFromDictionary(dictionary);
    m_listAllCalendar = UserDefaults::toBool(dictionary.value(ListAllCalendarKey));
    m_activeCalendarSources = stringList(dictionary.value(ActiveCalendarSourcesKey));
    m_activeCalendars = stringList(dictionary.value(ActiveCalendarsKey));
    m_eventsDisplayed = dictionary.value(EventsDisplayedKey).toInt();
    m_adjustment = dictionary.value(AdjustmentKey).toInt();
}

QVariantMap AdditionTypeEvent::convertToDictionary() const
{
    QVariantMap dictionary = AdditionType::convertToDictionary();
    dictionary.insert(ListAllCalendarKey, m_listAllCalendar);
    if (m_activeCalendarSources)
        dictionary.insert(ActiveCalendarSourcesKey, *m_activeCalendarSources);
    if (m_activeCalendars)
        dictionary.insert(ActiveCalendarsKey, *m_activeCalendars);
    dictionary.insert(EventsDisplayedKey, m_eventsDisplayed);
    dictionary.insert(AdjustmentKey, m_adjustment);
    return dictionary;
}

void AdditionTypeEvent::archiveAdditionTypeWithRefresh(Refresh refresh)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->setObject(convertToDictionary(), defaultsKey());
    (void)defaults->synchronize();
    if (refresh == Refresh::Yes)
        requestEvents();
}

void AdditionTypeEvent::setActivated(bool activated)
{
    if (activated == this->activated())
        return;
    setActivatedValue(activated);
    if (activated)
        checkAutentificationStatus();
    else
        requestEvents();
    archiveAdditionTypeWithRefresh(Refresh::No);
}

void AdditionTypeEvent::checkAutentificationStatus()
{
    // The folder store needs no permission: access is there while a store is.
    m_granted = store() != nullptr;
    if (m_granted) {
        setObserveEventStore(true);
        requestEvents();
    }
}

void AdditionTypeEvent::setObserveEventStore(bool observe)
{
    if (observe == m_observeEventStore || !store())
        return;
    m_observeEventStore = observe;
    if (observe)
        connect(store(), &CalendarStore::changed, this, &AdditionTypeEvent::storeChanged);
    else
        disconnect(store(), &CalendarStore::changed, this, &AdditionTypeEvent::storeChanged);
}

void AdditionTypeEvent::storeChanged()
{
    requestEvents();
}

void AdditionTypeEvent::refreshCalendarsAndSources()
{
    m_eventCalendarRows.clear();
    m_eventCalendarSourceDictionary.clear();
    if (!m_granted || !store())
        return;
    const QStringList chosen = m_activeCalendars.value_or(QStringList());
    for (const CalendarInfo &calendar : store()->calendars(CalendarStore::EntityType::Event)) {
        const QVariantMap row { { QStringLiteral("calendar"), QVariant::fromValue(calendar) },
            { QStringLiteral("listed"), chosen.contains(calendar.identifier) },
            { QStringLiteral("entryIdent"), calendar.identifier } };
        m_eventCalendarRows.append(row);
        auto source = std::find_if(m_eventCalendarSourceDictionary.begin(), m_eventCalendarSourceDictionary.end(),
            [&](const auto &entry) { return entry.first == calendar.sourceIdentifier; });
        if (source == m_eventCalendarSourceDictionary.end())
            m_eventCalendarSourceDictionary.append({ calendar.sourceIdentifier, { row } });
        else
            source->second.append(row);
    }
}

void AdditionTypeEvent::requestEvents()
{
    refreshCalendarsAndSources();
    QSet<QString> calendars;
    const QStringList sources = m_activeCalendarSources.value_or(QStringList());
    for (const auto &[source, rows] : std::as_const(m_eventCalendarSourceDictionary)) {
        for (const QVariantMap &row : rows) {
            if (m_listAllCalendar || row.value(QStringLiteral("listed")).toBool() || sources.contains(source))
                calendars.insert(row.value(QStringLiteral("entryIdent")).toString());
        }
    }
    if (m_granted && activated() && !calendars.isEmpty() && store()) {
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
        updateEventsArrayForArray(store()->events(start, end, QStringList(calendars.begin(), calendars.end())));
    } else {
        updateEventsArrayForArray({});
    }
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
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

QList<QVariantMap> AdditionTypeEvent::settingsDisplayArray() const
{
    QList<QVariantMap> rows;
    if (!m_granted)
        return rows;
    rows.append({ { QStringLiteral("cellIdent"), QStringLiteral("MainCell") },
        { QStringLiteral("sectionTitle"), tr("Calendar") }, { QStringLiteral("listed"), m_listAllCalendar },
        { QStringLiteral("entryIdent"), AllCalendarIdent }, { QStringLiteral("calendarArray"), QVariantList() } });
    const QStringList sources = m_activeCalendarSources.value_or(QStringList());
    for (const auto &[source, calendarRows] : m_eventCalendarSourceDictionary) {
        if (calendarRows.isEmpty())
            continue;
        const QString sourceTitle
            = calendarRows.first().value(QStringLiteral("calendar")).value<CalendarInfo>().sourceTitle;
        QVariantList list;
        for (const QVariantMap &row : calendarRows)
            list.append(row);
        rows.append({ { QStringLiteral("headerTitle"), sourceTitle },
            { QStringLiteral("cellIdent"), QStringLiteral("GroupCell") } });
        rows.append({ { QStringLiteral("cellIdent"), QStringLiteral("MainCell") },
            { QStringLiteral("sectionTitle"), sourceTitle }, { QStringLiteral("listed"), sources.contains(source) },
            { QStringLiteral("entryIdent"), source }, { QStringLiteral("calendarArray"), list } });
        rows.append(calendarRows);
    }
    return rows;
}

QList<QVariantMap> AdditionTypeEvent::allCalendar() const
{
    QList<QVariantMap> choices;
    for (const QVariantMap &row : m_eventCalendarRows) {
        const CalendarInfo calendar = row.value(QStringLiteral("calendar")).value<CalendarInfo>();
        choices.append(
            { { QStringLiteral("value"), calendar.identifier }, { QStringLiteral("label"), calendar.title } });
    }
    return choices;
}

std::optional<QList<AdditionTypeEvent::CalendarMenuEntry>> AdditionTypeEvent::allCalendarMenu() const
{
    if (!m_granted)
        return std::nullopt;
    QList<CalendarMenuEntry> entries;
    for (const auto &[source, rows] : m_eventCalendarSourceDictionary) {
        if (rows.isEmpty())
            continue;
        entries.append(
            { rows.first().value(QStringLiteral("calendar")).value<CalendarInfo>().sourceTitle, std::nullopt });
        for (const QVariantMap &row : rows) {
            const CalendarInfo calendar = row.value(QStringLiteral("calendar")).value<CalendarInfo>();
            entries.append({ calendar.title, calendar });
        }
    }
    return entries;
}

void AdditionTypeEvent::setRowListed(const QVariantMap &row, bool listed)
{
    const QString ident = row.value(QStringLiteral("entryIdent")).toString();
    auto toggle = [&](std::optional<QStringList> &chosen) {
        // A set: once however often it is switched on; the order is not kept.
        QStringList members = chosen.value_or(QStringList());
        members.removeAll(ident);
        if (listed)
            members.append(ident);
        chosen = members;
    };
    if (ident == AllCalendarIdent)
        m_listAllCalendar = listed;
    else if (row.contains(QStringLiteral("sectionTitle")))
        toggle(m_activeCalendarSources);
    else
        toggle(m_activeCalendars);
    archiveAdditionTypeWithRefresh(Refresh::Yes);
}

void AdditionTypeEvent::retire(EventItem *item)
{
    m_retired.append(item);
    Scheduler::shared()->rearm(
        this, QStringLiteral("disposeRetiredItems"), {}, 10.0, [this] { qDeleteAll(std::exchange(m_retired, {})); });
}
