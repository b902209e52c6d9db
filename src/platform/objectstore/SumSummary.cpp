/*
 * Keeps running totals and row counts of one entity's number, one cell per period and key
 * combination, in tables inside the store itself. SQL triggers move the cells in the same
 * transaction as each watched write to the rows, so the sums follow saves without application
 * code. attach() or createInNewStore() makes the tables empty with state 0; a refresh then cuts
 * the periods, sums the rows period by period on a connection of its own and sets state 1. Readers
 * ask coverage() first, and needsRefresh() decides when to refresh again. The state row ties it
 * together: a trigger that cannot place a row's date sets it back to 0, which withdraws the sums
 * until the next refresh.
 */
#include "platform/objectstore/SumSummary.h"

#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/GroupedSum.h"
#include "platform/objectstore/KeyPath.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/ObjectStoreLog.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreQuery.h"
#include "platform/objectstore/StoreSchema.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The placeholder alias of the summed row in the SQL pieces, replaced by NEW, OLD or a table alias.
const QString RowPlaceholder = QStringLiteral("vorlo_row");
// A transaction of the refresh holds the store's write lock about this long at most, so that a
// save of the window waits far less than the connection's busy timeout.
constexpr qint64 ChunkMilliseconds = 20;

Error summaryError(const QString &reason)
{
    return Error::make(
        ErrorDomain::Store, StoreError::InvalidRequest, QStringLiteral("The sums cannot be kept."), reason);
}

// Matches the placeholder together with its dot, so just qualified column names change: with NEW,
// vorlo_row.pk becomes NEW.pk.
QString rowAlias(QString sql, const QString &alias)
{
    return sql.replace(RowPlaceholder % u'.', alias % u'.');
}

// Goes through the schema's own conversion so that a bound computed here equals the stored number
// exactly. keptPeriodsCover() finds period starts by equality, and a differently rounded value
// would match none.
double storedDate(const QDateTime &date)
{
    return StoreSchema::storageForType(AttributeType::Date, date).toDouble();
}
} // namespace

// Keeps the coordinator by reference, so it must outlive this object. The path is taken here, and
// refresh() later opens its own connection from it.
SumSummary::SumSummary(PersistentStoreCoordinator &coordinator, SumSummaryDescription description)
    : m_coordinator(coordinator)
    , m_description(std::move(description))
    , m_path(coordinator.path())
{
}

// The stop flag comes before the join, so a running rebuild() leaves at its next check instead of
// summing to the end. Destroying a thread that is still joinable would terminate the process. A
// rebuild cut short between chunks leaves state 2, and the next refresh starts it over.
SumSummary::~SumSummary()
{
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
}

// The table names share the prefix of the summary's name and an underscore, as the triggers do.
// attach() counts and create() drops by that prefix, so a new table or trigger has to follow it.
QString SumSummary::sumsTable() const
{
    return m_description.name % u"_sums";
}

QString SumSummary::periodsTable() const
{
    return m_description.name % u"_periods";
}

QString SumSummary::stateTable() const
{
    return m_description.name % u"_state";
}

// Holds one changed cell for the length of a trigger. The period and the related object are looked
// up once while the row is written here, and the statements of applyDelta() then reuse them.
QString SumSummary::deltaTable() const
{
    return m_description.name % u"_delta";
}

// An expression for the key of the row's related object, or NULL where no link fits the row's
// kind. It reads the join table as it stands when the statement runs, which the link triggers rely
// on.
QString SumSummary::Sql::relatedOf(const QString &alias) const
{
    return rowAlias(relatedTemplate, alias);
}

QString SumSummary::Sql::selectorOf(const QString &alias) const
{
    return rowAlias(selectorTemplate, alias);
}

// Checks the description against the model and turns it into quoted names and SQL pieces.
// keyColumns and keyTypes run in parallel, and their order fixes the columns of the sums table,
// the numbered columns of the delta table and the order of the values in contribution().
Result<SumSummary::Sql> SumSummary::makeSql() const
{
    const StoreSchema &schema = m_coordinator.schema();
    const EntityDescription *entity = m_coordinator.model()->entity(m_description.entityName);
    // The triggers and the summing query take each row of the table as one of this entity, so a
    // table shared with other entities would mix their rows into the sums.
    if (!entity || entity->rootEntity() != entity || schema.hasEntityColumn(entity))
        return summaryError(u"not a table of its own: " % m_description.entityName);
    Sql sql;
    sql.table = StoreSchema::quoted(entity->name());
    // Accepts an attribute of the row itself and gives null for a path with steps or a
    // relationship: a trigger sees just the columns of the row that changes.
    const auto attributeOf = [entity](const QString &key) -> const AttributeDescription * {
        auto path = KeyPath::resolve(entity, key);
        if (!path || !path->steps.isEmpty() || path->final != KeyPath::Final::Attribute)
            return nullptr;
        return path->attribute;
    };
    const AttributeDescription *date = attributeOf(m_description.dateKey);
    const AttributeDescription *sum = attributeOf(m_description.sumKey);
    if (!date || date->type != AttributeType::Date || !sum || sum->type == AttributeType::String
        || sum->type == AttributeType::Binary || sum->type == AttributeType::Transformable)
        return summaryError(QStringLiteral("no date or no number to sum"));
    sql.dateColumn = StoreSchema::quoted(date->name);
    sql.sumColumn = StoreSchema::quoted(sum->name);
    for (const QString &key : m_description.keys) {
        auto path = KeyPath::resolve(entity, key);
        if (!path || !path->steps.isEmpty())
            return summaryError(u"not a key of the row: " % key);
        if (path->final == KeyPath::Final::Attribute && path->attribute->type != AttributeType::Transformable) {
            sql.keyTypes.append(StoreSchema::columnTypeName(path->attribute->type));
        } else if (path->final == KeyPath::Final::ToOne) {
            // A to-one key is a column of the row that holds the other object's key, so it is kept
            // as a plain integer.
            sql.keyTypes.append(QStringLiteral("INTEGER"));
        } else {
            return summaryError(u"not a key of the row: " % key);
        }
        sql.keyColumns.append(StoreSchema::quoted(key));
    }
    if (!m_description.relatedKey.isEmpty()) {
        const AttributeDescription *selector = attributeOf(m_description.relatedSelectorKey);
        auto related = KeyPath::resolve(entity, m_description.relatedKey);
        // The selector and the related key are appended below as the last two key columns. If they
        // were among the plain keys as well, the sums table would get the same column twice.
        if (!selector || !related || related->final != KeyPath::Final::ToMany || !related->steps.isEmpty()
            || m_description.relatedEntities.isEmpty() || m_description.keys.contains(m_description.relatedKey)
            || m_description.keys.contains(m_description.relatedSelectorKey))
            return summaryError(u"no related object: " % m_description.relatedKey);
        const StoreSchema::ToManyStorage storage = schema.toManyStorage(entity, related->relationship);
        if (!storage.joinTable)
            return summaryError(u"related objects without a join table: " % m_description.relatedKey);
        sql.joinTable = storage.joinTable->name;
        // The join table has two key columns, and which one holds this row's key depends on the
        // side the relationship is seen from. The column and table of the other side are picked by
        // the same flag below.
        sql.pkColumn = storage.fromSource ? storage.joinTable->sourceColumn : storage.joinTable->destinationColumn;
        // The related object ManagedObjectContext::sums() picks: the first (by key) of the entity
        // the row's kind names, found by one look-up of the row's links.
        const StoreSchema::JoinTable *join = storage.joinTable;
        const QString theirs = storage.fromSource ? join->destinationColumn : join->sourceColumn;
        const QString theirTable = storage.fromSource ? join->destinationTable : join->sourceTable;
        const EntityDescription *destination = m_coordinator.model()->entity(theirTable);
        const QString selectorSql = RowPlaceholder % u'.' % StoreSchema::quoted(m_description.relatedSelectorKey);
        // Maps the selector's value to an entity name. With 1 mapped to Tag and 2 to Team it reads
        // CASE selector WHEN 1 THEN 'Tag' WHEN 2 THEN 'Team' END, which is NULL for a selector of
        // 3.
        QString kind = u"CASE " % selectorSql;
        for (auto it = m_description.relatedEntities.cbegin(); it != m_description.relatedEntities.cend(); ++it) {
            const EntityDescription *related = m_coordinator.model()->entity(it.value());
            // The subquery looks up candidates in the one table the join table points at, so each
            // named entity must have that table's entity as its root.
            if (!related || !destination || related->rootEntity() != destination)
                return summaryError(u"not a related entity: " % it.value());
            kind += u" WHEN " % QString::number(it.key()) % u" THEN " % StoreSchema::literal(it.value());
        }
        kind += u" END";
        // Where the table holds several entities, the entity column must equal the kind, and a
        // NULL kind equals nothing. Otherwise it is enough that the kind is known. The destination
        // is not null here: the map is not empty, and the loop above returns on a null one.
        const QString filter = schema.hasEntityColumn(destination) ? QString(u" AND b.entity = " % kind)
                                                                   : QString(u" AND " % kind % u" IS NOT NULL");
        sql.selectorTemplate = selectorSql;
        // SQLite does not reorder the tables of a CROSS JOIN, so the row's links are read first
        // and each related object is then found by its key. min() over no rows gives NULL, which
        // becomes the cell's key for a row without a fitting link.
        sql.relatedTemplate = u"(SELECT min(b.pk) FROM " % StoreSchema::quoted(join->name) % u" j CROSS JOIN "
            % StoreSchema::quoted(theirTable) % u" b ON b.pk = j." % StoreSchema::quoted(theirs) % u" WHERE j."
            % StoreSchema::quoted(sql.pkColumn) % u" = " % RowPlaceholder % u".pk" % filter % u')';
        // The selector goes before the related key. contribution() and rebuild() split off the
        // last two columns in this order, and triggerStatements() removes the last one from the
        // watched columns.
        sql.keyColumns.append(StoreSchema::quoted(m_description.relatedSelectorKey));
        sql.keyTypes.append(StoreSchema::columnTypeName(selector->type));
        sql.keyColumns.append(StoreSchema::quoted(m_description.relatedKey));
        sql.keyTypes.append(QStringLiteral("INTEGER"));
    }
    return sql;
}

// The statement that moves the sums by one row's values, named by `alias` (NEW or OLD), added
// (sign 1) or taken away (sign -1): the row's cell goes into the delta table once, and the delta
// table's trigger moves that cell. `from` reads the row from its table where the trigger is on
// another one (then `alias` names that read).
QString SumSummary::contribution(const Sql &sql, const QString &alias, int sign) const
{
    // With no FROM part, the SELECT takes its values straight from the trigger's NEW or OLD row
    // and gives exactly one delta row.
    return contribution(sql, alias, QString(), sign);
}

QString SumSummary::contribution(const Sql &sql, const QString &alias, const QString &from, int sign) const
{
    // The INSERT below names no columns, so the order must stay that of the delta table: sign, ps,
    // d, v, then the keys. The period is the latest one that starts at or before the date; its end
    // is tested in applyDelta(). With periods 10 to 20 and 20 to 30, date 25 finds 20, date 35
    // also finds 20 and is refused there, and date 5 or a NULL date finds NULL. A NULL number
    // counts as 0.
    QStringList values { QString::number(sign),
        u"(SELECT p.ps FROM " % StoreSchema::quoted(periodsTable()) % u" p WHERE p.ps <= " % alias % u'.'
            % sql.dateColumn % u" ORDER BY p.ps DESC LIMIT 1)",
        alias % u'.' % sql.dateColumn, u"ifnull(" % alias % u'.' % sql.sumColumn % u", 0)" };
    const qsizetype plainKeys = m_description.relatedKey.isEmpty() ? sql.keyColumns.size() : sql.keyColumns.size() - 2;
    for (qsizetype i = 0; i < plainKeys; ++i)
        values.append(alias % u'.' % sql.keyColumns.at(i));
    if (!m_description.relatedKey.isEmpty()) {
        values.append(sql.selectorOf(alias));
        values.append(sql.relatedOf(alias));
    }
    return u"INSERT INTO " % StoreSchema::quoted(deltaTable()) % u" SELECT " % values.join(u", ") % from % u';';
}

// Moves the cell of the delta row just written, then empties the delta table. A row whose date
// lies in no period (before the first, after the last) leaves the summary invalid.
QString SumSummary::applyDelta(const Sql &sql) const
{
    const QString sums = StoreSchema::quoted(sumsTable());
    QStringList same { QStringLiteral("ps = NEW.ps") };
    QStringList picked { QStringLiteral("NEW.ps") };
    QStringList columns { QStringLiteral("ps") };
    for (qsizetype i = 0; i < sql.keyColumns.size(); ++i) {
        // IS also matches NULL with NULL. With an equals sign a cell with a NULL key would never
        // be found, and each change would add another cell for it.
        same.append(sql.keyColumns.at(i) % u" IS NEW.c" % QString::number(i));
        picked.append(u"NEW.c" % QString::number(i));
        columns.append(sql.keyColumns.at(i));
    }
    const QString match = same.join(u" AND ");
    // A period includes its start and excludes its end, the same cut as in the summing query of
    // rebuild().
    const QString inPeriod = u"NEW.ps IS NOT NULL AND NEW.d < (SELECT pe FROM " % StoreSchema::quoted(periodsTable())
        % u" WHERE ps = NEW.ps)";
    // The order matters: make an empty cell if there is none, move it, drop it at count 0,
    // withdraw the sums if the date fits no period, clear the delta. Adding 12.5 to a cell of 100
    // over 4 rows gives 112.5 over 5. Dropping a cell at 0 also discards any rounding left in its
    // total. While a rebuild runs, a cell can reach a count of -1, when a row goes from a period
    // not summed yet; the rebuild clears it. A row without a date changes nothing.
    return u"INSERT INTO " % sums % u" (" % columns.join(u", ") % u", total, n) SELECT " % picked.join(u", ")
        % u", 0, 0 WHERE " % inPeriod % u" AND NOT EXISTS (SELECT 1 FROM " % sums % u" WHERE " % match % u"); UPDATE "
        % sums % u" SET total = total + NEW.sign * NEW.v, n = n + NEW.sign WHERE " % inPeriod % u" AND " % match
        % u"; DELETE FROM " % sums % u" WHERE n = 0 AND " % match % u"; UPDATE " % StoreSchema::quoted(stateTable())
        % u" SET state = 0 WHERE NEW.d IS NOT NULL AND NOT (ifnull(" % inPeriod % u", 0)); DELETE FROM "
        % StoreSchema::quoted(deltaTable()) % u';';
}

QStringList SumSummary::triggerStatements(const Sql &sql) const
{
    const QString name = m_description.name;
    const auto trigger = [&name](const QString &suffix, const QString &when, const QString &body) {
        return QString(
            u"CREATE TRIGGER " % StoreSchema::quoted(name % u'_' % suffix) % u' ' % when % u" BEGIN " % body % u" END");
    };
    // The update trigger fires just for statements that set one of these columns, so a change to
    // other columns of a row costs the summary nothing.
    QStringList watched { sql.dateColumn, sql.sumColumn };
    watched.append(sql.keyColumns);
    if (!m_description.relatedKey.isEmpty())
        watched.removeLast(); // the related object is in the join table, not a column
    // Works on each row put into the delta table, whichever of the other triggers wrote it, so the
    // arithmetic stands in one place.
    QStringList statements { trigger(
        QStringLiteral("delta"), u"AFTER INSERT ON " % StoreSchema::quoted(deltaTable()), applyDelta(sql)) };
    // An update takes the old values away and adds the new ones as two delta rows. The first is
    // applied and cleared before the second is written, so a row that moves to another period or
    // key leaves one cell and enters the other.
    statements << trigger(
        QStringLiteral("insert"), u"AFTER INSERT ON " % sql.table, contribution(sql, QStringLiteral("NEW"), 1))
               << trigger(QStringLiteral("update"), u"AFTER UPDATE OF " % watched.join(u", ") % u" ON " % sql.table,
                      contribution(sql, QStringLiteral("OLD"), -1) % u' ' % contribution(sql, QStringLiteral("NEW"), 1))
               // Before the row goes, while its links are still there.
               << trigger(QStringLiteral("delete"), u"BEFORE DELETE ON " % sql.table,
                      contribution(sql, QStringLiteral("OLD"), -1));
    // Four triggers are enough without a related object. The six below must stay in step with the
    // 10 in triggerCount().
    if (sql.joinTable.isEmpty())
        return statements;
    const QString join = StoreSchema::quoted(sql.joinTable);
    const StoreSchema &schema = m_coordinator.schema();
    const StoreSchema::JoinTable *table = nullptr;
    // Held while `table` points into it.
    const QList<StoreSchema::JoinTable> joinTables = schema.joinTables();
    for (const StoreSchema::JoinTable &candidate : joinTables) {
        if (candidate.name == sql.joinTable)
            table = &candidate;
    }
    const QString mine = StoreSchema::quoted(sql.pkColumn);
    const QString theirsName = table->sourceColumn == sql.pkColumn ? table->destinationColumn : table->sourceColumn;
    const QString theirs = StoreSchema::quoted(theirsName);
    const QString theirTable
        = StoreSchema::quoted(table->sourceColumn == sql.pkColumn ? table->destinationTable : table->sourceTable);
    // The alias r stands for the row at the end of the link. If that row is already gone, the read
    // yields nothing, so removing its links afterwards does not take it away a second time.
    const auto readRow = [&sql, &mine](const QString &link) {
        return QString(u" FROM " % sql.table % u" r WHERE r.pk = " % link % u'.' % mine);
    };
    // A link changes which related object is the row's: the row's sums move from one to the other.
    // An ignored insert of a link that is there already changes nothing.
    const QString fresh = u" WHEN NOT EXISTS (SELECT 1 FROM " % join % u" WHERE " % mine % u" = NEW." % mine % u" AND "
        % theirs % u" = NEW." % theirs % u')';
    // Each pair takes the row away before the link changes and adds it back after, and each half
    // looks up the related object anew. A row linked to 7 that gains a link to 3 leaves the cell
    // of 7 and enters the cell of 3, since the lowest key wins; a new link to 9 takes it out and
    // puts it back into the same cell. A link changed in place is not followed but sets the state
    // to 0.
    statements << trigger(QStringLiteral("link_insert_before"), u"BEFORE INSERT ON " % join % fresh,
        contribution(sql, QStringLiteral("r"), readRow(QStringLiteral("NEW")), -1))
               << trigger(QStringLiteral("link_insert"), u"AFTER INSERT ON " % join,
                      contribution(sql, QStringLiteral("r"), readRow(QStringLiteral("NEW")), 1))
               << trigger(QStringLiteral("link_delete_before"), u"BEFORE DELETE ON " % join,
                      contribution(sql, QStringLiteral("r"), readRow(QStringLiteral("OLD")), -1))
               << trigger(QStringLiteral("link_delete"), u"AFTER DELETE ON " % join,
                      contribution(sql, QStringLiteral("r"), readRow(QStringLiteral("OLD")), 1))
               << trigger(QStringLiteral("link_update"), u"BEFORE UPDATE ON " % join,
                      u"UPDATE " % StoreSchema::quoted(stateTable()) % u" SET state = 0;")
               // The related object's links go first, while it is still there to be told apart by
               // its kind: its own cascade would find it gone.
               << trigger(QStringLiteral("related_delete"), u"BEFORE DELETE ON " % theirTable,
                      u"DELETE FROM " % join % u" WHERE " % theirs % u" = OLD.pk;");
    return statements;
}

// Gives a summary whose tables match the description, keeping the present ones where it can. The
// sums may still be unfit to read afterwards; coverage() and needsRefresh() tell.
std::unique_ptr<SumSummary> SumSummary::attach(
    PersistentStoreCoordinator &coordinator, const SumSummaryDescription &description, bool migrated)
{
    std::unique_ptr<SumSummary> summary(new SumSummary(coordinator, description));
    SqliteDatabase &db = coordinator.database();
    // A trigger over a table that is gone would make every write of the rows fail.
    auto found = db.prepare(QStringLiteral("SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name "
                                           "IN (?1, ?2, ?3, ?5)), (SELECT count(*) FROM sqlite_master WHERE type = "
                                           "'trigger' AND name LIKE ?4 ESCAPE '\\')"));
    bool current = false;
    if (found) {
        // The underscore is escaped because LIKE would otherwise take it for any single character.
        // The tables are compared by exact name, the triggers by prefix and number.
        found->bindAll({ summary->sumsTable(), summary->periodsTable(), summary->stateTable(),
            QString(description.name % u"\\_%"), summary->deltaTable() });
        current = found->step().valueOr(false) && found->columnInt64(0) == 4
            && found->columnInt64(1) == summary->triggerCount();
        // Releases the statement before create() may drop tables: SQLite refuses to drop one while
        // a read on the same connection is still open.
        found.value() = SqliteStatement();
    }
    if (current) {
        // Asked just when the tables were found, since the query would fail without the state
        // table. Raising the description's version is thus the way to have existing stores make
        // their tables again.
        auto version
            = db.scalar(u"SELECT version FROM " % StoreSchema::quoted(summary->stateTable()) % u" WHERE id = 1");
        current = version && version->isValid() && version->toInt() == description.version;
    }
    if (current && !migrated)
        return summary;
    // Missing, of another version, without its triggers (a schema update that made the rows'
    // table again drops them) or over rows a schema update rewrote: made again.
    if (auto r = summary->create(db, Transaction::Own); !r) {
        qCWarning(lcObjectStore) << "sum summary" << description.name << "not kept:" << r.error().failureReason
                                 << r.error().nativeCode;
        // A failure here does not become an error of the caller: it gets null and has to do
        // without the sums.
        return nullptr;
    }
    return summary;
}

// The summary object is temporary; what lasts is its tables, made inside the transaction the
// caller has open. On failure the rollback is left to the caller as well. The state stays 0 until
// a refresh fills the sums.
Result<void> SumSummary::createInNewStore(
    PersistentStoreCoordinator &coordinator, const SumSummaryDescription &description)
{
    SumSummary summary(coordinator, description);
    return summary.create(coordinator.database(), Transaction::Caller);
}

// Four are delta, insert, update and delete; a related object adds five on the join table and one
// on the related table. If this differed from what triggerStatements() makes, attach() would take
// a good summary for a damaged one and make it again each time.
int SumSummary::triggerCount() const
{
    return m_description.relatedKey.isEmpty() ? 4 : 10;
}

// Makes the SQL once and keeps it. A failure is not remembered, so a later call tries again.
Result<void> SumSummary::ensureSql()
{
    if (m_sqlMade)
        return {};
    auto sql = makeSql();
    if (!sql)
        return sql.error();
    m_sql = *sql;
    m_sqlMade = true;
    return {};
}

// Drops whatever carries the summary's prefix and makes the tables and triggers anew, without any
// sums. It runs as one transaction, its own or the caller's, so no trigger is left without the
// tables it writes to.
Result<void> SumSummary::create(SqliteDatabase &db, Transaction transaction)
{
    if (auto r = ensureSql(); !r)
        return r;
    const auto fail = [&db, transaction](const Error &error) {
        if (transaction == Transaction::Own)
            db.rollbackIfOpen();
        return error;
    };
    if (transaction == Transaction::Own) {
        // Takes the write lock at once, so that the names read below are still the present ones
        // when they are dropped.
        if (auto r = db.exec(QStringLiteral("BEGIN IMMEDIATE")); !r)
            return r;
    }
    QStringList statements;
    auto existing
        = db.prepare(u"SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'table') AND name LIKE '"
            % m_description.name % u"\\_%' ESCAPE '\\'");
    if (!existing)
        return fail(existing.error());
    // The drops are collected here and run after the read has ended. Dropping a table takes its
    // triggers with it, so a trigger listed on its own may be gone by its turn; IF EXISTS allows
    // for that.
    while (existing->step().valueOr(false)) {
        const QString type = existing->columnText(0);
        statements.append(u"DROP " % (type == u"table" ? QStringLiteral("TABLE") : QStringLiteral("TRIGGER"))
            % u" IF EXISTS " % StoreSchema::quoted(existing->columnText(1)));
    }
    existing.value() = SqliteStatement();
    QStringList columns { QStringLiteral("ps REAL NOT NULL") };
    for (qsizetype i = 0; i < m_sql.keyColumns.size(); ++i)
        columns.append(m_sql.keyColumns.at(i) % u' ' % m_sql.keyTypes.at(i));
    columns << QStringLiteral("total REAL NOT NULL") << QStringLiteral("n INTEGER NOT NULL");
    // The keys are named by position, c0, c1 and so on, with the same index as in keyColumns;
    // applyDelta() builds its names the same way.
    QStringList deltaColumns;
    for (qsizetype i = 0; i < m_sql.keyColumns.size(); ++i)
        deltaColumns.append(u'c' % QString::number(i));
    // The index begins with the period, so it serves both the look-up of one cell in the delta
    // trigger and the clearing of a whole period in rebuild(). The CHECK holds the state table to
    // one row, which starts at state 0. As long as there are no periods, each row written with a
    // date finds none and leaves it at 0.
    statements << u"CREATE TABLE " % StoreSchema::quoted(sumsTable()) % u" (" % columns.join(u", ") % u')'
               << u"CREATE INDEX " % StoreSchema::quoted(sumsTable() % u"_key") % u" ON "
            % StoreSchema::quoted(sumsTable()) % u" (ps, " % m_sql.keyColumns.join(u", ") % u')'
               << u"CREATE TABLE " % StoreSchema::quoted(deltaTable()) % u" (sign INTEGER, ps REAL, d REAL, v REAL, "
            % deltaColumns.join(u", ") % u')'
               << u"CREATE TABLE " % StoreSchema::quoted(periodsTable())
            % u" (ps REAL PRIMARY KEY, pe REAL NOT NULL) WITHOUT ROWID"
               << u"CREATE TABLE " % StoreSchema::quoted(stateTable())
            % u" (id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL, state INTEGER NOT NULL)"
               << u"INSERT INTO " % StoreSchema::quoted(stateTable()) % u" VALUES (1, "
            % QString::number(m_description.version) % u", 0)";
    const QStringList triggers = triggerStatements(m_sql);
    Q_ASSERT(triggers.size() == triggerCount());
    statements.append(triggers);
    for (const QString &statement : std::as_const(statements)) {
        if (auto r = db.exec(statement); !r)
            return fail(r.error());
    }
    if (transaction == Transaction::Own) {
        if (auto r = db.exec(QStringLiteral("COMMIT")); !r)
            return fail(r.error());
    }
    qCDebug(lcObjectStore) << "sum summary" << m_description.name << "made; its sums follow";
    return {};
}

// A failed read or an unknown number counts as Missing, so the sums are used just when the state
// is plainly 1.
SumSummary::State SumSummary::state(SqliteDatabase &db) const
{
    auto state = db.scalar(u"SELECT state FROM " % StoreSchema::quoted(stateTable()) % u" WHERE id = 1");
    if (!state || !state->isValid())
        return State::Missing;
    switch (state->toInt()) {
    case 1:
        return State::Valid;
    case 2:
        return State::Building;
    default:
        return State::Missing;
    }
}

// Uncovered means that this summary does not fit the request, and a refresh would not change that.
// Stale means that it fits but its sums or periods cannot be used now.
SumSummary::Coverage SumSummary::coverage(SqliteDatabase &db, const GroupedSumRequest &request) const
{
    if (request.entityName != m_description.entityName || request.sumKey != m_description.sumKey
        || request.bucketKey != m_description.dateKey || request.bucketBounds.size() < 2)
        return Coverage::Uncovered;
    // A request may group by fewer keys than are kept, since the cells of the left-out keys add up
    // to the coarser group.
    for (const QString &key : request.groupByKeys) {
        if (!m_description.keys.contains(key))
            return Coverage::Uncovered;
    }
    // A request without a related object passes. One with it must name the same selector and the
    // same entities, because the kept related key was picked by exactly those.
    if (!request.relatedKey.isEmpty()
        && (request.relatedKey != m_description.relatedKey
            || request.relatedSelectorKey != m_description.relatedSelectorKey
            || request.relatedEntities != m_description.relatedEntities))
        return Coverage::Uncovered;
    // The predicate may test kept keys only, each a column of the row itself.
    const EntityDescription *entity = m_coordinator.model()->entity(m_description.entityName);
    if (!request.predicate.isTrue()) {
        StoreQuery query(m_coordinator.schema());
        // The condition is translated to SQL to see what it reads. A SELECT in it would look into
        // another table, and the kept cells know just their own key columns.
        auto condition = query.condition(request.predicate, entity, RowPlaceholder);
        if (!condition || condition->contains(u"SELECT", Qt::CaseInsensitive))
            return Coverage::Uncovered;
        QSet<QString> kept(m_description.keys.begin(), m_description.keys.end());
        if (!m_description.relatedKey.isEmpty())
            kept.insert(m_description.relatedSelectorKey);
        if (!kept.contains(query.columnsRead(RowPlaceholder)))
            return Coverage::Uncovered;
    }
    // A bound must be the start of its own period as cut now. With days as periods, midnight
    // passes and noon does not, because a cell cannot be split.
    for (const QDateTime &bound : request.bucketBounds) {
        if (m_description.periodStart(bound, 0) != bound)
            return Coverage::Uncovered;
    }
    return keptPeriodsCover(db, request.bucketBounds);
}

// Tells whether ranges between these bounds can be put together from whole kept periods. Both
// coverage() and needsRefresh() rest on it.
SumSummary::Coverage SumSummary::keptPeriodsCover(SqliteDatabase &db, const QList<QDateTime> &bounds) const
{
    if (state(db) != State::Valid)
        return Coverage::Stale;
    // Each bound within the periods is one of their starts: then every period lies in one range.
    // The periods follow one another, so the last one ends them all; both ends are read from the
    // key, not from every period.
    const QString periods = StoreSchema::quoted(periodsTable());
    auto span = db.prepare(
        u"SELECT (SELECT min(ps) FROM " % periods % u"), (SELECT pe FROM " % periods % u" ORDER BY ps DESC LIMIT 1)");
    // The first value is NULL when there are no periods yet.
    if (!span || !span->step().valueOr(false) || span->isNull(0))
        return Coverage::Stale;
    const double first = span->columnDouble(0);
    const double last = span->columnDouble(1);
    QVariantList inside;
    QStringList placeholders;
    for (const QDateTime &bound : bounds) {
        const double value = storedDate(bound);
        // Bounds at or beyond the outer ends need no match: while the state is valid, no dated row
        // lies outside the periods. With periods 10 to 20, 20 to 30 and 30 to 40, the bounds 0, 20
        // and 50 leave 20 to check, which is a start, so they are covered. A bound of 25 is no
        // start and gives Stale.
        if (value > first && value < last) {
            inside.append(value);
            placeholders.append(u'?' % QString::number(inside.size()));
        }
    }
    if (inside.isEmpty())
        return Coverage::Covered;
    // IN counts a start once however often it is listed, so the bounds are expected to differ from
    // one another.
    auto matched = db.scalar(u"SELECT count(*) FROM " % StoreSchema::quoted(periodsTable()) % u" WHERE ps IN ("
            % placeholders.join(u", ") % u')',
        inside);
    // Periods cut in another zone or calendar, or by other rules of the zone.
    return matched && matched->toLongLong() == inside.size() ? Coverage::Covered : Coverage::Stale;
}

// Says yes until a refresh of this object has compared or rebuilt the sums once. After that it
// checks the state and the periods around now, which notices a changed time zone without reading
// the rows.
bool SumSummary::needsRefresh(SqliteDatabase &db, const QDateTime &now) const
{
    if (!m_sumsChecked)
        return true;
    // Starts of periods as cut now, so only the kept periods are compared with them.
    QList<QDateTime> near;
    near.reserve(2 * NearPeriods + 1);
    for (int offset = -NearPeriods; offset <= NearPeriods; ++offset) {
        const QDateTime bound = m_description.periodStart(now, offset);
        // The bounds must be valid and rise strictly; if the calendar gives anything else, the
        // decision is left to rebuild().
        if (!bound.isValid() || (!near.isEmpty() && bound <= near.constLast()))
            return true;
        near.append(bound);
    }
    // Bounds beyond the last kept period do not ask for a refresh by themselves. A row written
    // there sets the state to 0, and that does.
    return keptPeriodsCover(db, near) != Coverage::Covered;
}

// Starts at most one refresh at a time; a call during a running one returns without queuing
// another. If the SQL cannot be made, no thread is started.
void SumSummary::refreshInBackground(const QDateTime &now)
{
    // The SQL is made here, from the model the main thread owns.
    if (m_running || !ensureSql())
        return;
    m_running = true;
    // The last worker has finished its work by now but is still joinable, and assigning a new
    // thread over a joinable one would terminate the process.
    if (m_worker.joinable())
        m_worker.join();
    // The time is copied into the thread. The ensureSql() call inside refresh() returns at once
    // there, so the worker does not touch the model.
    m_worker = std::thread([this, now] {
        const Result<bool> refreshed = refresh(now);
        if (!refreshed)
            qCWarning(lcObjectStore) << "sum summary" << m_description.name
                                     << "not refreshed:" << refreshed.error().nativeCode;
        m_running = false;
    });
}

// Waits for the natural end of the refresh and, unlike the destructor, does not ask it to stop.
void SumSummary::waitForRefresh()
{
    if (m_worker.joinable())
        m_worker.join();
}

// Uses a connection of its own, so its short transactions stay apart from those of the
// coordinator's connection. True means the sums are valid; false means it gave up without an error
// and the sums may not be used yet.
Result<bool> SumSummary::refresh(const QDateTime &now)
{
    if (auto r = ensureSql(); !r)
        return r.error();
    SqliteDatabase db;
    if (auto r = db.open(m_path, OpenMode::ReadWrite); !r)
        return r.error();
    return rebuild(db, now);
}

// Compares one count and one total over the whole table with the sum of the cells, which is far
// cheaper than summing each cell again.
Result<bool> SumSummary::sumsAgree(SqliteDatabase &db) const
{
    // One snapshot of both; the rows are read through an index of their own.
    if (auto r = db.exec(QStringLiteral("BEGIN")); !r)
        return r.error();
    auto rows = db.prepare(u"SELECT count(*), total(" % m_sql.sumColumn % u") FROM " % m_sql.table);
    auto kept = db.prepare(u"SELECT ifnull(sum(n), 0), total(total) FROM " % StoreSchema::quoted(sumsTable()));
    if (!rows || !kept) {
        db.rollbackIfOpen();
        return rows ? kept.error() : rows.error();
    }
    const Result<bool> rowsRead = rows->step();
    const Result<bool> keptRead = kept->step();
    if (!rowsRead || !keptRead) {
        db.rollbackIfOpen();
        return rowsRead ? keptRead.error() : rowsRead.error();
    }
    const double rowTotal = rows->columnDouble(1);
    // The counts must be equal, but the totals may differ slightly, because the triggers add in
    // another order than SQLite does here and so round differently. A total of 2000000 allows
    // 0.002; below 1 the allowance stays at 1e-9.
    const bool agree = rows->columnInt64(0) == kept->columnInt64(0)
        && std::abs(kept->columnDouble(1) - rowTotal) <= 1e-9 * std::max(1.0, std::abs(rowTotal));
    // Both statements are released before the transaction ends. It has just read, so rolling it
    // back loses nothing.
    rows.value() = SqliteStatement();
    kept.value() = SqliteStatement();
    db.rollbackIfOpen();
    return agree;
}

// Works in steps: cut the periods, return early if the kept ones still hold, replace them in one
// transaction, then sum period by period in short ones. Saves can come between these, and the
// triggers carry them into the cells.
Result<bool> SumSummary::rebuild(SqliteDatabase &db, const QDateTime &now)
{
    const QString sums = StoreSchema::quoted(sumsTable());
    const QString periodsName = StoreSchema::quoted(periodsTable());
    const QString stateName = StoreSchema::quoted(stateTable());
    const auto dataSpan = [&]() -> Result<std::pair<QVariant, QVariant>> {
        // Each bound in a query of its own: SQLite reads a lone min() or max() from the end of the
        // date's index, but both in one query from every row.
        auto span = db.prepare(u"SELECT (SELECT min(" % m_sql.dateColumn % u") FROM " % m_sql.table % u"), (SELECT max("
            % m_sql.dateColumn % u") FROM " % m_sql.table % u")");
        if (!span)
            return span.error();
        if (auto row = span->step(); !row)
            return row.error();
        return std::pair(span->columnValue(0), span->columnValue(1));
    };
    auto span = dataSpan();
    if (!span)
        return span.error();
    const auto dateOf = [&now](const QVariant &stored) {
        // Stored dates are seconds, and the floor keeps the result from landing after the stored
        // moment: 12.3456 becomes 12345 milliseconds. An empty table gives now for both ends.
        return stored.isValid() && !stored.isNull()
            ? QDateTime::fromMSecsSinceEpoch(qint64(std::floor(stored.toDouble() * 1000.0)), Qt::UTC)
            : now;
    };
    const QDateTime low = std::min(dateOf(span->first), now);
    const QDateTime high = std::max(dateOf(span->second), now);

    // The periods, cut in the present zone and calendar.
    std::vector<std::pair<double, double>> periods;
    // The margin gives new rows just outside the present span a period to fall into. The end is
    // exclusive: with a margin of 2 and the latest date in period 7, it is the start of period 10,
    // so 8 and 9 are made as well.
    QDateTime start = m_description.periodStart(low, -PeriodMargin);
    const QDateTime end = m_description.periodStart(high, PeriodMargin + 1);
    while (start.isValid() && start < end) {
        // The end of a period is the start of the next one, so there are no gaps, and
        // keptPeriodsCover() can judge the whole span by its two ends.
        const QDateTime next = m_description.periodStart(start, 1);
        // A start that does not advance would keep this loop going for ever, and the limit bounds
        // the work where a single odd date stretches the span.
        if (!next.isValid() || next <= start || periods.size() >= size_t(MaximumPeriods))
            return false; // no summary: the rows answer every request
        periods.emplace_back(storedDate(start), storedDate(next));
        start = next;
        if (m_stop)
            return false;
    }
    if (periods.empty())
        return false;

    // Nothing to do when the kept periods are cut as they are now.
    if (state(db) == State::Valid) {
        QHash<double, double> wanted;
        for (const auto &[from, to] : periods)
            wanted.insert(from, to);
        auto kept = db.prepare(u"SELECT ps, pe FROM " % periodsName);
        if (!kept)
            return kept.error();
        bool same = true;
        // Each kept period must be among the wanted ones with the same end; -1 stands for a start
        // that is not wanted. Wanted periods that are not kept yet do not count as a difference,
        // since a valid state means that no row has needed them.
        while (same && kept->step().valueOr(false))
            same = wanted.value(kept->columnDouble(0), -1) == kept->columnDouble(1);
        kept.value() = SqliteStatement();
        // Periods cut otherwise are summed again below: no need to compare them first.
        if (same && m_sumsChecked)
            return true;
        // The comparison with the rows is made until it has succeeded once for this object; later
        // refreshes trust the triggers and check just the periods.
        if (same) {
            qCDebug(lcObjectStore) << "sum summary" << m_description.name << "compared with its rows";
            auto agree = sumsAgree(db);
            if (!agree)
                return agree.error();
            if (*agree) {
                m_sumsChecked = true;
                return true;
            }
            qCWarning(lcObjectStore) << "sum summary" << m_description.name << "differs from its rows: made again";
        }
    }

    const auto fail = [&db](const Error &error) {
        db.rollbackIfOpen();
        return error;
    };
    // The periods are replaced and the sums emptied at once; from then on the triggers keep the
    // sums of each period right relative to what it held, and each period is summed afresh below.
    if (auto r = db.exec(QStringLiteral("BEGIN IMMEDIATE")); !r)
        return r.error();
    // The span was first read without a lock. It is read again under the write lock, since the
    // periods were cut for the earlier values; if either end moved, even within the margin, this
    // run ends with the old sums and state untouched.
    auto held = dataSpan();
    if (!held)
        return fail(held.error());
    if (held->first != span->first || held->second != span->second) {
        // Rows came beyond the periods meanwhile: the next refresh cuts them.
        db.rollbackIfOpen();
        return false;
    }
    // State 2 keeps readers away during the summing, while a trigger that meets a date outside the
    // periods can still set it to 0.
    for (const QString &statement : QStringList {
             u"UPDATE " % stateName % u" SET state = 2", u"DELETE FROM " % sums, u"DELETE FROM " % periodsName }) {
        if (auto r = db.exec(statement); !r)
            return fail(r.error());
    }
    {
        auto insert = db.prepare(u"INSERT INTO " % periodsName % u" (ps, pe) VALUES (?, ?)");
        if (!insert)
            return fail(insert.error());
        for (const auto &[from, to] : periods) {
            insert->reset();
            insert->bind(1, from);
            insert->bind(2, to);
            if (auto r = insert->run(); !r)
                return fail(r.error());
        }
    }
    if (auto r = db.exec(QStringLiteral("COMMIT")); !r)
        return fail(r.error());

    QStringList keys;
    QStringList groups;
    // The last two key columns are expressions over the links rather than columns of the row, so
    // they are added separately, in the order makeSql() gave them.
    const qsizetype plainKeys
        = m_description.relatedKey.isEmpty() ? m_sql.keyColumns.size() : m_sql.keyColumns.size() - 2;
    for (qsizetype i = 0; i < plainKeys; ++i)
        keys.append(u"t." % m_sql.keyColumns.at(i));
    if (!m_description.relatedKey.isEmpty()) {
        keys.append(m_sql.selectorOf(QStringLiteral("t")));
        keys.append(m_sql.relatedOf(QStringLiteral("t")));
    }
    // Groups by position in the SELECT list, where the period is column 1: three keys give 2, 3,
    // 4. This saves repeating the look-up of the related object.
    for (qsizetype i = 0; i < keys.size(); ++i)
        groups.append(QString::number(i + 2));
    // total() gives 0 rather than NULL for a group without numbers, which suits the NOT NULL
    // column and agrees with the triggers, where a NULL number counts as 0.
    const QString sumPeriod = u"INSERT INTO " % sums % u" (ps, " % m_sql.keyColumns.join(u", ")
        % u", total, n) SELECT ?1, " % keys.join(u", ") % u", total(t." % m_sql.sumColumn % u"), count(*) FROM "
        % m_sql.table % u" t WHERE t." % m_sql.dateColumn % u" >= ?1 AND t." % m_sql.dateColumn % u" < ?2 GROUP BY "
        % groups.join(u", ");
    // An empty table gives 0 and -1, a first row after the last, so there is nothing to sum.
    const double firstRow = span->first.isValid() && !span->first.isNull() ? span->first.toDouble() : 0;
    const double lastRow = span->second.isValid() && !span->second.isNull() ? span->second.toDouble() : -1;
    size_t next = 0;
    // Periods outside the rows' span held no rows when they were written, so what the triggers
    // have added there since then is complete as it is.
    while (next < periods.size() && periods[next].second <= firstRow)
        ++next;
    while (next < periods.size() && periods[next].first <= lastRow) {
        if (m_stop)
            return false;
        // The write lock is held from clearing a period to summing it, so no save can come between
        // the two and be lost or counted twice.
        if (auto r = db.exec(QStringLiteral("BEGIN IMMEDIATE")); !r)
            return r.error();
        QElapsedTimer chunk;
        chunk.start();
        auto clear = db.prepare(u"DELETE FROM " % sums % u" WHERE ps = ?");
        auto sum = db.prepare(sumPeriod);
        if (!clear)
            return fail(clear.error());
        if (!sum)
            return fail(sum.error());
        do {
            // Triggers may have put cells into this period since the periods were written. The
            // rows read next already contain those changes, so the cells must go first.
            clear->reset();
            clear->bind(1, periods[next].first);
            if (auto r = clear->run(); !r)
                return fail(r.error());
            sum->reset();
            sum->bind(1, periods[next].first);
            sum->bind(2, periods[next].second);
            if (auto r = sum->run(); !r)
                return fail(r.error());
            // At least one period is done per transaction, so the loop advances even when one
            // alone takes longer than the limit. At 8 milliseconds each, a chunk ends after the
            // third period, at 24.
            ++next;
        } while (next < periods.size() && periods[next].first <= lastRow && chunk.elapsed() < ChunkMilliseconds);
        clear.value() = SqliteStatement();
        sum.value() = SqliteStatement();
        if (auto r = db.exec(QStringLiteral("COMMIT")); !r)
            return fail(r.error());
    }
    // Valid unless a row beyond the periods came meanwhile (its trigger left the state at 0).
    if (auto r = db.exec(u"UPDATE " % stateName % u" SET state = 1 WHERE state = 2"); !r)
        return r.error();
    qCDebug(lcObjectStore) << "sum summary" << m_description.name << "summed over" << periods.size() << "periods";
    // Read back because the update above matches nothing if a trigger has set the state to 0. Then
    // the result is false, and needsRefresh() will ask for another run. Sums just made from the
    // rows need no comparison with them.
    const bool valid = state(db) == State::Valid;
    if (valid)
        m_sumsChecked = true;
    return valid;
}
