/*
 * Owns one SQLite connection and runs SQL on it, as loose text, as prepared statements with bound
 * parameters, or as a single-value read. open() closes what was open before and registers the SQL
 * functions that queries may call, so it must succeed before statements are prepared. Statements
 * run by exec() with parameters stay prepared in m_kept, keyed by their text, and go when the
 * connection closes. Failures here become an Error through lastError(), which reads the
 * connection's most recent error and so has to run before another SQLite call replaces it.
 */
#include "platform/objectstore/SqliteDatabase.h"

#include <QCoreApplication>

#include "platform/objectstore/ObjectStoreLog.h"
#include "platform/objectstore/SqliteGroupTotals.h"
#include "platform/objectstore/StoreError.h"

#include "platform/objectstore/TextFolding.h"

#include <QLocale>

#include <cerrno>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// vorlo_fold(text, options): the folding predicates use for case and diacritic insensitive tests.
void foldFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    // A missing text folds to NULL, so a test on it stays unknown, as in SQL.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its byte count: sqlite3_value_text may convert the value to
    // UTF-8, and the length must be that of the converted form.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    const QString folded = TextFolding::fold(
        QString::fromUtf8(text, sqlite3_value_bytes(arguments[0])), sqlite3_value_int(arguments[1]));
    const QByteArray bytes = folded.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the result, since bytes is gone when this function
    // returns.
    sqlite3_result_text64(context, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}
} // namespace

SqliteDatabase::~SqliteDatabase()
{
    close();
}

Result<void> SqliteDatabase::open(const QString &path, OpenMode mode)
{
    close();
    // NOMUTEX drops SQLite's lock on the connection, so two threads must not use it at the same
    // time.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case OpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case OpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    // SQLite usually hands out a connection even when opening fails, and it holds the error
    // details. They are read before close() frees it. With no connection at all, lastError() can
    // only report SQLITE_MISUSE, so the code from the open call takes its place.
    if (rc != SQLITE_OK) {
        Error error = lastError(StoreError::OpenFailed, QStringLiteral("Could not open the store."));
        if (!m_db)
            error.nativeCode = rc;
        close();
        return error;
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Short: the store is used from the main thread, which must not stall behind another
    // program's lock; a busy save keeps its changes and is tried again with the next one.
    sqlite3_busy_timeout(m_db, BusyTimeoutMilliseconds);
    // Registered per connection, so each open() repeats it. DETERMINISTIC tells SQLite that equal
    // arguments give equal results, which lets it reuse a result within a statement.
    sqlite3_create_function_v2(
        m_db, "vorlo_fold", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction, nullptr, nullptr, nullptr);
    SqliteGroupTotals::registerFunction(m_db);
    return {};
}

void SqliteDatabase::close()
{
    // Kept statements belong to the connection, so they are dropped before it. Setting m_db to
    // null makes a second close() harmless, which open() and the destructor rely on.
    m_kept.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

Result<SqliteStatement> SqliteDatabase::prepare(const QString &sql)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    // Only the first statement in the text is compiled; a text with several belongs in exec()
    // without parameters.
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return lastError(StoreError::InvalidRequest, QStringLiteral("Could not prepare a store statement."));
    }
    return SqliteStatement(this, statement);
}

Result<void> SqliteDatabase::exec(const QString &sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    // The message is a separate allocation that the caller must free. The same text is read from
    // the connection by lastError(), so it is not needed here.
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        return lastError(StoreError::FetchFailed, QStringLiteral("A store statement failed."));
    return {};
}

Result<SqliteStatement *> SqliteDatabase::keptStatement(const QString &sql)
{
    auto kept = m_kept.find(sql);
    if (kept == m_kept.end()) {
        // Prepared before the map is touched, so a text that fails to compile neither enters the
        // map nor empties it.
        auto statement = prepare(sql);
        if (!statement)
            return statement.error();
        if (m_kept.size() >= MaximumKeptStatements)
            m_kept.clear();
        // At the limit the whole map is emptied instead of one entry: with 64 texts kept, the 65th
        // leaves just itself. This is what ends pointers handed out earlier; a plain insertion
        // does not move the map's elements.
        kept = m_kept.emplace(sql, std::move(*statement)).first;
    }
    return &kept->second;
}

Result<void> SqliteDatabase::exec(const QString &sql, const QVariantList &parameters)
{
    auto kept = keptStatement(sql);
    if (!kept)
        return kept.error();
    SqliteStatement &statement = **kept;
    statement.bindAll(parameters);
    const Result<void> ran = statement.run();
    // Done with: no read or write of the statement stays open between calls.
    statement.reset();
    return ran;
}

Result<QVariant> SqliteDatabase::scalar(const QString &sql, const QVariantList &parameters)
{
    auto statement = prepare(sql);
    if (!statement)
        return statement.error();
    statement->bindAll(parameters);
    // Three outcomes: an error, a row, or a finished statement without a row, which gives the
    // invalid QVariant.
    auto row = statement->step();
    if (!row)
        return row.error();
    return *row ? statement->columnValue(0) : QVariant();
}

bool SqliteDatabase::isAutocommit() const
{
    return sqlite3_get_autocommit(m_db) != 0;
}

void SqliteDatabase::rollbackIfOpen()
{
    // ROLLBACK replaces the connection's last error, so the error that led here must be read
    // first.
    if (m_db && !isAutocommit())
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

int SqliteDatabase::extendedErrorCode() const
{
    // Without a connection the answer is SQLITE_MISUSE, so lastError() also works after a failed
    // open.
    return m_db ? sqlite3_extended_errcode(m_db) : SQLITE_MISUSE;
}

QString SqliteDatabase::errorMessage() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no database");
}

bool SqliteDatabase::stoppedByFileSizeLimit() const
{
    // A write past the process's file-size limit fails as an input/output error. Its errno
    // (EFBIG) says what it was when SQLite kept it; else a limit that one of the store's files
    // has (nearly) reached: a write of a few pages would take it past.
    const int primary = extendedErrorCode() & 0xFF;
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xFF is 10, SQLITE_IOERR.
    if (!m_db || (primary != SQLITE_IOERR && primary != SQLITE_FULL))
        return false;
    if (sqlite3_system_errno(m_db) == EFBIG)
        return true;
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    // The name is empty for a database in memory or a temporary one, which has no path to measure.
    const char *name = sqlite3_db_filename(m_db, "main");
    if (!name || !*name)
        return false;
    constexpr off_t AFewPages = 64 * 1024;
    for (const char *suffix : { "", "-wal", "-shm", "-journal" }) {
        struct stat status { };
        const QByteArray path = QByteArray(name) + suffix;
        // With a limit of 1048576 bytes, a file counts as having reached it from 983041 bytes on.
        // A side file that does not exist fails stat and is passed over.
        if (::stat(path.constData(), &status) == 0 && qint64(status.st_size) + AFewPages > qint64(limit.rlim_cur))
            return true;
    }
    return false;
}

Error SqliteDatabase::lastError(int code, const QString &what) const
{
    // Lock errors are sorted out first and replace the caller's code: a FetchFailed whose native
    // code is 517 (SQLITE_BUSY_SNAPSHOT, primary code 5) is returned as InUse.
    const int native = extendedErrorCode();
    qCWarning(lcObjectStore) << what << "SQLite code" << native << errorMessage();
    // A lock held by another program is no damage and passes: said as what it is.
    if ((native & 0xFF) == SQLITE_BUSY || (native & 0xFF) == SQLITE_LOCKED) {
        return Error::make(ErrorDomain::Store, StoreError::InUse,
            QCoreApplication::translate("SqliteDatabase", "The store is in use by another program"), what, native);
    }
    if (stoppedByFileSizeLimit()) {
        rlimit limit {};
        // The EFBIG test can succeed even when the limit cannot be read or is unlimited now, so
        // there is a wording without a size.
        const bool known = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
        return Error::make(ErrorDomain::Store, StoreError::FileSizeLimit,
            QCoreApplication::translate("SqliteDatabase",
                "The store could not be written because the file-size limit of this session stopped it."),
            known ? QCoreApplication::translate(
                "SqliteDatabase", "The file-size limit (ulimit -f) lets no file grow past %1.")
                        .arg(QLocale().formattedDataSize(qint64(limit.rlim_cur)))
                  : QCoreApplication::translate("SqliteDatabase", "A file reached the file-size limit (ulimit -f)."),
            native);
    }
    return Error::make(ErrorDomain::Store, code, what, errorMessage(), native);
}
