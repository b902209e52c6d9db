#include "additions/AdditionTypeReminder.h"

#include "additions/ReminderItem.h"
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

AdditionTypeReminder *AdditionTypeReminder::sharedAdditionType()
{
    static AdditionTypeReminder *instance = nullptr;
    if (!instance) {
        instance = new AdditionTypeReminder(nullptr);
        instance->m_useSharedStore = true;
        if (instance->activated())
            instance->checkAutentificationStatus();
    }
    return instance;
}

AdditionTypeReminder::AdditionTypeReminder(CalendarStore *store, QObject *parent)
    : AdditionType(false)
    , m_store(store)
{
    setParent(parent);
    // Loading stores nothing and asks for nothing; the shared instance asks for access after.
    loadSettings();
}

AdditionTypeReminder::~AdditionTypeReminder()
{
    Scheduler::shared()->cancelAll(this);
    qDeleteAll(m_retired);
}

QString AdditionTypeReminder::title() const
{
    return tr("Reminder");
}

CalendarStore *AdditionTypeReminder::store() const
{
    return m_useSharedStore ? CalendarStore::shared() : m_store;
}

void AdditionTypeReminder::initFromDictionary(const QVariantMap &dictionary)
{
    AdditionType::initFromDictionary(dictionary);
    m_listAllReminder = UserDefaults::toBool(dictionary.value(ListAllReminderKey));
    m_activeReminderListsSources = stringList(dictionary.value(ActiveReminderListsSourcesKey));
    m_activeReminderLists = stringList(dictionary.value(ActiveReminderListsKey));
}

QVariantMap AdditionTypeReminder::convertToDictionary() const
{
    QVariantMap dictionary = AdditionType::convertToDictionary();
    dictionary.insert(ListAllReminderKey, m_listAllReminder);
    if (m_activeReminderListsSources)
        dictionary.insert(ActiveReminderListsSourcesKey, *m_activeReminderListsSources);
    if (m_activeReminderLists)
        dictionary.insert(ActiveReminderListsKey, *m_activeReminderLists);
    return dictionary;
}

void AdditionTypeReminder::archiveAdditionTypeWithRefresh(Refresh refresh)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->setObject(convertToDictionary(), defaultsKey());
    (void)defaults->synchronize();
    if (refresh == Refresh::Yes)
        requestUncompletedReminder();
}

void AdditionTypeReminder::setActivated(bool activated)
{
    if (activated == this->activated())
        return;
    setActivatedValue(activated);
    if (activated)
        checkAutentificationStatus();
    else
        requestUncompletedReminder();
    archiveAdditionTypeWithRefresh(Refresh::No);
}

void AdditionTypeReminder::checkAutentificationStatus()
{
    // The folder store needs no permission: access is there while a store is.
    m_granted = store() != nullptr;
    if (m_granted) {
        setObserveEventStore(true);
        requestUncompletedReminder();
    }
}

void AdditionTypeReminder::setObserveEventStore(bool observe)
{
    if (observe == m_observeEventStore || !store())
        return;
    m_observeEventStore = observe;
    if (observe)
        connect(store(), &CalendarStore::changed, this, &AdditionTypeReminder::storeChanged);
    else
        disconnect(store(), &CalendarStore::changed, this, &AdditionTypeReminder::storeChanged);
}

void AdditionTypeReminder::storeChanged()
{
    requestUncompletedReminder();
}

void AdditionTypeReminder::refreshReminderListsAndSources()
{
    m_reminderCalendarRows.clear();
    m_reminderCalendarSourceDictionary.clear();
    if (!m_granted || !store())
        return;
    const QStringList chosen = m_activeReminderLists.value_or(QStringList());
    for (const CalendarInfo &calendar : store()->calendars(CalendarStore::EntityType::Reminder)) {
        const QVariantMap row { { QStringLiteral("calendar"), QVariant::fromValue(calendar) },
            { QStringLiteral("listed"), chosen.contains(calendar.identifier) },
            { QStringLiteral("entryIdent"), calendar.identifier } };
        m_reminderCalendarRows.append(row);
        auto source = std::find_if(m_reminderCalendarSourceDictionary.begin(), m_reminderCalendarSourceDictionary.end(),
            [&](const auto &entry) { return entry.first == calendar.sourceIdentifier; });
        if (source == m_reminderCalendarSourceDictionary.end())
            m_reminderCalendarSourceDictionary.append({ calendar.sourceIdentifier, { row } });
        else
            source->second.append(row);
    }
}

void AdditionTypeReminder::requestUncompletedReminder()
{
    refreshReminderListsAndSources();
    QSet<QString> calendars;
    const QStringList sources = m_activeReminderListsSources.value_or(QStringList());
    for (const auto &[source, rows] : std::as_const(m_reminderCalendarSourceDictionary)) {
        for (const QVariantMap &row : rows) {
            if (m_listAllReminder || row.value(QStringLiteral("listed")).toBool() || sources.contains(source))
                calendars.insert(row.value(QStringLiteral("entryIdent")).toString());
        }
    }
    if (m_granted && activated() && !calendars.isEmpty() && store())
        updateReminderArrayForArray(store()->incompleteReminders(QStringList(calendars.begin(), calendars.end())));
    else
        updateReminderArrayForArray({});
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
}

void AdditionTypeReminder::updateReminderArrayForArray(const QList<CalendarReminder> &reminders)
{
    QList<CalendarReminder> remaining = reminders;
    QList<ReminderItem *> kept;
    for (ReminderItem *item : std::as_const(m_reminderSet)) {
        const std::optional<CalendarReminder> current = item->associatedReminder();
        auto match = std::find_if(remaining.begin(), remaining.end(), [&](const CalendarReminder &reminder) {
            return current && reminder.calendarItemExternalIdentifier == current->calendarItemExternalIdentifier;
        });
        if (match == remaining.end() || match->completed) {
            if (match != remaining.end())
                remaining.erase(match);
            retire(item);
            continue;
        }
        item->setAssociatedReminder(*match);
        remaining.erase(match);
        kept.append(item);
    }
    for (const CalendarReminder &reminder : std::as_const(remaining)) {
        auto *item = new ReminderItem(this);
        item->setAssociatedReminder(reminder);
        kept.append(item);
    }
    m_reminderSet = kept;
}

QList<QVariantMap> AdditionTypeReminder::settingsDisplayArray() const
{
    QList<QVariantMap> rows;
    if (!m_granted)
        return rows;
    rows.append({ { QStringLiteral("sectionTitle"), tr("Reminder Lists") },
        { QStringLiteral("listed"), m_listAllReminder }, { QStringLiteral("entryIdent"), AllReminderListsIdent },
        { QStringLiteral("calendarArray"), QVariantList() } });
    const QStringList sources = m_activeReminderListsSources.value_or(QStringList());
    for (const auto &[source, calendarRows] : m_reminderCalendarSourceDictionary) {
        if (calendarRows.isEmpty())
            continue;
        const QString sourceTitle
            = calendarRows.first().value(QStringLiteral("calendar")).value<CalendarInfo>().sourceTitle;
        QVariantList list;
        for (const QVariantMap &row : calendarRows)
            list.append(row);
        rows.append({ { QStringLiteral("headerTitle"), sourceTitle } });
        rows.append(
            { { QStringLiteral("sectionTitle"), sourceTitle }, { QStringLiteral("listed"), sources.contains(source) },
                { QStringLiteral("entryIdent"), source }, { QStringLiteral("calendarArray"), list } });
        rows.append(calendarRows);
    }
    return rows;
}

QList<QVariantMap> AdditionTypeReminder::allReminderLists() const
{
    QList<QVariantMap> choices;
    if (!m_granted)
        return choices;
    for (const auto &[source, rows] : m_reminderCalendarSourceDictionary) {
        if (rows.isEmpty())
            continue;
        const CalendarInfo first = rows.first().value(QStringLiteral("calendar")).value<CalendarInfo>();
        choices.append({ { QStringLiteral("value"), first.identifier },
            { QStringLiteral("label"), QString(u'*' + first.sourceTitle) } });
        for (const QVariantMap &row : rows) {
            const CalendarInfo calendar = row.value(QStringLiteral("calendar")).value<CalendarInfo>();
            choices.append(
                { { QStringLiteral("value"), calendar.identifier }, { QStringLiteral("label"), calendar.title } });
        }
    }
    return choices;
}

std::optional<QList<AdditionTypeReminder::CalendarMenuEntry>> AdditionTypeReminder::allReminderMenu() const
{
    if (!m_granted)
        return std::nullopt;
    QList<CalendarMenuEntry> entries;
    for (const auto &[source, rows] : m_reminderCalendarSourceDictionary) {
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

void AdditionTypeReminder::setRowListed(const QVariantMap &row, bool listed)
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
    if (ident == AllReminderListsIdent)
        m_listAllReminder = listed;
    else if (row.contains(QStringLiteral("sectionTitle")))
        toggle(m_activeReminderListsSources);
    else
        toggle(m_activeReminderLists);
    archiveAdditionTypeWithRefresh(Refresh::Yes);
}

void AdditionTypeReminder::retire(ReminderItem *item)
{
    m_retired.append(item);
    Scheduler::shared()->rearm(
        this, QStringLiteral("disposeRetiredItems"), {}, 10.0, [this] { qDeleteAll(std::exchange(m_retired, {})); });
}
