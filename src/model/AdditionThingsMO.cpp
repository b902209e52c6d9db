/*
 * Reads, changes and remembers the to-do behind an addition. Reads go through associatedItem() or
 * refreshAssociatedItem(), which fill m_associatedItem and then call makeSnapshot() to copy the
 * fields into the stored snapshot and display string. The known getters and displayString() answer
 * from that state alone, while title(), notes(), the setters and the actions may ask the source.
 * makeSnapshot() itself calls associatedItem(), and that recursion ends because the cached record
 * then counts as fresh by its refresh date.
 */
#include "model/AdditionThingsMO.h"

#include "model/ModelLog.h"
#include "model/ThingsSourceInterface.h"
#include "platform/Clock.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QPointer>

namespace K = ModelKeys;

namespace {
const QString ItemIdent = QStringLiteral("itemIdent");
const QString ItemName = QStringLiteral("itemName");
const QString ItemNotes = QStringLiteral("itemNotes");
} // namespace

AdditionThingsMO::AdditionThingsMO() = default;

// These pairs drive makeSnapshot(): a record's "itemName", for example, is stored as "title". The
// getters and setters look up "title" and "notes" by literal, so renaming either here alone would
// cut them off from the snapshot.
QList<std::pair<QString, QString>> AdditionThingsMO::snapshotKeys()
{
    return { { QStringLiteral("itemIdent"), ItemIdent }, { QStringLiteral("title"), ItemName },
        { QStringLiteral("notes"), ItemNotes }, { QStringLiteral("status"), QStringLiteral("itemStatus") },
        { QStringLiteral("tagNames"), QStringLiteral("itemTagNames") },
        { QStringLiteral("dueDate"), QStringLiteral("itemDueDate") },
        { QStringLiteral("creationDate"), QStringLiteral("itemCreationDate") },
        { QStringLiteral("completionDate"), QStringLiteral("itemCompletionDate") },
        { QStringLiteral("activationDate"), QStringLiteral("itemActivationDate") },
        { QStringLiteral("cancellationDate"), QStringLiteral("itemCancellationDate") },
        { QStringLiteral("projectName"), QStringLiteral("itemProjectName") },
        { QStringLiteral("projectNotes"), QStringLiteral("itemProjectNotes") },
        { QStringLiteral("projectStatus"), QStringLiteral("itemProjectStatus") },
        { QStringLiteral("areaName"), QStringLiteral("itemAreaName") },
        { QStringLiteral("contactName"), QStringLiteral("itemContactName") } };
}

// An empty identifier finds nothing instead of matching additions without one. Defunct additions
// are passed over, so a to-do whose only addition is defunct counts as having none, and
// additionForThingsItem() can make a new one.
AdditionThingsMO *AdditionThingsMO::getAdditionWithItemIdentifier(
    const QString &identifier, ManagedObjectContext *context)
{
    context = contextOrMain(context);
    if (!context || identifier.isEmpty())
        return nullptr;
    FetchRequest request = FetchRequest::forEntity(
        EntityName, Predicate::equal(K::identGlobal, identifier) && Predicate::equal(K::defunct, false));
    request.fetchLimit = 1;
    auto found = context->executeFetchRequest(request);
    if (!found) {
        qCWarning(lcModel) << "to-do additions could not be fetched:" << found.error().description;
        return nullptr;
    }
    return found.value().isEmpty() ? nullptr : qobject_cast<AdditionThingsMO *>(found.value().first());
}

AdditionThingsMO *AdditionThingsMO::additionForThingsItem(
    const QVariantMap &toDoRecord, ManagedObjectContext *context, Creation create)
{
    const QString identifier = toDoRecord.value(ItemIdent).toString();
    if (identifier.isEmpty())
        return nullptr;
    // An addition that already exists is returned as it is; the given record is not put into its
    // cache.
    if (AdditionThingsMO *found = getAdditionWithItemIdentifier(identifier, context))
        return found;
    context = contextOrMain(context);
    if (create != Creation::Create || !context)
        return nullptr;
    auto *addition = context->insertNewObject<AdditionThingsMO>(EntityName);
    if (!addition)
        return nullptr;
    // The record is set without a refresh date, so the first associatedItem() call treats it as
    // stale and asks the source, falling back on this record if the read gives nothing.
    addition->setAssociatedItem(toDoRecord);
    addition->setIdentGlobal(identifier);
    return addition;
}

void AdditionThingsMO::setIdentGlobal(const QString &identifier)
{
    setOptionalString(K::identGlobal, identifier);
}

void AdditionThingsMO::setPersistentDisplayString(const QString &text)
{
    setOptionalString(K::persistentDisplayString, text);
}

std::optional<QVariantMap> AdditionThingsMO::associatedItem()
{
    const QDateTime now = Clock::now();
    // A record stamped at 10:00:00.000 is returned unread up to 10:00:01.999 and read again from
    // 10:00:02.000 on. One without a valid date is stale at once.
    if (m_associatedItem && m_associatedItemRefreshDate.isValid()
        && m_associatedItemRefreshDate.msecsTo(now) < qint64(CacheSeconds * 1000))
        return m_associatedItem;
    // The date is stamped before the read, so that a source that gives nothing is not asked again
    // for another 2 s, and so that the associatedItem() call inside makeSnapshot() finds a fresh
    // cache instead of reading again.
    if (m_associatedItem)
        m_associatedItemRefreshDate = now;
    const std::shared_ptr<ThingsSourceInterface> source = ThingsSourceInterface::shared();
    if (source && !identGlobal().isEmpty()) {
        if (std::optional<QVariantMap> record = source->getItemWithEntryId(identGlobal())) {
            m_associatedItem = std::move(record);
            makeSnapshot();
        }
    }
    return m_associatedItem;
}

void AdditionThingsMO::refreshAssociatedItem(std::function<void()> arrived)
{
    const std::shared_ptr<ThingsSourceInterface> source = ThingsSourceInterface::shared();
    if (!source || identGlobal().isEmpty())
        return;
    // The answer may arrive after this object is deleted; the QPointer is null by then and the
    // lambda returns without touching it.
    QPointer<AdditionThingsMO> self(this);
    source->requestItemWithEntryId(
        identGlobal(), [self, arrived = std::move(arrived)](const std::optional<QVariantMap> &record) {
            if (!self || !record)
                return;
            // Record and date are both set before makeSnapshot(), whose associatedItem() call
            // would otherwise go back to the source. The callback runs last, so it sees the new
            // snapshot.
            self->m_associatedItem = record;
            self->m_associatedItemRefreshDate = Clock::now();
            self->makeSnapshot();
            if (arrived)
                arrived();
        });
}

QString AdditionThingsMO::knownTitle() const
{
    // A cached record decides even when its name is empty; the snapshot and then the display
    // string count only without one.
    if (m_associatedItem)
        return m_associatedItem->value(ItemName).toString();
    const QString shot = snapshot().value(QStringLiteral("title")).toString();
    return shot.isEmpty() ? persistentDisplayString() : shot;
}

QString AdditionThingsMO::knownNotes() const
{
    if (m_associatedItem)
        return m_associatedItem->value(ItemNotes).toString();
    return snapshot().value(QStringLiteral("notes")).toString();
}

QString AdditionThingsMO::title()
{
    if (const std::optional<QVariantMap> record = associatedItem())
        return record->value(ItemName).toString();
    return snapshot().value(QStringLiteral("title")).toString();
}

QString AdditionThingsMO::notes()
{
    if (const std::optional<QVariantMap> record = associatedItem())
        return record->value(ItemNotes).toString();
    return snapshot().value(QStringLiteral("notes")).toString();
}

void AdditionThingsMO::setTitle(const QString &title)
{
    // A cached record is used whatever its age. Only without one is the source read, and a
    // successful associatedItem() leaves m_associatedItem filled for the dereference below.
    if (!m_associatedItem && !associatedItem())
        return;
    m_associatedItem->insert(ItemName, title);
    if (const std::shared_ptr<ThingsSourceInterface> source = ThingsSourceInterface::shared())
        source->updateTitleForItem(*m_associatedItem);
    QVariantMap shot = snapshot();
    // An empty snapshot stays empty, since one holding just the title would pass for a snapshot of
    // the whole to-do.
    if (!shot.isEmpty()) {
        shot.insert(QStringLiteral("title"), title);
        setSnapshot(shot);
    }
    setPersistentDisplayString(title);
}

// Works like setTitle(), except that the display string is left alone because it holds only the
// title.
void AdditionThingsMO::setNotes(const QString &notes)
{
    if (!m_associatedItem && !associatedItem())
        return;
    m_associatedItem->insert(ItemNotes, notes);
    if (const std::shared_ptr<ThingsSourceInterface> source = ThingsSourceInterface::shared())
        source->updateNotesForItem(*m_associatedItem);
    QVariantMap shot = snapshot();
    if (!shot.isEmpty()) {
        shot.insert(QStringLiteral("notes"), notes);
        setSnapshot(shot);
    }
}

QVariantMap AdditionThingsMO::recordForActions()
{
    if (const std::optional<QVariantMap> record = associatedItem())
        return *record;
    // Without a record the identifier alone is passed on, so that the source can still tell which
    // to-do is meant.
    return { { ItemIdent, identGlobal() } };
}

// The to-dos are requested after the completion, so that the request can pick up the change. The
// result is true even when no source is installed.
bool AdditionThingsMO::completeToDo()
{
    const QVariantMap record = recordForActions();
    if (const std::shared_ptr<ThingsSourceInterface> source = ThingsSourceInterface::shared()) {
        source->completeItem(record);
        source->requestToDos();
    }
    return true;
}

bool AdditionThingsMO::showInThings()
{
    const QVariantMap record = recordForActions();
    if (const std::shared_ptr<ThingsSourceInterface> source = ThingsSourceInterface::shared())
        source->showItem(record);
    return true;
}

QString AdditionThingsMO::displayString() const
{
    if (m_associatedItem) {
        const QString name = m_associatedItem->value(ItemName).toString();
        return name.isEmpty() ? tr("To DO") : name;
    }
    // The stored display string goes before the snapshot's title here, the reverse of
    // knownTitle().
    const QString stored = persistentDisplayString();
    return stored.isEmpty() ? snapshot().value(QStringLiteral("title")).toString() : stored;
}

QStringList AdditionThingsMO::menuItemsForAddition() const
{
    return { tr("Complete in Things"), tr("Delete in Things"), tr("Show in Things") };
}

bool AdditionThingsMO::additionMenuActionForTag(int tag)
{
    // The tags count the entries of menuItemsForAddition() from 1, so tag 3 is "Show in Things".
    // Reordering that list means changing these cases too.
    switch (tag) {
    case 1:
        completeToDo();
        break;
    case 2:
        deleteToDo();
        break;
    case 3:
        showInThings();
        break;
    default:
        break;
    }
    return false;
}

// Builds the snapshot anew, so a field the record no longer has disappears from it. With no record
// the earlier snapshot stays and the result is false.
bool AdditionThingsMO::makeSnapshot()
{
    const std::optional<QVariantMap> record = associatedItem();
    if (!record)
        return false;
    QVariantMap shot;
    for (const auto &[snapshotKey, recordKey] : snapshotKeys()) {
        const QVariant value = record->value(recordKey);
        if (value.isValid())
            shot.insert(snapshotKey, value);
    }
    setSnapshot(shot);
    const QString name = record->value(ItemName).toString();
    // A to-do without a name keeps the last name seen as its display string.
    if (!name.isEmpty())
        setPersistentDisplayString(name);
    return true;
}

std::optional<QVariant> AdditionThingsMO::computedValue(const QString &key) const
{
    // Going through displayString() means that reading the title by key does not query the to-do
    // manager.
    if (key == K::title)
        return QVariant(displayString());
    return AdditionMO::computedValue(key);
}
