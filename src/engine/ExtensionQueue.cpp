#include "engine/ExtensionQueue.h"

#include "engine/EngineLog.h"
#include "extensions/Extension.h"
#include "model/ModelKeys.h"
#include "model/TimeRecordMO.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/ErrorPresenter.h"
#include "platform/PropertyList.h"
#include "platform/QuitRequest.h"
#include "platform/Scheduler.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/CoreDataController.h"
#include "store/ManagedObjectExtended.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace {
const QString kPublishOperation = QStringLiteral("publish");
const QString kRetryOperation = QStringLiteral("publishRetry");
const QString kWriteLimitOperation = QStringLiteral("publishWriteLimit");
const QString kNextOperation = QStringLiteral("publishNext");
const QString kTellFailuresOperation = QStringLiteral("tellFailures");

// The key of the work-time an entry reports.
QString timeRecordKey(const ExtensionPublishEntry &entry)
{
    return entry.timeRecordBuid.isEmpty() ? entry.timeRecordID : entry.timeRecordBuid;
}
} // namespace

ExtensionQueue::ExtensionQueue(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
{
}

ManagedObjectContext *ExtensionQueue::context() const
{
    if (m_context)
        return m_context;
    return CoreDataController::sharedCoreDataController()->mainQueueContext();
}

void ExtensionQueue::load()
{
    m_entries.clear();
    const QFileInfo info(m_filePath);
    if (!info.exists() && !info.isSymLink())
        return;
    auto setAside = [this](const QString &reason) {
        qCWarning(lcEngine) << "extension queue file not applied:" << reason;
        const Result<QString> moved = AtomicFile::moveAside(m_filePath, reason);
        if (!moved)
            qCWarning(lcEngine) << "extension queue file not moved aside:" << moved.error().displayText();
        tellUser(reason);
    };
    // Only a regular file is read: a pipe or a device would never end, or block the launch.
    if (!info.isFile() || info.isSymLink()) {
        setAside(QStringLiteral("not a regular file"));
        return;
    }
    const Result<QByteArray> data = AtomicFile::readRegularFile(m_filePath, MaximumFileBytes);
    if (!data) {
        setAside(data.error().displayText());
        return;
    }
    const Result<QVariant> plist = PropertyList::fromData(*data);
    if (!plist) {
        setAside(plist.error().displayText());
        return;
    }
    if (plist->typeId() != QMetaType::QVariantList) {
        setAside(QStringLiteral("not a list"));
        return;
    }
    // An entry that cannot be read is set aside alone; the readable ones stay queued.
    QVariantList unreadable;
    const QVariantList list = plist->toList();
    for (const QVariant &item : list) {
        std::optional<ExtensionPublishEntry> entry;
        if (item.typeId() == QMetaType::QVariantMap)
            entry = ExtensionPublishEntry::fromDictionary(item.toMap());
        if (!entry) {
            unreadable.append(item);
            continue;
        }
        number(*entry);
        m_entries.append(std::make_shared<ExtensionPublishEntry>(std::move(*entry)));
    }
    qCDebug(lcEngine) << "extension queue read:" << m_entries.size() << "entries";
    if (unreadable.isEmpty())
        return;
    const QString reason = QStringLiteral("%1 unreadable entries").arg(unreadable.size());
    qCWarning(lcEngine) << "extension queue:" << reason << "set aside";
    const Result<QByteArray> asideData = PropertyList::toXml(unreadable);
    const Result<void> kept = asideData ? AtomicFile::write(AtomicFile::asidePath(m_filePath), *asideData,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                                        : Result<void>(asideData.error());
    if (!kept) {
        // The unreadable entries cannot be kept apart: the whole file is kept instead.
        qCWarning(lcEngine) << "unreadable queue entries not kept apart:" << kept.error().displayText();
        const Result<QString> moved = AtomicFile::moveAside(m_filePath, reason);
        if (!moved)
            qCWarning(lcEngine) << "extension queue file not moved aside:" << moved.error().displayText();
    }
    (void)writeFile();
    tellUser(reason);
}

void ExtensionQueue::tellUser(const QString &reason)
{
    ErrorPresenter::shared()->notifyError(
        Error::make(ErrorDomain::File, 3, tr("Some pending reports to extensions could not be read."),
            tr("They were set aside next to the file “%1” and will not be written. (%2)")
                .arg(QFileInfo(m_filePath).fileName(), reason)));
}

ExtensionQueue::Lookup ExtensionQueue::attachTimeRecord(ExtensionPublishEntry &entry)
{
    if (entry.timeRecord)
        return Lookup::Found;
    ManagedObjectContext *ctx = context();
    if (!ctx)
        return Lookup::Unknown;
    if (!entry.timeRecordBuid.isEmpty()) {
        const Result<QList<ManagedObject *>> found = ctx->executeFetchRequest(
            FetchRequest::forEntity(TimeRecordMO::EntityName, Predicate::equal(ModelKeys::buid, entry.timeRecordBuid)));
        if (!found)
            return Lookup::Unknown;
        if (!found->isEmpty()) {
            entry.timeRecord = qobject_cast<TimeRecordMO *>(found->first());
            return entry.timeRecord ? Lookup::Found : Lookup::Unknown;
        }
        return Lookup::Gone;
    }
    // Entries written before work-times were named by identity carry the object URI only.
    if (TimeRecordMO *record = TimeRecordMO::timeRecordForRepresentationString(entry.timeRecordID)) {
        const Result<ManagedObject *> existing = ctx->existingObjectWithID(record->objectID());
        if (!existing)
            return Lookup::Gone;
        entry.timeRecord = record;
        entry.timeRecordBuid = record->buid();
        return Lookup::Found;
    }
    return Lookup::Unknown;
}

ExtensionQueue::Lookup ExtensionQueue::attachExtension(ExtensionPublishEntry &entry)
{
    if (entry.extension)
        return Lookup::Found;
    if (m_directory.find) {
        if (Extension *extension = m_directory.find(entry.extensionID)) {
            entry.extension = extension;
            return Lookup::Found;
        }
    }
    if (m_directory.exists && !m_directory.exists(entry.extensionID))
        return Lookup::Gone;
    return Lookup::Unknown;
}

void ExtensionQueue::reattach()
{
    bool changed = false;
    const QList<EntryPointer> entries = m_entries;
    for (const EntryPointer &entry : entries) {
        entry->processing = false;
        if (attachExtension(*entry) == Lookup::Gone || attachTimeRecord(*entry) == Lookup::Gone) {
            qCDebug(lcEngine) << "queued report dropped: its extension or work-time is gone";
            m_entries.removeOne(entry);
            changed = true;
        }
    }
    if (changed)
        (void)writeFile();
    updateFailures();
}

void ExtensionQueue::publishStartForTimeRecord(TimeRecordMO *record, const QList<Extension *> &extensions)
{
    QList<Extension *> writers;
    for (Extension *extension : extensions) {
        if (extension->lifeReporting() && extension->writeOnStart())
            writers.append(extension);
    }
    append(record, ExtensionPublishMode::Start, writers);
}

void ExtensionQueue::publishStopForTimeRecord(TimeRecordMO *record, const QList<Extension *> &extensions)
{
    QList<Extension *> writers;
    for (Extension *extension : extensions) {
        if (extension->lifeReporting())
            writers.append(extension);
    }
    append(record, ExtensionPublishMode::Stop, writers);
}

void ExtensionQueue::append(TimeRecordMO *record, ExtensionPublishMode mode, const QList<Extension *> &extensions)
{
    if (!record || extensions.isEmpty())
        return;
    for (Extension *extension : extensions) {
        auto entry = std::make_shared<ExtensionPublishEntry>();
        entry->extension = extension;
        entry->extensionID = extension->internalUUID();
        entry->timestamp = Clock::now();
        entry->mode = mode;
        entry->timeRecord = record;
        entry->timeRecordID = record->representationString();
        entry->timeRecordBuid = record->buid();
        number(*entry);
        m_entries.append(entry);
    }
    (void)writeFile();
    const double delay = mode == ExtensionPublishMode::Start ? StartPublishDelaySeconds : StopPublishDelaySeconds;
    Scheduler::shared()->rearm(this, kPublishOperation, {}, delay, [this] { publish(); });
}

void ExtensionQueue::armPublish(double delaySeconds)
{
    Scheduler::shared()->arm(this, kPublishOperation, {}, delaySeconds, [this] { publish(); });
}

void ExtensionQueue::cancelPublish()
{
    Scheduler::shared()->cancel(this, kPublishOperation);
}

bool ExtensionQueue::isPublishArmed() const
{
    return Scheduler::shared()->isArmed(this, kPublishOperation) || Scheduler::shared()->isArmed(this, kRetryOperation);
}

double ExtensionQueue::secondsUntilPublish() const
{
    const double first = Scheduler::shared()->secondsUntil(this, kPublishOperation);
    const double retry = Scheduler::shared()->secondsUntil(this, kRetryOperation);
    if (first < 0)
        return retry;
    return retry < 0 ? first : std::min(first, retry);
}

bool ExtensionQueue::waitsForEarlier(const ExtensionPublishEntry &entry) const
{
    const bool oneAtATime = entry.extension && entry.extension->writesOneAtATime();
    const QString key = timeRecordKey(entry);
    for (const EntryPointer &earlier : m_entries) {
        if (earlier.get() == &entry)
            return false;
        if (earlier->extensionID != entry.extensionID)
            continue;
        // A stop is never written before its start; a kind that takes one report at a time
        // gets the next after the answer to the one before.
        if (timeRecordKey(*earlier) == key || (oneAtATime && earlier->processing))
            return true;
    }
    return false;
}

void ExtensionQueue::publish()
{
    // Asked to quit: the rest waits for the next launch.
    if (QuitRequest::isSet())
        return;
    const QDateTime now = Clock::now();
    bool retry = false;
    bool changed = false;
    bool wrote = false;
    const quint64 pass = ++m_pass;
    m_entriesWaiting = false;
    const QList<EntryPointer> entries = m_entries;
    for (const EntryPointer &entry : entries) {
        if (QuitRequest::isSet()) {
            qCInfo(lcEngine) << "publishing ended early: the program quits";
            break;
        }
        // Written and gone while this pass ran.
        if (!m_entries.contains(entry))
            continue;
        if (entry->processing) {
            if (entry->processingSince.secsTo(now) < WriteTimeLimitSeconds)
                continue;
            qCWarning(lcEngine) << "extension" << entry->extensionID << "did not answer; its report is tried again";
            entry->processing = false;
        }
        const Lookup extension = attachExtension(*entry);
        const Lookup record = extension == Lookup::Gone ? Lookup::Unknown : attachTimeRecord(*entry);
        if (extension == Lookup::Gone || record == Lookup::Gone) {
            m_entries.removeOne(entry);
            changed = true;
            continue;
        }
        if (extension != Lookup::Found || record != Lookup::Found)
            continue;
        TimeRecordMO *timeRecord = entry->timeRecord;
        if (timeRecord->defunct() || timeRecord->isDeleted()) {
            m_entries.removeOne(entry);
            changed = true;
            continue;
        }
        // The report waits for the place look-up, but not for ever.
        if (timeRecord->refreshInformation() && entry->timestamp.secsTo(now) < PlaceLookupLimitSeconds) {
            retry = true;
            continue;
        }
        if (waitsForEarlier(*entry)) {
            m_entriesWaiting = true;
            continue;
        }
        entry->processing = true;
        entry->processingSince = now;
        entry->pass = pass;
        wrote = true;
        const quint64 attempt = m_nextAttempt++;
        entry->attempt = attempt;
        QPointer<ExtensionQueue> guard(this);
        std::weak_ptr<ExtensionPublishEntry> weakEntry = entry;
        entry->recordProgress = [guard, weakEntry](const QVariantMap &progress) -> Result<void> {
            const EntryPointer held = weakEntry.lock();
            if (!guard || !held)
                return Error::make(ErrorDomain::File, 0, tr("The report is no longer queued."));
            const QVariantMap before = std::exchange(held->progress, progress);
            const Result<void> written = guard->writeFile();
            // Progress the file does not hold is none: after a crash it could not be told.
            if (!written)
                held->progress = before;
            return written;
        };
        entry->reportError = [guard, weakEntry](const QString &error) {
            const EntryPointer held = weakEntry.lock();
            if (!guard || !held || held->error == error)
                return;
            // Told once per report that starts failing, not at every try: the first of a pass at
            // once (before the error is stored, so that a crash cannot leave it untold), those
            // that follow in one notice after it.
            if (held->error.isEmpty() && !error.isEmpty()) {
                guard->m_newFailures.append({ held->extension ? held->extension->extensionTitle() : QString(),
                    held->timeRecord ? held->timeRecord->title() : QString(), error });
                if (guard->m_passTold != guard->m_pass) {
                    guard->m_passTold = guard->m_pass;
                    guard->tellFailures();
                } else {
                    Scheduler::shared()->rearm(
                        guard.data(), kTellFailuresOperation, {}, 0, [guard] { if (guard) guard->tellFailures(); });
                }
            }
            held->error = error;
            (void)guard->writeFile();
            guard->updateFailures();
        };
        auto answered = std::make_shared<bool>(false);
        const UndoManager::Scope aside(timeRecord->managedObjectContext(), UndoManager::Scope::Kind::Aside);
        entry->extension->writeCounterItem(
            timeRecord, *entry, Extension::WriteMode::Background, [guard, entry, attempt, answered](bool success) {
                if (!guard || *answered)
                    return;
                *answered = true;
                if (QThread::currentThread() == guard->thread()) {
                    guard->complete(entry, attempt, success);
                    return;
                }
                QMetaObject::invokeMethod(
                    guard.data(),
                    [guard, entry, attempt, success] {
                        if (guard)
                            guard->complete(entry, attempt, success);
                    },
                    Qt::QueuedConnection);
            });
    }
    if (changed)
        (void)writeFile();
    // A write that never answers is found by the run after its time limit.
    Scheduler *scheduler = Scheduler::shared();
    if (wrote && !scheduler->isArmed(this, kWriteLimitOperation))
        scheduler->arm(this, kWriteLimitOperation, {}, WriteTimeLimitSeconds, [this] { publish(); });
    // One pending retry at most, however many runs asked for one.
    if (retry && !scheduler->isArmed(this, kRetryOperation))
        scheduler->arm(this, kRetryOperation, {}, RetryDelaySeconds, [this] { publish(); });
}

void ExtensionQueue::complete(const EntryPointer &entry, quint64 attempt, bool success)
{
    if (!m_entries.contains(entry))
        return;
    if (!success) {
        // The answer of an abandoned write does not touch the write now running.
        if (entry->attempt == attempt)
            entry->processing = false;
        return;
    }
    // What a report writes into the store (the billed date, the link to the item written) is
    // the engine's, not an edit that undo takes back.
    const UndoManager::Scope aside(
        entry->timeRecord ? entry->timeRecord->managedObjectContext() : nullptr, UndoManager::Scope::Kind::Aside);
    // An entry dropped because its extension no longer reports live wrote nothing to bill.
    if (entry->mode == ExtensionPublishMode::Stop && entry->extension && entry->extension->flagAsBilled()
        && entry->extension->lifeReporting() && entry->timeRecord) {
        entry->timeRecord->setBilled(Clock::now());
        ManagedObjectExtended::sync(entry->timeRecord);
    }
    // What the write recorded in the store (a link to the line written) is saved before the
    // entry goes, so a crash never leaves a written item without its link.
    ManagedObjectContext *ctx = entry->timeRecord ? entry->timeRecord->managedObjectContext() : nullptr;
    if (ctx && ctx->hasChanges()) {
        const Result<void> saved = ctx->save();
        if (!saved) {
            qCWarning(lcEngine) << "store not saved after a report of extension" << entry->extensionID << ":"
                                << saved.error().displayText();
            // An extension that noted its progress recognises the written item on the next run
            // and only records its link again.
            if (!entry->progress.isEmpty()) {
                if (entry->attempt == attempt)
                    entry->processing = false;
                return;
            }
        }
    }
    entry->error.clear();
    remove(entry);
    Q_EMIT entryPublished(entry->mode, entry->extensionID, entry->timeRecordBuid);
    // What waited for this entry goes now.
    if (m_entriesWaiting && !Scheduler::shared()->isArmed(this, kNextOperation))
        Scheduler::shared()->arm(this, kNextOperation, {}, 0, [this] { publish(); });
}

void ExtensionQueue::remove(const EntryPointer &entry)
{
    if (!m_entries.removeOne(entry))
        return;
    (void)writeFile();
    updateFailures();
}

void ExtensionQueue::drop(quint64 serial)
{
    for (const EntryPointer &entry : std::as_const(m_entries)) {
        if (entry->serial != serial || entry->processing)
            continue;
        qCInfo(lcEngine) << "queued report of extension" << entry->extensionID << "dropped by the user";
        remove(entry);
        return;
    }
}

void ExtensionQueue::updateFailures()
{
    QHash<Extension *, QList<Extension::EntryFailure>> failures;
    for (const EntryPointer &entry : std::as_const(m_entries)) {
        if (entry->error.isEmpty() || !entry->extension)
            continue;
        QString title = entry->timeRecord ? entry->timeRecord->title() : QString();
        if (title.isEmpty())
            title = tr("untitled");
        failures[entry->extension].append({ entry->serial, title, entry->error });
    }
    QList<QPointer<Extension>> told;
    for (const QPointer<Extension> &extension : std::as_const(m_extensionsWithFailures)) {
        if (extension && !failures.contains(extension))
            extension->setEntryFailures({});
    }
    for (auto it = failures.cbegin(); it != failures.cend(); ++it) {
        it.key()->setEntryFailures(it.value());
        told.append(it.key());
    }
    m_extensionsWithFailures = told;
}

void ExtensionQueue::tellFailures()
{
    const QList<NewFailure> failures = std::exchange(m_newFailures, {});
    if (failures.isEmpty())
        return;
    const NewFailure &first = failures.first();
    const QString message = failures.size() == 1
        ? tr("The extension “%1” could not write the work-time “%2”.").arg(first.extensionTitle, first.timeRecordTitle)
        : tr("Extensions could not write %n work-times.", nullptr, int(failures.size()));
    ErrorPresenter::shared()->notifyError(Error::make(ErrorDomain::File, 4, message,
        tr("%1\nThe reports stay queued and are tried again; the extension editor shows them.").arg(first.error)));
}

Result<void> ExtensionQueue::writeFile()
{
    if (m_entries.isEmpty()) {
        QFile file(m_filePath);
        if (file.exists() && !file.remove()) {
            qCWarning(lcEngine) << "empty extension queue file not removed";
            return Error::make(ErrorDomain::File, 0,
                tr("The file “%1” could not be removed.").arg(QFileInfo(m_filePath).fileName()), file.errorString());
        }
        return {};
    }
    QVariantList list;
    for (const EntryPointer &entry : std::as_const(m_entries))
        list.append(entry->toDictionary());
    const Result<QByteArray> data = PropertyList::toXml(list);
    if (!data) {
        qCWarning(lcEngine) << "extension queue not encoded:" << data.error().description;
        return data.error();
    }
    // The queue in memory stays authoritative for the run when the file cannot be written.
    const Result<void> written = AtomicFile::write(m_filePath, *data, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!written)
        qCWarning(lcEngine) << "extension queue file not written:" << written.error().displayText();
    return written;
}
