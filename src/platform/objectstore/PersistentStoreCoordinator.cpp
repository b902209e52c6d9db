/*
 * Opens one SQLite store file for a model, creating or migrating it when needed, then hands out
 * primary keys for its objects and schedules the refresh of its kept sums. open() sets the order:
 * createFile for a missing path, openFile with its integrity check, prepareSchema,
 * loadReservedKeys, and last the sum summary. For a store made by createFile, prepareSchema runs
 * twice, first on the temporary file and then on the named one, where it reads back what the first
 * run wrote. The steps share m_database, m_schema and m_storeUUID, and a step that fails ends the
 * opening with its error.
 */
#include "platform/objectstore/PersistentStoreCoordinator.h"

#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/ObjectStoreLog.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreSchema.h"
#include "platform/objectstore/SumSummary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {
const QString MetadataTable = QStringLiteral("vorlo_metadata");
const QString KeysTable = QStringLiteral("vorlo_primarykeys");
// Blocks double from 64 keys up to this many, which ten doublings reach: 64 * 1024 = 65536. Larger
// blocks mean fewer writes of the keys table but more numbers skipped after a restart.
constexpr qint64 MaxKeyBlock = 65536;

// SQLite keeps its journals beside the database under these suffixes, so they go with the main
// file; a leftover log would otherwise lie beside a new file of the same name. Files that are not
// there do no harm, as the results are not looked at.
void removeStoreFiles(const QString &path)
{
    for (const QString &suffix :
        { QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal") })
        QFile::remove(path + suffix);
}

Error storeError(int code, const QString &description, const QString &reason = {}, int native = 0)
{
    return Error::make(ErrorDomain::Store, code, description, reason, native);
}

// Copies the file at `from` to `to` through "<to>.part" and a rename, with the data on the disk
// before the rename: a copy there before stays whole until the new one is. Nothing is written
// through a link. Answers the errno, 0 when copied.
int copyFile(const QString &from, const QString &to)
{
    const QByteArray part = QFile::encodeName(to + u".part");
    ::unlink(part.constData()); // what a crash during an earlier copy left
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    // O_EXCL makes this fail when something has taken the name since the unlink above. Mode 0600
    // gives the copy to its owner alone, whatever the mode of the original.
    const int out = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        // Kept before close(), which may set errno itself.
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        // write() may take fewer bytes than asked: after 300 of 1000, the next call starts at byte
        // 300 with 700 left.
        for (ssize_t written = 0; written < n && !error;) {
            const ssize_t w = ::write(out, buffer.constData() + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes sets no errno; treating it as a full disk ends a loop that would
            // not advance.
            if (w <= 0)
                error = w < 0 ? errno : ENOSPC;
            else
                written += w;
        }
        if (error)
            break;
    }
    if (!error && ::fsync(out) != 0)
        error = errno;
    ::close(in);
    // close() can be the first to report a failed write, so its result counts, but it does not
    // replace an earlier error.
    if (::close(out) != 0 && !error)
        error = errno;
    if (!error && std::rename(part.constData(), QFile::encodeName(to).constData()) != 0)
        error = errno;
    if (error)
        ::unlink(part.constData());
    return error;
}

// Once an update from `version` has committed: the copies of older versions, and those that
// attempts by earlier builds numbered ("<store>.v<version>.<n>.bak"), go; the copy made before
// this update stays.
void removeOlderCopies(const QString &path, int version)
{
    const QFileInfo store(path);
    // Group 1 is the version, group 2 the attempt number of the earlier naming. Names such as
    // "<store>.v2.old.bak", which the wildcard below lets through, do not match and are left
    // alone.
    static const QRegularExpression copy(QStringLiteral(R"(^\.v(\d+)(\.\d+)?\.bak$)"));
    const QStringList names = store.dir().entryList(
        { store.fileName() + u".v*.bak" }, QDir::Files | QDir::System | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = copy.match(QStringView(name).mid(store.fileName().size()));
        if (!match.hasMatch())
            continue;
        const int of = match.captured(1).toInt();
        // With version 3, ".v2.bak" and ".v3.1.bak" go, while ".v3.bak" and ".v4.bak" stay.
        if (of < version || (of == version && match.hasCaptured(2))) {
            if (QFile::remove(store.dir().filePath(name)))
                qCDebug(lcObjectStore) << "removed an older copy of the store:" << name;
        }
    }
}
} // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator()
    : m_database(std::make_unique<SqliteDatabase>())
{
}

PersistentStoreCoordinator::~PersistentStoreCoordinator()
{
    // Its worker ends before the connection and the schema go.
    m_summary.reset();
}

// One refresh at most is armed for a coordinator, under one operation name. An armed WhenNeeded
// refresh gives way to an Always request, which brings its own delay; in the other combinations
// the armed one stays.
void PersistentStoreCoordinator::scheduleSummaryRefresh(double delaySeconds, SummaryRefresh refresh)
{
    if (!m_summary || m_summary->isRefreshing())
        return;
    Scheduler *scheduler = Scheduler::shared();
    const QString operation = QStringLiteral("summaryRefresh");
    // A refresh asked for outright stands in for one that would look first.
    if (scheduler->isArmed(this, operation)) {
        if (refresh == SummaryRefresh::WhenNeeded || !m_summaryRefreshLooksFirst)
            return;
        scheduler->cancel(this, operation);
    }
    m_summaryRefreshLooksFirst = refresh == SummaryRefresh::WhenNeeded;
    scheduler->arm(this, operation, {}, delaySeconds, [this] {
        if (!m_summary || m_writeRefusal)
            return;
        const QDateTime now = Clock::now();
        // exchange() reads the flag and clears it for the next request. For an Always refresh it
        // is false, so needsRefresh() is not asked at all.
        if (!std::exchange(m_summaryRefreshLooksFirst, false) || m_summary->needsRefresh(*m_database, now))
            m_summary->refreshInBackground(now);
        else
            qCDebug(lcObjectStore) << "sum summary" << m_summary->description().name
                                   << "kept as the triggers left it; its months are cut as now";
    });
}

Result<std::unique_ptr<PersistentStoreCoordinator>> PersistentStoreCoordinator::open(
    const QString &path, std::shared_ptr<ManagedObjectModel> model, IntegrityCheck check)
{
    if (!model)
        return storeError(StoreError::InvalidRequest, QStringLiteral("No data model was given."));
    if (auto resolved = model->resolve(); !resolved)
        return resolved.error();
    std::unique_ptr<PersistentStoreCoordinator> coordinator(new PersistentStoreCoordinator);
    coordinator->m_path = path;
    coordinator->m_model = std::move(model);
    coordinator->m_check = check;
    const QFileInfo file(path);
    // exists() follows links, so a link without a target counts as missing. It is kept from
    // createFile, whose rename would replace the link itself, and is left to openFile's create
    // mode.
    if (!file.exists() && !file.isSymLink()) {
        if (auto r = coordinator->createFile(); !r)
            return r.error();
    }
    if (auto r = coordinator->openFile(); !r)
        return r.error();
    if (auto r = coordinator->prepareSchema(); !r) {
        coordinator->m_database->close();
        return r.error();
    }
    if (auto r = coordinator->loadReservedKeys(); !r)
        return r.error();
    if (const SumSummaryDescription *summary = coordinator->m_model->sumSummary()) {
        // A file of version 2 opened with a model of version 3 counts as migrated. Version 0 means
        // the tables were only just built, so there was nothing to migrate.
        const bool migrated
            = coordinator->m_openedVersion != 0 && coordinator->m_openedVersion != coordinator->m_model->version();
        coordinator->m_summary = SumSummary::attach(*coordinator, *summary, migrated);
    }
    qCDebug(lcObjectStore) << "Opened store" << coordinator->m_storeUUID << "version"
                           << coordinator->m_model->version();
    return coordinator;
}

// A new store is built whole under a temporary name in the same folder and only then given its
// name, so a full disk or a crash never leaves a store without its tables or its identity.
Result<void> PersistentStoreCoordinator::createFile()
{
    const QFileInfo target(m_path);
    // The same folder keeps both names on one file system, which rename() needs.
    const QString temporary = target.dir().filePath(u'.' + target.fileName() + u".new");
    removeStoreFiles(temporary); // left by an attempt that did not finish
    SqliteDatabase &db = *m_database;
    // Closes the connection before its files are deleted. Nothing has been put at m_path when this
    // runs.
    const auto fail = [&](const Error &error) {
        db.close();
        removeStoreFiles(temporary);
        return error;
    };
    if (auto r = db.open(temporary, OpenMode::ReadWriteCreate); !r)
        return fail(r.error());
    if (auto r = prepareSchema(); !r)
        return fail(r.error());
    // Only the main file is renamed, so whatever is in the write-ahead log must be moved into it
    // first.
    if (auto r = checkpoint(); !r)
        return fail(r.error());
    db.close();
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int code = errno;
        return fail(storeError(StoreError::OpenFailed, QStringLiteral("The store could not be created."),
            QString::fromLocal8Bit(std::strerror(code)), code));
    }
    // Both are set again by the next prepareSchema, from the file under its final name.
    m_storeUUID.clear();
    m_schema.reset();
    qCDebug(lcObjectStore) << "Created store" << m_path;
    return {};
}

Result<void> PersistentStoreCoordinator::openFile()
{
    const QFileInfo info(m_path);
    const bool existed = info.exists();
    if (existed && !info.isFile())
        return storeError(StoreError::OpenFailed, QStringLiteral("The store is not a file."), m_path);
    if (auto r = m_database->open(m_path, existed ? OpenMode::ReadWrite : OpenMode::ReadWriteCreate); !r)
        return r;
    // A Deferred check is not made here, though prepareSchema still makes one before a migration.
    if (existed && m_check == IntegrityCheck::AtOpen) {
        // Checked before anything writes to the file: a damaged file is left exactly as it is.
        if (auto r = quickCheck(); !r) {
            m_database->close();
            return r;
        }
    }
    return {};
}

// Has to run outside a transaction, where SQLite allows the journal mode, synchronous and
// foreign_keys to change; prepareSchema therefore calls it before BEGIN. Apart from the journal
// mode, these settings last only as long as the connection.
Result<void> PersistentStoreCoordinator::configureConnection()
{
    auto mode = m_database->scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
    if (!mode)
        return mode.error();
    // When SQLite cannot switch, it may answer with the mode still in force instead of an error,
    // so the text has to be compared.
    if (mode->toString().compare(u"wal", Qt::CaseInsensitive) != 0)
        return storeError(StoreError::OpenFailed, QStringLiteral("The store cannot use a write-ahead log."));
    // SQLite's own cache of 2 MB holds less than a year's report reads of a large store, and such
    // a report would push out the pages of the day's work. It holds about a year of the report's
    // index as the file grows, a thirty-second of the file, and fills only as pages are read.
    const qint64 cacheKiB = std::clamp<qint64>(QFileInfo(m_path).size() / 1024 / 32, 2048, 32768);
    // A negative cache_size counts in KiB instead of pages. A file of 256 MiB is 262144 KiB and
    // gets 8192; files up to 64 MiB get 2048, and those from 1 GiB on get 32768.
    return m_database->exec(
        u"PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; PRAGMA cache_size=-" % QString::number(cacheKiB));
}

Result<void> PersistentStoreCoordinator::checkIntegrity(const QString &path)
{
    SqliteDatabase database;
    if (auto r = database.open(path, OpenMode::ReadOnly); !r) {
        Error error = r.error();
        // A size limit is passed on unchanged. Other failures to open are reported as damage, with
        // the reason and native code of the original error kept.
        if (error.code == StoreError::FileSizeLimit)
            return error;
        error.code = StoreError::Damaged;
        error.description = QStringLiteral("The store file is damaged or not a store.");
        return error;
    }
    return quickCheck(database);
}

// The first reason stays and later calls change nothing. An armed summary refresh also gives up
// once this is set.
void PersistentStoreCoordinator::refuseWrites(const Error &reason)
{
    if (!m_writeRefusal)
        m_writeRefusal = reason;
}

Result<void> PersistentStoreCoordinator::quickCheck()
{
    return quickCheck(*m_database);
}

// SQLite answers a sound database with the single row "ok" and otherwise with rows that describe
// problems, so rows are read until step() gives false.
Result<void> PersistentStoreCoordinator::quickCheck(SqliteDatabase &database)
{
    auto statement = database.prepare(QStringLiteral("PRAGMA quick_check"));
    if (!statement) {
        Error error = statement.error();
        // A file in use or a size limit says nothing about the content, so these codes pass
        // unchanged. Other errors become Damaged, as a broken file can fail before the first row.
        if (error.code == StoreError::InUse || error.code == StoreError::FileSizeLimit)
            return error;
        error.code = StoreError::Damaged;
        error.description = QStringLiteral("The store file is damaged or not a store.");
        return error;
    }
    QStringList problems;
    for (;;) {
        auto row = statement->step();
        if (!row) {
            Error error = row.error();
            if (error.code == StoreError::InUse || error.code == StoreError::FileSizeLimit)
                return error;
            error.code = StoreError::Damaged;
            error.description = QStringLiteral("The store file is damaged or not a store.");
            return error;
        }
        if (!*row)
            break;
        const QString line = statement->columnText(0);
        if (line != u"ok")
            problems.append(line);
    }
    if (!problems.isEmpty()) {
        qCWarning(lcObjectStore) << "Store integrity check failed:" << problems.size() << "problems";
        return storeError(StoreError::Damaged, QStringLiteral("The store file is damaged."), problems.first());
    }
    return {};
}

// TRUNCATE also cuts the log to zero bytes once its content is in the main file. createFile and
// the migration call this before they rename or copy the main file alone.
Result<void> PersistentStoreCoordinator::checkpoint()
{
    return m_database->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Ends in one of three ways when it succeeds: tables built in an empty database, a file of the
// model's version accepted, or an older one migrated. The reads come first, so that nothing is
// written before the file is known to be empty or a store whose version the model can handle.
Result<void> PersistentStoreCoordinator::prepareSchema()
{
    SqliteDatabase &db = *m_database;
    auto hasMetadata = db.scalar(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), { MetadataTable });
    if (!hasMetadata)
        return hasMetadata.error();
    if (hasMetadata->toLongLong() == 0) {
        auto tables = db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"));
        if (!tables)
            return tables.error();
        // Tables without the metadata table belong to something else. The refusal comes before
        // configureConnection, because switching to a write-ahead log already changes the file.
        if (tables->toLongLong() > 0)
            return storeError(
                StoreError::ForeignStore, QStringLiteral("The file is not a store of this program."), m_path);
        if (auto r = configureConnection(); !r)
            return r;
        m_storeUUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        m_openedVersion = 0;
        m_schema = std::make_unique<StoreSchema>(m_model.get(), m_storeUUID);
        // One transaction holds the tables and the identity, so a failed statement leaves an empty
        // database and not half a store.
        if (auto r = db.exec(QStringLiteral("BEGIN IMMEDIATE")); !r)
            return r;
        QStringList statements = m_schema->createStatements();
        statements.prepend(u"CREATE TABLE " % KeysTable % u" (tableName TEXT PRIMARY KEY, reserved INTEGER NOT NULL)");
        statements.prepend(u"CREATE TABLE " % MetadataTable % u" (key TEXT PRIMARY KEY, value)");
        for (const QString &sql : statements) {
            if (auto r = db.exec(sql); !r) {
                db.rollbackIfOpen();
                return r;
            }
        }
        // A new store has its kept sums from the start, in the same transaction.
        if (const SumSummaryDescription *summary = m_model->sumSummary()) {
            // A failure here is only logged; the creation goes on to the identity rows and the
            // commit.
            if (auto r = SumSummary::createInNewStore(*this, *summary); !r)
                qCWarning(lcObjectStore) << "sum summary" << summary->name << "not kept:" << r.error().failureReason;
        }
        const QString insert = u"INSERT INTO " % MetadataTable % u" (key, value) VALUES (?, ?)";
        if (auto r = db.exec(insert, { QStringLiteral("storeUUID"), m_storeUUID }); !r) {
            db.rollbackIfOpen();
            return r;
        }
        if (auto r = db.exec(insert, { QStringLiteral("modelVersion"), m_model->version() }); !r) {
            db.rollbackIfOpen();
            return r;
        }
        if (auto r = db.exec(QStringLiteral("COMMIT")); !r) {
            db.rollbackIfOpen();
            return r;
        }
        return {};
    }

    auto uuid = db.scalar(u"SELECT value FROM " % MetadataTable % u" WHERE key = 'storeUUID'");
    auto version = db.scalar(u"SELECT value FROM " % MetadataTable % u" WHERE key = 'modelVersion'");
    if (!uuid)
        return uuid.error();
    if (!version)
        return version.error();
    m_storeUUID = uuid->toString();
    m_openedVersion = int(version->toLongLong());
    // A version that is not a number reads as 0, so it is refused here along with a negative one
    // and an empty identity.
    if (m_storeUUID.isEmpty() || m_openedVersion <= 0)
        return storeError(StoreError::Damaged, QStringLiteral("The store has no valid identity."), m_path);
    m_schema = std::make_unique<StoreSchema>(m_model.get(), m_storeUUID);
    if (m_openedVersion > m_model->version()) {
        return storeError(StoreError::NewerModel, QStringLiteral("The store was written by a newer version of Vorlo."),
            QStringLiteral("Store version %1, this program knows up to %2.")
                .arg(m_openedVersion)
                .arg(m_model->version()));
    }
    // Only now, with the file known to be ours, may anything write to it.
    if (auto r = configureConnection(); !r)
        return r;
    if (m_openedVersion == m_model->version())
        return {};

    // Migration: a deferred check cannot wait, as the update writes to the file.
    if (m_check == IntegrityCheck::Deferred) {
        if (auto r = quickCheck(); !r)
            return r;
    }
    // Copy the file aside first; if that is not possible, leave the store alone.
    if (auto r = checkpoint(); !r)
        return storeError(StoreError::MigrationFailed, QStringLiteral("The store could not be prepared for an update."),
            r.error().failureReason, r.error().nativeCode);
    // One copy per version: an attempt after a failed one (a crash loop) replaces it, as the store
    // it copied is still the same version.
    const QString backup = m_path % u".v" % QString::number(m_openedVersion) % u".bak";
    // copyFile reads the main file alone, which is why the checkpoint comes first: commits still
    // in the log would be absent from the copy.
    if (const int error = copyFile(m_path, backup))
        return storeError(StoreError::MigrationFailed,
            QStringLiteral("The store could not be copied before an update."),
            backup % u": " % QString::fromLocal8Bit(std::strerror(error)), error);
    m_backupPath = backup;

    // Rolls back what is open, so the file keeps its old tables and old version and a later open
    // can try again.
    const auto fail = [&](const Error &cause) {
        db.rollbackIfOpen();
        qCWarning(lcObjectStore) << "Store migration from version" << m_openedVersion << "failed";
        return storeError(StoreError::MigrationFailed, QStringLiteral("The store could not be updated."),
            cause.failureReason, cause.nativeCode);
    };
    // IMMEDIATE takes the write lock at once, so no other writer can come between working out the
    // migration statements and running them.
    if (auto r = db.exec(QStringLiteral("BEGIN IMMEDIATE")); !r)
        return fail(r.error());
    auto statements = m_schema->migrationStatements(db);
    if (!statements)
        return fail(statements.error());
    // Serves stores with and without this table; loadReservedKeys reads it right after.
    statements->prepend(
        u"CREATE TABLE IF NOT EXISTS " % KeysTable % u" (tableName TEXT PRIMARY KEY, reserved INTEGER NOT NULL)");
    for (const QString &sql : *statements) {
        if (auto r = db.exec(sql); !r)
            return fail(r.error());
    }
    // The version changes in the same transaction as the tables, so a crash cannot leave one
    // updated without the other.
    if (auto r
        = db.exec(u"UPDATE " % MetadataTable % u" SET value = ? WHERE key = 'modelVersion'", { m_model->version() });
        !r)
        return fail(r.error());
    if (auto r = db.exec(QStringLiteral("COMMIT")); !r)
        return fail(r.error());
    qCDebug(lcObjectStore) << "Store migrated from version" << m_openedVersion << "to" << m_model->version();
    removeOlderCopies(m_path, m_openedVersion);
    return {};
}

// Starts each counter beyond both the recorded reservation and the highest key in the rows. With
// 64 reserved and 10 the highest row, the next key is 65, as 11 to 64 may have been handed out
// before; with 64 reserved and a row 70, it is 71.
Result<void> PersistentStoreCoordinator::loadReservedKeys()
{
    for (const EntityDescription *entity : m_model->entities()) {
        // Sub-entities take their keys from the root entity's table, so only roots have a counter.
        if (entity->parentEntity())
            continue;
        auto reserved
            = m_database->scalar(u"SELECT reserved FROM " % KeysTable % u" WHERE tableName = ?", { entity->name() });
        if (!reserved)
            return reserved.error();
        auto highest = m_database->scalar(u"SELECT max(pk) FROM " % StoreSchema::quoted(entity->name()));
        if (!highest)
            return highest.error();
        KeyBlock block;
        // Nulls count as 0, so a table without rows or reservation starts at key 1. As next lies
        // beyond reserved, the first newObjectID call reserves a fresh block.
        block.reserved = qMax(reserved->toLongLong(), highest->toLongLong());
        block.next = block.reserved + 1;
        m_keys.insert(entity->name(), block);
    }
    return {};
}

ManagedObjectID PersistentStoreCoordinator::managedObjectIDForURIRepresentation(const QString &text) const
{
    const ManagedObjectID id = ManagedObjectID::fromURIRepresentation(text);
    if (id.isNull() || id.storeUUID() != m_storeUUID)
        return {};
    const EntityDescription *entity = m_model->entity(id.entityName());
    // An abstract entity has no objects of its own, so an ID that names one is refused like an
    // unknown entity.
    if (!entity || entity->isAbstract())
        return {};
    return id;
}

// An entity and its sub-entities draw from one sequence, that of the root's table, while the ID
// keeps the object's own entity name. If the reservation cannot be recorded, recordPending stays
// set and the next writeReservedKeys tries again.
ManagedObjectID PersistentStoreCoordinator::newObjectID(const EntityDescription *entity)
{
    const QString table = entity->rootEntity()->name();
    KeyBlock &block = m_keys[table];
    if (block.next > block.reserved) {
        // With next at 65 and a block size of 64, reserved becomes 128, and the block after that
        // has 128 keys.
        block.reserved = block.next + block.blockSize - 1;
        block.blockSize = qMin(block.blockSize * 2, MaxKeyBlock);
        block.recordPending = true;
        // Outside a save the reservation is written at once, so identities handed out before a
        // crash are never given to another object; inside a save it goes with the transaction.
        if (m_database->isAutocommit() && writeReservedKeys())
            reservedKeysCommitted();
    }
    return ManagedObjectID(m_storeUUID, entity->name(), block.next++);
}

// max() keeps a stored reservation from going down. The pending marks stay set here, because the
// surrounding transaction may still roll back, and the next save must then write them again.
Result<void> PersistentStoreCoordinator::writeReservedKeys()
{
    for (auto it = m_keys.begin(); it != m_keys.end(); ++it) {
        if (!it->recordPending)
            continue;
        auto r = m_database->exec(u"INSERT INTO " % KeysTable
                % u" (tableName, reserved) VALUES (?, ?) ON CONFLICT(tableName) DO UPDATE SET "
                  u"reserved = max(reserved, excluded.reserved)",
            { it.key(), it->reserved });
        if (!r)
            return r;
    }
    return {};
}

// Clears the marks of all tables, so no block may be reserved between writeReservedKeys and this
// call: its mark would go without a record in the file.
void PersistentStoreCoordinator::reservedKeysCommitted()
{
    for (KeyBlock &block : m_keys)
        block.recordPending = false;
}
