/*
 * Finds which calendars are chosen, has their items fetched and runs the making of their rows in
 * slices. The paths that need fresh items end in requestItems, which reads the calendars again,
 * works out the chosen identifiers and hands them to the kind's fetchItemsFromCalendars. A build
 * handed to buildInSlices then runs until its step answers true, and only then is the model change
 * posted. Deferred fetches, slices and disposals go through the shared Scheduler with this object
 * as owner, so the destructor can cancel them together.
 */
#include "additions/CalendarAdditionType.h"

#include "platform/FreedMemory.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "store/ModelNotifications.h"

#include <QLoggingCategory>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcCalendarSource, "vorlo.additions.calendar")

namespace {

// One name per kind of deferred work, so that cancelling a build slice leaves a waiting fetch or
// disposal alone.
const QString BuildOperation = QStringLiteral("buildItemRows");
const QString RequestOperation = QStringLiteral("requestItems");
const QString DisposeOperation = QStringLiteral("disposeRetiredItems");

// Keeps "never set" apart from "set to nothing": a missing value gives nullopt, which
// convertToDictionary leaves out again, while a stored empty list stays an empty list.
std::optional<QStringList> stringList(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toStringList();
}

} // namespace

CalendarAdditionType::CalendarAdditionType(
    CalendarStore *store, CalendarStore::EntityType entityType, SettingsKeys keys, QObject *parent)
    : AdditionType(false)
    , m_store(store)
    , m_entityType(entityType)
    , m_keys(std::move(keys))
{
    setParent(parent);
}

CalendarAdditionType::~CalendarAdditionType()
{
    // The scheduled lambdas capture this, so they must go before the object does. Items still
    // waiting for their disposal are deleted here, as no later turn will do it.
    Scheduler::shared()->cancelAll(this);
    qDeleteAll(m_retired);
}

CalendarStore *CalendarAdditionType::store() const
{
    // With the shared store in use it is asked for at each call, so no pointer to it is kept here
    // and callers have to expect null.
    return m_useSharedStore ? CalendarStore::shared() : m_store;
}

void CalendarAdditionType::initFromDictionary(const QVariantMap &dictionary)
{
    AdditionType::initFromDictionary(dictionary);
    m_listAll = UserDefaults::toBool(dictionary.value(m_keys.listAll));
    m_activeSources = stringList(dictionary.value(m_keys.activeSources));
    m_activeCalendars = stringList(dictionary.value(m_keys.activeCalendars));
}

QVariantMap CalendarAdditionType::convertToDictionary() const
{
    QVariantMap dictionary = AdditionType::convertToDictionary();
    dictionary.insert(m_keys.listAll, m_listAll);
    if (m_activeSources)
        dictionary.insert(m_keys.activeSources, *m_activeSources);
    if (m_activeCalendars)
        dictionary.insert(m_keys.activeCalendars, *m_activeCalendars);
    return dictionary;
}

void CalendarAdditionType::archiveAdditionTypeWithRefresh(Refresh refresh)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->setObject(convertToDictionary(), defaultsKey());
    (void)defaults->synchronize();
    if (refresh == Refresh::Yes)
        requestItems();
}

void CalendarAdditionType::setActivated(bool activated)
{
    // Setting the state it already has neither fetches nor writes the settings.
    if (activated == this->activated())
        return;
    // The new state must be in place before the fetch, because requestItems reads activated().
    // When switching off, that makes it pass an empty list, which takes the items away.
    setActivatedValue(activated);
    if (activated)
        checkAutentificationStatus();
    else
        requestItems();
    // The settings are only stored here; a fetch was already requested above where one was due.
    archiveAdditionTypeWithRefresh(Refresh::No);
}

void CalendarAdditionType::checkAutentificationStatus()
{
    // The folder store needs no permission: access is there while a store is.
    m_granted = store() != nullptr;
    if (m_granted) {
        setObserveEventStore(true);
        requestItems();
    }
}

void CalendarAdditionType::setObserveEventStore(bool observe)
{
    // The flag keeps one connection at most; a second would call storeChanged twice for each
    // change. Without a store the flag stays as it was, so a later call can still connect.
    if (observe == m_observeEventStore || !store())
        return;
    m_observeEventStore = observe;
    if (observe)
        connect(store(), &CalendarStore::changed, this, &CalendarAdditionType::storeChanged);
    else
        disconnect(store(), &CalendarStore::changed, this, &CalendarAdditionType::storeChanged);
}

void CalendarAdditionType::storeChanged()
{
    // At the next turn: taking in a large read and offering its items are two waits of the main
    // thread, not one; changes that come together are fetched once.
    Scheduler::shared()->rearm(this, RequestOperation, {}, 0, [this] { requestItems(); });
}

void CalendarAdditionType::refreshCalendarRows()
{
    // Cleared before the access check, so that losing access or the store leaves no rows of an
    // earlier read.
    m_calendarRows.clear();
    m_calendarSourceDictionary.clear();
    if (!m_granted || !store())
        return;
    const QStringList chosen = m_activeCalendars.value_or(QStringList());
    for (const CalendarInfo &calendar : store()->calendars(m_entityType)) {
        const QVariantMap row { { QStringLiteral("calendar"), QVariant::fromValue(calendar) },
            { QStringLiteral("listed"), chosen.contains(calendar.identifier) },
            { QStringLiteral("entryIdent"), calendar.identifier } };
        m_calendarRows.append(row);
        // Sources stand in the order their first calendar comes: calendars of sources A, B, A give
        // A with two rows, then B with one.
        auto source = std::find_if(m_calendarSourceDictionary.begin(), m_calendarSourceDictionary.end(),
            [&](const auto &entry) { return entry.first == calendar.sourceIdentifier; });
        if (source == m_calendarSourceDictionary.end())
            m_calendarSourceDictionary.append({ calendar.sourceIdentifier, { row } });
        else
            source->second.append(row);
    }
}

void CalendarAdditionType::requestItems()
{
    refreshCalendarRows();
    // A set, since a calendar can be chosen in more than one way. With show-all off, source S1
    // (c1, c2) chosen and the lists c2 and c3 chosen, the fetch gets c1, c2 and c3 once each, in
    // no particular order.
    QSet<QString> calendars;
    const QStringList sources = m_activeSources.value_or(QStringList());
    for (const auto &[source, rows] : std::as_const(m_calendarSourceDictionary)) {
        for (const QVariantMap &row : rows) {
            if (m_listAll || row.value(QStringLiteral("listed")).toBool() || sources.contains(source))
                calendars.insert(row.value(QStringLiteral("entryIdent")).toString());
        }
    }
    // The empty list is passed on rather than skipped, as that is what makes the kind drop the
    // items it had.
    if (m_granted && activated() && !calendars.isEmpty() && store())
        fetchItemsFromCalendars(QStringList(calendars.begin(), calendars.end()));
    else
        fetchItemsFromCalendars({});
}

void CalendarAdditionType::buildInSlices(std::function<bool(const QDeadlineTimer &)> step)
{
    m_buildStep = std::move(step);
    // A slice still waiting from the build before would otherwise run the new step as well. The
    // first slice runs at once, so a short build is finished on return.
    Scheduler::shared()->cancel(this, BuildOperation);
    runBuildSlice();
}

void CalendarAdditionType::runBuildSlice()
{
    if (!m_buildStep)
        return;
    // An unfinished step goes on at a later turn with a fresh deadline, which lets the event loop
    // run in between.
    if (!m_buildStep(QDeadlineTimer(m_sliceMilliseconds))) {
        Scheduler::shared()->rearm(this, BuildOperation, {}, 0, [this] { runBuildSlice(); });
        return;
    }
    // Let go before the notification is posted: it frees what the step captured, and a build that
    // an observer starts in answer is not wiped out afterwards.
    m_buildStep = {};
    qCDebug(lcCalendarSource) << "calendar rows made:" << title();
    // What the build made and dropped on the way goes back to the system, off the main thread.
    (void)QtConcurrent::run([] { giveBackFreedMemory(); });
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
}

// With access, one source of two calendars gives five rows: show-all, the header, the source's own
// row and the two calendars. The calendar rows are added as they are, without a cellIdent even
// when those are asked for.
QList<QVariantMap> CalendarAdditionType::settingsRows(const QString &allTitle, CellIdents cellIdents) const
{
    QList<QVariantMap> rows;
    if (!m_granted)
        return rows;
    const auto withCellIdent = [cellIdents](QVariantMap row, const QString &cellIdent) {
        if (cellIdents == CellIdents::Yes)
            row.insert(QStringLiteral("cellIdent"), cellIdent);
        return row;
    };
    rows.append(withCellIdent(
        { { QStringLiteral("sectionTitle"), allTitle }, { QStringLiteral("listed"), m_listAll },
            { QStringLiteral("entryIdent"), m_keys.allIdent }, { QStringLiteral("calendarArray"), QVariantList() } },
        QStringLiteral("MainCell")));
    const QStringList sources = m_activeSources.value_or(QStringList());
    for (const auto &[source, calendarRows] : m_calendarSourceDictionary) {
        if (calendarRows.isEmpty())
            continue;
        // The source is kept only by its identifier, so its title comes from its first calendar;
        // the check above makes first() valid.
        const QString sourceTitle
            = calendarRows.first().value(QStringLiteral("calendar")).value<CalendarInfo>().sourceTitle;
        QVariantList list;
        for (const QVariantMap &row : calendarRows)
            list.append(row);
        rows.append(withCellIdent({ { QStringLiteral("headerTitle"), sourceTitle } }, QStringLiteral("GroupCell")));
        rows.append(withCellIdent(
            { { QStringLiteral("sectionTitle"), sourceTitle }, { QStringLiteral("listed"), sources.contains(source) },
                { QStringLiteral("entryIdent"), source }, { QStringLiteral("calendarArray"), list } },
            QStringLiteral("MainCell")));
        rows.append(calendarRows);
    }
    return rows;
}

std::optional<QList<CalendarAdditionType::CalendarMenuEntry>> CalendarAdditionType::calendarMenu() const
{
    // No access gives nullopt, whereas access to a store without calendars gives an empty list.
    if (!m_granted)
        return std::nullopt;
    QList<CalendarMenuEntry> entries;
    for (const auto &[source, rows] : m_calendarSourceDictionary) {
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

void CalendarAdditionType::setRowListed(const QVariantMap &row, bool listed)
{
    const QString ident = row.value(QStringLiteral("entryIdent")).toString();
    auto toggle = [&](std::optional<QStringList> &chosen) {
        // A set: once however often it is switched on; the order is not kept.
        QStringList members = chosen.value_or(QStringList());
        // Removing first avoids duplicates when switching on. Switching off the last member leaves
        // an empty list, not nullopt.
        members.removeAll(ident);
        if (listed)
            members.append(ident);
        chosen = members;
    };
    // The order of the tests matters: the show-all row carries a sectionTitle too and would
    // otherwise be taken for a source. Calendar rows have none and fall through to the last case.
    if (ident == m_keys.allIdent)
        m_listAll = listed;
    else if (row.contains(QStringLiteral("sectionTitle")))
        toggle(m_activeSources);
    else
        toggle(m_activeCalendars);
    archiveAdditionTypeWithRefresh(Refresh::Yes);
}

void CalendarAdditionType::retire(QObject *item)
{
    m_retired.append(item);
    // Retirements share one operation name, so a batch of them is disposed of together instead of
    // by a timer each.
    Scheduler::shared()->rearm(this, DisposeOperation, {}, 10.0, [this] { disposeRetired(); });
}

void CalendarAdditionType::disposeRetired()
{
    // A few thousand at a time: a large folder that went away retires its rows all at once.
    constexpr qsizetype PerTurn = 5000;
    // 12000 retired items go in three turns of 5000, 5000 and 2000. Each part leaves the list
    // before it is deleted, so the list never holds a dead pointer.
    const QList<QObject *> now = m_retired.mid(0, PerTurn);
    m_retired.remove(0, now.size());
    qDeleteAll(now);
    if (!m_retired.isEmpty())
        Scheduler::shared()->rearm(this, DisposeOperation, {}, 0, [this] { disposeRetired(); });
}
