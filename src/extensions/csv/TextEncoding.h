#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

// The text encodings of CSV files, named by the string-encoding numbers the settings store, and
// the one mapping of those numbers to bytes that every reader and writer of the files uses. A
// file is read as what it is (its byte-order mark, else what its bytes show) and written back
// the same way, so a file the program wrote always opens again.
namespace TextEncoding {

enum Number : qint64 {
    ASCII = 1,
    UTF8 = 4,
    ISOLatin1 = 5,
    // UTF-16, big-endian.
    Unicode = 10,
    UTF16BigEndian = 0x90000100,
    UTF16LittleEndian = 0x94000100,
};
// The number that stands for no encoding chosen.
constexpr qint64 None = 4294967295LL;

// Whether the number names an encoding of this list.
bool isKnown(qint64 encoding);
// Whether every character of `text` exists in the encoding; false for an unknown number.
bool canEncode(const QString &text, qint64 encoding);
// Whether a new file of the encoding starts with its byte-order mark: UTF-16 of either order,
// which spreadsheets and editors tell from 8-bit text only by the mark.
bool marksNewFile(qint64 encoding);
// The text's bytes, after the encoding's byte-order mark when `byteOrderMark` is set; empty
// for an unknown number. The caller checks canEncode() first.
QByteArray encode(const QString &text, qint64 encoding, bool byteOrderMark = false);

struct Decoded {
    qint64 encoding = UTF8;
    bool byteOrderMark = false;
    QString text;
};
// The text of a file's bytes. A byte-order mark names the encoding; without one, UTF-16 is told
// by its zero bytes, valid UTF-8 is UTF-8 and anything else ISO Latin 1. A file that suits
// `preferred` as well (an empty one, plain ASCII for an 8-bit encoding, UTF-16 of its byte
// order) is taken as `preferred`. Bytes that no text encoding holds are an error.
Result<Decoded> decode(const QByteArray &bytes, qint64 preferred = UTF8);

} // namespace TextEncoding
