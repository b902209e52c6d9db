#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QVariant>

// Property lists to and from QVariant: dictionary (QVariantMap), array (QVariantList), string,
// integer (qint64), real (double), boolean, date (QDateTime, UTC) and data (QByteArray).
namespace PropertyList {

// Reads an XML or binary property list.
Result<QVariant> fromData(const QByteArray &data);
// Writes an XML property list. A value of a type the format cannot hold is an error.
Result<QByteArray> toXml(const QVariant &value);
Result<QByteArray> toBinary(const QVariant &value);

} // namespace PropertyList
