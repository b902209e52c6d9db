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

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace {
const QString kPublishOperation = QStringLiteral("publish");
const QString kRetryOperation = QStringLiteral("publishRetry");
const QString kWriteLimitOperation = QStringLiteral("publishWriteLimit");
const QString kNextOperation = QStringLiteral("publishNext");
const QString kTellFailuresOperation = QStringLiteral("tellFailures");
const QString kSliceOperation = QStringLiteral("publishSlice");
const QString kFailureRetryOperation = QStringLiteral("publishFailureRetry");

// The key of the work-time and extension an entry reports.
QString orderKeyOf(const ExtensionPublishEntry &entry)
{
    return entry.extensionID + u'\n' + (entry.timeRecordBuid.isEmpty() ? entry.timeRecordID : entry.timeRecordBuid);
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
    m_running.reset();
    Scheduler::shared()->cancel(this, kSliceOperation);
    for (const EntryPointer &entry : std::as_const(m_entries))
        entry->queued = false;
    m_entries.clear();
    m_order.clear();
    m_processingByExtension.clear();
    m_written.clear();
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
        auto made = std::make_shared<ExtensionPublishEntry>(std::move(*entry));
        insertOrder(*made);
        m_entries.append(std::move(made));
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
        entry.storedForm.clear();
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

void ExtensionQueue::insertOrder(ExtensionPublishEntry &entry)
{
    entry.queued = true;
    entry.orderKey = orderKeyOf(entry);
    m_order[entry.orderKey].insert(entry.serial);
}

void ExtensionQueue::removeOrder(ExtensionPublishEntry &entry)
{
    entry.queued = false;
    const auto found = m_order.find(entry.orderKey);
    if (found != m_order.end()) {
        found->erase(entry.serial);
        if (found->empty())
            m_order.erase(found);
    }
    if (entry.processing) {
        entry.processing = false;
        if (--m_processingByExtension[entry.extensionID] <= 0)
            m_processingByExtension.remove(entry.extensionID);
    }
}

void ExtensionQueue::take(const QList<EntryPointer> &entries)
{
    if (entries.isEmpty())
        return;
    for (const EntryPointer &entry : entries) {
        if (entry->queued)
            removeOrder(*entry);
    }
    // One sweep, however many go: removing them one by one would cost the queue's length each.
    m_entries.removeIf([](const EntryPointer &entry) { return !entry->queued; });
    m_fileBehind = true;
    m_failuresBehind = true;
}

void ExtensionQueue::reattach()
{
    QList<EntryPointer> gone;
    for (const EntryPointer &entry : std::as_const(m_entries)) {
        if (entry->processing) {
            entry->processing = false;
            if (--m_processingByExtension[entry->extensionID] <= 0)
                m_processingByExtension.remove(entry->extensionID);
        }
        if (attachExtension(*entry) == Lookup::Gone || attachTimeRecord(*entry) == Lookup::Gone) {
            qCDebug(lcEngine) << "queued report dropped: its extension or work-time is gone";
            gone.append(entry);
        }
    }
    take(gone);
    if (!gone.isEmpty())
        (void)writeFile();
    m_fileBehind = false;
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
        insertOrder(*entry);
        m_entries.append(entry);
    }
    (void)writeFile();
    m_fileBehind = false;
    // A report queued behind failures is shown waiting with them at once.
    if (!m_extensionsWithFailures.isEmpty())
        updateFailures();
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

double ExtensionQueue::secondsUntilFailureRetry() const
{
    return Scheduler::shared()->secondsUntil(this, kFailureRetryOperation);
}

bool ExtensionQueue::isPassRunning() const
{
    return m_running.has_value();
}

bool ExtensionQueue::waitsForEarlier(const ExtensionPublishEntry &entry) const
{
    // A stop is never written before its start.
    const auto found = m_order.constFind(entry.orderKey);
    if (found != m_order.cend() && !found->empty() && *found->begin() != entry.serial)
        return true;
    // A kind that takes one report at a time gets the next after the answer to the one before.
    return entry.extension && entry.extension->writesOneAtATime()
        && m_processingByExtension.value(entry.extensionID) > 0;
}

void ExtensionQueue::publish()
{
    // Asked to quit: the rest waits for the next launch.
    if (QuitRequest::isSet())
        return;
    Scheduler::shared()->cancel(this, kSliceOperation);
    ++m_pass;
    m_entriesWaiting = false;
    m_running = Pass { m_entries, 0, false, false, false };
    runSlice();
}

void ExtensionQueue::runSlice()
{
    if (!m_running)
        return;
    if (QuitRequest::isSet()) {
        qCInfo(lcEngine) << "publishing ended early: the program quits";
        m_running.reset();
        return;
    }
    QElapsedTimer spent;
    spent.start();
    const QDateTime now = Clock::now();
    const quint64 pass = m_pass;
    QList<QPointer<Extension>> order;
    QHash<Extension *, QList<EntryPointer>> batches;
    qsizetype taken = 0;
    QList<EntryPointer> gone;
    Pass &running = *m_running;
    while (running.next < running.entries.size()) {
        // Looking the entries up costs time too: the slice ends early when it has used its time.
        if (taken >= m_sliceEntries || (taken > 0 && spent.elapsed() >= SliceMilliseconds))
            break;
        const EntryPointer entry = running.entries.at(running.next++);
        // Written and gone while this pass ran.
        if (!entry->queued)
            continue;
        if (entry->processing) {
            if (entry->processingSince.secsTo(now) < WriteTimeLimitSeconds)
                continue;
            qCWarning(lcEngine) << "extension" << entry->extensionID << "did not answer; its report is tried again";
            entry->processing = false;
            if (--m_processingByExtension[entry->extensionID] <= 0)
                m_processingByExtension.remove(entry->extensionID);
        }
        const Lookup extension = attachExtension(*entry);
        const Lookup record = extension == Lookup::Gone ? Lookup::Unknown : attachTimeRecord(*entry);
        if (extension == Lookup::Gone || record == Lookup::Gone) {
            gone.append(entry);
            continue;
        }
        if (extension != Lookup::Found || record != Lookup::Found)
            continue;
        TimeRecordMO *timeRecord = entry->timeRecord;
        if (timeRecord->defunct() || timeRecord->isDeleted()) {
            gone.append(entry);
            continue;
        }
        // The report waits for the place look-up, but not for ever.
        if (timeRecord->refreshInformation() && entry->timestamp.secsTo(now) < PlaceLookupLimitSeconds) {
            running.retry = true;
            continue;
        }
        if (waitsForEarlier(*entry)) {
            m_entriesWaiting = true;
            continue;
        }
        entry->pass = pass;
        startWrite(entry, now);
        Extension *target = entry->extension;
        if (!batches.contains(target))
            order.append(target);
        batches[target].append(entry);
        ++taken;
    }
    take(gone);
    running.wrote = running.wrote || taken > 0;

    // Each extension gets its reports of the slice together; what they answer now is finished
    // with the slice, once.
    m_dispatching = true;
    QPointer<ExtensionQueue> guard(this);
    for (const QPointer<Extension> &target : std::as_const(order)) {
        if (!guard)
            return;
        const QList<EntryPointer> entries = batches.value(target.data());
        Extension::ReportBatch batch;
        for (const EntryPointer &entry : entries)
            batch.items.append(batchItem(entry));
        // Gone while an earlier batch was written (the user deleted it): nothing was written.
        if (!target) {
            for (const Extension::ReportBatch::Item &item : std::as_const(batch.items))
                item.completionHandler(false);
            continue;
        }
        batch.recordProgress
            = [guard, entries](const QList<std::pair<qsizetype, QVariantMap>> &progress) -> Result<void> {
            if (!guard)
                return Error::make(ErrorDomain::File, 0, tr("The report is no longer queued."));
            return guard->recordBatchProgress(entries, progress);
        };
        // What a report writes into the store (the link to the item written) is the engine's,
        // not an edit that undo takes back.
        const UndoManager::Scope aside(
            entries.first()->timeRecord ? entries.first()->timeRecord->managedObjectContext() : nullptr,
            UndoManager::Scope::Kind::Aside);
        target->writeCounterItemBatch(batch);
    }
    if (!guard)
        return;
    m_dispatching = false;
    finishWritten();
    catchUp();

    adaptSlice(taken, double(spent.nsecsElapsed()) / 1e6);

    if (m_running && m_running->next < m_running->entries.size() && !QuitRequest::isSet()) {
        Scheduler::shared()->arm(this, kSliceOperation, {}, 0, [this] { runSlice(); });
        return;
    }
    endPass();
}

void ExtensionQueue::adaptSlice(qsizetype taken, double milliseconds)
{
    if (taken <= 0)
        return;
    // A slice costs a part that does not grow with its reports (a file rewritten once, a save)
    // and a part per report: told apart by the last two slices of different sizes, the next
    // takes as many reports as fit in its time beside the fixed part. One that cannot fit
    // still takes as many as its time would hold alone, so the fixed part is not paid per
    // report. A slice grows to twice its size at most, but one that took too long is cut at
    // once to what would have fitted: the first slices start small, before their cost is known.
    const double budget = double(SliceMilliseconds);
    double target = double(m_sliceEntries);
    if (m_lastSlice && m_lastSlice->first != taken) {
        const double perReport
            = std::max(0.001, (milliseconds - m_lastSlice->second) / double(taken - m_lastSlice->first));
        const double fixed = std::max(0.0, milliseconds - perReport * double(taken));
        target = (fixed < budget ? budget - fixed : budget) / perReport;
    } else if (milliseconds < budget / 2) {
        target = 2.0 * double(taken);
    } else if (milliseconds > budget) {
        target = double(taken) * budget / milliseconds;
    }
    m_lastSlice = std::pair<qsizetype, double>(taken, milliseconds);
    m_sliceEntries = qsizetype(std::clamp(target, 1.0, 2.0 * double(m_sliceEntries)));
}

void ExtensionQueue::endPass()
{
    if (!m_running)
        return;
    const Pass ended = std::move(*m_running);
    m_running.reset();
    Scheduler *scheduler = Scheduler::shared();
    // A write that never answers is found by the run after its time limit.
    if (ended.wrote && !scheduler->isArmed(this, kWriteLimitOperation))
        scheduler->arm(this, kWriteLimitOperation, {}, WriteTimeLimitSeconds, [this] { publish(); });
    // One pending retry at most, however many runs asked for one.
    if (ended.retry && !scheduler->isArmed(this, kRetryOperation))
        scheduler->arm(this, kRetryOperation, {}, RetryDelaySeconds, [this] { publish(); });
    // What waited for an entry written in the pass goes now.
    if (ended.finished && m_entriesWaiting && !scheduler->isArmed(this, kNextOperation))
        scheduler->arm(this, kNextOperation, {}, 0, [this] { publish(); });
}

void ExtensionQueue::startWrite(const EntryPointer &entry, const QDateTime &now)
{
    entry->processing = true;
    ++m_processingByExtension[entry->extensionID];
    entry->processingSince = now;
    entry->attempt = m_nextAttempt++;
    QPointer<ExtensionQueue> guard(this);
    std::weak_ptr<ExtensionPublishEntry> weakEntry = entry;
    entry->recordProgress = [guard, weakEntry](const QVariantMap &progress) -> Result<void> {
        const EntryPointer held = weakEntry.lock();
        if (!guard || !held)
            return Error::make(ErrorDomain::File, 0, tr("The report is no longer queued."));
        return guard->recordBatchProgress({ held }, { { 0, progress } });
    };
    entry->reportError = [guard, weakEntry](const QString &error) {
        const EntryPointer held = weakEntry.lock();
        if (!guard || !held)
            return;
        // The reports held back behind this one in the pass wait for its cause, also when it
        // failed for it before.
        if (!error.isEmpty())
            guard->m_passFailure.insert(held->extensionID, { held->pass, error });
        if (held->error == error)
            return;
        // Told once per report that starts failing, not at every try, nor for a report that was
        // held back for the same cause the user was told of: the first of a pass at once (before
        // the error is stored, so that a crash cannot leave it untold), those that follow in one
        // notice after it.
        if (held->error.isEmpty() && !error.isEmpty() && held->heldCause != error) {
            guard->m_newFailures.append({ held->extension ? held->extension->extensionTitle() : QString(),
                held->timeRecord ? held->timeRecord->title() : QString(), error });
            if (guard->m_passTold != guard->m_pass) {
                guard->m_passTold = guard->m_pass;
                guard->tellFailures();
            } else {
                Scheduler::shared()->rearm(guard.data(), kTellFailuresOperation, {}, 0, [guard] {
                    if (guard)
                        guard->tellFailures();
                });
            }
        }
        held->error = error;
        held->storedForm.clear();
        held->heldCause.clear();
        guard->m_fileBehind = true;
        guard->m_failuresBehind = true;
        if (!guard->m_dispatching)
            guard->catchUp();
    };
}

Extension::ReportBatch::Item ExtensionQueue::batchItem(const EntryPointer &entry)
{
    QPointer<ExtensionQueue> guard(this);
    const quint64 attempt = entry->attempt;
    auto answered = std::make_shared<bool>(false);
    return { entry->timeRecord, entry, [guard, entry, attempt, answered](bool success) {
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
            } };
}

Result<void> ExtensionQueue::recordBatchProgress(
    const QList<EntryPointer> &entries, const QList<std::pair<qsizetype, QVariantMap>> &progress)
{
    QList<std::pair<EntryPointer, QVariantMap>> before;
    for (const auto &[index, noted] : progress) {
        const EntryPointer entry = entries.value(index);
        if (!entry || !entry->queued)
            return Error::make(ErrorDomain::File, 0, tr("The report is no longer queued."));
        before.append({ entry, std::exchange(entry->progress, noted) });
        entry->storedForm.clear();
    }
    const Result<void> written = writeFile();
    if (written) {
        m_fileBehind = false;
        return written;
    }
    // Progress the file does not hold is none: after a crash it could not be told.
    for (const auto &[entry, kept] : before) {
        entry->progress = kept;
        entry->storedForm.clear();
    }
    return written;
}

void ExtensionQueue::complete(const EntryPointer &entry, quint64 attempt, bool success)
{
    if (!entry->queued)
        return;
    if (success) {
        m_written.append({ entry, attempt });
        if (!m_dispatching)
            finishWritten();
        return;
    }
    // The answer of an abandoned write does not touch the write now running.
    if (entry->attempt != attempt)
        return;
    entry->processing = false;
    if (--m_processingByExtension[entry->extensionID] <= 0)
        m_processingByExtension.remove(entry->extensionID);
    ++entry->tries;
    // Held back behind a report of its extension that failed in the same pass: for that cause.
    // Without a failure in the pass it still waits for the cause it waited for.
    if (entry->error.isEmpty()) {
        const auto failure = m_passFailure.constFind(entry->extensionID);
        if (failure != m_passFailure.cend() && failure->first == entry->pass)
            entry->heldCause = failure->second;
    }
    m_failuresBehind = true;
    armFailureRetry();
    if (!m_dispatching)
        catchUp();
}

void ExtensionQueue::armFailureRetry()
{
    Scheduler *scheduler = Scheduler::shared();
    if (scheduler->isArmed(this, kFailureRetryOperation))
        return;
    const double delay = m_failureRetryDelay;
    m_failureRetryDelay = std::min(m_failureRetryDelay * 2, FailureRetryLongestDelaySeconds);
    scheduler->arm(this, kFailureRetryOperation, {}, delay, [this] {
        // An extension stopped by its own problem waits for the user's Apply, one being edited
        // for the end of the editing: only the others are tried.
        bool usable = false;
        for (const EntryPointer &entry : std::as_const(m_entries)) {
            if (entry->tries > 0 && entry->extension && !entry->extension->problem() && !entry->extension->editing()) {
                usable = true;
                break;
            }
        }
        if (usable)
            publish();
    });
}

void ExtensionQueue::finishWritten()
{
    const QList<std::pair<EntryPointer, quint64>> written = std::exchange(m_written, {});
    if (written.isEmpty())
        return;
    QList<EntryPointer> done;
    QSet<ManagedObjectContext *> contexts;
    for (const auto &[entry, attempt] : written) {
        if (!entry->queued)
            continue;
        ManagedObjectContext *ctx = entry->timeRecord ? entry->timeRecord->managedObjectContext() : nullptr;
        // What a report writes into the store (the billed date, the link to the item written) is
        // the engine's, not an edit that undo takes back.
        const UndoManager::Scope aside(ctx, UndoManager::Scope::Kind::Aside);
        // An entry dropped because its extension no longer reports live wrote nothing to bill.
        if (entry->mode == ExtensionPublishMode::Stop && entry->extension && entry->extension->flagAsBilled()
            && entry->extension->lifeReporting() && entry->timeRecord) {
            entry->timeRecord->setBilled(Clock::now());
            ManagedObjectExtended::sync(entry->timeRecord);
        }
        if (ctx)
            contexts.insert(ctx);
        done.append(entry);
    }
    // What the writes recorded in the store (a link to the line written) is saved before the
    // entries go, so a crash never leaves a written item without its link: once for all of them.
    bool saved = true;
    for (ManagedObjectContext *ctx : std::as_const(contexts)) {
        if (!ctx->hasChanges())
            continue;
        const Result<void> outcome = ctx->save();
        if (!outcome) {
            saved = false;
            qCWarning(lcEngine) << "store not saved after" << done.size()
                                << "reports:" << outcome.error().displayText();
        }
    }
    QList<EntryPointer> gone;
    for (const EntryPointer &entry : std::as_const(done)) {
        // An extension that noted its progress recognises the written item on the next run and
        // only records its link again.
        if (!saved && !entry->progress.isEmpty()) {
            entry->processing = false;
            if (--m_processingByExtension[entry->extensionID] <= 0)
                m_processingByExtension.remove(entry->extensionID);
            continue;
        }
        entry->error.clear();
        gone.append(entry);
    }
    take(gone);
    if (!gone.isEmpty())
        m_failureRetryDelay = FailureRetryDelaySeconds;
    catchUp();
    for (const EntryPointer &entry : std::as_const(gone))
        Q_EMIT entryPublished(entry->mode, entry->extensionID, entry->timeRecordBuid);
    // What waited for these entries goes now, or after the pass that runs.
    if (gone.isEmpty())
        return;
    if (m_running)
        m_running->finished = true;
    else if (m_entriesWaiting && !Scheduler::shared()->isArmed(this, kNextOperation))
        Scheduler::shared()->arm(this, kNextOperation, {}, 0, [this] { publish(); });
}

void ExtensionQueue::catchUp()
{
    if (m_fileBehind) {
        m_fileBehind = false;
        (void)writeFile();
    }
    if (m_failuresBehind) {
        m_failuresBehind = false;
        updateFailures();
    }
}

void ExtensionQueue::drop(quint64 serial)
{
    for (const EntryPointer &entry : std::as_const(m_entries)) {
        if (entry->serial != serial || entry->processing)
            continue;
        qCInfo(lcEngine) << "queued report of extension" << entry->extensionID << "dropped by the user";
        take({ entry });
        catchUp();
        // What waited behind it is tried now, and shows why if it fails too.
        Scheduler::shared()->rearm(this, kNextOperation, {}, 0, [this] { publish(); });
        return;
    }
}

QString ExtensionQueue::firstErrorOf(const QString &extensionID) const
{
    for (const EntryPointer &entry : std::as_const(m_entries)) {
        if (entry->extensionID == extensionID && !entry->error.isEmpty())
            return entry->error;
    }
    return {};
}

QString ExtensionQueue::waitingCause(const ExtensionPublishEntry &entry, const QString &firstError)
{
    if (!entry.error.isEmpty())
        return entry.error;
    return entry.heldCause.isEmpty() ? firstError : entry.heldCause;
}

void ExtensionQueue::dropHeldFor(const QString &extensionID, const QString &cause)
{
    if (cause.isEmpty())
        return;
    const QString firstError = firstErrorOf(extensionID);
    QList<EntryPointer> dropped;
    for (const EntryPointer &entry : std::as_const(m_entries)) {
        if (entry->extensionID == extensionID && !entry->processing && waitingCause(*entry, firstError) == cause)
            dropped.append(entry);
    }
    if (dropped.isEmpty())
        return;
    qCInfo(lcEngine) << dropped.size() << "queued reports of extension" << extensionID << "dropped by the user";
    take(dropped);
    catchUp();
    Scheduler::shared()->rearm(this, kNextOperation, {}, 0, [this] { publish(); });
}

void ExtensionQueue::updateFailures()
{
    struct Shown {
        QList<Extension::EntryFailure> failures;
        int waiting = 0;
        bool tried = false;
        QHash<QString, int> causes;
    };
    // Once a report of an extension was tried and not written, every report of it waits, those
    // behind it too: one not tried yet, or held back for no cause of its own, waits for the
    // extension's first failure.
    QHash<QString, QString> firstErrors;
    for (const EntryPointer &entry : std::as_const(m_entries)) {
        if (!entry->error.isEmpty() && !firstErrors.contains(entry->extensionID))
            firstErrors.insert(entry->extensionID, entry->error);
    }
    QHash<Extension *, Shown> shown;
    for (const EntryPointer &entry : std::as_const(m_entries)) {
        if (!entry->extension)
            continue;
        Shown &state = shown[entry->extension];
        ++state.waiting;
        const QString cause = waitingCause(*entry, firstErrors.value(entry->extensionID));
        if (!cause.isEmpty())
            ++state.causes[cause];
        if (entry->error.isEmpty() && entry->tries == 0)
            continue;
        state.tried = true;
        if (entry->error.isEmpty())
            continue;
        QString title = entry->timeRecord ? entry->timeRecord->title() : QString();
        if (title.isEmpty())
            title = tr("untitled");
        state.failures.append({ entry->serial, title, entry->error, 1 });
    }
    QList<QPointer<Extension>> told;
    for (const QPointer<Extension> &extension : std::as_const(m_extensionsWithFailures)) {
        if (extension && !shown.contains(extension))
            extension->setEntryFailures({}, 0);
    }
    shown.removeIf([](const QHash<Extension *, Shown>::iterator &it) { return !it->tried; });
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        for (Extension::EntryFailure &failure : it->failures)
            failure.sameCause = std::max(1, it->causes.value(failure.error));
        it.key()->setEntryFailures(it->failures, it->waiting);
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
    // Each entry's part is encoded once and kept until one of its stored fields changes, so a
    // rewrite costs what the file holds, not the encoding of every entry again.
    QByteArray data = m_fileHead;
    for (const EntryPointer &entry : std::as_const(m_entries)) {
        if (entry->storedForm.isEmpty()) {
            // Stored as not being written: after a crash, no write of it is running.
            ExtensionPublishEntry stored;
            stored.extensionID = entry->extensionID;
            stored.timestamp = entry->timestamp;
            stored.mode = entry->mode;
            stored.timeRecordID = entry->timeRecordID;
            stored.timeRecordBuid = entry->timeRecordBuid;
            stored.progress = entry->progress;
            stored.error = entry->error;
            const Result<QByteArray> alone = PropertyList::toXml(QVariantList { stored.toDictionary() });
            const qsizetype open = alone ? alone->indexOf("<array>\n") : -1;
            const qsizetype close = alone ? alone->lastIndexOf("</array>") : -1;
            if (open < 0 || close < open) {
                qCWarning(lcEngine) << "extension queue not encoded:"
                                    << (alone ? QStringLiteral("no array") : alone.error().description);
                return alone
                    ? Error::make(ErrorDomain::Format, 0, tr("The list of pending reports could not be encoded."))
                    : alone.error();
            }
            if (data.isEmpty()) {
                m_fileHead = alone->left(open + 8);
                m_fileTail = alone->mid(close);
                data = m_fileHead;
            }
            entry->storedForm = alone->mid(open + 8, close - open - 8);
        }
        data += entry->storedForm;
    }
    data += m_fileTail;
    // The queue in memory stays authoritative for the run when the file cannot be written.
    const Result<void> written = AtomicFile::write(m_filePath, data, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!written)
        qCWarning(lcEngine) << "extension queue file not written:" << written.error().displayText();
    return written;
}
