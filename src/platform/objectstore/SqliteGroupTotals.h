#pragma once

#include <QList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

// Sums a value over the rows of one statement, one sum per distinct combination of keys, through
// the SQL aggregate vorlo_group_totals(groups, value, key, ...) whose first argument is this object
// (or vorlo_group_subtotals(groups, sum, count, key, ...) over rows that are sums already),
// bound with SqliteStatement::bindPointer(index, &totals, SqliteGroupTotals::PointerType).
// Unlike GROUP BY it never sorts the rows: each row costs one look-up of its keys, held as numbers
// (a text or blob by its number among those the statement has seen), so a sum over a year of
// work-times costs little more than reading them.
class SqliteGroupTotals {
public:
    static constexpr const char *PointerType = "vorlo_group_totals";
    // Keys a row may be grouped by; more make the statement fail.
    static constexpr int MaximumKeys = 16;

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
    // A row's keys: each one's storage class and value (an integer, the bits of a real that is
    // not a whole number, a text of up to seven bytes itself, or the number of a longer text or a
    // blob in m_bytes).
    struct Key {
        std::array<std::int64_t, MaximumKeys> values {};
        std::array<unsigned char, MaximumKeys> types {};
        int count = 0;
        bool operator==(const Key &other) const;
    };
    struct Entry {
        Key key;
        std::uint64_t hash = 0;
        double sum = 0; // as SQL's total() and count(*)
        qint64 count = 0;
    };
    static void step(sqlite3_context *context, int count, sqlite3_value **arguments);
    static void subtotalStep(sqlite3_context *context, int count, sqlite3_value **arguments);
    static void finish(sqlite3_context *context);
    // Reads the row's keys into m_key and answers their hash.
    std::uint64_t readKeys(int count, sqlite3_value **keys);
    // The number of these bytes among the longer texts (or blobs) seen so far.
    std::int64_t bytesNumber(int type, const char *data, int length);
    Entry &entryFor(const Key &key, std::uint64_t hash);
    void grow();
    // The bytes of a text or blob key.
    std::string_view bytesOf(int type, const std::int64_t &value) const;
    // ORDER BY's order of two keys.
    int compare(const Key &a, const Key &b) const;
    QVariant decoded(int type, const std::int64_t &value) const;

    std::vector<Entry> m_entries; // the groups, in the order they were first met
    std::vector<std::int32_t> m_slots; // open addressing into m_entries: -1 free; a power of two long
    std::vector<std::pair<int, std::string>> m_bytes; // by number: storage class and bytes
    std::unordered_map<std::string, std::int64_t> m_textNumbers;
    std::unordered_map<std::string, std::int64_t> m_blobNumbers;
    Key m_key; // the row's keys; kept so that a row allocates nothing
    std::int32_t m_last = -1; // the group of the row before
};
