/*
 * Turns the model's variant values into CBOR bytes and back. encode() and decode() each hand over
 * to a recursive converter that walks maps and lists and treats the leaves by type. Time zones and
 * colours travel as text under tags of their own, which both converters must agree on. Some types
 * change on the way: a hash returns as a map, a string list as a variant list, a float as a
 * double.
 */
#include "model/ModelCbor.h"

#include "model/ColorString.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QColor>
#include <QDateTime>
#include <QTimeZone>

namespace {

QCborValue toCbor(const QVariant &value)
{
    // QTimeZone has no constant in QMetaType's type enumeration, so it cannot be a case of the
    // switch below.
    if (value.metaType() == QMetaType::fromType<QTimeZone>())
        return QCborValue(QCborTag(ModelCbor::TimeZoneTag), QString::fromUtf8(value.value<QTimeZone>().id()));
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap: {
        QCborMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key(), toCbor(it.value()));
        return map;
    }
    case QMetaType::QVariantHash: {
        QCborMap map;
        const QVariantHash source = value.toHash();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key(), toCbor(it.value()));
        return map;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QCborArray array;
        for (const QVariant &item : value.toList())
            array.append(toCbor(item));
        return array;
    }
    case QMetaType::QDateTime:
        // The instant is kept but not its offset: 14:00 at +02:00 is written as 12:00 UTC.
        return QCborValue(value.toDateTime().toUTC());
    case QMetaType::QColor:
        return QCborValue(QCborTag(ModelCbor::ColorTag), ColorString::fromColor(value.value<QColor>()));
    case QMetaType::Float:
        return QCborValue(static_cast<double>(value.toFloat()));
    default:
        return QCborValue::fromVariant(value);
    }
}

QVariant fromCbor(const QCborValue &value)
{
    if (value.isMap()) {
        QVariantMap map;
        const QCborMap source = value.toMap();
        // Keys are read as text, the only kind toCbor() writes.
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key().toString(), fromCbor(it.value()));
        return map;
    }
    if (value.isArray()) {
        QVariantList list;
        for (const QCborValue &item : value.toArray())
            list.append(fromCbor(item));
        return list;
    }
    // Qt counts date-times as tagged values too, so a tag that is not one of ours must fall
    // through to the checks below.
    if (value.isTag()) {
        const quint64 tag = static_cast<quint64>(value.tag());
        if (tag == ModelCbor::TimeZoneTag)
            return QVariant::fromValue(QTimeZone(value.taggedValue().toString().toUtf8()));
        if (tag == ModelCbor::ColorTag)
            return QVariant::fromValue(ColorString::toColor(value.taggedValue().toString()));
    }
    if (value.isDateTime())
        return value.toDateTime().toUTC();
    // toVariant() would make a null into a valid variant holding nullptr; callers that test
    // isValid() need an invalid one.
    if (value.isNull() || value.isUndefined())
        return {};
    return value.toVariant();
}

} // namespace

namespace ModelCbor {

QByteArray encode(const QVariant &value)
{
    return toCbor(value).toCbor();
}

QVariant decode(const QByteArray &data)
{
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(data, &error);
    // Malformed or empty data gives an invalid variant, the same answer as an encoded null.
    if (error.error != QCborError::NoError)
        return {};
    return fromCbor(value);
}

} // namespace ModelCbor
