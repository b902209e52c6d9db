#pragma once

#include <QList>
#include <QVariant>

#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

// Sums a value over the rows of one statement, one sum per distinct combination of keys, through
// the SQL aggregate vorlo_group_totals(groups, value, key, ...) whose first argument is this object,
// bound with SqliteStatement::bindPointer(index, &totals, SqliteGroupTotals::PointerType).
// Unlike GROUP BY it never sorts the rows: each row costs one look-up of its keys, so a sum over a
// year of work-times costs about what reading them does.
class SqliteGroupTotals {
public:
    static constexpr const char *PointerType = "vorlo_group_totals";

    struct Group {
        // Storage values as SqliteStatement::columnValue() answers them (NULL: invalid).
        QVariantList keys;
        // As SQL's total() and count(*): a NULL value adds nothing, but the row counts.
        double sum = 0;
        qint64 count = 0;
    };

    // The groups in the order ORDER BY over the keys gives them.
    QList<Group> groups() const;

    // Makes the aggregate known to the connection.
    static void registerFunction(sqlite3 *db);

private:
    struct Totals {
        double sum = 0;
        qint64 count = 0;
    };
    static void step(sqlite3_context *context, int count, sqlite3_value **arguments);
    static void finish(sqlite3_context *context);

    std::unordered_map<std::string, Totals> m_groups; // by the encoded keys
    std::string m_key; // the row's keys, encoded; kept so that a row allocates nothing
    // The group of the row before (the map's nodes stay where they are).
    Totals *m_last = nullptr;
    std::string m_lastKey;
};
