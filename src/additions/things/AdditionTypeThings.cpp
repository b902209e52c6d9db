/*
 * Keeps the held to-dos in step with the to-do manager. A refresh takes two bridge calls: the
 * first rebuilds the groups of lists and projects, the second fetches the to-dos of the chosen
 * ones and fits them into the items already held, after which ModelChangedNotification is posted.
 * The second waits for the first because the identifiers are gathered from the rebuilt groups.
 * Settings changes are stored and then start the same refresh, as does reading the to-dos, so one
 * time stamp limits how often it runs.
 */
#include "additions/things/AdditionTypeThings.h"

#include "additions/things/ThingsItem.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "store/ModelNotifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcThings, "vorlo.additions.things")

namespace {
const QString Activated = QStringLiteral("Activated");
const QString ListAllToDo = QStringLiteral("ListAllToDo");
const QString ActiveSources = QStringLiteral("ActiveThingsListsSources");
const QString ActiveLists = QStringLiteral("ActiveThingsLists");
const QString ListsGroup = QStringLiteral("Lists");
const QString AllToDoLists = QStringLiteral("ALL_TODO_LISTS");
const QString RefreshOperation = QStringLiteral("thingsRefreshAll");

std::shared_ptr<AdditionTypeThings> &sharedSource()
{
    static std::shared_ptr<AdditionTypeThings> source;
    return source;
}

// Nothing means that no list was stored, which differs from a stored empty list. Entries that are
// not texts are dropped, and the rest keep their order.
std::optional<QStringList> stringList(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList result;
    for (const QVariant &entry : value.toList()) {
        if (entry.typeId() == QMetaType::QString)
            result.append(entry.toString());
    }
    return result;
}

// Pairs the name shown with the identifier sent to the bridge. The false is only a start value:
// each refresh sets it from the stored choice.
QList<AdditionTypeThings::ListEntry> builtInLists()
{
    return { { QStringLiteral("Inbox"), QStringLiteral("FocusInbox"), false },
        { QStringLiteral("Today"), QStringLiteral("FocusToday"), false },
        { QStringLiteral("Next"), QStringLiteral("FocusNextActions"), false },
        { QStringLiteral("Scheduled"), QStringLiteral("FocusTickler"), false },
        { QStringLiteral("Someday"), QStringLiteral("FocusMaybe"), false } };
}
} // namespace

AdditionTypeThings::AdditionTypeThings(std::shared_ptr<ThingsScriptCalls> calls)
    : AdditionType(false)
    , m_calls(std::move(calls))
{
    // Runs last because loading may look for the bridge, which needs m_calls to be set already.
    loadSettings();
}

AdditionTypeThings::~AdditionTypeThings()
{
    // The scheduled operations hold a bare pointer to this object, so none may be left to fire
    // after it is gone.
    Scheduler::shared()->cancelAll(this);
}

AdditionTypeThings *AdditionTypeThings::sharedAdditionType()
{
    std::shared_ptr<AdditionTypeThings> &source = sharedSource();
    if (!source) {
        source = std::make_shared<AdditionTypeThings>();
        ThingsSourceInterface::setShared(source);
    }
    return source.get();
}

void AdditionTypeThings::setSharedAdditionType(std::shared_ptr<AdditionTypeThings> source)
{
    sharedSource() = std::move(source);
    ThingsSourceInterface::setShared(sharedSource());
}

QString AdditionTypeThings::title() const
{
    return tr("Things");
}

ThingsScriptCalls *AdditionTypeThings::scriptCalls() const
{
    // Calls given to the constructor win over the installed ones. The result can be null when
    // neither is there.
    return m_calls ? m_calls.get() : ThingsScriptCalls::shared().get();
}

std::optional<QString> AdditionTypeThings::thingsScript() const
{
    ThingsScriptCalls *scripts = scriptCalls();
    if (!scripts)
        return std::nullopt;
    // A usable script is taken as it is; copying is tried only when this lookup finds nothing.
    if (std::optional<QString> path = scripts->scriptPath(ScriptFileName))
        return path;
    const QString folder = scripts->scriptsFolder();
    if (folder.isEmpty())
        return std::nullopt;
    const QString target = QDir(folder).filePath(ScriptFileName);
    // A file the user put there is never replaced.
    if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink()) {
        QFile resource(ScriptResource);
        // When the resource cannot be opened or the copy fails, control still reaches the last
        // lookup, which then decides the result.
        if (resource.open(QIODevice::ReadOnly)) {
            const auto written = AtomicFile::write(target, resource.readAll(),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
            if (!written)
                qCWarning(lcThings) << "the to-do bridge could not be installed:" << written.error().description;
        }
    }
    // Asked again instead of returning the target, so that a new copy, or a file that was already
    // there, has to pass the same check as any other script.
    return scripts->scriptPath(ScriptFileName);
}

bool AdditionTypeThings::functional() const
{
    // The command is looked for first: without it the script is not looked up, and so nothing is
    // copied into the scripts folder.
    const bool available = !QStandardPaths::findExecutable(ToDoCommand).isEmpty() && thingsScript().has_value();
    if (!available && activated()) {
        // Switching off stores the settings, as the user would have.
        auto *self = const_cast<AdditionTypeThings *>(this);
        self->setActivated(false);
    }
    return available;
}

void AdditionTypeThings::setActivated(bool activated)
{
    // Setting the same value again neither writes the settings nor asks the bridge.
    if (activated == this->activated())
        return;
    setActivatedValue(activated);
    archiveAdditionTypeWithRefresh(Refresh::Yes);
}

void AdditionTypeThings::loadSettings()
{
    const QVariant stored = UserDefaults::standardUserDefaults()->objectForKey(defaultsKey());
    // Without a stored map the source starts switched off, with all lists chosen for when it is
    // switched on.
    if (stored.typeId() != QMetaType::QVariantMap) {
        setActivatedValue(false);
        m_listAllToDo = true;
        return;
    }
    initFromDictionary(stored.toMap());
    if (!activated())
        return;
    // An active source is checked first, which may switch it off again. Otherwise the first
    // refresh is put off by one second, so that constructing the source does not itself start a
    // bridge call.
    if (functional())
        Scheduler::shared()->rearm(this, RefreshOperation, {}, StartRefreshDelaySeconds, [this] { refreshAll(); });
}

void AdditionTypeThings::initFromDictionary(const QVariantMap &dictionary)
{
    setActivatedValue(UserDefaults::toBool(dictionary.value(Activated)));
    m_listAllToDo = UserDefaults::toBool(dictionary.value(ListAllToDo));
    m_activeThingsListsSources = stringList(dictionary.value(ActiveSources));
    m_activeThingsLists = stringList(dictionary.value(ActiveLists));
}

QVariantMap AdditionTypeThings::convertToDictionary() const
{
    QVariantMap dictionary { { Activated, activated() }, { ListAllToDo, m_listAllToDo } };
    // A choice never made is left out of the map, so that it loads again as nothing and not as an
    // empty list.
    if (m_activeThingsListsSources)
        dictionary.insert(ActiveSources, *m_activeThingsListsSources);
    if (m_activeThingsLists)
        dictionary.insert(ActiveLists, *m_activeThingsLists);
    return dictionary;
}

void AdditionTypeThings::archiveAdditionTypeWithRefresh(Refresh refresh)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->setObject(convertToDictionary(), defaultsKey());
    // A failed write is only logged: the settings in memory stay in force and the refresh still
    // starts.
    if (auto saved = defaults->synchronize(); !saved)
        qCWarning(lcThings) << "the to-do settings could not be written:" << saved.error().description;
    if (refresh == Refresh::Yes)
        requestToDos();
}

QList<ThingsItem *> AdditionTypeThings::toDoSet()
{
    // The caller gets the items held when the request returns, without waiting for the bridge.
    // What a later answer changes is announced by ModelChangedNotification.
    requestToDos();
    return m_toDoSet;
}

void AdditionTypeThings::removeToDoItem(ThingsItem *item)
{
    // Only an item still held is deleted, so removing it twice does no harm. Deletion is put off
    // to the event loop because callers may still be using the pointer.
    if (m_toDoSet.removeOne(item))
        item->deleteLater();
}

void AdditionTypeThings::requestToDos()
{
    const QDateTime now = Clock::now();
    // With the interval of 2 s, after a request at 10.0 s one at 11.5 s is dropped and one at 12.0
    // s goes out. A dropped request is not made up for later.
    if (m_lastRequest.isValid() && m_lastRequest.msecsTo(now) < qint64(RefreshIntervalSeconds * 1000))
        return;
    // Stamped before the calls go out, so that reads of the to-dos made while the bridge is
    // working do not each start a further refresh.
    m_lastRequest = now;
    QPointer<AdditionTypeThings> self(this);
    // When the projects call fails, this handler is not run: the groups and to-dos stay as they
    // were and nothing is posted.
    refreshListsAndProjectsWithcompletionHandler([self] {
        if (!self)
            return;
        const QStringList identifiers = self->identifiersToRequest();
        // With nothing chosen there is no second call. The old items are dropped and the change is
        // posted here, or the lists would go on showing to-dos of lists no longer chosen.
        if (identifiers.isEmpty()) {
            for (ThingsItem *item : std::as_const(self->m_toDoSet))
                item->deleteLater();
            self->m_toDoSet.clear();
            NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, self);
            return;
        }
        self->getToDoItemsForGroupArrayCompletionHandler(identifiers, [self](const QList<QVariantMap> &records) {
            if (!self)
                return;
            self->updateToDoArrayForArray(records);
            NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, self);
            // Starts the interval anew at the answer: a refresh sent at 10.0 s and answered at
            // 11.5 s holds off the next until 13.5 s.
            self->m_lastRequest = Clock::now();
        });
    });
}

// An entry counts when all lists are on, its group is chosen or it is ticked itself. With all
// lists off, the group "Lists" chosen and one project ticked, the result is the five built-in
// identifiers and that project. The set removes duplicates, and sorting gives a fixed order, which
// the set does not have.
QStringList AdditionTypeThings::identifiersToRequest() const
{
    QSet<QString> identifiers;
    const QStringList chosenGroups = m_activeThingsListsSources.value_or(QStringList());
    for (const ListGroup &group : m_groups) {
        const bool wholeGroup = chosenGroups.contains(group.groupName);
        for (const ListEntry &entry : group.entries) {
            if (m_listAllToDo || wholeGroup || entry.listed)
                identifiers.insert(entry.entryIdent);
        }
    }
    QStringList result(identifiers.begin(), identifiers.end());
    result.sort();
    return result;
}

void AdditionTypeThings::refreshListsAndProjectsWithcompletionHandler(std::function<void()> handler)
{
    QPointer<AdditionTypeThings> self(this);
    getProjectsWithcompletionHandler([self, handler = std::move(handler)](const QList<QVariantMap> &records) {
        if (!self)
            return;
        const QStringList listed = self->m_activeThingsLists.value_or(QStringList());
        // Built aside and put in place at the end, so that the old groups stay whole until then.
        // Starting with "Lists" keeps the built-in lists in front of the projects.
        QList<ListGroup> groups { { ListsGroup, {} } };
        // Puts the entry into the group of that name, or opens a new group at the end, so groups
        // keep the order in which they first appear. The tick comes from the stored choice,
        // whatever the entry came with.
        auto add = [&groups, &listed](const QString &groupName, ListEntry entry) {
            entry.listed = listed.contains(entry.entryIdent);
            for (ListGroup &group : groups) {
                if (group.groupName == groupName) {
                    group.entries.append(entry);
                    return;
                }
            }
            groups.append({ groupName, { entry } });
        };
        for (const ListEntry &entry : builtInLists())
            add(ListsGroup, entry);
        for (const QVariantMap &record : records) {
            const QString ident = record.value(QStringLiteral("entryIdent")).toString();
            // A project without an identifier could be neither requested nor ticked.
            if (ident.isEmpty())
                continue;
            add(record.value(QStringLiteral("groupName")).toString(),
                { record.value(QStringLiteral("entryName")).toString(), ident, false });
        }
        self->m_groups = groups;
        // Run only after the groups are replaced, because the handlers read them.
        if (handler)
            handler();
    });
}

// Matches records to items by "itemIdent", so that a to-do still open keeps its object. With items
// A and B and records B and C, B gets its new record, A is removed and C becomes a new item at the
// end.
void AdditionTypeThings::updateToDoArrayForArray(const QList<QVariantMap> &records)
{
    // A to-do's title as typed stands until the manager has taken it.
    QList<QVariantMap> unused;
    unused.reserve(records.size());
    for (const QVariantMap &record : records)
        unused.append(withEdits(record));
    // The loop walks a copy of the list, since removeToDoItem changes the held one.
    const QList<ThingsItem *> current = toDoSet();
    for (ThingsItem *item : current) {
        const QString ident = item->associatedThingsDict().value(QStringLiteral("itemIdent")).toString();
        auto match = std::find_if(unused.begin(), unused.end(), [&ident](const QVariantMap &record) {
            return record.value(QStringLiteral("itemIdent")).toString() == ident;
        });
        if (match != unused.end()) {
            item->setAssociatedThingsDict(*match);
            // A record is used up by its match, so what is left after the loop is new.
            unused.erase(match);
        } else {
            removeToDoItem(item);
        }
    }
    for (const QVariantMap &record : std::as_const(unused))
        m_toDoSet.append(new ThingsItem(this, record, this));
}

QList<QVariantMap> AdditionTypeThings::settingsDisplayArray()
{
    if (!functional()) {
        return { { { QStringLiteral("cellIdent"), QStringLiteral("noThingsCell") },
            { QStringLiteral("sectionTitle"), QStringLiteral("TODO Lists") }, { QStringLiteral("listed"), false },
            { QStringLiteral("entryIdent"), AllToDoLists } } };
    }
    // The pane shows lists that arrive later once they differ from those it was built from,
    // also while the source is off and so posts no to-do refresh.
    const QList<ListGroup> shown = m_groups;
    QPointer<AdditionTypeThings> self(this);
    // Posting only on a difference matters: a pane that rebuilds its rows on the notification
    // comes through here again, and would otherwise keep itself going without end.
    refreshListsAndProjectsWithcompletionHandler([self, shown] {
        if (self && self->m_groups != shown)
            NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, self);
    });
    QList<QVariantMap> rows { { { QStringLiteral("cellIdent"), QStringLiteral("mainCell") },
        { QStringLiteral("sectionTitle"), QStringLiteral("TODO Lists") }, { QStringLiteral("listed"), m_listAllToDo },
        { QStringLiteral("entryIdent"), AllToDoLists } } };
    const QStringList chosenGroups = m_activeThingsListsSources.value_or(QStringList());
    // A group that has entries gives a header row, a check box row for the whole group and one row
    // for each entry. With only the five built-in lists that makes 1 + 1 + 1 + 5 = 8 rows, the
    // first being the one for all lists. An entry shows its own tick, even while its whole group
    // is chosen.
    for (const ListGroup &group : std::as_const(m_groups)) {
        if (group.entries.isEmpty())
            continue;
        rows.append({ { QStringLiteral("headerTitle"), group.groupName } });
        rows.append({ { QStringLiteral("cellIdent"), QStringLiteral("mainCell") },
            { QStringLiteral("sectionTitle"), group.groupName },
            { QStringLiteral("listed"), chosenGroups.contains(group.groupName) },
            { QStringLiteral("entryIdent"), group.groupName } });
        for (const ListEntry &entry : group.entries) {
            rows.append({ { QStringLiteral("entryName"), entry.entryName }, { QStringLiteral("listed"), entry.listed },
                { QStringLiteral("entryIdent"), entry.entryIdent } });
        }
    }
    return rows;
}

void AdditionTypeThings::setRowListed(int cellKind, const QString &entryIdent, bool listed)
{
    // Removing first keeps an identifier from being stored twice. Clearing the last one leaves an
    // empty list, which is stored as a choice, unlike nothing.
    auto toggle = [listed, &entryIdent](std::optional<QStringList> &list) {
        QStringList values = list.value_or(QStringList());
        values.removeAll(entryIdent);
        if (listed)
            values.append(entryIdent);
        list = values;
    };
    switch (cellKind) {
    case 0:
        m_listAllToDo = listed;
        break;
    case 1:
        toggle(m_activeThingsListsSources);
        break;
    default:
        toggle(m_activeThingsLists);
        // The groups carry their own copy of the tick, which the pane and the next request read.
        // It is changed here so that the rows are right before a refresh has rebuilt the groups.
        for (ListGroup &group : m_groups) {
            for (ListEntry &entry : group.entries) {
                if (entry.entryIdent == entryIdent)
                    entry.listed = listed;
            }
        }
        break;
    }
    archiveAdditionTypeWithRefresh(Refresh::Yes);
}
