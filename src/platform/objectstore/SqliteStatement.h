#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

struct sqlite3_stmt;
class SqliteDatabase;

// One prepared statement; finalised when destroyed. Parameters are numbered from 1, columns from 0.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(SqliteDatabase *database, sqlite3_stmt *statement);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool isValid() const { return m_statement != nullptr; }

    // Binds a storage value: invalid/null -> NULL, bool and integers -> INTEGER,
    // floating point -> REAL, QByteArray -> BLOB, anything else -> TEXT.
    void bind(int index, const QVariant &value);
    void bindAll(const QVariantList &values); // from parameter 1 on
    // Hands an object of ours to a function of the statement (sqlite3_bind_pointer); `type` names
    // what it is, so that no other pointer is taken for it. It must outlive the statement's steps.
    void bindPointer(int index, void *pointer, const char *type);

    // true: a row is ready; false: done.
    Result<bool> step();
    // Steps to the end, for statements that return no rows.
    Result<void> run();
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    qint64 columnInt64(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;
    QByteArray columnBlob(int column) const;
    // The column as QVariant by its storage class (NULL: invalid QVariant).
    QVariant columnValue(int column) const;

private:
    SqliteDatabase *m_database = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};
