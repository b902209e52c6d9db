#pragma once

#include "platform/Result.h"
#include "platform/objectstore/SqliteStatement.h"

#include <QString>
#include <QVariant>

#include <unordered_map>

struct sqlite3;

enum class OpenMode { ReadWrite, ReadWriteCreate, ReadOnly };

// A thin owner of one SQLite connection. Errors carry ErrorDomain::Store, the given code and
// the extended result code as nativeCode.
class SqliteDatabase {
public:
    // How long a statement waits for another connection's lock before it answers "in use".
    static constexpr int BusyTimeoutMilliseconds = 250;

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    Result<void> open(const QString &path, OpenMode mode);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    Result<SqliteStatement> prepare(const QString &sql);
    // Runs one or more statements without parameters.
    Result<void> exec(const QString &sql);
    // A statement kept prepared for the next call with the same text, reset; good until the next
    // call of this or exec() with parameters (which may let it go), or close().
    Result<SqliteStatement *> keptStatement(const QString &sql);
    // Runs one statement with parameters. The statement is kept prepared for the next call with
    // the same text: a save's statements repeat, and preparing one on a table with triggers
    // compiles the triggers too.
    Result<void> exec(const QString &sql, const QVariantList &parameters);
    // The first column of the first row, or an invalid QVariant when there is no row.
    Result<QVariant> scalar(const QString &sql, const QVariantList &parameters = {});

    // True outside a transaction. After a failed statement inside a transaction SQLite may
    // already have rolled back (e.g. SQLITE_FULL); ask this before ROLLBACK.
    bool isAutocommit() const;
    // Rolls back when a transaction is still open.
    void rollbackIfOpen();

    int extendedErrorCode() const;
    QString errorMessage() const;
    Error lastError(int code, const QString &what) const;
    // Whether the last error is a write that the process's file-size limit (ulimit -f) stopped.
    bool stoppedByFileSizeLimit() const;

    sqlite3 *handle() const { return m_db; }

private:
    static constexpr size_t MaximumKeptStatements = 64;
    sqlite3 *m_db = nullptr;
    std::unordered_map<QString, SqliteStatement> m_kept;
};
