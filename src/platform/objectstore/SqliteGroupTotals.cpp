#include "platform/objectstore/SqliteGroupTotals.h"

#include "platform/objectstore/StorageValue.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {
// Each key as its storage class, then its value: eight bytes of an integer or a real, or the
// length and bytes of a text or blob.
void appendKey(std::string &key, sqlite3_value *value)
{
    int type = sqlite3_value_type(value);
    // Equal numbers are one group, as SQL has them: 2.0 with 2, -0.0 with 0.
    if (type == SQLITE_FLOAT) {
        const double number = sqlite3_value_double(value);
        if (number >= -9.0e18 && number <= 9.0e18 && number == double(sqlite3_int64(number)))
            type = SQLITE_INTEGER;
    }
    key.push_back(char(type));
    switch (type) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 number = sqlite3_value_int64(value);
        key.append(reinterpret_cast<const char *>(&number), sizeof number);
        break;
    }
    case SQLITE_FLOAT: {
        const double number = sqlite3_value_double(value);
        key.append(reinterpret_cast<const char *>(&number), sizeof number);
        break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void *data
            = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(value)) : sqlite3_value_blob(value);
        const int length = sqlite3_value_bytes(value);
        key.append(reinterpret_cast<const char *>(&length), sizeof length);
        if (length > 0)
            key.append(static_cast<const char *>(data), size_t(length));
        break;
    }
    default:
        break;
    }
}

QVariantList decodedKeys(const std::string &key)
{
    QVariantList keys;
    size_t at = 0;
    const auto take = [&](void *into, size_t size) {
        std::memcpy(into, key.data() + at, size);
        at += size;
    };
    while (at < key.size()) {
        const int type = key[at++];
        switch (type) {
        case SQLITE_INTEGER: {
            qint64 number = 0;
            take(&number, sizeof number);
            keys.append(number);
            break;
        }
        case SQLITE_FLOAT: {
            double number = 0;
            take(&number, sizeof number);
            keys.append(number);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            int length = 0;
            take(&length, sizeof length);
            const QByteArray bytes(key.data() + at, length);
            at += size_t(length);
            keys.append(type == SQLITE_TEXT ? QVariant(QString::fromUtf8(bytes)) : QVariant(bytes));
            break;
        }
        default:
            keys.append(QVariant());
            break;
        }
    }
    return keys;
}
} // namespace

QList<SqliteGroupTotals::Group> SqliteGroupTotals::groups() const
{
    QList<Group> result;
    result.reserve(qsizetype(m_groups.size()));
    for (const auto &[key, totals] : m_groups)
        result.append({ decodedKeys(key), totals.sum, totals.count });
    std::sort(result.begin(), result.end(), [](const Group &a, const Group &b) {
        for (qsizetype i = 0; i < std::min(a.keys.size(), b.keys.size()); ++i) {
            if (const int order = StorageValue::compare(a.keys.at(i), b.keys.at(i)))
                return order < 0;
        }
        return a.keys.size() < b.keys.size();
    });
    return result;
}

void SqliteGroupTotals::registerFunction(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "vorlo_group_totals", -1, SQLITE_UTF8, nullptr, nullptr, &SqliteGroupTotals::step,
        &SqliteGroupTotals::finish, nullptr);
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
    std::string &key = totals->m_key;
    key.clear();
    for (int i = 2; i < count; ++i)
        appendKey(key, arguments[i]);
    // Work-times in a row often share their group.
    if (!totals->m_last || key != totals->m_lastKey) {
        auto found = totals->m_groups.find(key);
        if (found == totals->m_groups.end())
            found = totals->m_groups.emplace(key, Totals {}).first;
        totals->m_last = &found->second;
        totals->m_lastKey = key;
    }
    totals->m_last->sum += sqlite3_value_double(arguments[1]);
    ++totals->m_last->count;
}

void SqliteGroupTotals::finish(sqlite3_context *context)
{
    sqlite3_result_null(context);
}
