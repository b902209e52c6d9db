/*
 * Ranks and compares values held in memory by SQLite's rules, and walks a key path from an object
 * to the value the store would hold for it. compare() looks at the values only when both sides
 * have the same storage class. resolve() follows to-one relationships key by key, and ends at the
 * last key or at the first that leads no further.
 */
#include "platform/objectstore/StorageValue.h"

#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/StoreSchema.h"

namespace StorageValue {

namespace {
int storageClass(const QVariant &value)
{
    if (isNull(value))
        return 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return 1;
    case QMetaType::QByteArray:
        return 3;
    default:
        return 2;
    }
}

bool isInteger(const QVariant &value)
{
    const int type = value.typeId();
    return type != QMetaType::Double && type != QMetaType::Float;
}
} // namespace

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

int compare(const QVariant &a, const QVariant &b)
{
    const int classA = storageClass(a);
    const int classB = storageClass(b);
    // The class settles it before any value is read: the number 5 (class 1) sorts before the text
    // "1" (class 2).
    if (classA != classB)
        return classA < classB ? -1 : 1;
    switch (classA) {
    case 0:
        return 0;
    case 1: {
        // Integers are compared as integers because doubles blur them above 2^53: 9007199254740993
        // and 9007199254740992 would come out equal.
        if (isInteger(a) && isInteger(b)) {
            const qlonglong x = a.toLongLong();
            const qlonglong y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 2: {
        // SQLite's BINARY collation compares UTF-8 bytes, which orders by code point.
        const QByteArray x = a.toString().toUtf8();
        // QString's own order goes by UTF-16 units and would differ: U+1F600 starts with D83D,
        // below U+FFFD, but in UTF-8 it starts with F0, above EF.
        const QByteArray y = b.toString().toUtf8();
        const int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: {
        const int c = a.toByteArray().compare(b.toByteArray());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
}

Operand resolve(const ManagedObject *object, const QString &keyPath)
{
    Operand operand;
    const QStringList keys = keyPath.split(u'.');
    for (int i = 0; i < keys.size(); ++i) {
        const QString &key = keys.at(i);
        const bool last = i == keys.size() - 1;
        if (!object) {
            // A missing object on the way: every key after it is missing too. Its kind still
            // decides how constants convert, as in SQL; a NULL compares the same either way.
            operand.value = QVariant();
            return operand;
        }
        // `self` ends the walk wherever it stands; keys after it are not read.
        if (key == u"self") {
            operand.final = KeyPath::Final::Self;
            operand.value = object->objectID().pk();
            return operand;
        }
        const EntityDescription *entity = object->entity();
        if (const AttributeDescription *attribute = entity->attribute(key)) {
            operand.final = KeyPath::Final::Attribute;
            operand.type = attribute->type;
            operand.value = StoreSchema::storageForType(attribute->type, object->primitiveValue(key));
            return operand;
        }
        const RelationshipDescription *relationship = entity->relationship(key);
        if (!relationship)
            return operand; // a key of another sub-entity: missing here
        // A to-many ends the walk even with keys left; its objects go into `members` and `value`
        // stays invalid.
        if (relationship->isToMany()) {
            operand.final = KeyPath::Final::ToMany;
            operand.members = object->toMany(key);
            return operand;
        }
        ManagedObject *target = object->toOne(key);
        if (last) {
            // Set even without a target, so that the kind of the path is known although the value
            // is NULL.
            operand.final = KeyPath::Final::ToOne;
            operand.value = target ? QVariant(target->objectID().pk()) : QVariant();
            return operand;
        }
        // May be null; the check at the top of the loop then answers NULL for the keys that are
        // left.
        object = target;
    }
    return operand;
}

} // namespace StorageValue
