#pragma once

#include <QByteArray>
#include <QVariant>

// The stored form of dictionaries and lists: CBOR, with tags of our own for the values CBOR
// has no type for (time zones). Dates keep their instant to the millisecond.
namespace ModelCbor {
inline constexpr quint64 TimeZoneTag = 39001; // an IANA zone identifier
inline constexpr quint64 ColorTag = 39002;    // the colour text

QByteArray encode(const QVariant &value);
// Invalid for data that is not CBOR.
QVariant decode(const QByteArray &data);
} // namespace ModelCbor
