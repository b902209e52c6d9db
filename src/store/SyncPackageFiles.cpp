/*
 * Lists, reads and writes the record files of one package folder and keeps the ledger of names in
 * step with them. preparePackage must succeed first, since it sets the folder, the lock and the
 * ledger; until then a listing comes back empty, a read gives Unavailable and a write reports the
 * package gone. A listing finds what changed and what went, a read takes such items under the
 * reading lock, and a write merges records into the files under the writing lock. The calls share
 * what they learn: subfolders found by listing guide later writes, temporary names hold reads
 * back, and digests left by writes let a read know the program's own output.
 */
#include "store/SyncPackageFiles.h"

#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"
#include "platform/Ubiquity.h"
#include "store/StoreLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

using SyncPackage::FileName;

namespace {

// How many of its own writes the program remembers, to know them when they are noticed.
constexpr int MaximumRememberedWrites = 100'000;

Error packageError(const QString &text, int error = 0)
{
    return Error::make(
        ErrorDomain::File, 1, text, error ? QString::fromLocal8Bit(std::strerror(error)) : QString(), error);
}

// Drops what is below a millisecond, the unit of the last validation time it is compared with: 5 s
// and 1,999,999 ns give 5001.
qint64 milliseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

QByteArray digest(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

// 0: a regular file; else the errno of the look-up, or EINVAL for something else at the name.
int regularFileState(const QString &path)
{
    // lstat does not follow a link, so a link at the name gives EINVAL even when it points to a
    // regular file. Callers tell ENOENT apart from the rest, as a file that has gone.
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return errno;
    return S_ISREG(status.st_mode) ? 0 : EINVAL;
}

// A record file is read, merged and written at most this many times while it keeps changing.
constexpr int WriteAttempts = 4;

// What stands at a name: its identity and fingerprint, to tell whether it is still what was read.
struct FileState {
    // A name that cannot be looked up leaves every field at its default, so two looks at an absent
    // file compare equal and a new file can be written there.
    bool exists = false;
    mode_t mode = 0;
    dev_t device = 0;
    // A copy renamed into place normally brings another inode, which shows the change even if size
    // and modification time are the same.
    ino_t inode = 0;
    off_t size = 0;
    qint64 modified = 0; // nanoseconds
    qint64 changed = 0;

    friend bool operator==(const FileState &, const FileState &) = default;
};

FileState fileState(const QString &path)
{
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    const auto nanoseconds = [](const timespec &time) { return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return { true, status.st_mode, status.st_dev, status.st_ino, status.st_size, nanoseconds(status.st_mtim),
        nanoseconds(status.st_ctim) };
}

QFileDevice::Permissions permissionsOf(mode_t mode)
{
    // Only the nine read, write and execute bits carry over. Mode 0640 gives reading and writing
    // for the owner and reading for the group; set-user-ID and sticky bits are dropped.
    QFileDevice::Permissions permissions;
    const std::pair<mode_t, QFileDevice::Permissions> bits[] = {
        { S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser },
        { S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser },
        { S_IXUSR, QFileDevice::ExeOwner | QFileDevice::ExeUser },
        { S_IRGRP, QFileDevice::ReadGroup },
        { S_IWGRP, QFileDevice::WriteGroup },
        { S_IXGRP, QFileDevice::ExeGroup },
        { S_IROTH, QFileDevice::ReadOther },
        { S_IWOTH, QFileDevice::WriteOther },
        { S_IXOTH, QFileDevice::ExeOther },
    };
    for (const auto &[bit, permission] : bits) {
        if (mode & bit)
            permissions |= permission;
    }
    return permissions;
}

} // namespace

SyncPackageFiles::Replaced SyncPackageFiles::replace(const QString &path, const QByteArray &data,
    QFileDevice::Permissions permissions, const std::function<bool()> &stillAsRead)
{
    // Written whole under a hidden name beside it (which a listing passes over), then renamed
    // over the name once what stands there is still what was read.
    const QFileInfo info(path);
    // The staged file shares the target's folder, and so its file system, which rename needs. For
    // "/p/X.report" it is "/p/.X.report.vorlo-new"; the fixed name lets the next write of this
    // record clear a leftover.
    const QString staged = info.path() + u"/." + info.fileName() + u".vorlo-new";
    const QByteArray stagedName = QFile::encodeName(staged);
    ::unlink(stagedName.constData());
    const Result<void> written = AtomicFile::write(staged, data, permissions);
    if (!written) {
        qCWarning(lcStore) << "record file not written:" << info.fileName() << written.error().failureReason;
        ::unlink(stagedName.constData());
        return Replaced::Failed;
    }
    // The hook runs before the check, so a change it makes to the file is seen by stillAsRead.
    if (m_beforeReplace)
        m_beforeReplace(path);
    if (!stillAsRead()) {
        ::unlink(stagedName.constData());
        // Not a failure: the staged copy is dropped and the caller reads the file again before it
        // builds new contents.
        return Replaced::Changed;
    }
    // The rename swaps the entry in one step, so a reader finds the old file or the new one,
    // whole. If a link stands at the path, the link itself is replaced and its target is left
    // alone.
    if (::rename(stagedName.constData(), QFile::encodeName(path).constData()) != 0) {
        qCWarning(lcStore) << "record file not written:" << info.fileName() << std::strerror(errno);
        ::unlink(stagedName.constData());
        return Replaced::Failed;
    }
    return Replaced::Done;
}

SyncPackageFiles::SyncPackageFiles(const QString &ledgerPath, Limits limits)
    : m_limits(limits)
    , m_ledger(ledgerPath)
{
}

Result<SyncPackageFiles::Package> SyncPackageFiles::preparePackage(const QString &container, StoreAge age)
{
    // QDir takes an empty path for the current folder, so without this check the package would be
    // made wherever the program happens to run.
    if (container.isEmpty())
        return packageError(QStringLiteral("no container"));
    const QString folder = QDir::cleanPath(QDir(container).absolutePath());
    struct stat status { };
    // stat follows a link, so the container itself may be one; the package inside it is looked at
    // with lstat and may not.
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return packageError(QStringLiteral("the container is not there"), errno);
    if (!S_ISDIR(status.st_mode))
        return packageError(QStringLiteral("the container is not a folder"));
    Package package;
    package.path = folder + u'/' + SyncPackage::PackageName;
    const QByteArray path = QFile::encodeName(package.path);
    if (::lstat(path.constData(), &status) != 0) {
        if (errno != ENOENT)
            return packageError(QStringLiteral("the package cannot be looked at"), errno);
        // Another process may make the folder between the look-up and this call. EEXIST is
        // therefore accepted, with `created` left false, and what stands there is looked at again
        // below.
        if (::mkdir(path.constData(), 0700) == 0)
            package.created = true;
        else if (errno != EEXIST)
            return packageError(QStringLiteral("the package could not be made"), errno);
        if (::lstat(path.constData(), &status) != 0)
            return packageError(QStringLiteral("the package cannot be looked at"), errno);
    }
    if (!S_ISDIR(status.st_mode))
        return packageError(QStringLiteral("the package is not a folder"));

    // Members are set only after every check has passed, so a failed call leaves an earlier
    // package and its state in use. The maps are emptied because their paths and names belong to
    // the package prepared before.
    m_package = package.path;
    m_coordinator.emplace(m_package);
    m_beingWritten.clear();
    m_ownWrites.clear();
    m_foundIn.clear();
    m_ledger.load(m_package);
    // Comes before ledgerWasEmpty is taken, so a new store reports an empty ledger even where an
    // old one was kept. Old names left in it could come out of the next listing as gone.
    if (age == StoreAge::New && !m_ledger.isEmpty())
        m_ledger.clear(); // it named records of a store that is gone
    package.ledgerWasEmpty = m_ledger.isEmpty();
    return package;
}

SyncPackageFiles::Listing SyncPackageFiles::list(const QDateTime &lastValidation)
{
    // No lock is needed to list: every write into the package is a rename, so each entry is a
    // whole file, before or after.
    Listing listing;
    if (m_package.isEmpty())
        return listing;
    // With no valid last validation the bound is the smallest number there is, so every record
    // file counts as changed and a first pass reads them all.
    const qint64 since
        = lastValidation.isValid() ? lastValidation.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    const QDeadlineTimer deadline(std::chrono::seconds(m_limits.listingSeconds));
    std::vector<FileName> present;
    QList<QList<Item>> changed(SyncPackage::Entities.size());
    // Temporary names are gathered afresh, so finished ones drop out. m_foundIn is not emptied:
    // its entries are corrected as names are met, and a write drops one whose file has gone.
    m_beingWritten.clear();
    int entries = 0;
    bool cut = false;

    // Folders still to visit, used as a stack. Only the package itself is in it at the start, so
    // the top is finished before any subfolder is opened.
    QList<std::pair<QString, int>> folders { { m_package, 0 } };
    while (!folders.isEmpty() && !cut) {
        const auto [folder, depth] = folders.takeLast();
        // O_NOFOLLOW makes the opening fail if a folder seen earlier has since been replaced by a
        // link, so the walk does not follow it out of the package.
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            // fdopendir takes over the descriptor only when it succeeds, and closedir then closes
            // it; after a failure it has to be closed here.
            if (fd >= 0)
                ::close(fd);
            qCWarning(lcStore) << "a folder of the record package could not be listed:" << std::strerror(errno);
            // Names in the ledger may stand in the folder that could not be opened, so the whole
            // listing counts as incomplete and reports nothing gone.
            cut = true;
            break;
        }
        errno = 0;
        while (const dirent *entry = ::readdir(dir)) {
            // The count runs on across folders and includes "." and "..". With a limit of 4, the
            // fifth entry stops the listing.
            if (++entries > m_limits.maximumEntries || m_cancelled || deadline.hasExpired()) {
                cut = true;
                break;
            }
            const char *raw = entry->d_name;
            if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
                continue;
            struct stat status { };
            if (::fstatat(::dirfd(dir), raw, &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since it was listed
            const QString name = QFile::decodeName(raw);
            const bool hidden = name.startsWith(u'.');
            const std::optional<FileName> record = hidden ? std::nullopt : FileName::parse(name);
            // Tested before folders are, so a folder that bears a record's name is not descended
            // into.
            if (record && !S_ISREG(status.st_mode)) {
                // Something stands at a record's name: it is not read, and the record is not
                // taken for removed either.
                qCWarning(lcStore) << "record file skipped, it is not a regular file:" << name;
                present.push_back(*record);
                continue;
            }
            // The package is at depth 0. With a limit of 16, a folder at depth 15 still adds its
            // subfolders and one at depth 16 adds none.
            if (S_ISDIR(status.st_mode)) {
                // Hidden folders are the sync tool's own (old versions, its markers).
                if (!hidden && depth < m_limits.maximumDepth)
                    folders.append({ folder + u'/' + name, depth + 1 });
                continue;
            }
            if (!S_ISREG(status.st_mode))
                continue;
            if (!record) {
                // Keyed by the record's own path, because that is what a read asks about; the
                // value is the temporary file to look for.
                if (const std::optional<QString> written = Ubiquity::writtenFileName(name))
                    m_beingWritten.insert(folder + u'/' + *written, folder + u'/' + name);
                continue;
            }
            present.push_back(*record);
            // The top is listed first: a copy in a subfolder is the one written.
            if (depth > 0)
                m_foundIn.insert(name, folder);
            else
                m_foundIn.remove(name);
            // With a last validation at 11:00, a file modified elsewhere at 10:00 and renamed in
            // here at 12:00 gives 12:00 and is read; its modification time alone would hide it.
            const qint64 changedAt = std::max(milliseconds(status.st_mtim), milliseconds(status.st_ctim));
            if (changedAt > since)
                changed[record->entity].append({ *record, folder });
        }
        if (errno != 0 && !cut) {
            qCWarning(lcStore) << "a folder of the record package could not be listed:" << std::strerror(errno);
            cut = true;
        }
        ::closedir(dir);
    }

    // Folders give their entries in no useful order, while the ledger's missingFrom and replace
    // both need a sorted listing.
    std::sort(present.begin(), present.end());
    listing.present = int(present.size());
    for (const QList<Item> &items : std::as_const(changed))
        listing.toRead += items;
    listing.complete = !cut;
    if (listing.complete) {
        // The comparison has to come before the replacement, which overwrites the names it needs.
        // With A, B and C in the ledger and B, C and D present, A is gone and the ledger becomes
        // B, C and D, so the next listing no longer reports A.
        listing.gone = m_ledger.missingFrom(present);
        m_ledger.replace(std::move(present));
    } else {
        // Files not looked at may still be there: none counts as gone.
        qCWarning(lcStore) << "the listing of the record package stopped after" << entries << "entries";
        m_ledger.add(std::move(present));
    }
    return listing;
}

bool SyncPackageFiles::isBeingWritten(const QString &path)
{
    const auto it = m_beingWritten.find(path);
    if (it == m_beingWritten.end())
        return false;
    // The note may be out of date, so the temporary file is looked up again. Once it has gone, the
    // note is erased and the record file no longer counts as being written.
    if (regularFileState(it.value()) == 0)
        return true;
    m_beingWritten.erase(it);
    return false;
}

// Gives one result for each item, in the order asked. The lock object lives until the method
// returns, so one reading lock covers the whole batch; without it no file is opened and every item
// stays Unavailable.
QList<SyncPackageFiles::ReadItem> SyncPackageFiles::read(const QList<Item> &items)
{
    QList<ReadItem> results;
    results.reserve(items.size());
    std::optional<Result<FileCoordinator::Access>> access;
    if (m_coordinator)
        access.emplace(m_coordinator->coordinate(FileCoordinator::Mode::Reading, m_limits.lockTimeoutMs));
    const bool locked = access && access->hasValue();
    if (access && !locked)
        qCWarning(lcStore) << "the record package could not be locked for reading:" << access->error().failureReason;
    for (const Item &item : items) {
        ReadItem result { item.name.buid(), item.name.entity, Outcome::Unavailable, {} };
        // A cancelled read still answers for the items it did not reach, so the results keep
        // matching the request one to one.
        if (!locked || m_cancelled) {
            results.append(result);
            continue;
        }
        const QString fileName = item.name.fileName();
        const QString path = item.path();
        const int state = regularFileState(path);
        if (state == ENOENT) {
            result.outcome = Outcome::Vanished;
        } else if (state != 0) {
            qCWarning(lcStore) << "record file skipped, it is not a regular file:" << fileName;
            result.outcome = Outcome::Damaged;
        } else if (Ubiquity::downloadingStatus(path, isBeingWritten(path)) != Ubiquity::DownloadingStatus::Current) {
            result.outcome = Outcome::NotDownloaded;
        } else {
            const Result<QByteArray> data = AtomicFile::readRegularFile(path, m_limits.maximumFileBytes);
            if (!data) {
                // The file may go between the first look and the reading, so a failed read is
                // checked again: a file that has left is Vanished, not Damaged.
                if (regularFileState(path) == ENOENT) {
                    result.outcome = Outcome::Vanished;
                } else {
                    qCWarning(lcStore) << "record file skipped:" << fileName << data.error().failureReason;
                    result.outcome = Outcome::Damaged;
                }
            } else if (m_ownWrites.value(fileName) == digest(data.value())) {
                // A name with no remembered write gives an empty digest, which never equals the 20
                // bytes of a SHA-1. When another program changes the file, the digests differ and
                // it is parsed like any other.
                result.outcome = Outcome::OwnWrite;
            } else {
                const Result<QVariant> parsed = PropertyList::fromData(data.value());
                // A property list may be well formed and hold an array or a string at its top;
                // only a dictionary can be a record.
                if (!parsed || parsed.value().metaType().id() != QMetaType::QVariantMap) {
                    qCWarning(lcStore) << "record file skipped, it is not a record dictionary:" << fileName
                                       << (parsed ? QString() : parsed.error().failureReason);
                    result.outcome = Outcome::Damaged;
                } else {
                    result.outcome = Outcome::Read;
                    result.dict = parsed.value().toMap();
                }
            }
        }
        results.append(std::move(result));
    }
    return results;
}

QList<SyncPackageFiles::Item> SyncPackageFiles::noticedItems(const QStringList &names)
{
    QList<Item> items;
    if (m_package.isEmpty())
        return items;
    for (const QString &name : names) {
        // The notice is about the package folder itself, so a name with a slash does not name one
        // of its direct entries.
        if (name.contains(u'/'))
            continue;
        const QString path = m_package + u'/' + name;
        if (const std::optional<FileName> record = name.startsWith(u'.') ? std::nullopt : FileName::parse(name)) {
            // Not checked for existence here: a notice also comes for a removed file, and a read
            // then reports it as Vanished.
            items.append({ *record, m_package });
        } else if (const std::optional<QString> written = Ubiquity::writtenFileName(name)) {
            // If the temporary file is there, it is noted as the record's current one. If it has
            // gone, the note is dropped only when it names this same file, since a later temporary
            // file may have taken its place.
            const QString recordPath = m_package + u'/' + *written;
            if (regularFileState(path) == 0)
                m_beingWritten.insert(recordPath, path);
            else if (m_beingWritten.value(recordPath) == path)
                m_beingWritten.remove(recordPath);
        }
    }
    return items;
}

SyncPackageFiles::WriteOutcome SyncPackageFiles::write(const QList<WriteItem> &items)
{
    WriteOutcome outcome;
    // Reports every index as failed, so that the caller can try the whole batch again.
    const auto failAll = [&] {
        for (int i = 0; i < items.size(); ++i)
            outcome.failed.append(i);
        return outcome;
    };
    struct stat status { };
    if (m_package.isEmpty() || ::lstat(QFile::encodeName(m_package).constData(), &status) != 0
        || !S_ISDIR(status.st_mode)) {
        // Writing would make the folder anew, and an empty package would look like every
        // record was removed elsewhere.
        outcome.packageGone = true;
        return failAll();
    }
    // One writing lock covers the whole batch, including each file's reading and merging.
    const Result<FileCoordinator::Access> access
        = m_coordinator->coordinate(FileCoordinator::Mode::Writing, m_limits.lockTimeoutMs);
    if (!access) {
        qCWarning(lcStore) << "the record package could not be locked for writing:" << access.error().failureReason;
        return failAll();
    }
    std::vector<FileName> known;
    for (int i = 0; i < items.size(); ++i) {
        const WriteItem &item = items.at(i);
        if (m_cancelled) {
            outcome.failed.append(i);
            continue;
        }
        const std::optional<FileName> name = FileName::fromRecord(item.buid, item.entity);
        if (!name) {
            // Not put among the failed items: the same buid would be refused again at every try.
            qCWarning(lcStore) << "record not written, its buid is not a UUID:" << item.buid;
            continue;
        }
        const QString fileName = name->fileName();
        QString path = m_package + u'/' + fileName;
        // Where the file is, if it is in a subfolder (an archive the user keeps).
        if (const auto found = m_foundIn.constFind(fileName); found != m_foundIn.cend()) {
            // The file may have been moved or removed since the listing, so the remembered place
            // is looked at again. If it is empty the entry is erased and the record goes to the
            // top of the package.
            const QString there = *found + u'/' + fileName;
            if (::lstat(QFile::encodeName(there).constData(), &status) == 0)
                path = there;
            else
                m_foundIn.erase(found);
        }
        const Result<QByteArray> freshXml = PropertyList::toXml(item.dict);
        if (!freshXml) {
            qCWarning(lcStore) << "record not written:" << fileName << freshXml.error().failureReason;
            continue;
        }
        // Taking the record through XML and back gives its values the types that parsing gives a
        // stored file, so the two can be compared like with like.
        const QVariantMap fresh = PropertyList::fromData(freshXml.value()).valueOr(QVariant()).toMap();

        // Read, merged and written again while a sync tool delivers a new copy between the read
        // and the rename: the copy it brought is the one the record's change goes onto.
        enum class Step { Pending, Written, Unchanged, Skipped, Failed };
        // Pending is what sends the loop round again: a file that changed during the read or
        // before the rename leaves the step as it is, and every other result ends the loop.
        Step step = Step::Pending;
        QByteArray xml;
        for (int attempt = 0; attempt < WriteAttempts && step == Step::Pending; ++attempt) {
            // Taken before the read and compared twice, after reading and just before the rename,
            // so the contents merged are those of the file being replaced.
            const FileState before = fileState(path);
            // Set afresh on each attempt, because an earlier one may have left contents merged
            // with a copy that has since been replaced.
            xml = freshXml.value();
            if (before.exists && S_ISREG(before.mode)) {
                const Result<QByteArray> data = AtomicFile::readRegularFile(path, m_limits.maximumFileBytes);
                if (!(fileState(path) == before))
                    continue; // changed while it was read
                const Result<QVariant> parsed
                    = data ? PropertyList::fromData(data.value()) : Result<QVariant>(data.error());
                if (parsed && parsed.value().metaType().id() == QMetaType::QVariantMap) {
                    const QVariantMap stored = parsed.value().toMap();
                    QVariantMap foreign;
                    QVariantMap restricted = stored;
                    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                        // Say the file holds name, note and colour, the record now has only name,
                        // and the synced keys are name and note. Colour is foreign and stays. Note
                        // is a synced key the record no longer has, so it stays in `restricted`,
                        // makes it differ from `fresh`, and is left out of the new file.
                        if (!fresh.contains(it.key()) && !item.syncedKeys.contains(it.key())) {
                            foreign.insert(it.key(), it.value());
                            restricted.remove(it.key());
                        }
                    }
                    // Foreign keys are left out of the comparison, so they alone never cause a
                    // write. Leaving an equal file untouched also keeps its times, by which a
                    // listing picks files to read.
                    if (restricted == fresh) {
                        step = Step::Unchanged;
                        break;
                    }
                    if (!foreign.isEmpty()) {
                        // Keys another version of the program wrote stay in the file.
                        QVariantMap merged = fresh;
                        // No foreign key is also in `fresh`, so this insertion overwrites nothing
                        // of the record.
                        merged.insert(foreign);
                        const Result<QByteArray> mergedXml = PropertyList::toXml(merged);
                        if (!mergedXml) {
                            step = Step::Skipped;
                            break;
                        }
                        xml = mergedXml.value();
                    }
                } else {
                    qCWarning(lcStore) << "damaged record file replaced:" << fileName;
                }
            } else if (before.exists && !S_ISLNK(before.mode)) {
                // A folder or device at the name is left alone. A link is not stopped here: it
                // goes on to the replacement, which puts a regular file in its place.
                qCWarning(lcStore) << "record not written, something else has its name:" << fileName;
                step = Step::Skipped;
                break;
            } else if (!before.exists && item.defunct) {
                step = Step::Skipped; // a record removed before it was ever written gets no file
                break;
            }
            // A file of its own keeps its permissions; a new one, or one in place of a link, is
            // the user's alone.
            const QFileDevice::Permissions permissions = before.exists && S_ISREG(before.mode)
                ? permissionsOf(before.mode)
                : (QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // Where no file stood, the check passes only while there is still none, so a copy that
            // arrives meanwhile is read and merged on the next attempt instead of being
            // overwritten.
            switch (replace(path, xml, permissions, [&] { return fileState(path) == before; })) {
            case Replaced::Done:
                step = Step::Written;
                break;
            case Replaced::Changed:
                qCInfo(lcStore) << "record file changed while it was written; read again:" << fileName;
                break;
            case Replaced::Failed:
                step = Step::Failed;
                break;
            }
        }
        // Every attempt met a changing file. The item goes to the failed ones, so the caller can
        // try it later.
        if (step == Step::Pending) {
            qCWarning(lcStore) << "record file not written, it kept changing:" << fileName;
            step = Step::Failed;
        }
        // An unchanged file is in the package as surely as a written one, so both enter the
        // ledger. A skipped record enters neither the ledger nor the failed items.
        if (step == Step::Unchanged) {
            ++outcome.unchanged;
            known.push_back(*name);
        } else if (step == Step::Failed) {
            outcome.failed.append(i);
        } else if (step == Step::Written) {
            // The digest is of the bytes really written, foreign keys included, since a later read
            // compares it with the whole file.
            m_ownWrites.insert(fileName, digest(xml));
            outcome.written.append(fileName);
            known.push_back(*name);
        }
    }
    // Forgetting them all costs only some extra work: a later read then parses the program's own
    // files as if they were new.
    if (m_ownWrites.size() > MaximumRememberedWrites)
        m_ownWrites.clear();
    // Names are added after their files are in place. A crash in between leaves files the ledger
    // does not name, which count as never exported; the other order could name a file that was
    // never written, and the next listing would call it gone.
    m_ledger.add(std::move(known));
    return outcome;
}
