/*
 * Turns a record into a plain map for another device and applies such a map to a record here. Both
 * directions rely on the same lists of synced names, which the entity classes supply. Going out,
 * attributes become plain values and relationships become maps from identity to entity name.
 * Coming in, each value is checked against its attribute's type and range, and a bad one is
 * skipped while the others still apply. References are resolved to records in the object's
 * context, which are made there when the store lacks them.
 */
#include "model/RecordDictionary.h"

#include "model/AdditionContextMO.h"
#include "model/AdditionMO.h"
#include "model/ClientMO.h"
#include "model/ColorString.h"
#include "model/ModelLog.h"
#include "model/ReportMO.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/ValueTransformer.h"
#include "services/AmountLimits.h"
#include "store/ManagedObjectExtended.h"

#include <QColor>
#include <QDateTime>
#include <QSet>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>

namespace K = ModelKeys;

namespace {

// Climbs the parent chain from the entity itself, so a sub-entity also counts as each of its
// ancestors. A null entity gives false.
bool isKindOfEntity(const EntityDescription *entity, const QString &name)
{
    for (const EntityDescription *e = entity; e; e = e->parentEntity()) {
        if (e->name() == name)
            return true;
    }
    return false;
}

// QVariant would readily convert the text "12" or a true to a number. Testing the held type first
// means a value of the wrong kind is refused instead of converted.
bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

std::optional<qint64> integerOf(const QVariant &value)
{
    if (!isNumber(value))
        return std::nullopt;
    const double number = value.toDouble();
    // Past 2^53, about 9.007e15, a double cannot tell neighbouring whole numbers apart, so the
    // whole-number test would prove nothing there. 5.0 passes; 5.5, infinity and NaN do not.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return value.toLongLong();
}

// Values a 16-bit attribute may take beyond its type's range, where a wider value would break
// the record's own rules.
std::pair<qint64, qint64> integerRange(const QString &key)
{
    if (key == K::cState || key == K::billingMode)
        return {0, 2};
    if (key == K::dateMode || key == K::groupBy)
        return {0, 4};
    // The range is -32768 to 32767 with both ends allowed; 40000 is refused, not cut down to fit.
    return {std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()};
}

std::optional<bool> booleanOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    // Numbers may stand for a flag, but only 0 and 1: 1.0 counts as true, while 2 and the text
    // "true" are refused.
    const auto integer = integerOf(value);
    if (integer && (*integer == 0 || *integer == 1))
        return *integer == 1;
    return std::nullopt;
}

std::optional<float> floatOf(const QString &key, const QVariant &value)
{
    if (!isNumber(value))
        return std::nullopt;
    const double number = value.toDouble();
    // Must come before the cast below, because converting a double outside float's range is
    // undefined. 1e39 stops here, as FLT_MAX is about 3.4e38.
    if (!std::isfinite(number) || std::fabs(number) > FLT_MAX)
        return std::nullopt;
    if (key == K::cDuration && number < 0)
        return std::nullopt;
    // A rate or an amount beyond any real one is no value.
    if ((key == K::revenueBase || key == K::revenuePerHour) && !AmountLimits::isAmount(number))
        return std::nullopt;
    return static_cast<float>(number);
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a == b;
}

// The checked value to store for one attribute, or nothing to leave it as it is.
std::optional<QVariant> attributeValue(const AttributeDescription &attribute, const QVariant &value)
{
    // An empty optional means refused, and the caller then keeps the old value. Each accepted
    // result is a valid QVariant and an invalid input matches no case, so a dictionary can change
    // an attribute here but not clear it.
    const QString &key = attribute.name;
    switch (attribute.type) {
    case AttributeType::String:
        if (value.metaType().id() == QMetaType::QString)
            return value;
        return std::nullopt;
    case AttributeType::Integer16: {
        const auto integer = integerOf(value);
        const auto [low, high] = integerRange(key);
        if (integer && *integer >= low && *integer <= high)
            return QVariant(static_cast<int>(*integer));
        return std::nullopt;
    }
    case AttributeType::Boolean:
        if (const auto flag = booleanOf(value))
            return QVariant(*flag);
        return std::nullopt;
    case AttributeType::Float:
        if (const auto number = floatOf(key, value))
            return QVariant(*number);
        return std::nullopt;
    case AttributeType::Date:
        // A QDateTime can have the right type and still hold no date, hence the second test. The
        // instant is kept but the zone is not: 10:00 at +02:00 is stored as 08:00 UTC.
        if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid())
            return QVariant(value.toDateTime().toUTC());
        return std::nullopt;
    case AttributeType::Binary:
        if (value.metaType().id() == QMetaType::QByteArray)
            return value;
        return std::nullopt;
    case AttributeType::Transformable:
        if (attribute.transformerName == ModelTransformers::ColorToDataTransformer) {
            if (value.metaType().id() != QMetaType::QString)
                return std::nullopt;
            // The normalised text is what gets stored, so the caller's comparison with the current
            // value is not misled by another way of writing the same colour.
            const QString text = ColorString::normalized(value.toString());
            if (text.isEmpty())
                return std::nullopt;
            return QVariant(text);
        }
        if (attribute.transformerName == ModelTransformers::DictToDataTransformer) {
            if (value.metaType().id() == QMetaType::QVariantMap)
                return value;
            return std::nullopt;
        }
        // Transformers other than colour and dictionary get bytes here, the counterpart of forward
        // in dictionaryValue. Bytes that reverse cannot read give an invalid value and count as
        // refused.
        if (value.metaType().id() == QMetaType::QByteArray) {
            const auto transformer = ValueTransformer::transformer(attribute.transformerName);
            if (!transformer)
                return std::nullopt;
            const QVariant decoded = transformer->reverse(value.toByteArray());
            if (decoded.isValid())
                return decoded;
        }
        return std::nullopt;
    // Values for these types are refused whatever they hold. With them listed and no default, a
    // compiler can warn when a new attribute type has no case.
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Double:
        break;
    }
    return std::nullopt;
}

QVariant dictionaryValue(const ManagedObject *object, const AttributeDescription &attribute)
{
    QVariant value = object->value(attribute.name);
    // The duration is sent as TimeRecordMO's accessor answers it, which replaces the raw value
    // read above.
    if (attribute.name == K::cDuration) {
        if (auto record = qobject_cast<const TimeRecordMO *>(object))
            value = record->cDuration();
    }
    if (!value.isValid() || value.isNull())
        return {};
    switch (attribute.type) {
    case AttributeType::Float:
        // Widening to double is exact, so the receiver's cast back gives the same float: 0.1f
        // travels as about 0.10000000149 and becomes 0.1f again.
        return static_cast<double>(value.toFloat());
    case AttributeType::Transformable: {
        if (attribute.transformerName == ModelTransformers::ColorToDataTransformer) {
            if (value.metaType().id() == QMetaType::QColor) {
                const QColor color = value.value<QColor>();
                return color.isValid() ? QVariant(ColorString::fromColor(color)) : QVariant();
            }
            const QString text = ColorString::normalized(value.toString());
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        if (attribute.transformerName == ModelTransformers::DictToDataTransformer)
            return value;
        const auto transformer = ValueTransformer::transformer(attribute.transformerName);
        if (!transformer)
            return {};
        // Empty bytes are how a transformer reports that it had nothing to encode; the attribute
        // is then left out of the dictionary.
        const QByteArray data = transformer->forward(value);
        return data.isEmpty() ? QVariant() : QVariant(data);
    }
    default:
        return value;
    }
}

void insertReference(QVariantMap &references, const ManagedObject *object)
{
    const QString buid = object->value(K::buid).toString();
    // A record without identity is left out, since the receiver would refuse a reference that is
    // not UUID-shaped.
    if (!buid.isEmpty())
        references.insert(buid, object->entity()->name());
}

QVariantMap referencesOf(const QList<ManagedObject *> &objects)
{
    // The map is sorted and holds an identity once, so the same members in another order give an
    // equal map. applyToMany depends on this for its comparison.
    QVariantMap references;
    for (const ManagedObject *object : objects)
        insertReference(references, object);
    return references;
}

// A received reference, checked: a UUID-shaped identity and a concrete entity that the
// relationship may hold.
struct Reference
{
    QString buid;
    // Points at the model's description and is not owned here. checkedReference sets it before
    // handing out a Reference, so resolveReference uses it without a null test.
    const EntityDescription *entity = nullptr;
};

std::optional<Reference> checkedReference(const ManagedObjectModel *model, const RelationshipDescription &relationship,
                                          const QString &buid, const QVariant &entityName)
{
    if (!ModelObject::isBuidShaped(buid) || entityName.metaType().id() != QMetaType::QString)
        return std::nullopt;
    const EntityDescription *entity = model->entity(entityName.toString());
    // The name is received text and may match nothing. An abstract entity cannot be made into a
    // record, and one that does not descend from the destination entity has no place in the
    // relationship.
    if (!entity || entity->isAbstract() || !isKindOfEntity(entity, relationship.destinationEntity))
        return std::nullopt;
    return Reference{buid, entity};
}

// The record a reference names: found by identity among the relationship's possible targets
// (soft-deleted ones too), else made with only that identity. Revived in either case.
ManagedObject *resolveReference(ManagedObjectContext *context, const RelationshipDescription &relationship,
                                const Reference &reference)
{
    // Searches the relationship's whole destination entity, not only the entity named in the
    // reference. A record stored under a different sub-entity is therefore found and used, with
    // just a log line, and no second record gets the same identity.
    ManagedObject *target = ManagedObjectExtended::getItemWithName(relationship.destinationEntity, reference.buid, context);
    if (target && target->entity()->name() != reference.entity->name())
        qCDebug(lcModel) << "reference names" << reference.entity->name() << "for a record of"
                         << target->entity()->name();
    if (!target) {
        target = context->insertNewObject(reference.entity->name());
        if (!target) {
            qCWarning(lcModel) << "record for a reference could not be made:" << reference.entity->name();
            return nullptr;
        }
        // Set after insertion so that it replaces any identity the new record was given then.
        // Without it the next reference with this identity would not find the record and would
        // make another.
        target->setValue(K::buid, reference.buid);
    }
    // The attribute is looked up first because not every entity has one, and it is written only
    // when true, so a live record is not marked as changed.
    if (target->entity()->attribute(K::defunct) && target->value(K::defunct).toBool())
        target->setValue(K::defunct, false);
    return target;
}

// Makes the members match the received map in three steps: check every entry, remove members that
// are not named, then add those still lacking. The check changes nothing, so one bad entry among
// five leaves the relationship exactly as it was.
void applyToMany(ManagedObject *object, const RelationshipDescription &relationship, const QVariantMap &received)
{
    const ManagedObjectModel *model = object->entity()->model();
    // A list with a bad entry cannot be trusted to say which members stay: it is not applied.
    QList<Reference> references;
    for (auto it = received.cbegin(); it != received.cend(); ++it) {
        const auto reference = checkedReference(model, relationship, it.key(), it.value());
        if (!reference) {
            qCDebug(lcModel) << "skipped a reference list with a bad entry:" << relationship.name;
            return;
        }
        references.append(*reference);
    }
    const QList<ManagedObject *> current = object->toMany(relationship.name);
    // Compares identities and entity names together, and returns before any record is looked up or
    // changed.
    if (referencesOf(current) == received)
        return;

    QSet<QString> present;
    // With members A and B and a received map of B and C, A is removed, B is noted as present, and
    // C is resolved and added below. The loop runs over its own list, so removing from the
    // relationship does not disturb it.
    for (ManagedObject *member : current) {
        const QString buid = member->value(K::buid).toString();
        // The received keys have all passed the UUID check, so a member with an empty identity is
        // never among them and is removed.
        if (!received.contains(buid))
            object->removeObject(relationship.name, member);
        else
            present.insert(buid);
    }
    ManagedObjectContext *context = object->managedObjectContext();
    for (const Reference &reference : references) {
        if (present.contains(reference.buid))
            continue;
        // A record that could not be made is passed over, and the remaining references are still
        // added.
        if (ManagedObject *target = resolveReference(context, relationship, reference))
            object->addObject(relationship.name, target);
    }
}

void applyToOne(ManagedObject *object, const RelationshipDescription &relationship, const QVariantMap &received)
{
    // An empty map means "no target". The relationship is written only if it holds one, so
    // clearing it twice marks nothing.
    if (received.isEmpty()) {
        if (object->toOne(relationship.name))
            object->setToOne(relationship.name, nullptr);
        return;
    }
    if (received.size() != 1) {
        qCDebug(lcModel) << "skipped a to-one reference with" << received.size() << "entries in" << relationship.name;
        return;
    }
    const auto reference =
        checkedReference(object->entity()->model(), relationship, received.firstKey(), received.first());
    if (!reference) {
        qCDebug(lcModel) << "skipped a bad reference in" << relationship.name;
        return;
    }
    // Identity alone decides here: when the current target already has it, a different entity name
    // in the reference changes nothing.
    const ManagedObject *current = object->toOne(relationship.name);
    if (current && current->value(K::buid).toString() == reference->buid)
        return;
    // If the target could not be made, the old one stays in place.
    if (ManagedObject *target = resolveReference(object->managedObjectContext(), relationship, *reference))
        object->setToOne(relationship.name, target);
}

} // namespace

// The first match decides, so the order matters: a general entity tested ahead of its own
// sub-entity would give that sub-entity the wrong list. Keep AdditionContextMO ahead of
// AdditionMO. Entities that match none of these have no synced names, so their dictionaries are
// empty and updates change nothing.
QStringList RecordDictionary::iCloudAttributeNames(const EntityDescription *entity)
{
    if (!entity)
        return {};
    if (isKindOfEntity(entity, TimeRecordMO::EntityName))
        return TimeRecordMO::iCloudAttributeNames();
    if (isKindOfEntity(entity, TimelineMO::EntityName))
        return TimelineMO::iCloudAttributeNames();
    if (isKindOfEntity(entity, ClientMO::EntityName))
        return ClientMO::iCloudAttributeNames();
    if (isKindOfEntity(entity, ReportMO::EntityName))
        return ReportMO::iCloudAttributeNames();
    if (isKindOfEntity(entity, AdditionContextMO::EntityName))
        return AdditionContextMO::iCloudAttributeNames();
    if (isKindOfEntity(entity, AdditionMO::EntityName))
        return AdditionMO::iCloudAttributeNames();
    return {};
}

QVariantMap RecordDictionary::dictForEntity(const ManagedObject *object)
{
    QVariantMap dict;
    if (!object || !object->entity())
        return dict;
    const EntityDescription *entity = object->entity();
    for (const QString &name : iCloudAttributeNames(entity)) {
        // A listed name that the entity has neither as attribute nor as relationship is passed
        // over silently.
        if (const AttributeDescription *attribute = entity->attribute(name)) {
            const QVariant value = dictionaryValue(object, *attribute);
            if (value.isValid())
                dict.insert(name, value);
        } else if (const RelationshipDescription *relationship = entity->relationship(name)) {
            if (relationship->isToMany()) {
                // Inserted even when empty, because an empty map is what tells the receiver to
                // remove its last members.
                dict.insert(name, referencesOf(object->toMany(name)));
            } else if (const ManagedObject *target = object->toOne(name)) {
                QVariantMap reference;
                insertReference(reference, target);
                if (!reference.isEmpty())
                    dict.insert(name, reference);
            }
        }
    }
    return dict;
}

bool RecordDictionary::updateWithDict(ManagedObject *object, const QVariantMap &dict)
{
    // A context is required because references are searched for and inserted there. Without one
    // nothing is applied.
    if (!object || !object->entity() || !object->managedObjectContext())
        return true;
    // What another device sends is not an edit of the user's here.
    const UndoManager::Scope aside(object->managedObjectContext(), UndoManager::Scope::Kind::Aside);
    const EntityDescription *entity = object->entity();
    const QStringList synced = iCloudAttributeNames(entity);
    for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
        const QString &key = it.key();
        // The identity is the record's own; a dictionary never moves it. Keys that are not
        // synced are not the sender's to change.
        if (key == K::buid || !synced.contains(key))
            continue;
        if (const AttributeDescription *attribute = entity->attribute(key)) {
            // An empty optional is a refusal and affects this key alone; the loop goes on with the
            // others.
            const std::optional<QVariant> value = attributeValue(*attribute, it.value());
            if (!value) {
                qCDebug(lcModel) << "skipped a bad value for" << key << "of" << entity->name();
                continue;
            }
            // Comparing first keeps a repeated dictionary from marking the record as changed.
            if (!sameValue(object->value(key), *value))
                object->setValue(key, *value);
        } else if (const RelationshipDescription *relationship = entity->relationship(key)) {
            // Without this test toMap() would turn a value of another type into an empty map, and
            // that would read as an order to clear the relationship.
            if (it.value().metaType().id() != QMetaType::QVariantMap) {
                qCDebug(lcModel) << "skipped a relationship value that is no dictionary:" << key;
                continue;
            }
            if (relationship->isToMany())
                applyToMany(object, *relationship, it.value().toMap());
            else
                applyToOne(object, *relationship, it.value().toMap());
        }
    }
    // The result is true on every path, so callers cannot learn from it that values were skipped;
    // the debug log tells them.
    return true;
}
