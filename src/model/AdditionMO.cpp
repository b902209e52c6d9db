/*
 * Holds what the addition kinds share: fetching by kind and period, the snapshot map, the walk
 * over linked work-times and a fallback title. Derived kinds override the menu, snapshot and
 * computed-value hooks, and unhandled keys travel on to ModelObject. Work-times are reached
 * through the to-many link, which is read afresh on each call.
 */
#include "model/AdditionMO.h"

#include "model/ModelLog.h"
#include "model/TimeRecordMO.h"
#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace K = ModelKeys;

QStringList AdditionMO::iCloudAttributeNames()
{
    return { K::buid, K::defunct, K::snapshot };
}

QList<AdditionMO *> AdditionMO::getAdditions(
    const QString &kind, const QDateTime &fromDate, const QDateTime &toDate, ManagedObjectContext *context)
{
    context = contextOrMain(context);
    if (!context)
        return {};
    // Each condition on the work-times is tested by itself. For a period of 1 to 7 May, work-times
    // on 20 April and 20 May are enough: the second satisfies the start bound, the first the end
    // bound.
    const Predicate predicate = Predicate::equal(K::defunct, false)
        && Predicate::any(K::timeRecords, Predicate::equal(K::cState, 0))
        && Predicate::any(
            K::timeRecords, Predicate::compare(K::cStartDate, Predicate::Operator::GreaterOrEqual, fromDate.toUTC()))
        && Predicate::any(
            K::timeRecords, Predicate::compare(K::cStartDate, Predicate::Operator::LessOrEqual, toDate.toUTC()));
    auto found = context->executeFetchRequest(FetchRequest::forEntity(EntityName + kind, predicate));
    if (!found) {
        qCWarning(lcModel) << "additions of kind" << kind << "could not be fetched:" << found.error().description;
        return {};
    }
    QList<AdditionMO *> result;
    for (ManagedObject *object : found.value()) {
        if (auto addition = qobject_cast<AdditionMO *>(object))
            result.append(addition);
    }
    return result;
}

AdditionMO::AdditionMO() = default;

void AdditionMO::setSnapshot(const QVariantMap &snapshot)
{
    // An empty map is stored as a null value, so "no snapshot" has a single form.
    setValueIfChanged(K::snapshot, snapshot.isEmpty() ? QVariant() : QVariant(snapshot));
}

QList<TimeRecordMO *> AdditionMO::timeRecords() const
{
    QList<TimeRecordMO *> result;
    for (ManagedObject *object : toMany(K::timeRecords)) {
        if (auto record = qobject_cast<TimeRecordMO *>(object))
            result.append(record);
    }
    return result;
}

bool AdditionMO::additionMenuActionForTag(int)
{
    return false;
}

QString AdditionMO::nameOfClass() const
{
    return QString::fromLatin1(metaObject()->className());
}

TimeRecordMO *AdditionMO::lastTimeRecord() const
{
    TimeRecordMO *latest = nullptr;
    for (TimeRecordMO *record : timeRecords()) {
        // Records without a valid start are passed over too, so the comparison below sees valid
        // dates only. With equal starts the one met first stays.
        if (record->defunct() || !record->timeline() || !record->cStartDate().isValid())
            continue;
        if (!latest || record->cStartDate() > latest->cStartDate())
            latest = record;
    }
    return latest;
}

void AdditionMO::awakeFromInsert()
{
    assignNewBuid();
}

std::optional<QVariant> AdditionMO::computedValue(const QString &key) const
{
    // Steps in only when the entity has no stored title attribute. An empty snapshot title is
    // still the answer if the entity has no persistentDisplayString to fall back on.
    if (key == K::title && entity() && !entity()->attribute(K::title)) {
        const QString title = snapshot().value(K::title).toString();
        if (!title.isEmpty() || !entity()->attribute(K::persistentDisplayString))
            return QVariant(title);
        return value(K::persistentDisplayString);
    }
    return ModelObject::computedValue(key);
}
