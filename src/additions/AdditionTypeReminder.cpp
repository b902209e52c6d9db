#include "additions/AdditionTypeReminder.h"

#include "additions/ReminderItem.h"

#include <utility>

namespace {
AdditionTypeReminder *s_sharedSource = nullptr;
} // namespace

void AdditionTypeReminder::releaseSharedAdditionType()
{
    delete std::exchange(s_sharedSource, nullptr);
}

AdditionTypeReminder *AdditionTypeReminder::sharedAdditionType()
{
    AdditionTypeReminder *&instance = s_sharedSource;
    if (!instance) {
        instance = new AdditionTypeReminder(nullptr);
        instance->m_useSharedStore = true;
        if (instance->activated())
            instance->checkAutentificationStatus();
    }
    return instance;
}

AdditionTypeReminder::AdditionTypeReminder(CalendarStore *store, QObject *parent)
    : CalendarAdditionType(store, CalendarStore::EntityType::Reminder,
        { ListAllReminderKey, ActiveReminderListsSourcesKey, ActiveReminderListsKey, AllReminderListsIdent }, parent)
{
    // Loading stores nothing and asks for nothing; the shared instance asks for access after.
    loadSettings();
}

QString AdditionTypeReminder::title() const
{
    return tr("Reminder");
}

void AdditionTypeReminder::fetchItemsFromCalendars(const QStringList &calendars)
{
    updateReminderArrayForArray(
        calendars.isEmpty() ? QList<CalendarReminder>() : store()->incompleteReminders(calendars));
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

QList<QVariantMap> AdditionTypeReminder::allReminderLists() const
{
    QList<QVariantMap> choices;
    if (!granted())
        return choices;
    for (const auto &[source, rows] : m_calendarSourceDictionary) {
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
