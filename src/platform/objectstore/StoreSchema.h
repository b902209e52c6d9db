#pragma once

#include "platform/Result.h"
#include "platform/objectstore/AttributeDescription.h"
#include "platform/objectstore/ManagedObjectID.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class EntityDescription;
class ManagedObjectModel;
struct RelationshipDescription;
class SqliteDatabase;

// How the model lies in SQLite: one table per root entity (named as the entity, key `pk`,
// `entity` naming the concrete entity where there are sub-entities), one column per attribute
// and per to-one relationship, and a join table "<Entity>_<relationship>" for a to-many
// relationship whose inverse is not to-one (one table per many-to-many pair).
// Also converts values between their in-memory form and the stored one.
class StoreSchema {
public:
    struct JoinTable {
        QString name;
        QString sourceColumn; // holds the pk of the relationship's own entity
        QString destinationColumn; // holds the pk of the destination entity
        QString sourceTable;
        QString destinationTable;
    };

    // How a to-many relationship is stored.
    struct ToManyStorage {
        // Set when the inverse is a to-one column on the destination's table.
        QString inverseColumn;
        // Set otherwise; `fromSource` tells which join column holds this side's pk.
        const JoinTable *joinTable = nullptr;
        bool fromSource = true;
    };

    StoreSchema(const ManagedObjectModel *model, const QString &storeUUID);

    static QString quoted(const QString &identifier);

    const ManagedObjectModel *model() const { return m_model; }
    const QString &storeUUID() const { return m_storeUUID; }

    QString tableName(const EntityDescription *entity) const;
    bool hasEntityColumn(const EntityDescription *entity) const;
    // Attribute and to-one columns of the root table, in a fixed order; the first two selected
    // columns are always pk and entity (or NULL).
    QStringList rowColumns(const EntityDescription *root) const;
    // pk, entity (or NULL), the row columns, then the entity of each target of
    // entityLookupColumns().
    QString selectColumns(const EntityDescription *root, const QString &alias) const;
    // To-one columns whose target table is shared by sub-entities: their target's entity is
    // selected as well, so the target's identity is complete.
    QStringList entityLookupColumns(const EntityDescription *root) const;
    ToManyStorage toManyStorage(const EntityDescription *entity, const RelationshipDescription *relationship) const;
    // The join table written from this side, or nullptr when the other side writes it.
    const JoinTable *ownedJoinTable(const EntityDescription *entity, const RelationshipDescription *relationship) const;
    QList<JoinTable> joinTables() const { return m_joinTables; }

    // The statements that make the whole schema (tables, then indexes).
    QStringList createStatements() const;
    // The statements that bring an existing file up to the model: missing tables, columns
    // (with their defaults) and indexes.
    Result<QStringList> migrationStatements(SqliteDatabase &db) const;

    // Row values (from SqliteStatement, columns as rowColumns after pk and entity) into
    // in-memory values keyed by property name; to-one values become ManagedObjectID.
    QVariant toStorage(const AttributeDescription &attribute, const QVariant &value) const;
    QVariant fromStorage(const AttributeDescription &attribute, const QVariant &stored) const;
    // A predicate or sort constant in the stored form of `type`.
    static QVariant storageForType(AttributeType type, const QVariant &value);
    // A storage value written into SQL as it stands, and an attribute type's column type.
    static QString literal(const QVariant &stored);
    static QString columnTypeName(AttributeType type);
    // The name of the index the store keeps on an indexed column of a root entity's table.
    static QString indexName(const QString &table, const QString &column);
    // The name of an index the entities of `root` declare (EntityDescription::addIndex) that
    // starts with `leading` and holds every one of `columns`; empty when there is none.
    QString coveringIndex(const EntityDescription *root, const QString &leading, const QSet<QString> &columns) const;
    // Converts a value to the in-memory form of the attribute's type; invalid when it cannot,
    // and for a number that is not finite in that type.
    static QVariant normalized(const AttributeDescription &attribute, const QVariant &value);

    ManagedObjectID objectID(const EntityDescription *root, qint64 pk, const QString &entityName) const;

private:
    struct Column {
        QString name;
        QString type;
        QString defaultSql;
        QString references; // table of a to-one target
        QString migrationSql; // for rows older than the column; empty: defaultSql
    };
    QList<Column> columns(const EntityDescription *root) const;
    QStringList indexStatements(const EntityDescription *root) const;
    QString createTable(const EntityDescription *root) const;
    QString createJoinTable(const JoinTable &table) const;
    QStringList joinIndexStatements(const JoinTable &table) const;

    const ManagedObjectModel *m_model;
    QString m_storeUUID;
    QList<JoinTable> m_joinTables;
    QHash<QString, int> m_joinTableByKey; // "<Entity>.<relationship>" of either side
    QHash<QString, QStringList> m_rowColumns;
    QHash<QString, QStringList> m_lookupColumns;
    QHash<QString, QString> m_lookupTables; // "<table>.<column>" -> target table
};
