// Committing: the pending changes written into their files on what the files hold then, and
// what was written taken in by the store.
#include "platform/calendar/ICalendarFolderStore.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/PlatformLog.h"
#include "platform/WorkerResult.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

Result<void> ICalendarFolderStore::writeTrash(
    const QString &folder, const QString &stamp, const QString &path, const ICalendarDocument &removed)
{
    QString target = QDir(folder).filePath(stamp + u'-' + QFileInfo(path).fileName());
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(stamp + u'-' + QString::number(n) + u'-' + QFileInfo(path).fileName());
    return AtomicFile::write(target, removed.serialize(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

Result<void> ICalendarFolderStore::commit()
{
    waitForCommit();
    if (m_pending.isEmpty())
        return {};
    const std::shared_ptr<CommitWork> work = prepareCommit();
    writeFiles(*work);
    const Result<void> outcome = takeCommit(*work);
    finishCommit(outcome);
    return outcome;
}

void ICalendarFolderStore::startScheduledCommit()
{
    if (isCommitting()) {
        // One at a time: the next starts once this one is in.
        m_commitAgain = true;
        return;
    }
    if (!touchesLargeFile()) {
        commitNow();
        return;
    }
    const std::shared_ptr<CommitWork> work = prepareCommit();
    m_commitWaiters = takeCommitHandlers();
    m_committing = work->changes;
    m_commitHandled = false;
    m_commit = QtConcurrent::run([work] {
        writeFiles(*work);
        return work;
    });
    deliverWorkerResult(m_commit, this, [this](const std::shared_ptr<CommitWork> &done) {
        handleCommit(done);
        if (std::exchange(m_commitAgain, false))
            startScheduledCommit();
    });
}

void ICalendarFolderStore::waitForCommit()
{
    if (!isCommitting())
        return;
    m_commit.waitForFinished();
    handleCommit(m_commit.result());
    if (std::exchange(m_commitAgain, false))
        scheduleCommit();
}

void ICalendarFolderStore::whenWritten(CommitHandler handler)
{
    if (!isCommitting()) {
        CalendarStore::whenWritten(std::move(handler));
        return;
    }
    // The last change staged is in the commit under way, or, staged since it began, goes with the
    // next one (which its staging asked for), whatever becomes of this one.
    if (m_pending.isEmpty())
        m_commitWaiters.append(std::move(handler));
    else
        addCommitHandler(std::move(handler));
}

void ICalendarFolderStore::handleCommit(const std::shared_ptr<CommitWork> &work)
{
    if (m_commitHandled)
        return;
    m_commitHandled = true;
    const Result<void> outcome = takeCommit(*work);
    for (const CommitHandler &handler : std::exchange(m_commitWaiters, {}))
        handler(outcome);
    if (std::shared_ptr<Loaded> loaded = std::exchange(m_deferredLoad, {}))
        handleLoad(m_loadGeneration, loaded);
}

std::shared_ptr<ICalendarFolderStore::CommitWork> ICalendarFolderStore::prepareCommit()
{
    QStringList order;
    QSet<QString> movedInto;
    for (const Change &change : std::as_const(m_pending)) {
        if (!order.contains(change.path))
            order.append(change.path);
        if (change.kind == Change::Kind::MoveIn)
            movedInto.insert(change.path);
    }
    // A moved item reaches its new file before it leaves its old one, and stays in the old one
    // when the new one could not be written.
    std::stable_partition(order.begin(), order.end(), [&](const QString &path) { return movedInto.contains(path); });
    auto work = std::make_shared<CommitWork>();
    work->changes = std::exchange(m_pending, {});
    work->trashFolder = m_trashFolder;
    work->trashStamp = Clock::now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    work->excerptBytes = m_excerptBytes;
    for (const QString &path : std::as_const(order)) {
        CommitFile file;
        file.path = path;
        if (const auto cached = m_files.find(path); cached != m_files.end()) {
            file.calendarIdentifier = cached->second.calendarIdentifier;
            if (cached->second.readable)
                file.knownFingerprint = cached->second.fingerprint;
        }
        file.isItemFile = path.endsWith(ItemSuffix, Qt::CaseInsensitive)
            && std::none_of(m_calendars.cbegin(), m_calendars.cend(),
                [&](const CalendarEntry &calendar) { return calendar.singleFile && calendar.path == path; });
        for (const Change &change : std::as_const(work->changes))
            if (change.path == path)
                file.uids.insert(change.uid);
        if (const auto cached = m_files.find(path); cached != m_files.end())
            for (const QString &uid : std::as_const(file.uids))
                if (cached->second.index.containsUid(uid))
                    file.knownUids.insert(uid);
        work->files.push_back(std::move(file));
    }
    return work;
}

void ICalendarFolderStore::writeFiles(CommitWork &work)
{
    using Outcome = CommitFile::Outcome;
    QSet<QString> unmoved;
    const auto fail = [&](CommitFile &file, const Error &error) {
        file.outcome = Outcome::Failed;
        work.firstError = work.firstError.value_or(error);
        for (const Change &change : std::as_const(work.changes))
            if (change.path == file.path && change.kind == Change::Kind::MoveIn)
                unmoved.insert(change.uid);
    };
    // One pass over a file: its text as it is now, the changes on top, and the file replaced (or
    // removed) unless another program changed it since this pass read it. Answers whether it did;
    // the pass is then made again on what it wrote.
    const auto writeFile = [&](CommitFile &file, QByteArray &trashed, bool lastTry) {
        const QString &path = file.path;
        // What is on disk now; our changes go on top of it.
        std::optional<ICalendarDocument> document;
        std::optional<QFileDevice::Permissions> permissions;
        const QFileInfo existing(path);
        const bool existed = existing.exists() || existing.isSymLink();
        const ICalendarFolderLoader::FileStamp stamp = ICalendarFolderLoader::stampOf(path);
        QByteArray onDisk;
        if (existed) {
            const Result<QByteArray> bytes
                = AtomicFile::readRegularFile(path, MaximumFileBytes, AtomicFile::Links::FollowToRegularFile);
            if (!bytes) {
                fail(file, storeError(10, tr("Calendar not available."), bytes.error().failureReason));
                return false;
            }
            if (ICalendarFolderLoader::stampOf(path) != stamp && !lastTry)
                return true;
            Result<ICalendarDocument> parsed = bytes->size() > work.excerptBytes
                ? ICalendarDocument::parseExcerpt(*bytes, file.uids)
                : ICalendarDocument::parse(*bytes);
            if (parsed && parsed->isExcerpt()
                && std::any_of(file.knownUids.cbegin(), file.knownUids.cend(),
                    [&](const QString &uid) { return !parsed->containsUid(uid); }))
                parsed = ICalendarDocument::parse(*bytes);
            permissions = existing.permissions();
            if (!parsed) {
                fail(file,
                    storeError(10, tr("Calendar not available."), tr("The file “%1” could not be read.").arg(path)));
                return false;
            }
            document = std::move(parsed).value();
            onDisk = *bytes;
        } else {
            const auto first = std::find_if(
                work.changes.cbegin(), work.changes.cend(), [&](const Change &change) { return change.path == path; });
            document = newFileDocument(*first);
        }
        // Whether the file is still what this pass read: the same file (or still none), of the
        // same size and time, with the same bytes.
        const auto unchanged = [&] {
            const ICalendarFolderLoader::FileStamp now = ICalendarFolderLoader::stampOf(path);
            if (!existed)
                return now.inode == 0 && !QFileInfo(path).isSymLink();
            if (now != stamp)
                return false;
            const Result<QByteArray> again
                = AtomicFile::readRegularFile(path, MaximumFileBytes, AtomicFile::Links::FollowToRegularFile);
            return again && *again == onDisk;
        };
        const Error changedMeanwhile = storeError(13, tr("Calendar not available."),
            tr("Another program kept changing the file “%1” while it was written.").arg(path));
        ICalendarDocument removed;
        for (Change &change : work.changes)
            if (change.path == path && !(!change.awaits.isEmpty() && unmoved.contains(change.awaits)))
                apply(*document, change, &removed);
        if (removed.itemCount() > 0) {
            // Kept once, however often the pass is made.
            const QByteArray kept = removed.serialize();
            if (kept != trashed) {
                if (const Result<void> written = writeTrash(work.trashFolder, work.trashStamp, path, removed);
                    !written) {
                    // Nothing is removed that could not be kept first.
                    fail(file, written.error());
                    return false;
                }
                trashed = kept;
            }
        }
        if (document->itemCount() == 0 && !document->hasItemsBesideExcerpt() && file.isItemFile) {
            file.outcome = Outcome::Removed;
            if (existed && !unchanged()) {
                if (!lastTry)
                    return true;
                fail(file, changedMeanwhile);
            } else if (QFile gone(path); existed && !gone.remove()) {
                fail(file, storeError(11, tr("Calendar not available."), gone.errorString()));
            }
            return false;
        }
        const QByteArray bytes = document->isExcerpt() ? document->splicedInto(onDisk) : document->serialize();
        // A change that changed nothing leaves the file alone.
        const bool same = existed && bytes == onDisk && !existing.isSymLink();
        if (const Result<void> written
            = same ? Result<void>() : AtomicFile::writeUnlessChanged(path, bytes, unchanged, permissions);
            !written) {
            if (written.error().code == AtomicFile::ChangedMeanwhile && !lastTry)
                return true;
            fail(file, written.error().code == AtomicFile::ChangedMeanwhile ? changedMeanwhile : written.error());
            return false;
        }
        file.outcome = Outcome::Written;
        FileEntry &entry = file.entry;
        entry.calendarIdentifier = file.calendarIdentifier;
        entry.fingerprint = ICalendarFolderLoader::fingerprintOf(bytes);
        entry.stamp = ICalendarFolderLoader::stampOf(path);
        if (document->isExcerpt()) {
            // What the store holds of the file stands but for the edited items, unless another
            // program changed it since the store read it: then the folders' read takes it in
            // anew, as it takes in any outside change.
            file.changedElsewhere = ICalendarFolderLoader::fingerprintOf(onDisk) != file.knownFingerprint;
            entry.document = std::move(document);
            return false;
        }
        // Its text is not kept: the next edit reads the file again.
        file.indexed = true;
        ExpansionBudget budget(ICalendarDocument::ReadSteps, ICalendarDocument::ReadMilliseconds);
        entry.index = document->index(budget);
        return false;
    };
    for (CommitFile &file : work.files) {
        QByteArray trashed;
        for (int pass = 1; writeFile(file, trashed, pass == CommitPasses); ++pass) { }
    }
}

Result<void> ICalendarFolderStore::takeCommit(CommitWork &work)
{
    using Outcome = CommitFile::Outcome;
    m_committing.clear();
    QSet<QString> failed;
    QSet<QString> paths;
    // Of the files written an item at a time, the items indexed anew from what was written.
    QHash<QString, QSet<QString>> spliced;
    bool readAgain = false;
    for (CommitFile &file : work.files) {
        const QString &path = file.path;
        paths.insert(path);
        if (file.outcome == Outcome::Failed) {
            failed.insert(path);
            continue;
        }
        if (file.outcome == Outcome::Removed) {
            dropFile(path);
            continue;
        }
        const auto cached = m_files.find(path);
        if (!file.indexed && cached == m_files.end()) {
            // Only its edited items are at hand: the file is read again.
            failed.insert(path);
            continue;
        }
        if (file.indexed) {
            replaceFile(path, std::move(file.entry));
        } else {
            FileEntry &entry = cached->second;
            // Left as they were, a file another program changed is read again.
            if (!file.changedElsewhere) {
                entry.stamp = file.entry.stamp;
                entry.fingerprint = file.entry.fingerprint;
            }
            readAgain = readAgain || file.changedElsewhere;
            entry.readable = true;
            entry.document = std::move(file.entry.document);
            for (const QString &uid : std::as_const(file.uids))
                reindexItem(path, uid);
            entry.document.reset();
            if (!file.changedElsewhere)
                spliced.insert(path, file.uids);
        }
        rememberStamp(path);
        if (m_load.isValid() && !m_loadHandled)
            m_writtenDuringLoad.insert(path);
    }
    if (!failed.isEmpty() || readAgain) {
        // The cache of a failed file goes back to what the disk holds, at the next read.
        for (const QString &path : std::as_const(failed))
            dropFile(path);
        if (m_load.isValid() && !m_loadHandled)
            m_loadAgain = true;
        else
            startLoad();
    }
    // Changes staged while the commit was under way go on top of what it wrote. The index of a
    // file written an item at a time holds them already, but for the items indexed anew here.
    QSet<QString> staged;
    for (const Change &change : std::as_const(m_pending)) {
        if (!paths.contains(change.path) || !m_files.count(change.path))
            continue;
        if (const auto written = spliced.constFind(change.path);
            written != spliced.cend() && !written->contains(change.uid))
            continue;
        staged.insert(change.path);
    }
    if (!staged.isEmpty()) {
        for (const QString &path : std::as_const(staged))
            unindexFile(path);
        reapplyPending(staged);
        for (const QString &path : std::as_const(staged))
            if (m_files.count(path))
                indexFile(path);
    }
    updateCalendarKinds();
    Q_EMIT changed();
    const Result<void> outcome = work.firstError ? Result<void>(*work.firstError) : Result<void>();
    if (work.firstError)
        qCWarning(lcPlatform) << "calendar commit:" << work.firstError->displayText();
    return outcome;
}
