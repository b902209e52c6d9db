#pragma once

#include "model/CalendarAdditionRecords.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Turns one read of the calendar store (its events or reminders) into a source's rows, in slices
// of main-thread time: a row of the same item is kept and takes the item's new fields, the others
// are made, and the records (additions) of the new and changed items are found a chunk of items at
// a time with one fetch. The rows are reached through the functions given.
template <typename Row, typename Value> class CalendarRowBuild {
public:
    // What finds a row first (the same item and occurrence), then its item alone (the first of
    // the pair), which finds a row of another occurrence of the same item.
    using ExactKey = std::pair<QString, qint64>;
    struct Access {
        std::function<ExactKey(const Value &)> exactKey;
        // The value a row shows now; none for a row that holds nothing.
        std::function<std::optional<Value>(Row *)> current;
        std::function<Row *()> make;
        // Whether the row shows the value as it is; then it keeps its record and takes the value
        // without a change (so that what it held of the read before goes), else it takes the value
        // and its record.
        std::function<bool(Row *, const Value &)> shows;
        std::function<void(Row *, const Value &)> keep;
        std::function<void(Row *, const Value &, const CalendarAdditionRecords &)> assign;
        std::function<CalendarAdditionRecords(const QList<Value> &)> records;
    };
    // Items whose records one fetch finds (its statement binds two identifiers of each, and its
    // preparation grows with their square), and rows looked at between two looks at the clock.
    static constexpr qsizetype Chunk = 200;
    static constexpr qsizetype RowsPerLook = 32;

    CalendarRowBuild(QList<Value> values, QList<Row *> rows, Access access)
        : m_values(std::move(values))
        , m_rows(std::move(rows))
        , m_access(std::move(access))
        , m_taken(size_t(m_rows.size()), false)
    {
    }

    // More values of the read, for a read that comes a piece at a time.
    void addValues(const QList<Value> &values) { m_values.append(values); }

    // Goes on until every value given so far has its row (true) or the deadline passed (false).
    bool run(const QDeadlineTimer &deadline)
    {
        // A chunk at a time: its rows, and the records of those that are new or changed (a row
        // that shows its item as it is keeps its record), with one fetch.
        while (m_next < m_values.size()) {
            const qsizetype end = std::min(m_values.size(), m_next + Chunk);
            // A read mostly comes in the order of the one before: each value finds the row in its
            // own place. Once one does not, the rows not taken yet are indexed by their keys.
            if (!m_indexed) {
                bool aligned = true;
                for (qsizetype i = m_next; i < end && aligned; ++i)
                    aligned = rowInPlace(i) != nullptr;
                if (!aligned && !index(deadline))
                    return false;
            }
            QList<Row *> rows;
            QList<Value> changed;
            for (qsizetype i = m_next; i < end; ++i) {
                Row *row = m_indexed ? take(m_values.at(i)) : takeInPlace(i);
                rows.append(row);
                if (!row || !m_access.shows(row, m_values.at(i)))
                    changed.append(m_values.at(i));
            }
            const CalendarAdditionRecords records
                = changed.isEmpty() ? CalendarAdditionRecords() : m_access.records(changed);
            for (qsizetype i = m_next; i < end; ++i) {
                Row *row = rows.at(i - m_next);
                if (!row)
                    row = m_access.make();
                if (!m_access.shows(row, m_values.at(i)))
                    m_access.assign(row, m_values.at(i), records);
                else
                    m_access.keep(row, m_values.at(i));
                m_built.append(row);
            }
            m_next = end;
            if (deadline.hasExpired())
                return m_next == m_values.size();
        }
        return true;
    }

    // Once the last value was given and run() answered true: the rows that no value took join
    // unused().
    void finish()
    {
        m_unused = untaken();
        m_byExact.clear();
        m_byLoose.clear();
    }

    // The rows in the values' order, once finished.
    QList<Row *> rows() const { return m_built; }
    // The rows no value took, once finished.
    QList<Row *> unused() const { return m_unused; }
    // Every row this build holds, for a build that takes its place.
    QList<Row *> allRows() const { return m_built + untaken(); }

private:
    QList<Row *> untaken() const
    {
        QList<Row *> rows;
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            if (!m_taken[size_t(i)])
                rows.append(m_rows.at(i));
        return rows;
    }

    // The row in the place of the value, when it shows the same item and occurrence.
    Row *rowInPlace(qsizetype at) const
    {
        if (at >= m_rows.size() || m_taken[size_t(at)])
            return nullptr;
        const std::optional<Value> value = m_access.current(m_rows.at(at));
        return value && m_access.exactKey(*value) == m_access.exactKey(m_values.at(at)) ? m_rows.at(at) : nullptr;
    }

    Row *takeInPlace(qsizetype at)
    {
        Row *row = rowInPlace(at);
        if (row)
            m_taken[size_t(at)] = true;
        return row;
    }

    // Indexes the rows not taken yet, a part of them a call; answers whether all are.
    bool index(const QDeadlineTimer &deadline)
    {
        while (m_indexing < m_rows.size()) {
            const qsizetype at = m_indexing++;
            if (!m_taken[size_t(at)]) {
                const std::optional<Value> value = m_access.current(m_rows.at(at));
                const ExactKey exact = value ? m_access.exactKey(*value) : ExactKey();
                // Rows that show nothing, or what another row shows, are left to go.
                if (value && !m_byExact.contains(exact)) {
                    m_byExact.insert(exact, at);
                    m_byLoose.insert(exact.first, exact.second);
                }
            }
            if (m_indexing % RowsPerLook == 0 && deadline.hasExpired())
                return false;
        }
        m_indexed = true;
        return true;
    }

    Row *take(const Value &value)
    {
        ExactKey exact = m_access.exactKey(value);
        auto found = m_byExact.find(exact);
        if (found == m_byExact.end()) {
            const auto loose = m_byLoose.find(exact.first);
            if (loose == m_byLoose.end())
                return nullptr;
            exact.second = loose.value();
            found = m_byExact.find(exact);
            if (found == m_byExact.end()) {
                m_byLoose.erase(loose);
                return nullptr;
            }
        }
        m_byLoose.remove(exact.first, exact.second);
        const qsizetype at = found.value();
        m_byExact.erase(found);
        m_taken[size_t(at)] = true;
        return m_rows.at(at);
    }

    QList<Value> m_values;
    // The rows there were, and which of them a value took.
    QList<Row *> m_rows;
    Access m_access;
    std::vector<bool> m_taken;
    qsizetype m_next = 0;
    // The rows not taken yet by their keys, each once (by its place among m_rows), once a value
    // did not find its row in its own place; and the occurrences of each item among them. A row
    // stays under the keys it was indexed by, whatever it shows by the time it is taken (an edit
    // may change it meanwhile).
    qsizetype m_indexing = 0;
    bool m_indexed = false;
    QHash<ExactKey, qsizetype> m_byExact;
    QMultiHash<QString, qint64> m_byLoose;
    QList<Row *> m_built;
    QList<Row *> m_unused;
};
