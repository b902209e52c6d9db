/*
 * Turns predicates, key paths and sort descriptors into fragments of SQLite SQL. condition()
 * recurses through a predicate and hands its leaves to comparison() and any(); these build on
 * valueExpression() and pkExpression(), which follow to-one relationships by nested subqueries.
 * Constants never enter the text of a comparison: they are appended to m_parameters and appear as
 * ?N. The alias counter, the parameters and the record of columns read belong to the object, so
 * the fragments of one statement must come from one StoreQuery, and its parameters must be bound
 * in list order.
 */
#include "platform/objectstore/StoreQuery.h"

#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreSchema.h"

#include <QHash>

namespace {
Error requestError(const QString &reason)
{
    return Error::make(
        ErrorDomain::Store, StoreError::InvalidRequest, QStringLiteral("The store cannot run this request."), reason);
}

// The comparisons joined by AND at the top of a predicate.
void collectConjuncts(const Predicate &predicate, QList<Predicate> *conjuncts)
{
    // Nested ANDs are flattened. What stands below OR, NOT or ANY is left out, since it need not
    // hold for every matching row and so cannot bound a range.
    if (predicate.kind() == Predicate::Kind::And) {
        for (const Predicate &child : predicate.subpredicates())
            collectConjuncts(child, conjuncts);
    } else if (predicate.kind() == Predicate::Kind::Comparison) {
        conjuncts->append(predicate);
    }
}

} // namespace

// Writes a column reference and notes the name under its alias, which is what columnsRead()
// answers from. A column written into the SQL without this call is missing there; the primary key
// is written that way throughout, as plain ".pk".
QString StoreQuery::column(const QString &alias, const QString &name)
{
    m_columnsRead[alias].insert(name);
    return QString(alias % u'.' % StoreSchema::quoted(name));
}

QSet<QString> StoreQuery::columnsRead(const QString &alias) const
{
    return m_columnsRead.value(alias);
}

StoreQuery::StoreQuery(const StoreSchema &schema)
    : m_schema(schema)
{
}

// Gives s1, s2 and so on, never the same twice from one object, so that nested subqueries can
// refer to outer rows without a clash.
QString StoreQuery::nextAlias()
{
    return QString(u"s" % QString::number(++m_aliases));
}

// The value is appended before the size is taken, so the first one is ?1, matching SQLite's count
// from 1. As the number is explicit, a returned placeholder may be repeated in the SQL and still
// stand for one bound value.
QString StoreQuery::parameter(const QVariant &value)
{
    m_parameters.append(value);
    return QString(u'?' % QString::number(m_parameters.size()));
}

// SQL for the primary key of the object at the end of the path's to-one steps. Without steps it is
// the row's own pk. One step needs no subquery, because the to-one column already holds the
// target's key. For steps a, b from alias t it gives, quoting aside, (SELECT s1.b FROM T s1 WHERE
// s1.pk = t.a), T being the table of the entity that has b. A missing link gives NULL, which
// carries through to the end.
QString StoreQuery::pkExpression(const KeyPath &path, const QString &alias)
{
    QString pk = alias % u".pk";
    for (int i = 0; i < path.steps.size(); ++i) {
        const QString &name = path.steps.at(i)->name;
        if (i == 0) {
            pk = column(alias, name);
        } else {
            const QString a = nextAlias();
            pk = u"(SELECT " % column(a, name) % u" FROM "
                % StoreSchema::quoted(m_schema.tableName(path.entities.at(i))) % u' ' % a % u" WHERE " % a % u".pk = "
                % pk % u')';
        }
    }
    return pk;
}

Result<QString> StoreQuery::valueExpression(
    const EntityDescription *entity, const QString &keyPath, const QString &alias, KeyPath *resolved)
{
    auto path = KeyPath::resolve(entity, keyPath);
    if (!path)
        return path.error();
    // Handed out so that the caller can tell what kind of value it compares with and convert its
    // constants to match.
    if (resolved)
        *resolved = *path;
    if (path->final == KeyPath::Final::ToMany)
        return requestError(keyPath % u" is a to-many relationship");
    const QString pk = pkExpression(*path, alias);
    if (path->final == KeyPath::Final::Self)
        return pk;
    const QString name = path->attribute ? path->attribute->name : path->relationship->name;
    // The column is in the row itself. Otherwise the steps lead to another object, and one more
    // subquery reads the column from the row with that key.
    if (path->steps.isEmpty())
        return column(alias, name);
    const QString a = nextAlias();
    return QString(u"(SELECT " % column(a, name) % u" FROM "
        % StoreSchema::quoted(m_schema.tableName(path->finalEntity())) % u' ' % a % u" WHERE " % a % u".pk = " % pk
        % u')');
}

// Limits a table shared by several entities to the wanted ones. An empty answer means that no
// limit is needed: the table has no entity column, or a root entity with its sub-entities covers
// all of it. Callers must test for that before joining it with AND.
QString StoreQuery::entityFilter(const EntityDescription *entity, SubentityInclusion subentities, const QString &alias)
{
    if (!m_schema.hasEntityColumn(entity))
        return {};
    if (subentities == SubentityInclusion::Include && !entity->parentEntity())
        return {};
    const QStringList names = subentities == SubentityInclusion::Include ? entity->selfAndDescendantNames()
                                                                         : QStringList { entity->name() };
    QStringList placeholders;
    for (const QString &name : names)
        placeholders.append(parameter(name));
    return QString(column(alias, QStringLiteral("entity")) % u" IN (" % placeholders.join(u", ") % u')');
}

Result<QString> StoreQuery::condition(const Predicate &predicate, const EntityDescription *entity, const QString &alias)
{
    switch (predicate.kind()) {
    case Predicate::Kind::True:
        return QStringLiteral("1");
    case Predicate::Kind::And:
    case Predicate::Kind::Or: {
        QStringList parts;
        for (const Predicate &child : predicate.subpredicates()) {
            auto part = condition(child, entity, alias);
            if (!part)
                return part;
            // The brackets keep a child's own operators together: without them, a AND (b OR c)
            // would read as (a AND b) OR c.
            parts.append(u'(' % *part % u')');
        }
        return parts.join(predicate.kind() == Predicate::Kind::And ? u" AND " : u" OR ");
    }
    case Predicate::Kind::Not: {
        auto part = condition(predicate.subpredicates().first(), entity, alias);
        if (!part)
            return part;
        // NOT of NULL is NULL in SQL: where x is NULL, neither x < 5 nor NOT (x < 5) selects the
        // row.
        return QString(u"NOT (" % *part % u')');
    }
    case Predicate::Kind::Any:
        return any(predicate, entity, alias);
    case Predicate::Kind::Comparison:
        return comparison(predicate, entity, alias);
    }
    return requestError(QStringLiteral("unknown predicate"));
}

Result<QString> StoreQuery::any(const Predicate &predicate, const EntityDescription *entity, const QString &alias)
{
    auto path = KeyPath::resolve(entity, predicate.keyPath());
    if (!path)
        return path.error();
    if (path->final != KeyPath::Final::ToMany)
        return requestError(predicate.keyPath() % u" is not a to-many relationship");
    // The key of the object that has the to-many relationship, which may lie some to-one steps
    // away from the row.
    const QString owner = pkExpression(*path, alias);
    const RelationshipDescription *relationship = path->relationship;
    const EntityDescription *destination = entity->model()->entity(relationship->destinationEntity);
    const QString b = nextAlias();
    // The inner predicate is about the related object, so its key paths start from the destination
    // entity and its alias, not from the outer row.
    auto inner = condition(predicate.subpredicates().first(), destination, b);
    if (!inner)
        return inner;
    const QString destinationTable = StoreSchema::quoted(m_schema.tableName(destination));
    const StoreSchema::ToManyStorage storage = m_schema.toManyStorage(path->finalEntity(), relationship);
    // Here the related row itself points back at its owner, so one table is enough; otherwise the
    // links are in a join table.
    if (!storage.inverseColumn.isEmpty()) {
        return QString(u"EXISTS (SELECT 1 FROM " % destinationTable % u' ' % b % u" WHERE "
            % column(b, storage.inverseColumn) % u" = " % owner % u" AND (" % *inner % u"))");
    }
    const StoreSchema::JoinTable *join = storage.joinTable;
    // A join table serves the relationship from both ends; fromSource tells which of its two
    // columns holds the owner's key and which the related object's.
    const QString mine = storage.fromSource ? join->sourceColumn : join->destinationColumn;
    const QString theirs = storage.fromSource ? join->destinationColumn : join->sourceColumn;
    const QString j = nextAlias();
    return QString(u"EXISTS (SELECT 1 FROM " % StoreSchema::quoted(join->name) % u' ' % j % u" JOIN " % destinationTable
        % u' ' % b % u" ON " % b % u".pk = " % column(j, theirs) % u" WHERE " % column(j, mine) % u" = " % owner
        % u" AND (" % *inner % u"))");
}

// SQL for the lowest primary key among the related objects of exactly the given entity,
// sub-entities excluded. Both forms below give NULL when there is none: the first as a subquery
// without rows, the second as min() over nothing.
Result<QString> StoreQuery::firstRelatedExpression(
    const EntityDescription *entity, const QString &toManyKey, const QString &destinationEntity, const QString &alias)
{
    auto path = KeyPath::resolve(entity, toManyKey);
    if (!path)
        return path.error();
    // Steps are refused, so the owner below is simply the row's own pk.
    if (path->final != KeyPath::Final::ToMany || !path->steps.isEmpty())
        return requestError(toManyKey % u" is not a to-many relationship of the entity");
    const RelationshipDescription *relationship = path->relationship;
    const EntityDescription *destination = entity->model()->entity(destinationEntity);
    if (!destination)
        return requestError(u"unknown entity " % destinationEntity);
    const QString owner = pkExpression(*path, alias);
    const QString b = nextAlias();
    const QString destinationTable = StoreSchema::quoted(m_schema.tableName(destination));
    QString filter = entityFilter(destination, SubentityInclusion::Exclude, b);
    filter = filter.isEmpty() ? QString() : QString(u" AND " % filter);
    const StoreSchema::ToManyStorage storage = m_schema.toManyStorage(path->finalEntity(), relationship);
    if (!storage.inverseColumn.isEmpty()) {
        return QString(u"(SELECT " % b % u".pk FROM " % destinationTable % u' ' % b % u" WHERE "
            % column(b, storage.inverseColumn) % u" = " % owner % filter % u" ORDER BY " % b % u".pk LIMIT 1)");
    }
    const StoreSchema::JoinTable *join = storage.joinTable;
    const QString mine = storage.fromSource ? join->sourceColumn : join->destinationColumn;
    const QString theirs = storage.fromSource ? join->destinationColumn : join->sourceColumn;
    const QString j = nextAlias();
    // The row's own links first (CROSS JOIN keeps that order), each checked for its entity: not
    // every object of the entity, each looked for among the row's links.
    return QString(u"(SELECT min(" % b % u".pk) FROM " % StoreSchema::quoted(join->name) % u' ' % j % u" CROSS JOIN "
        % destinationTable % u' ' % b % u" ON " % b % u".pk = " % column(j, theirs) % u" WHERE " % column(j, mine)
        % u" = " % owner % filter % u')');
}

Result<QString> StoreQuery::comparison(
    const Predicate &predicate, const EntityDescription *entity, const QString &alias)
{
    if (const QString error = predicate.validationError(entity); !error.isEmpty())
        return requestError(error);
    KeyPath path;
    auto lhs = valueExpression(entity, predicate.keyPath(), alias, &path);
    if (!lhs)
        return lhs;
    // Brings a constant into the form the left side has in the store: object IDs become primary
    // keys, values for an attribute go through its storage type, and what is compared with a bare
    // key becomes an integer.
    const auto constant = [&](const QVariant &value) -> QVariant {
        if (!value.isValid() || value.isNull())
            return {};
        if (value.metaType() == QMetaType::fromType<ManagedObjectID>())
            return value.value<ManagedObjectID>().pk();
        if (path.final == KeyPath::Final::Attribute)
            return StoreSchema::storageForType(path.attribute->type, value);
        return value.toLongLong();
    };
    using Op = Predicate::Operator;
    const Op op = predicate.op();
    switch (op) {
    // IS rather than =, because = with NULL is never true: this way a null constant finds the rows
    // without a value. Likewise IS NOT 5 keeps rows holding NULL, which <> 5 would drop.
    case Op::Equal:
        return QString(*lhs % u" IS " % parameter(constant(predicate.value())));
    case Op::NotEqual:
        return QString(*lhs % u" IS NOT " % parameter(constant(predicate.value())));
    case Op::Less:
        return QString(*lhs % u" < " % parameter(constant(predicate.value())));
    case Op::LessOrEqual:
        return QString(*lhs % u" <= " % parameter(constant(predicate.value())));
    case Op::Greater:
        return QString(*lhs % u" > " % parameter(constant(predicate.value())));
    case Op::GreaterOrEqual:
        return QString(*lhs % u" >= " % parameter(constant(predicate.value())));
    case Op::In: {
        const QVariantList values = predicate.value().toList();
        // Nothing is in an empty list, so the condition is false for every row, and NOT around it
        // true for every row.
        if (values.isEmpty())
            return QStringLiteral("0");
        QStringList placeholders;
        for (const QVariant &v : values)
            placeholders.append(parameter(constant(v)));
        return QString(*lhs % u" IN (" % placeholders.join(u", ") % u')');
    }
    case Op::Between: {
        const QVariantList bounds = predicate.value().toList();
        // Taken in a statement of its own because the order of calls within one % chain is not
        // fixed; the lower bound thus gets the smaller number, as in BETWEEN ?1 AND ?2. Both
        // bounds are included.
        const QString lower = parameter(constant(bounds.value(0)));
        return QString(*lhs % u" BETWEEN " % lower % u" AND " % parameter(constant(bounds.value(1))));
    }
    case Op::Contains:
    case Op::BeginsWith:
    case Op::EndsWith: {
        const int fold = int(predicate.options().toInt());
        QString text = *lhs;
        QString needle = parameter(predicate.value().toString());
        // Text and needle are folded with the same options, or they could not match. Without
        // options both stay as they are and the match is exact.
        if (fold) {
            text = u"vorlo_fold(" % text % u", " % QString::number(fold) % u')';
            needle = u"vorlo_fold(" % needle % u", " % QString::number(fold) % u')';
        }
        // instr() counts from 1 and gives 0 when the needle is absent.
        if (op == Op::Contains)
            return QString(u"instr(" % text % u", " % needle % u") > 0");
        if (op == Op::BeginsWith)
            return QString(u"substr(" % text % u", 1, length(" % needle % u")) = " % needle);
        // A negative start counts from the end: for the needle ".txt", substr(text, -4) takes the
        // last four characters. An empty needle needs its own branch, as a start of 0 would give
        // the whole text instead of nothing. The NULL branch comes first so that a missing text
        // does not match an empty needle.
        return QString(u"CASE WHEN " % text % u" IS NULL THEN NULL WHEN length(" % needle % u") = 0 THEN 1 ELSE substr("
            % text % u", -length(" % needle % u")) = " % needle % u" END");
    }
    }
    return requestError(QStringLiteral("unknown operator"));
}

// Answers an INDEXED BY clause when the predicate bounds an indexed date attribute from both
// sides, else an empty string, which leaves the choice to SQLite. SQLite refuses to prepare a
// statement whose named index it cannot use, so the hint is given only for conditions that every
// matching row must meet. With `columns`, an index that covers them all is preferred.
QString StoreQuery::dateRangeIndexHint(
    const Predicate &predicate, const EntityDescription *entity, const QSet<QString> *columns) const
{
    QList<Predicate> conjuncts;
    collectConjuncts(predicate, &conjuncts);
    QHash<QString, int> bounds; // attribute: 1 from below, 2 from above
    using Op = Predicate::Operator;
    for (const Predicate &comparison : std::as_const(conjuncts)) {
        const AttributeDescription *attribute = entity->attribute(comparison.keyPath());
        if (!attribute || attribute->type != AttributeType::Date || !attribute->indexed || !comparison.value().isValid()
            || comparison.value().isNull())
            continue;
        int side = 0;
        switch (comparison.op()) {
        case Op::Greater:
        case Op::GreaterOrEqual:
            side = 1;
            break;
        case Op::Less:
        case Op::LessOrEqual:
            side = 2;
            break;
        case Op::Equal:
        case Op::Between:
            side = 3;
            break;
        default:
            break;
        }
        int &seen = bounds[attribute->name];
        // The sides add up over separate comparisons: date >= a sets 1, date < b adds 2, and 3
        // means bounded on both. BETWEEN and equality reach 3 at once; other operators add 0. The
        // first attribute to reach 3 decides the index.
        seen |= side;
        if (seen == 3) {
            const QString covering
                = columns ? m_schema.coveringIndex(entity->rootEntity(), attribute->name, *columns) : QString();
            // Without a covering index the attribute's own is named; both are looked up by the
            // root entity, not by the sub-entity asked for.
            return u" INDEXED BY "
                % StoreSchema::quoted(covering.isEmpty()
                        ? StoreSchema::indexName(entity->rootEntity()->name(), attribute->name)
                        : covering);
        }
    }
    return {};
}

Result<QString> StoreQuery::orderBy(
    const EntityDescription *entity, const QList<SortDescriptor> &sortDescriptors, const QString &alias)
{
    QStringList parts;
    for (const SortDescriptor &sort : sortDescriptors) {
        KeyPath path;
        auto expression = valueExpression(entity, sort.keyPath, alias, &path);
        if (!expression)
            return expression;
        if (path.final == KeyPath::Final::Attribute && path.attribute->type == AttributeType::Transformable)
            return requestError(sort.keyPath % u": transformable values cannot be sorted");
        parts.append(*expression % (sort.order == SortOrder::Ascending ? u" ASC" : u" DESC"));
    }
    // Ties go by primary key, in the direction of the last key, so that an index on that key
    // (which holds the primary key too) gives the whole order.
    const bool descending = !sortDescriptors.isEmpty() && sortDescriptors.last().order == SortOrder::Descending;
    // Added even when there are no sort descriptors, so the order is total and the result never
    // empty: none gives "t.pk ASC", and a single descending key x gives, quoting aside, "t.x DESC,
    // t.pk DESC".
    parts.append(alias % (descending ? u".pk DESC" : u".pk ASC"));
    return parts.join(u", ");
}
