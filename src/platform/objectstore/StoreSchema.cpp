/*
 * Maps an object model onto SQLite: it derives tables, columns, join tables and indexes from the
 * entities, writes the SQL that creates or extends them, and converts values between memory and
 * storage. The constructor works out the join tables and the column lists per root entity once;
 * the other methods are const or static and read that state. The raw model pointer is kept, so the
 * model must outlive the schema. A table's layout comes from columns(), which feeds the cached
 * lists, CREATE TABLE and ADD COLUMN alike. A value passes through normalized() to its in-memory
 * type, toStorage() to its stored form and fromStorage() back again. The statement builders return
 * SQL in the order it must run and leave running it to the caller.
 */
#include "platform/objectstore/StoreSchema.h"

#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/ObjectStoreLog.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/ValueTransformer.h"

#include <QDateTime>
#include <QSet>

#include <cmath>

namespace {

// The entity that declares `name` (sub-entities inherit it).
const EntityDescription *declaringEntity(const EntityDescription *entity, const QString &name)
{
    // Climbs while the parent also knows the name and stops at the first one that does not. Join
    // tables are keyed by the entity found here, so a look-up that starts from a sub-entity
    // reaches the same key as one from its parent.
    while (entity->parentEntity() && entity->parentEntity()->relationship(name))
        entity = entity->parentEntity();
    return entity;
}

// Writes a stored value as SQL text, for places such as DEFAULT clauses that take no bound
// parameters. An invalid or null value becomes NULL, which is how an attribute without a default
// gets DEFAULT NULL.
QString sqlLiteral(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // Seventeen significant digits are enough for a double to be read back exactly: 0.1 is
        // written as 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        // Bytes go in as a hex blob literal, so the two bytes 01 and ff become X'01ff'.
        return u"X'" % QString::fromLatin1(value.toByteArray().toHex()) % u'\'';
    default: {
        QString text = value.toString();
        // A single quote inside the text is doubled, or it would end the literal early: it's
        // becomes 'it''s'.
        text.replace(u'\'', QStringLiteral("''"));
        return u'\'' % text % u'\'';
    }
    }
}

// Picks the column type that matches what storageForType() produces: whole numbers and booleans as
// integers, dates as fractional seconds. The two must change together.
QString columnType(AttributeType type)
{
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
        return QStringLiteral("INTEGER");
    case AttributeType::Double:
    case AttributeType::Float:
    case AttributeType::Date:
        return QStringLiteral("REAL");
    case AttributeType::String:
        return QStringLiteral("TEXT");
    case AttributeType::Binary:
    case AttributeType::Transformable:
        break;
    }
    // BLOB affinity keeps whatever is stored: bytes, or the text of a text transformer.
    return QStringLiteral("BLOB");
}

} // namespace

// Works in two passes. The first gives a join table to the to-many relationships that need one;
// the second caches the column names of each root entity's table, along with those to-one columns
// whose target needs its concrete entity looked up.
StoreSchema::StoreSchema(const ManagedObjectModel *model, const QString &storeUUID)
    : m_model(model)
    , m_storeUUID(storeUUID)
{
    for (const EntityDescription *entity : model->entities()) {
        for (const RelationshipDescription &r : entity->relationships()) {
            // A to-one relationship is a plain column, and an inherited to-many is dealt with at
            // the entity that declares it, so it gets no second table.
            if (!r.isToMany() || declaringEntity(entity, r.name) != entity)
                continue;
            const RelationshipDescription *inverse = model->inverse(entity, &r);
            // With a to-one inverse the link already lives in a column of the destination's table,
            // and a join table would store it twice.
            if (inverse && !inverse->isToMany())
                continue;
            const QString key = entity->name() % u'.' % r.name;
            // The pair was already registered from its other side, since both keys are inserted
            // together below.
            if (m_joinTableByKey.contains(key))
                continue;
            JoinTable table;
            const EntityDescription *destination = model->entity(r.destinationEntity);
            QString ownerName = entity->name() % u'_' % r.name;
            const EntityDescription *owner = entity;
            const EntityDescription *other = destination;
            if (inverse) {
                const QString inverseName = destination->name() % u'_' % inverse->name;
                // The smaller of the two names wins, so the table name does not depend on which
                // side the model lists first. For Article.tags and Tag.articles the candidates are
                // "Article_tags" and "Tag_articles"; the first sorts lower, so Article is the
                // owner even when Tag is visited first. Changing this rule would rename tables in
                // existing stores.
                if (inverseName < ownerName) {
                    ownerName = inverseName;
                    owner = destination;
                    other = entity;
                }
            }
            table.name = ownerName;
            table.sourceColumn = owner->name();
            // A relationship from an entity to itself would give both columns the same name, so
            // the second gets a suffix: Person and Person_2.
            table.destinationColumn = other->name() == owner->name() ? other->name() % u"_2" : other->name();
            // Foreign keys must name real tables, and a sub-entity has none of its own, so both
            // ends refer to the root entity's table.
            table.sourceTable = owner->rootEntity()->name();
            table.destinationTable = other->rootEntity()->name();
            // Both sides map to a position in the list rather than to a pointer, because a later
            // append may move the elements.
            const int index = int(m_joinTables.size());
            m_joinTables.append(table);
            m_joinTableByKey.insert(key, index);
            if (inverse)
                m_joinTableByKey.insert(destination->name() % u'.' % inverse->name, index);
        }
    }
    for (const EntityDescription *entity : model->entities()) {
        if (entity->parentEntity())
            continue;
        QStringList names;
        QStringList lookups;
        for (const Column &column : columns(entity)) {
            names.append(column.name);
            // The target table is shared by sub-entities, so the pk alone does not tell the
            // target's concrete entity. Such columns are remembered with their table for the
            // sub-selects of selectColumns().
            if (!column.references.isEmpty() && !model->entity(column.references)->subentities().isEmpty()) {
                lookups.append(column.name);
                m_lookupTables.insert(entity->name() % u'.' % column.name, column.references);
            }
        }
        m_rowColumns.insert(entity->name(), names);
        m_lookupColumns.insert(entity->name(), lookups);
    }
}

QString StoreSchema::literal(const QVariant &stored)
{
    return sqlLiteral(stored);
}

QString StoreSchema::columnTypeName(AttributeType type)
{
    return columnType(type);
}

QString StoreSchema::quoted(const QString &identifier)
{
    QString text = identifier;
    // A double quote within the name is doubled, as SQL asks for quoted identifiers: a"b becomes
    // "a""b".
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' % text % u'"';
}

QString StoreSchema::tableName(const EntityDescription *entity) const
{
    return entity->rootEntity()->name();
}

bool StoreSchema::hasEntityColumn(const EntityDescription *entity) const
{
    // Asks the root, so the answer is the same for all entities that share the table.
    return !entity->rootEntity()->subentities().isEmpty();
}

// Merges the attributes and to-one relationships of the root and its descendants into one column
// list. The first entity to use a name decides the column's type and default; later uses share
// that column. The order found here is the order in which row values are selected, so readers by
// position depend on it.
QList<StoreSchema::Column> StoreSchema::columns(const EntityDescription *root) const
{
    QList<Column> result;
    QSet<QString> seen;
    for (const EntityDescription *entity : root->selfAndDescendants()) {
        for (const AttributeDescription &a : entity->attributes()) {
            if (seen.contains(a.name))
                continue;
            seen.insert(a.name);
            QString migration;
            // An expression takes precedence over a fixed value and is put in brackets to stand as
            // one operand. A fixed value takes the same path as a default, normalized() then
            // toStorage(), so a boolean true ends up as 1. One that cannot be converted becomes
            // the text NULL, which is not the same as an empty string, meaning no migration.
            if (!a.migrationExpression.isEmpty())
                migration = u'(' % a.migrationExpression % u')';
            else if (a.migrationValue.isValid())
                migration = sqlLiteral(toStorage(a, normalized(a, a.migrationValue)));
            result.append(
                { a.name, columnType(a.type), sqlLiteral(toStorage(a, normalized(a, a.defaultValue))), {}, migration });
        }
        for (const RelationshipDescription &r : entity->relationships()) {
            if (r.isToMany() || seen.contains(r.name))
                continue;
            seen.insert(r.name);
            const EntityDescription *destination = m_model->entity(r.destinationEntity);
            // A to-one column holds the target's pk and starts as NULL. It has no migration SQL,
            // so older rows stay unlinked when the column is added.
            result.append(
                { r.name, QStringLiteral("INTEGER"), QStringLiteral("NULL"), destination->rootEntity()->name(), {} });
        }
    }
    return result;
}

QStringList StoreSchema::rowColumns(const EntityDescription *root) const
{
    return m_rowColumns.value(root->rootEntity()->name());
}

QString StoreSchema::selectColumns(const EntityDescription *root, const QString &alias) const
{
    // Builds the select list by position. Without an entity column a literal NULL takes its place,
    // so the row columns start at the third position either way. For alias t with a name and an
    // owner column whose target has sub-entities, the result is t.pk, t.entity, t."name",
    // t."owner" and then a sub-select for the owner's entity.
    QStringList parts { alias % u".pk" };
    parts.append(hasEntityColumn(root) ? alias % u".entity" : QStringLiteral("NULL"));
    for (const QString &column : rowColumns(root))
        parts.append(alias % u'.' % quoted(column));
    const QString table = root->rootEntity()->name();
    for (const QString &column : entityLookupColumns(root)) {
        // The sub-select yields NULL when the to-one is unset or its target is gone. It uses e as
        // its own alias, so the caller's alias must be a different one.
        parts.append(u"(SELECT e.entity FROM " % quoted(m_lookupTables.value(table % u'.' % column))
            % u" e WHERE e.pk = " % alias % u'.' % quoted(column) % u')');
    }
    return parts.join(u", ");
}

QStringList StoreSchema::entityLookupColumns(const EntityDescription *root) const
{
    return m_lookupColumns.value(root->rootEntity()->name());
}

// Tells where the links of a to-many relationship are kept. The relationship must be to-many and
// belong to this schema's model, or no join table is found for it. The returned pointer refers
// into m_joinTables, which does not change after construction, so it holds as long as the schema
// does.
StoreSchema::ToManyStorage StoreSchema::toManyStorage(
    const EntityDescription *entity, const RelationshipDescription *relationship) const
{
    ToManyStorage storage;
    const RelationshipDescription *inverse = m_model->inverse(entity, relationship);
    if (inverse && !inverse->isToMany()) {
        storage.inverseColumn = inverse->name;
        return storage;
    }
    const EntityDescription *declaring = declaringEntity(entity, relationship->name);
    const int index = m_joinTableByKey.value(declaring->name() % u'.' % relationship->name, -1);
    Q_ASSERT(index >= 0);
    storage.joinTable = &m_joinTables.at(index);
    // The table bears the name of its owning side. In "Article_tags", Article.tags matches and
    // finds its pk in the source column, while Tag.articles does not match and finds its pk in the
    // destination column.
    storage.fromSource = storage.joinTable->name == declaring->name() % u'_' % relationship->name;
    return storage;
}

// Of the two sides of a many-to-many pair, the one the table is named after gets it, so a link is
// not written twice. To-one relationships, and to-many ones kept in an inverse column, yield
// nullptr.
const StoreSchema::JoinTable *StoreSchema::ownedJoinTable(
    const EntityDescription *entity, const RelationshipDescription *relationship) const
{
    if (!relationship->isToMany())
        return nullptr;
    const ToManyStorage storage = toManyStorage(entity, relationship);
    return storage.joinTable && storage.fromSource ? storage.joinTable : nullptr;
}

QString StoreSchema::createTable(const EntityDescription *root) const
{
    // INTEGER PRIMARY KEY makes pk another name for SQLite's rowid, so finding a row by pk needs
    // no separate index.
    QStringList parts { QStringLiteral("pk INTEGER PRIMARY KEY") };
    if (hasEntityColumn(root))
        parts.append(QStringLiteral("entity TEXT NOT NULL"));
    for (const Column &column : columns(root)) {
        QString part = quoted(column.name) % u' ' % column.type % u" DEFAULT " % column.defaultSql;
        // The check is put off until the transaction commits, so rows that refer to each other can
        // be inserted in either order. Deleting a target clears the reference and keeps the row.
        if (!column.references.isEmpty())
            part += u" REFERENCES " % quoted(column.references)
                % u"(pk) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED";
        parts.append(part);
    }
    return u"CREATE TABLE " % quoted(root->name()) % u" (" % parts.join(u", ") % u')';
}

// The two-column primary key keeps a pair from being stored twice, and the cascades remove a link
// when either end is deleted. As in createTable(), the reference checks wait for the commit.
QString StoreSchema::createJoinTable(const JoinTable &table) const
{
    return u"CREATE TABLE " % quoted(table.name) % u" (" % quoted(table.sourceColumn) % u" INTEGER NOT NULL REFERENCES "
        % quoted(table.sourceTable) % u"(pk) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED, "
        % quoted(table.destinationColumn) % u" INTEGER NOT NULL REFERENCES " % quoted(table.destinationTable)
        % u"(pk) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED, PRIMARY KEY (" % quoted(table.sourceColumn) % u", "
        % quoted(table.destinationColumn) % u"))";
}

// Joins table and column, so date on Article gives Article_date_index. Compound indexes pass their
// own name in place of a column; that name must differ from those of the table's indexed columns,
// as two indexes cannot share a name.
QString StoreSchema::indexName(const QString &table, const QString &column)
{
    return table % u'_' % column % u"_index";
}

// Returns the first declared index that fits, not the narrowest. With an index on date, state,
// owner, a leading date and the columns date and state match; adding title to the columns rules it
// out. The name comes back unquoted.
QString StoreSchema::coveringIndex(
    const EntityDescription *root, const QString &leading, const QSet<QString> &columns) const
{
    for (const EntityDescription *entity : root->rootEntity()->selfAndDescendants()) {
        for (const EntityDescription::Index &index : entity->indexes()) {
            // value(0) gives an empty string for an index with no columns, where at(0) would be
            // out of range.
            if (index.columns.value(0) != leading)
                continue;
            const QSet<QString> held(index.columns.cbegin(), index.columns.cend());
            if (held.contains(columns))
                return indexName(root->rootEntity()->name(), index.name);
        }
    }
    return {};
}

QStringList StoreSchema::indexStatements(const EntityDescription *root) const
{
    QStringList statements;
    const auto index = [&](const QString &column) {
        // IF NOT EXISTS lets the same statements serve new and existing stores:
        // migrationStatements() issues them on every call. An index is recognised by name alone,
        // so altering the columns of a declared index takes a new name to have effect.
        statements.append(u"CREATE INDEX IF NOT EXISTS " % quoted(indexName(root->name(), column)) % u" ON "
            % quoted(root->name()) % u'(' % quoted(column) % u')');
    };
    if (hasEntityColumn(root))
        index(QStringLiteral("entity"));
    QSet<QString> seen;
    for (const EntityDescription *entity : root->selfAndDescendants()) {
        for (const AttributeDescription &a : entity->attributes()) {
            // A name is marked as seen only once it is indexed, so an attribute that one
            // sub-entity declares without an index can still get one through another.
            if (a.indexed && !seen.contains(a.name)) {
                seen.insert(a.name);
                index(a.name);
            }
        }
        for (const RelationshipDescription &r : entity->relationships()) {
            // To-one columns are indexed without being asked to: reading the inverse to-many
            // searches by them, and so does SQLite when it clears references to a deleted target.
            if (!r.isToMany() && !seen.contains(r.name)) {
                seen.insert(r.name);
                index(r.name);
            }
        }
    }
    for (const EntityDescription *entity : root->selfAndDescendants()) {
        for (const EntityDescription::Index &compound : entity->indexes()) {
            QStringList columns;
            for (const QString &column : compound.columns)
                columns.append(quoted(column));
            statements.append(u"CREATE INDEX IF NOT EXISTS " % quoted(indexName(root->name(), compound.name)) % u" ON "
                % quoted(root->name()) % u'(' % columns.join(u", ") % u')');
        }
    }
    return statements;
}

QStringList StoreSchema::joinIndexStatements(const JoinTable &table) const
{
    // The primary key covers look-ups by the first column.
    return { u"CREATE INDEX IF NOT EXISTS " % quoted(table.name % u'_' % table.destinationColumn % u"_index") % u" ON "
        % quoted(table.name) % u'(' % quoted(table.destinationColumn) % u')' };
}

// Tables and indexes are gathered apart because CREATE INDEX needs its table to exist. REFERENCES
// does not: SQLite accepts a table whose target is created later, so the entities may come in any
// order.
QStringList StoreSchema::createStatements() const
{
    QStringList statements;
    QStringList indexes;
    for (const EntityDescription *entity : m_model->entities()) {
        if (entity->parentEntity())
            continue;
        statements.append(createTable(entity));
        indexes += indexStatements(entity);
    }
    for (const JoinTable &table : m_joinTables) {
        statements.append(createJoinTable(table));
        indexes += joinIndexStatements(table);
    }
    return statements + indexes;
}

// Compares the file with the model by name and returns the statements for what is absent; it reads
// the database but changes nothing. Tables and columns the model no longer has are left alone, and
// a change of type or default in an existing column is not noticed. The first failed query ends
// the work with its error.
Result<QStringList> StoreSchema::migrationStatements(SqliteDatabase &db) const
{
    QSet<QString> tables;
    {
        auto statement = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        if (!statement)
            return statement.error();
        for (;;) {
            auto row = statement->step();
            if (!row)
                return row.error();
            // A step that succeeds without a row marks the end of the results, as distinct from a
            // failed step above.
            if (!*row)
                break;
            tables.insert(statement->columnText(0));
        }
    }
    const auto existingColumns = [&](const QString &table) -> Result<QSet<QString>> {
        auto statement = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        if (!statement)
            return statement.error();
        statement->bind(1, table);
        QSet<QString> names;
        for (;;) {
            auto row = statement->step();
            if (!row)
                return row.error();
            if (!*row)
                return names;
            names.insert(statement->columnText(0));
        }
    };

    QStringList statements;
    // Older rows get their values once every table and column exists, as a value may be
    // computed from other tables.
    QStringList updates;
    QStringList indexes;
    for (const EntityDescription *entity : m_model->entities()) {
        if (entity->parentEntity())
            continue;
        indexes += indexStatements(entity);
        // A missing table is created complete from the model. It has no older rows, so no updates
        // are needed and the column comparison is skipped.
        if (!tables.contains(entity->name())) {
            statements.append(createTable(entity));
            continue;
        }
        auto present = existingColumns(entity->name());
        if (!present)
            return present.error();
        // SQLite adds a NOT NULL column only with a default that is not NULL, hence the literal
        // name here, while createTable() declares the column without a default.
        if (hasEntityColumn(entity) && !present->contains(QStringLiteral("entity"))) {
            // Rows written before the entity had sub-entities are of the root entity.
            statements.append(u"ALTER TABLE " % quoted(entity->name()) % u" ADD COLUMN entity TEXT NOT NULL DEFAULT "
                % sqlLiteral(entity->name()));
        }
        // Adding a column already gives the existing rows its default, so an update follows only
        // where the migration value differs. With default 0 and migration value 1, the column is
        // added with DEFAULT 0 and the older rows are then set to 1, while rows inserted later
        // without a value get 0.
        for (const Column &column : columns(entity)) {
            if (present->contains(column.name))
                continue;
            QString part = u"ALTER TABLE " % quoted(entity->name()) % u" ADD COLUMN " % quoted(column.name) % u' '
                % column.type % u" DEFAULT " % column.defaultSql;
            // With foreign keys enabled, SQLite refuses to add a REFERENCES column whose default
            // is not NULL; columns() gives to-one columns NULL.
            if (!column.references.isEmpty())
                part += u" REFERENCES " % quoted(column.references)
                    % u"(pk) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED";
            statements.append(part);
            // Every row there now is older than the column.
            if (!column.migrationSql.isEmpty() && column.migrationSql != column.defaultSql)
                updates.append(u"UPDATE " % quoted(entity->name()) % u" SET " % quoted(column.name) % u" = "
                    % column.migrationSql);
        }
    }
    for (const JoinTable &table : m_joinTables) {
        if (!tables.contains(table.name))
            statements.append(createJoinTable(table));
        indexes += joinIndexStatements(table);
    }
    // Indexes come last because they may cover columns added above, and building them after the
    // updates spares changing them row by row.
    return statements + updates + indexes;
}

// Converts by type alone, with no attribute at hand, so a transformable value passes through
// unchanged; toStorage() runs the transformer for those.
QVariant StoreSchema::storageForType(AttributeType type, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        return value.toLongLong();
    case AttributeType::Boolean:
        return qlonglong(value.toBool() ? 1 : 0);
    case AttributeType::Double:
        return value.toDouble();
    case AttributeType::Float:
        // Constants are rounded like the stored values, so 0.1 finds what was set to 0.1.
        return double(value.toFloat());
    case AttributeType::Date:
        // Dates are stored as seconds since the epoch with a fraction: 1500 ms becomes 1.5. A
        // value that is not a QDateTime is taken to be in seconds already.
        if (value.typeId() == QMetaType::QDateTime)
            return double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0;
        return value.toDouble();
    case AttributeType::String:
        return value.toString();
    case AttributeType::Binary:
        return value.toByteArray();
    case AttributeType::Transformable:
        return value;
    }
    return value;
}

QVariant StoreSchema::toStorage(const AttributeDescription &attribute, const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    if (attribute.type != AttributeType::Transformable)
        return storageForType(attribute.type, value);
    const auto transformer = ValueTransformer::transformerOrCbor(attribute.transformerName);
    if (!transformer) {
        // Bytes are stored untouched, matching fromStorage(), which hands out the raw bytes when
        // there is no transformer, so such a value survives being read and saved again. Any other
        // type cannot be encoded and is stored as NULL, with a warning.
        if (value.typeId() == QMetaType::QByteArray)
            return value; // kept as it was read
        qCWarning(lcObjectStore) << "No value transformer" << attribute.transformerName << "for" << attribute.name;
        return {};
    }
    const QByteArray bytes = transformer->forward(value);
    // A text transformer's output must be UTF-8. It is handed on as a string so that SQLite stores
    // text rather than a blob.
    if (transformer->storage == ValueTransformer::Storage::Text)
        return QString::fromUtf8(bytes);
    return bytes;
}

// Reverses toStorage() and returns the same in-memory types as normalized(), such as int for the
// two smaller integer types, so read values and set values can be compared.
QVariant StoreSchema::fromStorage(const AttributeDescription &attribute, const QVariant &stored) const
{
    if (!stored.isValid() || stored.isNull())
        return {};
    switch (attribute.type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
        return int(stored.toLongLong());
    case AttributeType::Integer64:
        return stored.toLongLong();
    case AttributeType::Boolean:
        return stored.toLongLong() != 0;
    // An infinity (or an overflow of single precision) means nothing; it reads as no value.
    case AttributeType::Double:
        return std::isfinite(stored.toDouble()) ? QVariant(stored.toDouble()) : QVariant();
    case AttributeType::Float:
        return std::isfinite(float(stored.toDouble())) ? QVariant(float(stored.toDouble())) : QVariant();
    case AttributeType::Date:
        // Rounding is needed because the product may fall just short: 1005 ms is stored as 1.005,
        // and 1.005 * 1000 gives 1004.9999999999999, which truncation would turn into 1004.
        return QDateTime::fromMSecsSinceEpoch(std::llround(stored.toDouble() * 1000.0), Qt::UTC);
    case AttributeType::String:
        return stored.toString();
    case AttributeType::Binary:
        return stored.toByteArray();
    case AttributeType::Transformable: {
        const auto transformer = ValueTransformer::transformerOrCbor(attribute.transformerName);
        // Transformers work on bytes, so text is turned back into the UTF-8 it was made from.
        const QByteArray bytes
            = stored.typeId() == QMetaType::QString ? stored.toString().toUtf8() : stored.toByteArray();
        return transformer ? transformer->reverse(bytes) : QVariant(bytes);
    }
    }
    return stored;
}

// convert() changes the copy in place and reports failure, in which case the result is an invalid
// QVariant: "abc" for an integer attribute gives no value rather than 0.
QVariant StoreSchema::normalized(const AttributeDescription &attribute, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    QVariant converted = value;
    switch (attribute.type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
        return converted.convert(QMetaType::fromType<int>()) ? converted : QVariant();
    case AttributeType::Integer64:
        return converted.convert(QMetaType::fromType<qlonglong>()) ? converted : QVariant();
    case AttributeType::Boolean:
        return converted.convert(QMetaType::fromType<bool>()) ? converted : QVariant();
    case AttributeType::Double:
        return converted.convert(QMetaType::fromType<double>()) && std::isfinite(converted.toDouble()) ? converted
                                                                                                       : QVariant();
    case AttributeType::Float:
        // The check is made after the conversion, as a finite double can be too large for single
        // precision: 1e39 is fine as a double but is rejected here.
        return converted.convert(QMetaType::fromType<float>()) && std::isfinite(converted.toFloat()) ? converted
                                                                                                     : QVariant();
    case AttributeType::Date: {
        // Only a QDateTime will do, unlike in storageForType(), which also takes plain seconds. A
        // default or migration value for a date must therefore be a QDateTime, or it ends up as
        // NULL.
        if (value.typeId() != QMetaType::QDateTime)
            return {};
        const QDateTime dateTime = value.toDateTime();
        // Kept to the millisecond in UTC, as the store keeps it.
        return dateTime.isValid() ? QDateTime::fromMSecsSinceEpoch(dateTime.toMSecsSinceEpoch(), Qt::UTC) : QVariant();
    }
    case AttributeType::String:
        return converted.convert(QMetaType::fromType<QString>()) ? converted : QVariant();
    case AttributeType::Binary:
        return converted.convert(QMetaType::fromType<QByteArray>()) ? converted : QVariant();
    case AttributeType::Transformable:
        return value;
    }
    return value;
}

ManagedObjectID StoreSchema::objectID(const EntityDescription *root, qint64 pk, const QString &entityName) const
{
    // An empty entity name, as for a table without an entity column, falls back to the root's own
    // name. With root Article and pk 7, an empty name identifies Article 7.
    return ManagedObjectID(m_storeUUID, entityName.isEmpty() ? root->name() : entityName, pk);
}
