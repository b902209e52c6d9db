#include "platform/objectstore/StorageValue.h"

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
    if (classA != classB)
        return classA < classB ? -1 : 1;
    switch (classA) {
    case 0:
        return 0;
    case 1: {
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

} // namespace StorageValue
