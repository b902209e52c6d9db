// Reading for ManagedObjectContext: rows into objects, fetches, counts and sums.
#include "platform/objectstore/ManagedObjectContext.h"

#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/ObjectStoreLog.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/SqliteGroupTotals.h"
#include "platform/objectstore/StorageValue.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreQuery.h"
#include "platform/objectstore/StoreSchema.h"
#include "platform/objectstore/SumSummary.h"

#include <QScopeGuard>

namespace {
// Every statement on an entity's table gives that table this one alias, and StoreQuery is handed
// the same alias for the expressions it builds. The two must agree, or a condition would name a
// table the FROM clause doesn't have.
const QString RowAlias = QStringLiteral("t0");
// How soon kept sums that could not answer a request are brought up to date.
constexpr double SummaryRefreshDelaySeconds = 1.0;

// The WHERE conditions of a request on the saved rows: the entity (and its sub-entities) and
// the predicate.
Result<QStringList> requestConditions(StoreQuery &query, const FetchRequest &request, const EntityDescription *entity)
{
    // Stays empty when the entity needs no filter and the predicate is always true; callers test
    // for that and then leave out WHERE altogether.
    QStringList conditions;
    if (const QString filter = query.entityFilter(entity, request.subentities, RowAlias); !filter.isEmpty())
        conditions.append(filter);
    if (!request.predicate.isTrue()) {
        auto condition = query.condition(request.predicate, entity, RowAlias);
        if (!condition)
            return condition.error();
        // The parentheses keep an OR inside the predicate together once the caller joins the
        // conditions with AND. Without them "entity AND a OR b" would also let in rows of other
        // entities that meet b.
        conditions.append(u'(' % *condition % u')');
    }
    return conditions;
}

// For requests the model or the schema can't answer, found before any row is read. The
// InvalidRequest code matters: fetchError() lets it through unchanged.
Error requestError(const QString &reason)
{
    return Error::make(
        ErrorDomain::Store, StoreError::InvalidRequest, QStringLiteral("The store cannot run this request."), reason);
}

// Keeps the text and details of the cause and changes only its code to FetchFailed, unless the
// cause is already InvalidRequest. Callers can so tell a wrong request from a read that failed.
Error fetchError(const Error &cause)
{
    Error error = cause;
    if (error.code != StoreError::InvalidRequest)
        error.code = StoreError::FetchFailed;
    return error;
}

// The lines of SQLite's plan for a statement, as EXPLAIN QUERY PLAN tells them.
Result<QStringList> queryPlan(SqliteDatabase &database, const QString &sql, const QVariantList &parameters)
{
    auto statement = database.prepare(u"EXPLAIN QUERY PLAN " % sql);
    if (!statement)
        return fetchError(statement.error());
    // The parameters are bound as for the real run, though the statement only explains the plan
    // and doesn't read the rows of the query.
    statement->bindAll(parameters);
    QStringList lines;
    for (;;) {
        auto step = statement->step();
        if (!step)
            return fetchError(step.error());
        if (!*step)
            return lines;
        // SQLite answers each plan step with four columns (id, parent, an unused one, detail); the
        // readable text is the fourth.
        lines.append(statement->columnText(3));
    }
}

// Orders objects the way the SQL ORDER BY does: by each key's stored value, then primary key.
bool lessInSortOrder(const ManagedObject *a, const ManagedObject *b, const QList<SortDescriptor> &sortDescriptors)
{
    // The first key whose values differ decides. Values are compared through StorageValue, in
    // stored form, since rows ordered by SQL and objects ordered here end up in one list.
    for (const SortDescriptor &sort : sortDescriptors) {
        const int c = StorageValue::compare(
            StorageValue::resolve(a, sort.keyPath).value, StorageValue::resolve(b, sort.keyPath).value);
        if (c != 0)
            return sort.order == SortOrder::Ascending ? c < 0 : c > 0;
    }
    // Ties are broken by primary key in the direction of the last sort key, ascending when there
    // is none. With one descending date key and equal dates, pk 9 comes before pk 4. This has to
    // match StoreQuery::orderBy(), because a LIMIT cuts the saved rows in SQL's order before they
    // are merged and sorted again here.
    const bool descending = !sortDescriptors.isEmpty() && sortDescriptors.last().order == SortOrder::Descending;
    return descending ? a->objectID().pk() > b->objectID().pk() : a->objectID().pk() < b->objectID().pk();
}
} // namespace

// Turns the current row of a selectColumns() statement into an ID and a value map. The column
// layout is fixed: 0 is the pk, 1 the entity name (NULL stands for the root entity), then the
// rowColumns() from 2, then the entity look-up columns. Any change to selectColumns() must be
// followed here.
ManagedObjectContext::Row ManagedObjectContext::readRow(
    const SqliteStatement &statement, const EntityDescription *root) const
{
    const StoreSchema &schema = m_coordinator->schema();
    const ManagedObjectModel *model = m_coordinator->model();
    Row row;
    const QString entityName = statement.isNull(1) ? root->name() : statement.columnText(1);
    row.id = schema.objectID(root, statement.columnInt64(0), entityName);
    const EntityDescription *entity = model->entity(entityName);
    // A row whose entity the model doesn't know comes back with its ID and no values;
    // registerRow() then gives nullptr and loadRow() reports no row.
    if (!entity)
        return row;
    const QStringList columns = schema.rowColumns(root);
    const QStringList lookups = schema.entityLookupColumns(root);
    for (int i = 0; i < columns.size(); ++i) {
        const int index = i + 2;
        // A NULL column leaves its key out of the map, so an absent key means "no value" in the
        // committed values.
        if (statement.isNull(index))
            continue;
        const QString &name = columns.at(i);
        // The table is shared by the whole entity tree, so it can have columns that belong to a
        // sibling entity. A name that is neither an attribute nor a relationship of this row's
        // entity is passed over.
        if (const AttributeDescription *attribute = entity->attribute(name)) {
            row.values.insert(name, schema.fromStorage(*attribute, statement.columnValue(index)));
        } else if (const RelationshipDescription *relationship = entity->relationship(name)) {
            const EntityDescription *destination = model->entity(relationship->destinationEntity);
            // The column holds only the target's pk. The target is named by its root entity unless
            // a look-up column gives its real entity. With 5 row columns the look-ups start at
            // index 7, so the second one is read from index 8.
            QString targetEntity = destination->rootEntity()->name();
            if (const qsizetype lookup = lookups.indexOf(name); lookup >= 0)
                targetEntity = statement.columnText(int(2 + columns.size() + lookup));
            row.values.insert(name,
                QVariant::fromValue(ManagedObjectID(schema.storeUUID(), targetEntity, statement.columnInt64(index))));
        }
    }
    return row;
}

// Has three outcomes: an error when SQLite fails, an empty optional when there is no fitting row,
// and the row itself. Registers nothing; callers pass the result to registerRow().
Result<std::optional<ManagedObjectContext::Row>> ManagedObjectContext::loadRow(const ManagedObjectID &id)
{
    const EntityDescription *entity = m_coordinator->model()->entity(id.entityName());
    if (!entity)
        return std::optional<Row>();
    const EntityDescription *root = entity->rootEntity();
    const StoreSchema &schema = m_coordinator->schema();
    // Reads the root entity's table, since that is where rows of sub-entities are stored too; the
    // entity check on the row comes afterwards.
    auto statement = m_coordinator->database().prepare(u"SELECT " % schema.selectColumns(root, RowAlias) % u" FROM "
        % StoreSchema::quoted(root->name()) % u' ' % RowAlias % u" WHERE " % RowAlias % u".pk = ?");
    if (!statement)
        return statement.error();
    statement->bind(1, id.pk());
    auto found = statement->step();
    if (!found)
        return found.error();
    if (!*found)
        return std::optional<Row>();
    Row row = readRow(*statement, root);
    // An ID may name a parent entity (e.g. a grouping key); the row answers with its own.
    const EntityDescription *rowEntity = m_coordinator->model()->entity(row.id.entityName());
    if (!rowEntity || !rowEntity->isKindOf(entity))
        return std::optional<Row>(); // a row of another branch of the entity tree
    return std::optional<Row>(std::move(row));
}

// Keeps to one object per ID in the context. When the ID is already registered, the freshly read
// values are ignored and the object is returned as it is, so a fetch never overwrites unsaved
// edits. Newer saved values get in through refreshes and merges instead.
ManagedObject *ManagedObjectContext::registerRow(const ManagedObjectID &id, const QVariantMap &values)
{
    if (ManagedObject *existing = m_objects.value(id))
        return existing;
    const EntityDescription *entity = m_coordinator->model()->entity(id.entityName());
    if (!entity)
        return nullptr;
    ManagedObject *object = makeObject(entity, id);
    // State and committed values are set before awakeFromFetch(), so that an override already
    // finds a loaded object.
    object->m_state = ManagedObject::State::Fetched;
    object->m_committed = values;
    ++object->m_revision;
    object->awakeFromFetch();
    return object;
}

// Gives nullptr both for a missing row and for a failed read. Where the difference matters, use
// existingObjectWithID().
ManagedObject *ManagedObjectContext::objectWithID(const ManagedObjectID &objectID)
{
    if (objectID.isNull())
        return nullptr;
    if (ManagedObject *object = m_objects.value(objectID))
        return object;
    // A pk means something only within its own store; the same number in this store would be an
    // unrelated row.
    if (objectID.storeUUID() != m_coordinator->storeUUID())
        return nullptr;
    auto row = loadRow(objectID);
    if (!row || !row->has_value())
        return nullptr;
    // Registered under the row's own ID, not the one asked for. An ID that names a parent entity
    // so leads to the object of the real sub-entity, and to the registered one if the context
    // already has it.
    return registerRow((*row)->id, (*row)->values);
}

// Works like objectWithID() but says why there is no object: ObjectNotFound for a null ID, another
// store's ID or a missing row, and the read error with a fetch code when SQLite failed.
Result<ManagedObject *> ManagedObjectContext::existingObjectWithID(const ManagedObjectID &objectID)
{
    if (ManagedObject *object = m_objects.value(objectID))
        return object;
    if (objectID.isNull() || objectID.storeUUID() != m_coordinator->storeUUID())
        return Error::make(
            ErrorDomain::Store, StoreError::ObjectNotFound, QStringLiteral("The record does not exist."));
    auto row = loadRow(objectID);
    if (!row)
        return fetchError(row.error());
    if (!row->has_value())
        return Error::make(
            ErrorDomain::Store, StoreError::ObjectNotFound, QStringLiteral("The record does not exist."));
    return registerRow((*row)->id, (*row)->values);
}

ManagedObject *ManagedObjectContext::objectWithURIRepresentation(const QString &text)
{
    // Needs no checks of its own: objectWithID() turns down a null ID as well as one of another
    // store.
    return objectWithID(m_coordinator->managedObjectIDForURIRepresentation(text));
}

// Reads the saved members of a to-many relationship as IDs, without creating objects for them and
// without looking at unsaved edits. The name must be a relationship of the object's entity, as it
// is used unchecked.
Result<QSet<ManagedObjectID>> ManagedObjectContext::loadToMany(
    const ManagedObject *object, const QString &relationshipName)
{
    const EntityDescription *entity = object->entity();
    const RelationshipDescription *relationship = entity->relationship(relationshipName);
    const StoreSchema &schema = m_coordinator->schema();
    const EntityDescription *destination = m_coordinator->model()->entity(relationship->destinationEntity);
    const EntityDescription *root = destination->rootEntity();
    // A table without an entity column selects a literal NULL in its place, so both forms of the
    // statement have the same two columns and the loop below names such rows by the root entity.
    const QString entityColumn = schema.hasEntityColumn(root) ? QStringLiteral("d.entity") : QStringLiteral("NULL");
    const StoreSchema::ToManyStorage storage = schema.toManyStorage(entity, relationship);
    QString sql;
    // With an inverse column, the members are the destination rows that point back to this
    // object's pk; otherwise the pairs are in a join table.
    if (!storage.inverseColumn.isEmpty()) {
        sql = u"SELECT d.pk, " % entityColumn % u" FROM " % StoreSchema::quoted(root->name()) % u" d WHERE d."
            % StoreSchema::quoted(storage.inverseColumn) % u" = ?";
    } else {
        const StoreSchema::JoinTable *join = storage.joinTable;
        // Both directions of a many-to-many relationship share one join table. fromSource tells
        // which of its two columns holds this object's pk; the other then holds the members'.
        // Swapping them would read the relationship from the wrong end.
        const QString mine = StoreSchema::quoted(storage.fromSource ? join->sourceColumn : join->destinationColumn);
        const QString theirs = StoreSchema::quoted(storage.fromSource ? join->destinationColumn : join->sourceColumn);
        sql = u"SELECT d.pk, " % entityColumn % u" FROM " % StoreSchema::quoted(join->name) % u" j JOIN "
            % StoreSchema::quoted(root->name()) % u" d ON d.pk = j." % theirs % u" WHERE j." % mine % u" = ?";
    }
    auto statement = m_coordinator->database().prepare(sql);
    if (!statement)
        return statement.error();
    statement->bind(1, object->objectID().pk());
    QSet<ManagedObjectID> ids;
    for (;;) {
        auto row = statement->step();
        if (!row)
            return row.error();
        if (!*row)
            return ids;
        const QString name = statement->isNull(1) ? root->name() : statement->columnText(1);
        ids.insert(ManagedObjectID(m_coordinator->storeUUID(), name, statement->columnInt64(0)));
    }
}

// The in-memory counterpart of StoreQuery::entityFilter(): Exclude accepts the very entity only,
// otherwise sub-entities count as well. Both must judge alike, or an object would enter or leave a
// fetch merely by being edited.
bool ManagedObjectContext::matchesFetchEntity(
    const ManagedObject *object, const FetchRequest &request, const EntityDescription *entity) const
{
    if (request.subentities == SubentityInclusion::Exclude)
        return object->entity() == entity;
    return object->entity()->isKindOf(entity);
}

// Collects by root entity, so the list can hold siblings and parents of the entity asked for;
// callers narrow it with matchesFetchEntity(). The order is that of the hash sets, so nothing may
// rely on it.
QList<ManagedObject *> ManagedObjectContext::changedObjectsOf(const EntityDescription *entity) const
{
    QList<ManagedObject *> result;
    const EntityDescription *root = entity->rootEntity();
    for (const QSet<ManagedObject *> *set : { &m_inserted, &m_updated, &m_deleted }) {
        for (ManagedObject *object : *set) {
            if (object->entity()->rootEntity() == root)
                result.append(object);
        }
    }
    return result;
}

// Builds the saved-rows half of a fetch and hands back the changed objects that the SQL leaves
// out. executeFetchRequest() must then judge exactly those objects in memory: each changed object
// is covered by one half, never by both.
Result<ManagedObjectContext::FetchSql> ManagedObjectContext::fetchSql(
    const FetchRequest &request, const EntityDescription *entity) const
{
    StoreQuery query(m_coordinator->schema());
    const EntityDescription *root = entity->rootEntity();
    auto requested = requestConditions(query, request, entity);
    if (!requested)
        return requested.error();
    QStringList conditions = requested.value();
    // Rows this context has changed are judged in memory instead, on their unsaved values.
    FetchSql result;
    result.changed = changedObjectsOf(entity);
    if (!result.changed.isEmpty()) {
        QStringList pks;
        for (const ManagedObject *object : std::as_const(result.changed)) {
            // Objects inserted since the last save have no row to exclude, whether or not they
            // were deleted again.
            if (object->m_state != ManagedObject::State::Inserted
                && object->m_state != ManagedObject::State::InsertedThenDeleted)
                pks.append(QString::number(object->objectID().pk()));
        }
        if (!pks.isEmpty()) {
            // The pks travel as one JSON text, for example "[3,8]", in a single parameter. The
            // statement text so stays the same for any number of changed objects, and SQLite's
            // limit on the number of parameters isn't touched.
            conditions.append(RowAlias % u".pk NOT IN (SELECT value FROM json_each("
                % query.parameter(QString(u'[' % pks.join(u',') % u']')) % u"))");
        }
    }
    auto order = query.orderBy(entity, request.sortDescriptors, RowAlias);
    if (!order)
        return order.error();
    QString sql = u"SELECT " % m_coordinator->schema().selectColumns(root, RowAlias) % u" FROM "
        % StoreSchema::quoted(root->name()) % u' ' % RowAlias % query.dateRangeIndexHint(request.predicate, entity);
    if (!conditions.isEmpty())
        sql += u" WHERE " % conditions.join(u" AND ");
    sql += u" ORDER BY " % *order;
    const bool mergeInMemory = !result.changed.isEmpty();
    if (request.fetchLimit > 0) {
        // With unsaved objects in play, the window is cut after merging them in.
        const int limit = mergeInMemory ? request.fetchLimit + request.fetchOffset : request.fetchLimit;
        sql += u" LIMIT " % query.parameter(limit);
    } else if (request.fetchOffset > 0 && !mergeInMemory) {
        // SQLite takes OFFSET only after a LIMIT; a negative limit means no limit.
        sql += QStringLiteral(" LIMIT -1");
    }
    if (request.fetchOffset > 0 && !mergeInMemory)
        sql += u" OFFSET " % query.parameter(request.fetchOffset);
    result.sql = sql;
    result.parameters = query.parameters();
    return result;
}

// The plan is that of the statement a fetch would run now, so with unsaved changes in the context
// it includes the exclusion of the changed rows.
Result<QStringList> ManagedObjectContext::queryPlanForFetchRequest(const FetchRequest &request)
{
    const EntityDescription *entity = m_coordinator->model()->entity(request.entityName);
    if (!entity)
        return requestError(u"unknown entity " % request.entityName);
    auto fetch = fetchSql(request, entity);
    if (!fetch)
        return fetch.error();
    return queryPlan(m_coordinator->database(), fetch->sql, fetch->parameters);
}

// Runs the SQL, turns each row into its registered object, then adds the changed objects that meet
// the request, sorts and cuts the window. Without changed objects in the entity's table the SQL
// result is already final.
Result<QList<ManagedObject *>> ManagedObjectContext::executeFetchRequest(const FetchRequest &request)
{
    const EntityDescription *entity = m_coordinator->model()->entity(request.entityName);
    if (!entity)
        return requestError(u"unknown entity " % request.entityName);
    // Checked before any SQL is built, so that a predicate that doesn't fit the entity is reported
    // as an invalid request and not as a failed fetch.
    if (const QString error = request.predicate.validationError(entity); !error.isEmpty())
        return requestError(error);
    auto fetch = fetchSql(request, entity);
    if (!fetch)
        return fetch.error();
    const EntityDescription *root = entity->rootEntity();
    const QList<ManagedObject *> &changed = fetch->changed;
    const bool mergeInMemory = !changed.isEmpty();
    auto statement = m_coordinator->database().prepare(fetch->sql);
    if (!statement)
        return fetchError(statement.error());
    statement->bindAll(fetch->parameters);
    QList<ManagedObject *> results;
    for (;;) {
        auto step = statement->step();
        if (!step)
            return fetchError(step.error());
        if (!*step)
            break;
        const Row row = readRow(*statement, root);
        // A row of an entity unknown to the model gives no object and is left out of the results.
        if (ManagedObject *object = registerRow(row.id, row.values))
            results.append(object);
    }
    if (!mergeInMemory)
        return results;

    for (ManagedObject *object : changed) {
        // The SQL has already left these objects out, so skipping one here removes it from the
        // result: a deleted object goes, and so does one whose edits no longer meet the predicate.
        // One that meets it only since its edit comes in.
        if (object->isDeleted() || !matchesFetchEntity(object, request, entity))
            continue;
        if (request.predicate.evaluateWithObject(object))
            results.append(object);
    }
    // The changed objects were appended at the end, so the whole list has to be put in order
    // before the window is cut.
    std::stable_sort(results.begin(), results.end(), [&request](const ManagedObject *a, const ManagedObject *b) {
        return lessInSortOrder(a, b, request.sortDescriptors);
    });
    // An offset beyond the end is held to the size of the list and gives an empty result.
    const qsizetype offset = qMin<qsizetype>(request.fetchOffset, results.size());
    results.erase(results.begin(), results.begin() + offset);
    if (request.fetchLimit > 0 && results.size() > request.fetchLimit)
        results.resize(request.fetchLimit);
    return results;
}

// Counts without creating objects: SQL counts the unchanged rows, and the context's changed
// objects are judged in memory. Must follow the same split as fetchSql(), or the count would
// differ from the length of the fetched list.
Result<int> ManagedObjectContext::countForFetchRequest(const FetchRequest &request)
{
    const EntityDescription *entity = m_coordinator->model()->entity(request.entityName);
    if (!entity)
        return requestError(u"unknown entity " % request.entityName);
    if (const QString error = request.predicate.validationError(entity); !error.isEmpty())
        return requestError(error);
    StoreQuery query(m_coordinator->schema());
    auto requested = requestConditions(query, request, entity);
    if (!requested)
        return requested.error();
    QStringList conditions = requested.value();
    const QList<ManagedObject *> changed = changedObjectsOf(entity);
    QStringList pks;
    int inMemory = 0;
    for (const ManagedObject *object : changed) {
        // These are the states with a saved row. Such a row is excluded from the SQL count even
        // when the object doesn't match, since its saved values may still do so.
        if (object->m_state == ManagedObject::State::Fetched || object->m_state == ManagedObject::State::Deleted)
            pks.append(QString::number(object->objectID().pk()));
        if (!object->isDeleted() && matchesFetchEntity(object, request, entity)
            && request.predicate.evaluateWithObject(object))
            ++inMemory;
    }
    if (!pks.isEmpty()) {
        conditions.append(RowAlias % u".pk NOT IN (SELECT value FROM json_each("
            % query.parameter(QString(u'[' % pks.join(u',') % u']')) % u"))");
    }
    QString sql = u"SELECT count(*) FROM " % StoreSchema::quoted(entity->rootEntity()->name()) % u' ' % RowAlias
        % query.dateRangeIndexHint(request.predicate, entity);
    if (!conditions.isEmpty())
        sql += u" WHERE " % conditions.join(u" AND ");
    auto count = m_coordinator->database().scalar(sql, query.parameters());
    if (!count)
        return fetchError(count.error());
    // The window is applied to the number, as a LIMIT would not cut the single row of count(*).
    // Example: 10 saved and 2 changed objects match, offset 5, limit 4: 12 becomes 7, then 4. An
    // offset beyond the total gives 0.
    qint64 total = count->toLongLong() + inMemory;
    total = qMax<qint64>(0, total - request.fetchOffset);
    if (request.fetchLimit > 0)
        total = qMin<qint64>(total, request.fetchLimit);
    return int(total);
}

Result<QList<GroupedSum>> ManagedObjectContext::sums(
    const QString &entityName, const QString &sumKey, const QStringList &groupByKeys, const Predicate &predicate)
{
    GroupedSumRequest request;
    request.entityName = entityName;
    request.sumKey = sumKey;
    request.groupByKeys = groupByKeys;
    request.predicate = predicate;
    return sums(request);
}

// Builds one statement for both sums() and queryPlanForSums(), over either the entity's rows or
// the kept sums. The order of the group columns is a contract with sums(): the range number, the
// groupByKeys in their order, then the selector and the related pk.
Result<ManagedObjectContext::SumSql> ManagedObjectContext::sumSql(const GroupedSumRequest &request) const
{
    const EntityDescription *entity = m_coordinator->model()->entity(request.entityName);
    if (!entity)
        return requestError(u"unknown entity " % request.entityName);
    if (const QString error = request.predicate.validationError(entity); !error.isEmpty())
        return requestError(error);
    const StoreSchema &schema = m_coordinator->schema();
    StoreQuery query(schema);
    SumSql result;
    KeyPath sumPath;
    auto sumExpression = query.valueExpression(entity, request.sumKey, RowAlias, &sumPath);
    if (!sumExpression)
        return sumExpression.error();
    // The path must end at an attribute, and text, binary and transformable values can't be added
    // up.
    if (sumPath.final != KeyPath::Final::Attribute || sumPath.attribute->type == AttributeType::String
        || sumPath.attribute->type == AttributeType::Binary || sumPath.attribute->type == AttributeType::Transformable)
        return requestError(request.sumKey % u" is not a number");

    result.bucketed = !request.bucketKey.isEmpty();
    // Sums over periods are read from the kept sums where they answer the request; where they
    // could but do not (yet), they are brought up to date for the next request.
    SumSummary *summary = m_coordinator->sumSummary();
    // Kept sums come into question only for sums over date ranges; without a bucket key, the rows
    // are read.
    const SumSummary::Coverage coverage = result.bucketed && summary
        ? summary->coverage(m_coordinator->database(), request)
        : SumSummary::Coverage::Uncovered;
    const bool fromSummary = coverage == SumSummary::Coverage::Covered;
    if (coverage != SumSummary::Coverage::Uncovered)
        qCDebug(lcObjectStore) << "sums over" << request.bucketBounds.size() - 1 << "periods read from"
                               << (fromSummary ? "the kept sums" : "the rows");
    // This request still reads the rows and is right without the refresh. Asking for the plan
    // alone also comes through here and can schedule one.
    if (coverage == SumSummary::Coverage::Stale)
        m_coordinator->scheduleSummaryRefresh(SummaryRefreshDelaySeconds);
    QString bucketTable;
    QString bucketRange;
    KeyPath bucketPath;
    if (result.bucketed) {
        auto bucketExpression = query.valueExpression(entity, request.bucketKey, RowAlias, &bucketPath);
        if (!bucketExpression)
            return bucketExpression.error();
        if (bucketPath.final != KeyPath::Final::Attribute || bucketPath.attribute->type != AttributeType::Date)
            return requestError(request.bucketKey % u" is not a date");
        // Comes after the key has been checked, so a wrong bucket key is an error even without
        // ranges.
        if (request.bucketBounds.size() < 2) {
            result.empty = true;
            return result;
        }
        QStringList rows;
        // Each pair of neighbouring bounds makes one half-open range. The bounds 0, 10, 20 give
        // range 0 from 0 up to but not including 10, and range 1 from 10 up to 20. A value of 10
        // is counted once, in range 1; a value of 20 in neither.
        for (qsizetype i = 0; i + 1 < request.bucketBounds.size(); ++i) {
            const QString low
                = query.parameter(StoreSchema::storageForType(AttributeType::Date, request.bucketBounds.at(i)));
            const QString high
                = query.parameter(StoreSchema::storageForType(AttributeType::Date, request.bucketBounds.at(i + 1)));
            rows.append(u'(' % QString::number(i) % u", " % low % u", " % high % u')');
        }
        bucketTable = u"WITH b(i, lo, hi) AS (VALUES " % rows.join(u", ") % u") ";
        bucketRange = fromSummary
            ? QString(u" ON " % RowAlias % u".ps >= b.lo AND " % RowAlias % u".ps < b.hi")
            : QString(u" ON " % *bucketExpression % u" >= b.lo AND " % *bucketExpression % u" < b.hi");
    }

    QStringList selects;
    for (const QString &key : request.groupByKeys) {
        KeyPath path;
        auto expression = query.valueExpression(entity, key, RowAlias, &path);
        if (!expression)
            return expression.error();
        if (path.final == KeyPath::Final::Attribute && path.attribute->type == AttributeType::Transformable)
            return requestError(key % u": transformable values cannot be grouped");
        selects.append(*expression);
        // Kept in step with groupByKeys: sums() uses the same index for the path and for the key's
        // name.
        result.groupPaths.append(path);
    }
    if (!request.relatedKey.isEmpty() && fromSummary) {
        // Kept as the row's kind and the related object's key.
        selects.append(RowAlias % u'.' % StoreSchema::quoted(request.relatedSelectorKey));
        selects.append(RowAlias % u'.' % StoreSchema::quoted(request.relatedKey));
        result.related = true;
    } else if (!request.relatedKey.isEmpty()) {
        // Must come before firstKey() and lastKey() below, which need at least one entry.
        if (request.relatedEntities.isEmpty())
            return requestError(request.relatedKey % u": no related entity");
        auto selector = query.valueExpression(entity, request.relatedSelectorKey, RowAlias);
        if (!selector)
            return selector.error();
        // Only the branch of the row's own kind runs its look-up; a row of no kind in the range
        // (most have none) is passed after one test instead of one for each kind.
        QString expression = u"CASE WHEN " % *selector % u" BETWEEN "
            % QString::number(request.relatedEntities.firstKey()) % u" AND "
            % QString::number(request.relatedEntities.lastKey()) % u" THEN CASE " % *selector;
        for (auto it = request.relatedEntities.cbegin(); it != request.relatedEntities.cend(); ++it) {
            auto first = query.firstRelatedExpression(entity, request.relatedKey, it.value(), RowAlias);
            if (!first)
                return first.error();
            expression += u" WHEN " % QString::number(it.key()) % u" THEN " % *first;
        }
        // The selector goes along, so that each ID is named by its own entity.
        selects.append(*selector);
        selects.append(expression % u" END END");
        result.related = true;
    }
    QStringList conditions;
    if (const QString filter = query.entityFilter(entity, SubentityInclusion::Include, RowAlias); !filter.isEmpty())
        conditions.append(filter);
    if (!request.predicate.isTrue()) {
        auto condition = query.condition(request.predicate, entity, RowAlias);
        if (!condition)
            return condition.error();
        conditions.append(u'(' % *condition % u')');
    }

    // Rows are read through the date's index: one that holds every column read spares reading
    // the rows themselves.
    const QSet<QString> columns = query.columnsRead(RowAlias);
    QString indexHint;
    if (fromSummary) {
        // The kept sums are few; their index on the period serves each range.
    } else if (result.bucketed) {
        // Each range through the index, even where a filter on a column of little choice
        // (defunct, state) would tempt the planner to walk every row.
        if (bucketPath.steps.isEmpty() && bucketPath.attribute->indexed) {
            const QString covering = schema.coveringIndex(entity->rootEntity(), bucketPath.attribute->name, columns);
            indexHint = u" INDEXED BY "
                % StoreSchema::quoted(covering.isEmpty()
                        ? StoreSchema::indexName(entity->rootEntity()->name(), bucketPath.attribute->name)
                        : covering);
        }
    } else {
        indexHint = query.dateRangeIndexHint(request.predicate, entity, &columns);
    }
    const QString table = StoreSchema::quoted(fromSummary ? summary->sumsTable() : entity->rootEntity()->name()) % u' '
        % RowAlias % indexHint;
    // Zero means a plain total with a single result row; sums() chooses its way of reading by this
    // number.
    result.groupColumns = int(selects.size()) + (result.bucketed ? 1 : 0);
    QString values;
    if (result.groupColumns > 0) {
        // Summed by key as the rows go by, not by GROUP BY, which sorts every row first.
        QStringList keys;
        if (result.bucketed)
            keys.append(QStringLiteral("b.i"));
        keys.append(selects);
        // Positions count from 1, so the placeholder made next gets the present number of
        // parameters plus one. Nothing may add a parameter between this line and that placeholder,
        // or sums() would bind its collector to the wrong position.
        result.totalsParameter = int(query.parameters().size()) + 1;
        // A kept row already stands for several rows, so its total and its count are both handed
        // over; a row of the entity brings just its value.
        values = fromSummary ? QString(u"vorlo_group_subtotals(" % query.parameter(QVariant()) % u", " % RowAlias
                     % u".total, " % RowAlias % u".n, " % keys.join(u", ") % u')')
                             : QString(u"vorlo_group_totals(" % query.parameter(QVariant()) % u", " % *sumExpression
                                 % u", " % keys.join(u", ") % u')');
    } else {
        // total() gives 0.0 where sum() would give NULL, so a request that no row meets still
        // answers with one group of sum 0 and count 0.
        values = u"total(" % *sumExpression % u"), count(*)";
    }
    result.sql = bucketTable % u"SELECT " % values % u" FROM "
        % (result.bucketed ? QString(u"b JOIN " % table % bucketRange) : table);
    if (!conditions.isEmpty())
        result.sql += u" WHERE " % conditions.join(u" AND ");
    result.parameters = query.parameters();
    return result;
}

// Without ranges there is no statement to explain, and the plan is empty, just as sums() gives no
// groups.
Result<QStringList> ManagedObjectContext::queryPlanForSums(const GroupedSumRequest &request)
{
    auto sum = sumSql(request);
    if (!sum)
        return sum.error();
    if (sum->empty)
        return QStringList();
    return queryPlan(m_coordinator->database(), sum->sql, sum->parameters);
}

Result<QList<GroupedSum>> ManagedObjectContext::sums(const GroupedSumRequest &request)
{
    // One snapshot for the choice of the kept sums and their reading: a refresh on the worker
    // empties them in between otherwise.
    SqliteDatabase &db = m_coordinator->database();
    // Inside a transaction that is already open, the reading joins it and leaves its end to
    // whoever began it.
    const bool reading = db.isAutocommit() && db.exec(QStringLiteral("BEGIN"));
    // Nothing was written, so a rollback is enough to end the transaction. The guard covers the
    // early returns too, and as it is declared before the statement, the statement is gone by the
    // time it runs.
    const auto done = qScopeGuard([&db, reading] {
        if (reading)
            db.rollbackIfOpen();
    });
    auto sum = sumSql(request);
    if (!sum)
        return sum.error();
    if (sum->empty)
        return QList<GroupedSum>();
    auto statement = m_coordinator->database().prepare(sum->sql);
    if (!statement)
        return fetchError(statement.error());
    statement->bindAll(sum->parameters);
    SqliteGroupTotals totals;
    // Follows bindAll(), which puts a null value in this position. The aggregate function collects
    // its groups in `totals` through this pointer; the statement's own result row is not used
    // then, but stepping to the end is what makes it run.
    if (sum->groupColumns > 0)
        statement->bindPointer(sum->totalsParameter, &totals, SqliteGroupTotals::PointerType);
    QList<GroupedSum> groups;
    for (;;) {
        auto step = statement->step();
        if (!step)
            return fetchError(step.error());
        if (!*step)
            break;
        if (sum->groupColumns == 0) {
            GroupedSum group;
            group.sum = statement->columnDouble(0);
            group.count = statement->columnInt64(1);
            groups.append(group);
        }
    }
    if (sum->groupColumns == 0)
        return groups;

    const StoreSchema &schema = m_coordinator->schema();
    const ManagedObjectModel *model = m_coordinator->model();
    // Where the group keys start. With ranges, two keys and a related object the list is range,
    // key 0, key 1, selector, related pk: the selector is at 1 + 2 = 3 and the pk at 4.
    const int first = sum->bucketed ? 1 : 0;
    for (const SqliteGroupTotals::Group &totalsGroup : totals.groups()) {
        const QVariantList &keys = totalsGroup.keys;
        GroupedSum group;
        if (sum->bucketed)
            group.bucket = int(keys.value(0).toLongLong());
        for (int i = 0; i < sum->groupPaths.size(); ++i) {
            const KeyPath &path = sum->groupPaths.at(i);
            const QVariant stored = keys.value(first + i);
            QVariant value;
            if (path.final == KeyPath::Final::Attribute) {
                // Keys arrive in stored form and are turned back into the attribute's own type, as
                // readRow() does for fetched values.
                value = schema.fromStorage(*path.attribute, stored);
            } else if (stored.isValid()) {
                // Named by the root entity; objectWithID finds the row's own entity.
                const EntityDescription *target = path.final == KeyPath::Final::Self
                    ? path.finalEntity()
                    : model->entity(path.relationship->destinationEntity);
                value = QVariant::fromValue(
                    ManagedObjectID(schema.storeUUID(), target->rootEntity()->name(), stored.toLongLong()));
            }
            // Put in even when there is no value: an empty relationship forms a group of its own,
            // under an invalid QVariant.
            group.groupValues.insert(request.groupByKeys.at(i), value);
        }
        if (sum->related) {
            const int selector = int(keys.value(first + int(sum->groupPaths.size())).toLongLong());
            const QVariant stored = keys.value(first + int(sum->groupPaths.size()) + 1);
            // Unlike the groupByKeys, the related key is left out of groupValues when the group
            // has no related object.
            if (stored.isValid() && !stored.isNull())
                group.groupValues.insert(request.relatedKey,
                    QVariant::fromValue(ManagedObjectID(
                        schema.storeUUID(), request.relatedEntities.value(selector), stored.toLongLong())));
        }
        group.sum = totalsGroup.sum;
        group.count = totalsGroup.count;
        groups.append(group);
    }
    return groups;
}
