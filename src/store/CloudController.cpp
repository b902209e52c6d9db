#include "store/CloudController.h"

#include "platform/Clock.h"
#include "platform/FileCoordinator.h"
#include "platform/FolderWatcher.h"
#include "platform/Scheduler.h"
#include "platform/Ubiquity.h"
#include "platform/UserDefaults.h"
#include "platform/WorkerResult.h"
#include "platform/objectstore/AttributeDescription.h"
#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/RelationshipDescription.h"
#include "platform/objectstore/UndoManager.h"
#include "store/AppPaths.h"
#include "store/CoreDataController.h"
#include "store/StoreLog.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

CloudController *s_sharedCloud = nullptr;

CloudController::RecordCoding &defaultRecordCoding()
{
    static CloudController::RecordCoding coding;
    return coding;
}

const QString BuidKey = QStringLiteral("buid");
const QString DefunctKey = QStringLiteral("defunct");
const QString StartMatchingOperation = QStringLiteral("startMatching");
const QString NoticesOperation = QStringLiteral("presentedSubitemDidChange");

// File timestamps come from a coarse kernel clock that may lag the wall clock by a tick, so a
// pass counts as having started a little earlier than it did; a file read twice costs nothing.
constexpr qint64 TimestampAllowanceMs = 1000;
// Buids asked for in one fetch.
constexpr int FetchChunk = 500;
// Changed names a burst of change notices may hold before a pass reads the package instead.
constexpr int MaximumNoticedNames = 10'000;

bool isTruthy(const QVariant &value)
{
    return UserDefaults::toBool(value);
}

} // namespace

CloudController *CloudController::sharedCloudController()
{
    // The program's record sync is switched off and is handed no observed context.
    if (!s_sharedCloud)
        s_sharedCloud = new CloudController(Switch::Off, {});
    return s_sharedCloud;
}

void CloudController::releaseSharedCloudController()
{
    delete std::exchange(s_sharedCloud, nullptr);
}

void CloudController::setDefaultRecordCoding(RecordCoding coding)
{
    defaultRecordCoding() = std::move(coding);
}

const QHash<QString, QString> &CloudController::supportedEntitys()
{
    static const QHash<QString, QString> entities = [] {
        QHash<QString, QString> table;
        for (int i = 0; i < SyncPackage::Entities.size(); ++i)
            table.insert(SyncPackage::extensionForEntity(i), SyncPackage::Entities.at(i));
        return table;
    }();
    return entities;
}

CloudController::CloudController(Switch sync, Services services, QObject *parent)
    : QObject(parent)
    , m_switch(sync)
    , m_store(services.store)
    , m_defaults(services.defaults)
    , m_coding(std::move(services.coding))
    , m_containerLookup(std::move(services.containerLookup))
{
    m_operationQueue.setMaxThreadCount(1);
    const QString folder = services.applicationFilesDirectory.isEmpty() ? AppPaths::applicationFilesDirectory()
                                                                        : services.applicationFilesDirectory;
    m_files = std::make_shared<SyncPackageFiles>(folder + u'/' + SyncLedger::LedgerFileName, services.limits);

    // The look-up may block (a mounted folder), so it runs off the main thread; its answer is
    // taken on the main thread.
    std::function<QString()> lookup = m_containerLookup ? m_containerLookup : &Ubiquity::defaultContainerFolder;
    m_lookingUp = true;
    deliverWorkerResult(QtConcurrent::run(std::move(lookup)), this, [this](const QString &container) {
        m_lookingUp = false;
        setUbiquityContainer(container.isEmpty() ? QUrl() : QUrl::fromLocalFile(container));
        checkIdle();
    });
}

CloudController::~CloudController()
{
    Scheduler::shared()->cancelAll(this);
    m_files->cancel();
    m_operationQueue.waitForDone();
}

CoreDataController *CloudController::store() const
{
    return m_store ? m_store : CoreDataController::sharedCoreDataController();
}

UserDefaults *CloudController::defaults() const
{
    return m_defaults ? m_defaults : UserDefaults::standardUserDefaults();
}

FolderWatcher *CloudController::watcher()
{
    if (!m_watcher) {
        m_watcher = new FolderWatcher(this);
        connect(m_watcher, &FolderWatcher::entriesChanged, this,
            [this](const QString &, const QStringList &names) { presentedSubitemsDidChange(names); });
        // Names lost with the notices: a pass reads what changed.
        connect(m_watcher, &FolderWatcher::eventsLost, this, [this] {
            if (syncEnabeled())
                validateIntern();
        });
    }
    return m_watcher;
}

void CloudController::setUbiquityContainer(const QUrl &container)
{
    if (container == m_ubiquityContainer)
        return;
    m_ubiquityContainer = container;
    coreDataCloudChanges();
}

void CloudController::setObservedContext(ManagedObjectContext *context)
{
    if (context == m_observedContext)
        return;
    m_observedContext = context;
    coreDataCloudChanges();
}

void CloudController::applicationDidBecomeActive()
{
    // There is no identity-changed notice on this system; the token is taken whenever the
    // program becomes active.
    m_ubiquityToken = Ubiquity::identityToken();
}

template <typename Work, typename Handler> void CloudController::runFileWork(Work work, Handler handler)
{
    ++m_steps;
    const quint64 generation = m_generation;
    deliverWorkerResult(QtConcurrent::run(&m_operationQueue, std::move(work)), this,
        [this, generation, handler = std::move(handler)](const auto &result) mutable {
            if (generation == m_generation)
                handler(result);
            stepDone();
        });
}

void CloudController::performOnObserved(std::function<void()> work)
{
    if (!m_observedContext)
        return;
    ++m_steps;
    const quint64 generation = m_generation;
    m_observedContext->perform([self = QPointer(this), generation, work = std::move(work)] {
        if (!self)
            return;
        if (generation == self->m_generation && self->m_observedContext)
            work();
        self->stepDone();
    });
}

void CloudController::stepDone()
{
    --m_steps;
    checkIdle();
}

bool CloudController::isIdle() const
{
    const Scheduler *scheduler = Scheduler::shared();
    return !m_lookingUp && m_steps == 0 && !m_pass && m_noticed.isEmpty()
        && !scheduler->isArmed(this, StartMatchingOperation) && !scheduler->isArmed(this, NoticesOperation);
}

void CloudController::checkIdle()
{
    if (isIdle())
        Q_EMIT becameIdle();
}

void CloudController::clearPackage()
{
    if (m_watcher)
        m_watcher->setFolders({});
    if (m_packageURL.isEmpty())
        return;
    m_packageURL.clear();
    Q_EMIT packageURLChanged(m_packageURL);
}

void CloudController::coreDataCloudChanges()
{
    // Work queued for an earlier set-up is dropped when it comes back.
    ++m_generation;
    m_pass.reset();
    m_passAgain = false;
    m_exportAfterPass = false;
    m_noticed.clear();
    Scheduler::shared()->cancel(this, NoticesOperation);
    clearPackage();
    if (!syncEnabeled() || !m_observedContext || !m_ubiquityContainer.isLocalFile()) {
        checkIdle();
        return;
    }
    const bool storeExisted = store()->storeExisted();
    const auto age = storeExisted ? SyncPackageFiles::StoreAge::Existed : SyncPackageFiles::StoreAge::New;
    runFileWork([files = m_files, container = m_ubiquityContainer.toLocalFile(),
                    age] { return files->preparePackage(container, age); },
        [this, storeExisted](
            const Result<SyncPackageFiles::Package> &package) { handlePackage(package, storeExisted); });
}

void CloudController::handlePackage(const Result<SyncPackageFiles::Package> &package, bool storeExisted)
{
    if (!package) {
        qCWarning(lcStore) << "the record sync has no package:" << package.error().description
                           << package.error().failureReason;
        return;
    }
    m_packageURL = QUrl::fromLocalFile(package->path);
    if (package->created)
        m_initialRequest = true;
    watcher()->setFolders({ package->path });
    Q_EMIT packageURLChanged(m_packageURL);
    if (!storeExisted)
        defaults()->removeObjectForKey(LastValidationKey); // unset reads as the distant past
    if (!m_initialRequest) {
        // This computer joins a package others filled: after taking in their records it writes
        // its own, which no other computer has yet.
        m_exportAfterPass = storeExisted && package->ledgerWasEmpty;
        validateIntern();
    } else if (storeExisted) {
        validateExtern();
    }
    if (!m_entitysToSync.isEmpty())
        startMatching();
}

void CloudController::matchUpdatePagageForEntity(ManagedObject *object)
{
    if (!object)
        return;
    ManagedObjectContext *context = object->managedObjectContext();
    if (!syncEnabeled()) {
        if (context)
            store()->saveChangesInContext(context);
        return;
    }
    if (object->entity() && SyncPackage::Entities.contains(object->entity()->name()))
        m_entitysToSync.insert(object->objectID());
    // Every hand-over is also a save, in the observed context too: the model relies on it.
    if (context)
        store()->saveChangesInContext(context);
    Scheduler::shared()->rearm(this, StartMatchingOperation, {}, ExportDelaySeconds, [this] { startMatching(); });
}

void CloudController::startMatching()
{
    Scheduler::shared()->cancel(this, StartMatchingOperation);
    // Without a package the records wait for one.
    if (m_entitysToSync.isEmpty() || m_packageURL.isEmpty() || !m_observedContext) {
        checkIdle();
        return;
    }
    QList<ManagedObjectID> ids(m_entitysToSync.cbegin(), m_entitysToSync.cend());
    m_entitysToSync.clear();
    exportBatches(std::move(ids));
}

void CloudController::exportBatches(QList<ManagedObjectID> ids)
{
    // A batch a turn of the main loop: the records are read on the observed context's queue,
    // in that context, whichever context handed them over.
    performOnObserved([this, ids = std::move(ids)] {
        QList<ManagedObject *> records;
        records.reserve(std::min<qsizetype>(ids.size(), BatchSize));
        for (const ManagedObjectID &id : ids.mid(0, BatchSize)) {
            ManagedObject *record = m_observedContext->objectWithID(id);
            if (record && !record->isDeleted())
                records.append(record);
        }
        matchUpdatePagageItems(records);
        if (ids.size() > BatchSize)
            exportBatches(ids.mid(BatchSize));
    });
}

void CloudController::exportEntityPage(int entity, const QString &afterBuid)
{
    performOnObserved([this, entity, afterBuid] {
        if (entity >= SyncPackage::Entities.size()) {
            saveObservedContext();
            // After the writes queued before it.
            runFileWork([] { return true; }, [this](bool) { Q_EMIT fullExportFinished(); });
            return;
        }
        // A page a turn of the main loop, in buid order, so that a million work-times keep
        // the window answering.
        const QList<ManagedObject *> page
            = allItemsWithEntityName(SyncPackage::Entities.at(entity), afterBuid, BatchSize);
        matchUpdatePagageItems(page);
        if (page.size() == BatchSize)
            exportEntityPage(entity, page.last()->value(BuidKey).toString());
        else
            exportEntityPage(entity + 1, {});
    });
}

void CloudController::matchUpdatePagageItems(const QList<ManagedObject *> &records)
{
    if (records.isEmpty())
        return;
    const RecordCoding &coding = m_coding.dictForEntity ? m_coding : defaultRecordCoding();
    if (!coding.dictForEntity) {
        qCWarning(lcStore) << "the record sync cannot write records: no record coding is installed";
        return;
    }
    QList<SyncPackageFiles::WriteItem> items;
    QList<ManagedObjectID> ids;
    for (ManagedObject *record : records) {
        const int entity = record->entity() ? int(SyncPackage::Entities.indexOf(record->entity()->name())) : -1;
        const QString buid = record->value(BuidKey).toString();
        if (entity < 0 || buid.isEmpty())
            continue;
        if (m_packageURL.isEmpty()) {
            m_entitysToSync.insert(record->objectID());
            continue;
        }
        items.append({ buid, entity, coding.dictForEntity(record), isTruthy(record->value(DefunctKey)),
            coding.syncedKeys ? coding.syncedKeys(record->entity()) : QStringList() });
        ids.append(record->objectID());
    }
    if (items.isEmpty())
        return;
    runFileWork([files = m_files, items = std::move(items)] { return files->write(items); },
        [this, ids](const SyncPackageFiles::WriteOutcome &outcome) { handleWritten(ids, outcome); });
}

void CloudController::handleWritten(const QList<ManagedObjectID> &ids, const SyncPackageFiles::WriteOutcome &outcome)
{
    if (!outcome.written.isEmpty())
        Q_EMIT recordFilesWritten(outcome.written);
    for (int index : outcome.failed)
        m_entitysToSync.insert(ids.at(index));
    if (outcome.packageGone) {
        // Until the next set-up finds or makes a package, the records wait.
        qCWarning(lcStore) << "the record sync's package has gone; the sync waits for the next set-up";
        ++m_generation;
        m_pass.reset();
        clearPackage();
        return;
    }
    if (!outcome.failed.isEmpty())
        Scheduler::shared()->rearm(this, StartMatchingOperation, {}, RetryDelaySeconds, [this] { startMatching(); });
}

void CloudController::validateIntern()
{
    if (m_packageURL.isEmpty() || !m_observedContext)
        return;
    if (m_pass) {
        m_passAgain = true;
        return;
    }
    const QDateTime now = Clock::now();
    QDateTime last = defaults()->dateForKey(LastValidationKey);
    // A last pass after now means the clock was put back: every file is read again.
    if (last.isValid() && last > now)
        last = QDateTime();
    m_pass = ImportPass {};
    m_pass->startedAt = now.addMSecs(-TimestampAllowanceMs);
    runFileWork([files = m_files, last] { return files->list(last); },
        [this](const SyncPackageFiles::Listing &listing) { handleListing(listing); });
}

void CloudController::handleListing(const SyncPackageFiles::Listing &listing)
{
    if (!m_pass)
        return;
    m_pass->complete = listing.complete;
    m_pass->toRead = listing.toRead;
    QList<QStringList> gone(SyncPackage::Entities.size());
    for (const SyncPackage::FileName &name : listing.gone)
        gone[name.entity].append(name.buid());
    for (int entity = 0; entity < gone.size(); ++entity) {
        for (qsizetype start = 0; start < gone.at(entity).size(); start += BatchSize)
            m_pass->gone.append({ entity, gone.at(entity).mid(start, BatchSize) });
    }
    readNextBatch();
}

void CloudController::readNextBatch()
{
    if (!m_pass)
        return;
    if (!m_pass->gone.isEmpty()) {
        performOnObserved([this, gone = m_pass->gone.takeFirst()] {
            matchDeletedRecordsNamed(SyncPackage::Entities.at(gone.first), gone.second);
            saveObservedContext();
            readNextBatch();
        });
        return;
    }
    if (m_pass->next >= m_pass->toRead.size()) {
        finishPass();
        return;
    }
    QList<SyncPackageFiles::Item> batch = m_pass->toRead.mid(m_pass->next, BatchSize);
    m_pass->next += int(batch.size());
    runFileWork([files = m_files, batch = std::move(batch)] { return files->read(batch); },
        [this](const QList<SyncPackageFiles::ReadItem> &read) {
            performOnObserved([this, read] {
                if (!m_pass)
                    return;
                for (const SyncPackageFiles::ReadItem &item : read) {
                    // Files that could not be looked at are read by a later pass.
                    if (item.outcome == SyncPackageFiles::Outcome::Unavailable)
                        m_pass->complete = false;
                }
                applyRead(read);
                // Saved a batch at a time: a context's fetches look through its unsaved
                // records, which would make a large pass slower with every batch.
                saveObservedContext();
                readNextBatch();
            });
        });
}

void CloudController::finishPass()
{
    saveObservedContext();
    if (m_pass->complete)
        defaults()->setObject(m_pass->startedAt, LastValidationKey);
    m_pass.reset();
    Q_EMIT importPassFinished();
    if (std::exchange(m_exportAfterPass, false))
        validateExtern();
    if (std::exchange(m_passAgain, false))
        validateIntern();
}

void CloudController::applyRead(const QList<SyncPackageFiles::ReadItem> &items)
{
    // In runs of one entity, as they came.
    for (qsizetype start = 0; start < items.size();) {
        qsizetype end = start + 1;
        while (end < items.size() && items.at(end).entity == items.at(start).entity)
            ++end;
        matchUpdateRecordsNamed(SyncPackage::Entities.value(items.at(start).entity), items.mid(start, end - start));
        start = end;
    }
}

void CloudController::validateExtern()
{
    if (m_packageURL.isEmpty() || !m_observedContext)
        return;
    exportEntityPage(0, {});
}

void CloudController::matchUpdateRecordsNamed(const QString &entityName, const QList<SyncPackageFiles::ReadItem> &items)
{
    if (!m_observedContext || entityName.isEmpty())
        return;
    const RecordCoding &coding = m_coding.updateWithDict ? m_coding : defaultRecordCoding();
    if (!coding.updateWithDict) {
        qCWarning(lcStore) << "the record sync cannot read records: no record coding is installed";
        return;
    }
    QStringList buids;
    for (const SyncPackageFiles::ReadItem &item : items) {
        if (item.outcome == SyncPackageFiles::Outcome::Read)
            buids.append(item.buid);
    }
    if (buids.isEmpty())
        return;
    // A soft-deleted record is found too: a file that comes back revives its record rather
    // than making a second record with the same buid.
    QHash<QString, ManagedObject *> records = recordsByBuid(entityName, buids, false);
    // What another computer sent is not the user's edit: undo does not take it back.
    const UndoManager::Scope aside(m_observedContext, UndoManager::Scope::Kind::Aside);
    for (const SyncPackageFiles::ReadItem &item : items) {
        // A file listed and gone before it could be read is not yet here, as one still being
        // downloaded: a sync tool that replaces a file by unlinking it and making it anew leaves
        // such a gap. Only a complete listing tells that a record's file went (the ledger).
        if (item.outcome != SyncPackageFiles::Outcome::Read)
            continue;
        ManagedObject *record = records.value(item.buid);
        if (!record) {
            if (isTruthy(item.dict.value(DefunctKey)))
                continue;
            record = m_observedContext->insertNewObject(entityName);
            if (!record)
                continue;
            record->setValue(BuidKey, item.buid);
            records.insert(item.buid, record);
        } else {
            clearAbsentKeys(record, item.dict);
        }
        coding.updateWithDict(record, item.dict);
    }
}

void CloudController::clearAbsentKeys(ManagedObject *record, const QVariantMap &dict) const
{
    // A dictionary leaves out the values that are none: a synced key missing from the file is
    // a value the other computer cleared.
    const RecordCoding &coding = m_coding.syncedKeys ? m_coding : defaultRecordCoding();
    const EntityDescription *entity = record->entity();
    if (!coding.syncedKeys || !entity)
        return;
    for (const QString &key : coding.syncedKeys(entity)) {
        if (key == BuidKey || dict.contains(key))
            continue;
        if (const AttributeDescription *attribute = entity->attribute(key)) {
            // Numbers and truth values are always written; only values that can be none are cleared.
            const bool nullable = attribute->type == AttributeType::String || attribute->type == AttributeType::Date
                || attribute->type == AttributeType::Binary || attribute->type == AttributeType::Transformable;
            if (attribute->optional && nullable && record->value(key).isValid())
                record->setValue(key, QVariant());
        } else if (const RelationshipDescription *relationship = entity->relationship(key)) {
            if (!relationship->isToMany() && record->toOne(key))
                record->setToOne(key, nullptr);
        }
    }
}

void CloudController::matchDeletedRecordsNamed(const QString &entityName, const QStringList &buids)
{
    // Only files this computer knew in the package count as gone (see SyncLedger): a record
    // that was never exported is not among `buids`.
    const UndoManager::Scope aside(m_observedContext, UndoManager::Scope::Kind::Aside);
    const QHash<QString, ManagedObject *> records = getItemDictForNamed(entityName, buids);
    for (ManagedObject *record : records)
        record->setValue(DefunctKey, true);
}

QHash<QString, ManagedObject *> CloudController::getItemDictForNamed(
    const QString &entityName, const QStringList &buids)
{
    return recordsByBuid(entityName, buids, true);
}

QHash<QString, ManagedObject *> CloudController::recordsByBuid(
    const QString &entityName, const QStringList &buids, bool liveOnly)
{
    QHash<QString, ManagedObject *> records;
    if (!m_observedContext)
        return records;
    for (qsizetype start = 0; start < buids.size(); start += FetchChunk) {
        const QStringList chunk = buids.mid(start, FetchChunk);
        Predicate predicate = Predicate::in(BuidKey, QVariantList(chunk.cbegin(), chunk.cend()));
        if (liveOnly)
            predicate = Predicate::andPredicate({ predicate, Predicate::equal(DefunctKey, false) });
        const auto found = m_observedContext->executeFetchRequest(FetchRequest::forEntity(entityName, predicate));
        if (!found) {
            qCWarning(lcStore) << "the record sync's look-up failed for" << entityName << found.error().nativeCode;
            continue;
        }
        for (ManagedObject *record : found.value()) {
            const QString buid = record->value(BuidKey).toString();
            ManagedObject *held = records.value(buid);
            // Two records with one buid: the live one is the record.
            if (!held || (isTruthy(held->value(DefunctKey)) && !isTruthy(record->value(DefunctKey))))
                records.insert(buid, record);
        }
    }
    return records;
}

QList<ManagedObject *> CloudController::allItemsWithEntityName(
    const QString &entityName, const QString &afterBuid, int limit)
{
    if (!m_observedContext)
        return {};
    Predicate predicate = Predicate::equal(DefunctKey, false);
    // A page holds only records with a buid: those without one get no file, and a page of them
    // would leave the next page to start from the beginning again.
    if (limit > 0 || !afterBuid.isEmpty()) {
        predicate = Predicate::andPredicate(
            { predicate, Predicate::compare(BuidKey, Predicate::Operator::Greater, afterBuid) });
    }
    FetchRequest request = FetchRequest::forEntity(entityName, predicate, { { BuidKey, SortOrder::Ascending } });
    request.fetchLimit = limit;
    const auto found = m_observedContext->executeFetchRequest(request);
    if (!found) {
        qCWarning(lcStore) << "the record sync's fetch failed for" << entityName << found.error().nativeCode;
        return {};
    }
    return found.value();
}

void CloudController::saveObservedContext()
{
    if (m_observedContext)
        store()->saveChangesInContext(m_observedContext);
}

void CloudController::presentedSubitemsDidChange(const QStringList &names)
{
    if (!syncEnabeled() || m_packageURL.isEmpty())
        return;
    bool any = false;
    for (const QString &name : names) {
        // Taking the lock is no change.
        if (name == FileCoordinator::LockFileName)
            continue;
        m_noticed.insert(name);
        any = true;
    }
    if (!any)
        return;
    if (m_noticed.size() > MaximumNoticedNames) {
        // A flood of changes (a whole package coming in) is read by one pass instead.
        m_noticed.clear();
        Scheduler::shared()->cancel(this, NoticesOperation);
        validateIntern();
        return;
    }
    Scheduler::shared()->rearm(this, NoticesOperation, {}, NoticeDelaySeconds, [this] { handleNotices(); });
}

void CloudController::handleNotices()
{
    const QStringList names(m_noticed.cbegin(), m_noticed.cend());
    m_noticed.clear();
    runFileWork(
        [files = m_files, names] {
            const QList<SyncPackageFiles::Item> items = files->noticedItems(names);
            return files->read(items);
        },
        [this](const QList<SyncPackageFiles::ReadItem> &read) {
            QList<SyncPackageFiles::ReadItem> changed;
            QStringList imported;
            for (const SyncPackageFiles::ReadItem &item : read) {
                // A file that went is left to the next pass; one still being written, to the
                // notice of its completion.
                if (item.outcome == SyncPackageFiles::Outcome::Read) {
                    changed.append(item);
                    imported.append(item.buid + u'.' + SyncPackage::extensionForEntity(item.entity));
                }
            }
            if (changed.isEmpty()) {
                Q_EMIT changeNoticeHandled({});
                return;
            }
            // A batch a turn of the main loop, as in a pass.
            for (qsizetype start = 0; start < changed.size(); start += BatchSize) {
                const bool last = start + BatchSize >= changed.size();
                performOnObserved([this, batch = changed.mid(start, BatchSize), imported, last] {
                    applyRead(batch);
                    saveObservedContext();
                    if (last)
                        Q_EMIT changeNoticeHandled(imported);
                });
            }
        });
    checkIdle();
}
