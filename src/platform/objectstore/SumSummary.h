#pragma once

#include "platform/Result.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class PersistentStoreCoordinator;
class SqliteDatabase;
struct GroupedSumRequest;

// What a summary of sums keeps (see SumSummary): `sumKey` of the rows of `entityName`, summed and
// counted per period of the date `dateKey` and per distinct combination of `keys` (attributes or
// to-one relationships) and of the related object that `relatedKey`, `relatedSelectorKey` and
// `relatedEntities` name as GroupedSumRequest does. The related objects must be kept in a join
// table.
struct SumSummaryDescription {
    QString name; // its tables' names begin with it
    int version = 1; // a summary of another version is made again
    QString entityName;
    QString sumKey;
    QString dateKey;
    QStringList keys;
    QString relatedKey;
    QString relatedSelectorKey;
    QMap<int, QString> relatedEntities;
    // The start of the period that holds `date`, moved by `offset` periods, in the user's zone and
    // calendar. Called on the summary's worker thread.
    std::function<QDateTime(const QDateTime &date, int offset)> periodStart;
};

// Sums kept in the store beside the rows they add up, so that a report over a year reads a few
// hundred sums instead of every row. Triggers on the rows' table and its join table bring the
// sums up to date in the transaction of every write, whoever makes it. The periods are cut in
// one zone and calendar; a request is answered from the summary only when each of its range
// bounds is one of the summary's period bounds, so a zone, calendar or rule change since the
// summary was made leads back to the rows until refresh() has cut the periods again.
// The summary is derived data: when it is missing, of another version or cannot be trusted, it is
// made again off the main thread, and the rows answer meanwhile.
class SumSummary {
public:
    enum class State { Missing = 0, Valid = 1, Building = 2 };
    // Rows farther from the data than this many periods are not cut into periods.
    static constexpr int PeriodMargin = 120;
    static constexpr int MaximumPeriods = 6000;

    ~SumSummary();
    SumSummary(const SumSummary &) = delete;
    SumSummary &operator=(const SumSummary &) = delete;

    // Makes the summary's tables and triggers where they are missing or of another version, on
    // the coordinator's connection; `migrated`: the rows were rewritten by a schema update, so the
    // sums are made again. Nothing is read or summed here. nullptr when the summary cannot be kept
    // (the store then answers every request from its rows).
    static std::unique_ptr<SumSummary> attach(
        PersistentStoreCoordinator &coordinator, const SumSummaryDescription &description, bool migrated);

    // Makes the summary's tables and triggers in a new store, inside the transaction that makes
    // the store.
    static Result<void> createInNewStore(
        PersistentStoreCoordinator &coordinator, const SumSummaryDescription &description);

    const SumSummaryDescription &description() const { return m_description; }
    QString sumsTable() const;
    QString periodsTable() const;
    QString stateTable() const;
    QString deltaTable() const;

    State state(SqliteDatabase &db) const;
    enum class Coverage {
        Covered, // the sums answer the request
        Stale, // they would, once refresh() has made them for the present zone and calendar
        Uncovered, // they never do: other keys, or ranges that are not whole periods
    };
    // Covered: the same entity, sum and date, keys and related object among those kept, a
    // predicate that reads kept keys of the row only, each bound the start of a period in the
    // present zone and calendar and one of the kept periods' bounds, and a valid summary.
    // Reads the store: call it in the read transaction of the sums' query.
    Coverage coverage(SqliteDatabase &db, const GroupedSumRequest &request) const;

    // Cuts the periods in the present zone and calendar and sums the rows again where the
    // summary is missing or its periods differ; on the calling thread, with a connection of its
    // own, in short transactions. `now` places the periods of an empty store. Answers whether
    // the summary is valid afterwards.
    Result<bool> refresh(const QDateTime &now);
    // Whether refresh() would change anything, told without reading the rows: the sums are not
    // valid, not yet compared with the rows since an unclean end, or the months around `now` are
    // not among the kept periods as the present zone, calendar and rules cut them (a report of
    // other months that finds them cut otherwise asks for a refresh itself). Reads the store: on
    // the thread that owns `db`.
    bool needsRefresh(SqliteDatabase &db, const QDateTime &now) const;
    // The periods on either side of now that needsRefresh() looks at.
    static constexpr int NearPeriods = 13;
    // refresh() on a worker thread, unless one runs already.
    void refreshInBackground(const QDateTime &now);
    bool isRefreshing() const { return m_running.load(); }
    // The store was left by a run that ended cleanly: the triggers kept the sums in step with
    // every write since they were made, so a refresh whose periods are unchanged takes them as
    // they are instead of adding up every row to compare. After an unclean end, or from a
    // summary opened without this, the first refresh compares them.
    void trustKeptSums() { m_sumsChecked = true; }
    // Waits for the worker (tests and benchmarks).
    void waitForRefresh();

private:
    SumSummary(PersistentStoreCoordinator &coordinator, SumSummaryDescription description);
    // The part of coverage() that reads the store: whether the summary is valid and each of
    // `bounds` (period starts in the present zone and calendar) that lies within the kept
    // periods is one of their starts.
    Coverage keptPeriodsCover(SqliteDatabase &db, const QList<QDateTime> &bounds) const;
    enum class Transaction { Own, Caller };
    Result<void> create(SqliteDatabase &db, Transaction transaction);
    int triggerCount() const;
    // The SQL pieces, made once on the thread that owns the model.
    Result<void> ensureSql();
    // The SQL pieces the tables and triggers are made of.
    struct Sql {
        QStringList keyColumns; // quoted, as in the rows' table; the related pair last
        QStringList keyTypes;
        QString table; // the rows' table, quoted
        QString dateColumn; // quoted
        QString sumColumn; // quoted
        QString pkColumn; // the join table's column naming the row
        QString joinTable;
        QString relatedOf(const QString &alias) const; // the related object's key of `alias`
        QString selectorOf(const QString &alias) const;
        QString relatedTemplate; // with %ROW% for the row's alias
        QString selectorTemplate;
    };
    Result<Sql> makeSql() const;
    QStringList triggerStatements(const Sql &sql) const;
    QString contribution(const Sql &sql, const QString &alias, int sign) const;
    QString contribution(const Sql &sql, const QString &alias, const QString &from, int sign) const;
    QString applyDelta(const Sql &sql) const;
    Result<bool> rebuild(SqliteDatabase &db, const QDateTime &now);
    // Whether the kept sums add up to the rows' count and sum: a summary that does not was
    // changed by something other than its triggers.
    Result<bool> sumsAgree(SqliteDatabase &db) const;

    PersistentStoreCoordinator &m_coordinator;
    SumSummaryDescription m_description;
    QString m_path;
    Sql m_sql;
    bool m_sqlMade = false;
    std::thread m_worker;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_stop { false };
    // The kept sums were compared with the rows, or made from them, or are trusted.
    std::atomic<bool> m_sumsChecked { false };
};
