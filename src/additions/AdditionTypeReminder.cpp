/*
 * Turns the open reminders of the chosen lists into ReminderItem rows. Unlike the event source it
 * reads all reminders in one call, and only the making of the rows is spread over slices.
 * updateReminderArrayForArray() sets up the callbacks for CalendarRowBuild, and m_reminderSet
 * keeps the previous rows until the last slice replaces them. A call that comes while m_build
 * still exists takes over the rows of that build.
 */
#include "additions/AdditionTypeReminder.h"

#include "additions/ReminderItem.h"
#include "model/AdditionReminderMO.h"

#include <QSet>

#include <utility>

namespace {
AdditionTypeReminder *s_sharedSource = nullptr;
} // namespace

void AdditionTypeReminder::releaseSharedAdditionType()
{
    // Clears the pointer before deleting, so a repeated call does nothing.
    delete std::exchange(s_sharedSource, nullptr);
}

AdditionTypeReminder *AdditionTypeReminder::sharedAdditionType()
{
    AdditionTypeReminder *&instance = s_sharedSource;
    if (!instance) {
        instance = new AdditionTypeReminder(nullptr);
        instance->m_useSharedStore = true;
        // The constructor has loaded the settings by now, and the shared-store flag has to be set
        // before this check, since the instance was created without a store of its own.
        if (instance->activated())
            instance->checkAutentificationStatus();
    }
    return instance;
}

AdditionTypeReminder::~AdditionTypeReminder() = default;

// The four keys follow the same order as in the event source: list-all flag, sources, lists, and
// the identifier that stands for all lists.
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
    // Without chosen lists the store is not asked; the empty list still runs a build, which
    // retires the rows shown before.
    updateReminderArrayForArray(
        calendars.isEmpty() ? QList<CalendarReminder>() : store()->incompleteReminders(calendars));
}

void AdditionTypeReminder::updateReminderArrayForArray(const QList<CalendarReminder> &reminders)
{
    // The rows of a build that had not finished are taken up by this one.
    QList<ReminderItem *> rows = m_reminderSet;
    // Adds only rows that m_reminderSet does not hold, so that none is offered to the new build
    // twice.
    if (m_build) {
        const QSet<ReminderItem *> shown(m_reminderSet.cbegin(), m_reminderSet.cend());
        for (ReminderItem *item : m_build->allRows())
            if (!shown.contains(item))
                rows.append(item);
    }
    QList<CalendarReminder> open;
    open.reserve(reminders.size());
    // Drops completed reminders whatever the caller passes in; a row gets no match from them.
    for (const CalendarReminder &reminder : reminders)
        if (!reminder.completed)
            open.append(reminder);
    Build::Access access;
    // The second part is a constant 0, so unlike events, reminders are told apart by the external
    // identifier alone.
    access.exactKey
        = [](const CalendarReminder &reminder) { return Build::ExactKey(reminder.calendarItemExternalIdentifier, 0); };
    access.current = [](ReminderItem *item) { return item->associatedReminder(); };
    access.make = [this] { return new ReminderItem(this); };
    access.shows = [](ReminderItem *item, const CalendarReminder &reminder) { return item->shows(reminder); };
    // One hash serves the title lookups of this build and goes away with its callbacks.
    auto titles = std::make_shared<QHash<QString, QString>>();
    access.keep = [titles](ReminderItem *item, const CalendarReminder &reminder) {
        item->keep(reminder, CalendarListItem::calendarTitle(reminder.calendarIdentifier, titles.get()));
    };
    access.assign = [](ReminderItem *item, const CalendarReminder &reminder, const CalendarAdditionRecords &records) {
        // A reminder without an AdditionReminderMO gets a null record here.
        item->setAssociatedReminder(reminder,
            qobject_cast<AdditionReminderMO *>(
                records.find(reminder.calendarItemIdentifier, reminder.calendarItemExternalIdentifier)));
    };
    access.records = [](const QList<CalendarReminder> &chunk) {
        QList<QPair<QString, QString>> identifiers;
        identifiers.reserve(chunk.size());
        for (const CalendarReminder &reminder : chunk)
            identifiers.append({ reminder.calendarItemIdentifier, reminder.calendarItemExternalIdentifier });
        return CalendarAdditionRecords(
            AdditionReminderMO::EntityName, identifiers, ModelObject::contextOrMain(nullptr));
    };
    // Replaces and destroys an unfinished build, which is why its rows were copied out first.
    m_build = std::make_unique<Build>(open, rows, std::move(access));
    buildInSlices([this](const QDeadlineTimer &deadline) {
        // False asks for another slice; the steps below run once, after all reminders are worked
        // off.
        if (!m_build->run(deadline))
            return false;
        m_build->finish();
        // Rows that no reminder took up are retired. This and rows() need the build, so it is
        // reset last.
        for (ReminderItem *item : m_build->unused())
            retire(item);
        m_reminderSet = m_build->rows();
        m_build.reset();
        return true;
    });
}

// Each source gives a heading followed by its lists. A source "Home" with lists A (id 1) and B (id
// 2) yields "*Home" with value 1, A with 1 and B with 2, so a heading shares its value with the
// first list and values are not unique.
QList<QVariantMap> AdditionTypeReminder::allReminderLists() const
{
    QList<QVariantMap> choices;
    if (!granted())
        return choices;
    for (const auto &[source, rows] : m_calendarSourceDictionary) {
        // Guards first() below, which needs at least one row; a source without lists gets no
        // heading.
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
