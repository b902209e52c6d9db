/*
 * Looks up the additions of many calendar items in chunks and indexes them for find(). The
 * constructor does all the fetching and fills two hashes, one by local and one by external
 * identifier; find() only reads them, so additions inserted later are not seen. The hashes hold
 * plain pointers and do not own the records.
 */
#include "model/CalendarAdditionRecords.h"

#include "model/ModelKeys.h"
#include "model/ModelLog.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QSet>

namespace K = ModelKeys;

namespace {

// Identifiers per fetch: two lists of them are bound parameters of one statement.
constexpr qsizetype ChunkSize = 4000;

} // namespace

CalendarAdditionRecords::CalendarAdditionRecords(
    const QString &entityName, const QList<QPair<QString, QString>> &identifiers, ManagedObjectContext *context)
{
    if (!context)
        return;
    // With 9000 items there are three rounds, starting at 0, 4000 and 8000, the last one covering
    // 1000 items.
    for (qsizetype from = 0; from < identifiers.size(); from += ChunkSize) {
        QVariantList locals;
        QVariantList externals;
        QSet<QString> seen;
        for (qsizetype i = from; i < std::min(identifiers.size(), from + ChunkSize); ++i) {
            const auto &[local, external] = identifiers.at(i);
            if (!local.isEmpty())
                locals.append(local);
            // Several items can carry the same external identifier, so it is bound only once per
            // chunk.
            if (!external.isEmpty() && !seen.contains(external)) {
                seen.insert(external);
                externals.append(external);
            }
        }
        if (locals.isEmpty() && externals.isEmpty())
            continue;
        QList<Predicate> either;
        if (!locals.isEmpty())
            either.append(Predicate::in(K::identLocal, locals));
        if (!externals.isEmpty())
            either.append(Predicate::in(K::identGlobal, externals));
        auto found = context->executeFetchRequest(FetchRequest::forEntity(
            entityName, Predicate::orPredicate(either) && Predicate::equal(K::defunct, false)));
        // A failed fetch costs only the items of its own chunk; the loop goes on with the next.
        if (!found) {
            qCWarning(lcModel) << "calendar additions could not be fetched:" << found.error().description;
            continue;
        }
        // The fetch's order is the single look-ups' order: the first of a kind wins.
        for (ManagedObject *object : found.value()) {
            const QString local = object->value(K::identLocal).toString();
            const QString external = object->value(K::identGlobal).toString();
            if (!local.isEmpty() && !m_byLocal.contains(local))
                m_byLocal.insert(local, object);
            if (!external.isEmpty() && !m_byExternal.contains(external))
                m_byExternal.insert(external, object);
        }
    }
}

ManagedObject *CalendarAdditionRecords::find(const QString &localIdentifier, const QString &externalIdentifier) const
{
    // Empty identifiers are never inserted as keys, so an item without a local identifier falls
    // through to its external one.
    if (ManagedObject *object = m_byLocal.value(localIdentifier))
        return object;
    return m_byExternal.value(externalIdentifier);
}
