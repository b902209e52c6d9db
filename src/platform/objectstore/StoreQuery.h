#pragma once

#include "platform/Result.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/KeyPath.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

class EntityDescription;
class StoreSchema;

// Compiles predicates, key paths and sort descriptors into SQL over the schema. Every value
// goes in as a numbered parameter (?1, ?2 ...), collected in parameters(); key paths through
// to-one relationships become correlated subqueries on the related table's primary key, and
// ANY over a to-many relationship an EXISTS over the inverse column or the join table.
class StoreQuery {
public:
    explicit StoreQuery(const StoreSchema &schema);

    Result<QString> condition(const Predicate &predicate, const EntityDescription *entity, const QString &alias);
    Result<QString> valueExpression(
        const EntityDescription *entity, const QString &keyPath, const QString &alias, KeyPath *resolved = nullptr);
    // The primary key of the first object (by key) of exactly `destinationEntity` in the
    // to-many relationship `toManyKey` of the row; NULL when there is none.
    Result<QString> firstRelatedExpression(const EntityDescription *entity, const QString &toManyKey,
        const QString &destinationEntity, const QString &alias);
    // Restricts rows of a table shared by sub-entities; empty when no restriction is needed.
    QString entityFilter(const EntityDescription *entity, SubentityInclusion subentities, const QString &alias);
    Result<QString> orderBy(
        const EntityDescription *entity, const QList<SortDescriptor> &sortDescriptors, const QString &alias);

    // " INDEXED BY <index>" when the conjunction at the top of `predicate` bounds an indexed date
    // attribute of the entity from both sides: a period is then always read through the date's
    // index, never through the index of a column of little choice (defunct, state, timeline)
    // that leads the planner to walk the whole history. With `columns` (all the query reads of
    // the row), an index that holds them all is taken where the entity declares one. Empty
    // otherwise.
    QString dateRangeIndexHint(
        const Predicate &predicate, const EntityDescription *entity, const QSet<QString> *columns = nullptr) const;
    // The columns of the rows named `alias` that the expressions made so far read.
    QSet<QString> columnsRead(const QString &alias) const;

    QString parameter(const QVariant &value);
    const QVariantList &parameters() const { return m_parameters; }

private:
    QString column(const QString &alias, const QString &name);
    QString nextAlias();
    QString pkExpression(const KeyPath &path, const QString &alias);
    Result<QString> comparison(const Predicate &predicate, const EntityDescription *entity, const QString &alias);
    Result<QString> any(const Predicate &predicate, const EntityDescription *entity, const QString &alias);

    const StoreSchema &m_schema;
    QVariantList m_parameters;
    int m_aliases = 0;
    QHash<QString, QSet<QString>> m_columnsRead;
};
