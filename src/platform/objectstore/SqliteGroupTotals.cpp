/*
 * Adds up sums and row counts per group in memory, fed by SQL aggregate functions that receive a
 * pointer to the totals object as their first argument. For each row, readKeys() packs the key
 * values into the shared m_key and returns a hash, and entryFor() finds or adds the group's entry
 * through an open-addressing table of indexes into m_entries. Longer texts and blobs are stored
 * once in m_bytes and stand in a key as a number. The SQL result itself is NULL; the totals are
 * read with groups(), which sorts and decodes them after the statement has run.
 */
#include "platform/objectstore/SqliteGroupTotals.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {
// A text of up to seven bytes is kept in the key itself, its length in the top byte.
constexpr int ShortText = 6;
// Seven bytes and the length byte fill the 64-bit key value exactly. SQLite's own type codes run
// from 1 to 5, so the 6 of ShortText cannot be mistaken for one.
constexpr int ShortTextBytes = 7;

// SQLite's order across types: NULL, then numbers, then text, then blobs. Integers and reals share
// a rank, as do short and long texts, so that compare() orders them by value.
int storageOrder(int type)
{
    switch (type) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return 1;
    case SQLITE_TEXT:
    case ShortText:
        return 2;
    default:
        return 3;
    }
}

// Reverses the bit copy readKeys() makes for a real; a cast would convert the number instead.
double realOf(std::int64_t bits)
{
    double number = 0;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

// The closing multiplication makes the position of a value count, so keys (1, 2) and (2, 1)
// normally hash apart. A collision costs time only, because entryFor() also compares the keys.
std::uint64_t mixed(std::uint64_t hash, std::uint64_t value)
{
    // splitmix64's finaliser, folded into the running hash
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    value ^= value >> 31;
    return (hash ^ value) * 0x100000001b3ULL;
}
} // namespace

bool SqliteGroupTotals::Key::operator==(const Key &other) const
{
    if (count != other.count)
        return false;
    for (int i = 0; i < count; ++i) {
        // Types are compared too, since the same stored number can be the integer 0, the first
        // entry of m_bytes or the bits of a real. Values past count are left over from earlier
        // rows and are not looked at.
        if (values[size_t(i)] != other.values[size_t(i)] || types[size_t(i)] != other.types[size_t(i)])
            return false;
    }
    return true;
}

// Equal bytes of one type get the same number, so keys can be compared without reading the bytes.
// Text and blob have separate maps but share m_bytes: if the text "abcdefgh" is stored first as 0,
// a blob of the same bytes becomes 1, another group. The number is an index into m_bytes, so
// entries there must not be removed or reordered while keys refer to them.
std::int64_t SqliteGroupTotals::bytesNumber(int type, const char *data, int length)
{
    auto &numbers = type == SQLITE_TEXT ? m_textNumbers : m_blobNumbers;
    std::string bytes(data, size_t(length));
    const auto found = numbers.find(bytes);
    if (found != numbers.end())
        return found->second;
    const auto number = std::int64_t(m_bytes.size());
    numbers.emplace(bytes, number);
    m_bytes.emplace_back(type, std::move(bytes));
    return number;
}

// Overwrites m_key, so the result is good until the next row is read. The caller has to make sure
// that count is at most MaximumKeys before calling.
std::uint64_t SqliteGroupTotals::readKeys(int count, sqlite3_value **keys)
{
    m_key.count = count;
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ std::uint64_t(count);
    for (int i = 0; i < count; ++i) {
        sqlite3_value *value = keys[i];
        int type = sqlite3_value_type(value);
        std::int64_t stored = 0;
        switch (type) {
        case SQLITE_INTEGER:
            stored = sqlite3_value_int64(value);
            break;
        case SQLITE_FLOAT: {
            const double number = sqlite3_value_double(value);
            // Equal numbers are one group, as SQL has them: 2.0 with 2, -0.0 with 0.
            if (number >= -9.0e18 && number <= 9.0e18 && number == double(sqlite3_int64(number))) {
                // The range test comes first because casting a double outside the 64-bit range is
                // undefined. 2.0 becomes the integer 2, while 2.5 and 1e19 keep their bits as
                // reals.
                type = SQLITE_INTEGER;
                stored = sqlite3_int64(number);
            } else {
                std::memcpy(&stored, &number, sizeof stored);
            }
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            // The bytes are fetched before their length, as the fetch may convert the value.
            // SQLite returns a null pointer for an empty blob, which is then stored with length 0.
            const char *data = type == SQLITE_TEXT ? reinterpret_cast<const char *>(sqlite3_value_text(value))
                                                   : static_cast<const char *>(sqlite3_value_blob(value));
            const int length = data ? sqlite3_value_bytes(value) : 0;
            if (type == SQLITE_TEXT && length <= ShortTextBytes) {
                type = ShortText;
                // On a little-endian machine the copy fills the low bytes and leaves the length on
                // top: "ab" becomes 0x0200000000006261. The length keeps "a" apart from "a"
                // followed by a zero byte.
                std::uint64_t packed = std::uint64_t(length) << 56;
                if (length > 0)
                    std::memcpy(&packed, data, size_t(length));
                stored = std::int64_t(packed);
            } else {
                stored = bytesNumber(type, data ? data : "", length);
            }
            break;
        }
        default:
            type = SQLITE_NULL;
            break;
        }
        m_key.values[size_t(i)] = stored;
        m_key.types[size_t(i)] = static_cast<unsigned char>(type);
        hash = mixed(hash, std::uint64_t(stored) + (std::uint64_t(type) << 59));
    }
    return hash;
}

void SqliteGroupTotals::grow()
{
    // The size starts at 64 and doubles, so it stays a power of two and the mask can replace a
    // division. A slot of -1 is free. The slots are filled again from the hashes stored in
    // m_entries, which do not move.
    m_slots.assign(std::max<size_t>(64, m_slots.size() * 2), -1);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        size_t at = size_t(m_entries[i].hash) & mask;
        while (m_slots[at] >= 0)
            at = (at + 1) & mask;
        m_slots[at] = std::int32_t(i);
    }
}

SqliteGroupTotals::Entry &SqliteGroupTotals::entryFor(const Key &key, std::uint64_t hash)
{
    // Work-times in a row often share their group.
    if (m_last >= 0) {
        Entry &last = m_entries[size_t(m_last)];
        if (last.hash == hash && last.key == key)
            return last;
    }
    // At most half the slots are in use, so a probe always meets a free one and ends. With 64
    // slots, 32 groups fit; a 33rd gives 66 > 64 and the table grows first. Growing has to come
    // before mask and at are computed, as both depend on the size.
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        grow();
    const size_t mask = m_slots.size() - 1;
    size_t at = size_t(hash) & mask;
    while (m_slots[at] >= 0) {
        Entry &entry = m_entries[size_t(m_slots[at])];
        if (entry.hash == hash && entry.key == key) {
            m_last = m_slots[at];
            return entry;
        }
        at = (at + 1) & mask;
    }
    // The index is taken before the entry is appended, so it is the new entry's position. m_last
    // is an index too, and stays right as entries are added.
    m_slots[at] = std::int32_t(m_entries.size());
    m_last = m_slots[at];
    Entry &added = m_entries.emplace_back();
    added.key = key;
    added.hash = hash;
    return added;
}

// For a short text the view points into value itself, so value must outlive the view; that is why
// it is passed by reference. compare() binds references into the keys for the same reason.
std::string_view SqliteGroupTotals::bytesOf(int type, const std::int64_t &value) const
{
    if (type == ShortText)
        return std::string_view(reinterpret_cast<const char *>(&value), size_t(std::uint64_t(value) >> 56));
    const std::string &bytes = m_bytes[size_t(value)].second;
    return std::string_view(bytes.data(), bytes.size());
}

// Compares key by key, and the first difference decides: (1, "a") comes before (1, "b"), and a
// NULL before both numbers and texts. Two NULLs are equal and leave the decision to the next key.
int SqliteGroupTotals::compare(const Key &a, const Key &b) const
{
    for (int i = 0; i < std::min(a.count, b.count); ++i) {
        const int typeA = a.types[size_t(i)];
        const int typeB = b.types[size_t(i)];
        const std::int64_t &x = a.values[size_t(i)];
        const std::int64_t &y = b.values[size_t(i)];
        if (storageOrder(typeA) != storageOrder(typeB))
            return storageOrder(typeA) < storageOrder(typeB) ? -1 : 1;
        int order = 0;
        switch (storageOrder(typeA)) {
        case 1:
            if (typeA == SQLITE_INTEGER && typeB == SQLITE_INTEGER) {
                order = x < y ? -1 : (x > y ? 1 : 0);
            } else {
                // A whole number was stored as an integer and its neighbour may be a real, so 2
                // against 2.5 is compared as doubles. Two integers take the branch above, which
                // keeps full 64-bit precision.
                const double p = typeA == SQLITE_INTEGER ? double(x) : realOf(x);
                const double q = typeB == SQLITE_INTEGER ? double(y) : realOf(y);
                order = p < q ? -1 : (p > q ? 1 : 0);
            }
            break;
        case 2:
        case 3: {
            // SQLite's BINARY collation: the bytes, then the length.
            const int c = bytesOf(typeA, x).compare(bytesOf(typeB, y));
            order = c < 0 ? -1 : (c > 0 ? 1 : 0);
            break;
        }
        default:
            break;
        }
        if (order != 0)
            return order;
    }
    return a.count < b.count ? -1 : (a.count > b.count ? 1 : 0);
}

QVariant SqliteGroupTotals::decoded(int type, const std::int64_t &value) const
{
    switch (type) {
    case SQLITE_INTEGER:
        // Whole reals were turned into integers by readKeys(), so a group of 2.0 comes back as the
        // qint64 2. Callers cannot tell from the key which type the column held.
        return qint64(value);
    case SQLITE_FLOAT:
        return realOf(value);
    case SQLITE_TEXT:
    case ShortText: {
        const std::string_view bytes = bytesOf(type, value);
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }
    case SQLITE_BLOB: {
        const std::string_view bytes = bytesOf(type, value);
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    default:
        return QVariant();
    }
}

QList<SqliteGroupTotals::Group> SqliteGroupTotals::groups() const
{
    std::vector<const Entry *> sorted;
    sorted.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        sorted.push_back(&entry);
    // Sorts pointers, so m_entries keeps its order and the indexes in m_slots stay right.
    std::sort(
        sorted.begin(), sorted.end(), [this](const Entry *a, const Entry *b) { return compare(a->key, b->key) < 0; });
    QList<Group> result;
    result.reserve(qsizetype(sorted.size()));
    for (const Entry *entry : sorted) {
        Group group;
        group.keys.reserve(entry->key.count);
        for (int i = 0; i < entry->key.count; ++i)
            group.keys.append(decoded(entry->key.types[size_t(i)], entry->key.values[size_t(i)]));
        group.sum = entry->sum;
        group.count = entry->count;
        result.append(std::move(group));
    }
    return result;
}

void SqliteGroupTotals::registerFunction(sqlite3 *db)
{
    // The -1 accepts any number of arguments, as the number of keys varies; the step functions
    // check it themselves.
    sqlite3_create_function_v2(db, "vorlo_group_totals", -1, SQLITE_UTF8, nullptr, nullptr, &SqliteGroupTotals::step,
        &SqliteGroupTotals::finish, nullptr);
    sqlite3_create_function_v2(db, "vorlo_group_subtotals", -1, SQLITE_UTF8, nullptr, nullptr,
        &SqliteGroupTotals::subtotalStep, &SqliteGroupTotals::finish, nullptr);
}

// Merges rows that are already totals: the arguments are the totals pointer, a sum, a count and
// then the keys. A row with sum 5.0 and count 3 adds 5.0 and 3 to its group, where step() would
// count it as one.
void SqliteGroupTotals::subtotalStep(sqlite3_context *context, int count, sqlite3_value **arguments)
{
    auto **slot = static_cast<SqliteGroupTotals **>(sqlite3_aggregate_context(context, sizeof(SqliteGroupTotals *)));
    // SQLite zeroes this memory on the first call, so a null slot means the pointer has not been
    // read yet. sqlite3_value_pointer gives null for anything not bound under the same
    // PointerType, which ends in the error below.
    if (slot && !*slot && count >= 3)
        *slot = static_cast<SqliteGroupTotals *>(sqlite3_value_pointer(arguments[0], PointerType));
    SqliteGroupTotals *totals = slot ? *slot : nullptr;
    if (!totals) {
        sqlite3_result_error(context, "vorlo_group_subtotals needs its totals, a sum and a count", -1);
        return;
    }
    if (count - 3 > MaximumKeys) {
        sqlite3_result_error(context, "vorlo_group_subtotals takes at most 16 keys", -1);
        return;
    }
    const std::uint64_t hash = totals->readKeys(count - 3, arguments + 3);
    Entry &entry = totals->entryFor(totals->m_key, hash);
    entry.sum += sqlite3_value_double(arguments[1]);
    entry.count += sqlite3_value_int64(arguments[2]);
}

void SqliteGroupTotals::step(sqlite3_context *context, int count, sqlite3_value **arguments)
{
    // Looked up once per statement, not for every row.
    auto **slot = static_cast<SqliteGroupTotals **>(sqlite3_aggregate_context(context, sizeof(SqliteGroupTotals *)));
    if (slot && !*slot && count >= 2)
        *slot = static_cast<SqliteGroupTotals *>(sqlite3_value_pointer(arguments[0], PointerType));
    SqliteGroupTotals *totals = slot ? *slot : nullptr;
    if (!totals) {
        sqlite3_result_error(context, "vorlo_group_totals needs its totals and a value", -1);
        return;
    }
    // m_key has room for a fixed number of keys, so the count is checked before readKeys() writes
    // to it.
    if (count - 2 > MaximumKeys) {
        sqlite3_result_error(context, "vorlo_group_totals takes at most 16 keys", -1);
        return;
    }
    const std::uint64_t hash = totals->readKeys(count - 2, arguments + 2);
    Entry &entry = totals->entryFor(totals->m_key, hash);
    // A NULL value reads as 0.0: it leaves the sum alone, yet its row is still counted.
    entry.sum += sqlite3_value_double(arguments[1]);
    ++entry.count;
}

// SQLite requires a final step for an aggregate. The totals live in the caller's object, so there
// is nothing to return or free here.
void SqliteGroupTotals::finish(sqlite3_context *context)
{
    sqlite3_result_null(context);
}
