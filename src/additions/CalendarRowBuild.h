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

// Turns one read of the calendar store (its events or reminders) into a source's rows, in slices
// of main-thread time: a row of the same item is kept and takes the item's new fields, the others
// are made, and the records (additions) of the new and changed items are found a chunk of items at
// a time with one fetch. The rows are reached through the functions given.
template <typename Row, typename Value> class CalendarRowBuild {
public:
    // What finds a row first (the same item and occurrence), then the looser one (the same item).
    using ExactKey = std::pair<QString, qint64>;
    struct Access {
        std::function<ExactKey(const Value &)> exactKey;
        std::function<QString(const Value &)> looseKey;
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
    {
    }

    // More values of the read, for a read that comes a piece at a time.
    void addValues(const QList<Value> &values) { m_values.append(values); }

    // Goes on until every value given so far has its row (true) or the deadline passed (false).
    bool run(const QDeadlineTimer &deadline)
    {
        // First the rows there are, by what finds them.
        while (m_indexed < m_rows.size()) {
            Row *row = m_rows.at(m_indexed++);
            const std::optional<Value> value = m_access.current(row);
            const ExactKey exact = value ? m_access.exactKey(*value) : ExactKey();
            if (!value || m_byExact.contains(exact)) {
                m_unused.append(row);
            } else {
                const QString loose = m_access.looseKey(*value);
                m_byExact.insert(exact, row);
                m_byLoose.insert(loose, row);
                m_keys.insert(row, { exact, loose });
            }
            if (m_indexed % RowsPerLook == 0 && deadline.hasExpired())
                return false;
        }
        // Then a chunk at a time: its rows, and the records of those that are new or changed
        // (a row that shows its item as it is keeps its record), with one fetch.
        while (m_next < m_values.size()) {
            const qsizetype end = std::min(m_values.size(), m_next + Chunk);
            QList<Row *> rows;
            QList<Value> changed;
            for (qsizetype i = m_next; i < end; ++i) {
                Row *row = take(m_values.at(i));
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
        for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it)
            m_unused.append(it.key());
        m_keys.clear();
        m_byExact.clear();
        m_byLoose.clear();
    }

    // The rows in the values' order, once finished.
    QList<Row *> rows() const { return m_built; }
    // The rows no value took, once finished.
    QList<Row *> unused() const { return m_unused; }
    // Every row this build holds, for a build that takes its place.
    QList<Row *> allRows() const
    {
        QList<Row *> all = m_built;
        for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it)
            all.append(it.key());
        return all + m_unused + m_rows.mid(m_indexed);
    }

private:
    Row *take(const Value &value)
    {
        Row *row = m_byExact.value(m_access.exactKey(value));
        if (!row)
            row = m_byLoose.value(m_access.looseKey(value));
        if (!row)
            return nullptr;
        const auto keys = m_keys.take(row);
        m_byExact.remove(keys.first);
        m_byLoose.remove(keys.second, row);
        return row;
    }

    QList<Value> m_values;
    // The rows there were, and how many of them are indexed.
    QList<Row *> m_rows;
    qsizetype m_indexed = 0;
    Access m_access;
    qsizetype m_next = 0;
    QHash<ExactKey, Row *> m_byExact;
    QMultiHash<QString, Row *> m_byLoose;
    QHash<Row *, std::pair<ExactKey, QString>> m_keys;
    QList<Row *> m_built;
    QList<Row *> m_unused;
};
