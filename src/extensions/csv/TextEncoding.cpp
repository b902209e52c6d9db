/*
 * Converts between the bytes of a text file and a QString, with each encoding known by its stored
 * number. One function maps the numbers to Qt's converters, and the check for known numbers,
 * encoding and decoding all rest on it, so a number added there must also fit the byte-order mark
 * and character limit rules. Reading tries the strongest evidence first: a mark, then zero bytes,
 * then valid UTF-8, then ISO Latin 1. Writing expects the text to have been checked against the
 * encoding beforehand.
 */
#include "extensions/csv/TextEncoding.h"

#include <QCoreApplication>
#include <QStringConverter>

#include <algorithm>
#include <optional>

namespace {

const QByteArray Utf8Mark("\xef\xbb\xbf", 3);
const QByteArray Utf16BigEndianMark("\xfe\xff", 2);
const QByteArray Utf16LittleEndianMark("\xff\xfe", 2);

// ASCII shares the Latin-1 converter, which does not enforce the 7-bit limit; canEncode() does
// that. The empty result for other numbers is also what isKnown() tests.
std::optional<QStringConverter::Encoding> converter(qint64 encoding)
{
    switch (encoding) {
    case TextEncoding::ASCII:
    case TextEncoding::ISOLatin1:
        return QStringConverter::Latin1;
    case TextEncoding::UTF8:
        return QStringConverter::Utf8;
    case TextEncoding::Unicode:
    case TextEncoding::UTF16BigEndian:
        return QStringConverter::Utf16BE;
    case TextEncoding::UTF16LittleEndian:
        return QStringConverter::Utf16LE;
    default:
        return std::nullopt;
    }
}

bool isUtf16(qint64 encoding)
{
    return encoding == TextEncoding::Unicode || encoding == TextEncoding::UTF16BigEndian
        || encoding == TextEncoding::UTF16LittleEndian;
}

bool isEightBit(qint64 encoding)
{
    return encoding == TextEncoding::ASCII || encoding == TextEncoding::ISOLatin1 || encoding == TextEncoding::UTF8;
}

QByteArray markOf(qint64 encoding)
{
    switch (encoding) {
    case TextEncoding::UTF8:
        return Utf8Mark;
    case TextEncoding::Unicode:
    case TextEncoding::UTF16BigEndian:
        return Utf16BigEndianMark;
    case TextEncoding::UTF16LittleEndian:
        return Utf16LittleEndianMark;
    default:
        return {};
    }
}

// The text of `bytes` in the encoding, or nothing when they are not valid in it.
std::optional<QString> strictly(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of being held
    // back for a next call.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

Error notText()
{
    return Error::make(
        ErrorDomain::Format, 1, QCoreApplication::translate("TextEncoding", "The file is not a text file."));
}

} // namespace

namespace TextEncoding {

bool isKnown(qint64 encoding)
{
    return converter(encoding).has_value();
}

bool marksNewFile(qint64 encoding)
{
    return isUtf16(encoding);
}

bool canEncode(const QString &text, qint64 encoding)
{
    if (!isKnown(encoding))
        return false;
    // 0 means no limit, for UTF-8 and UTF-16. "é" is 0xE9, below 0x100 but not below 0x80, so it
    // fits ISO Latin 1 and not ASCII; "€" is 0x20AC and fits neither.
    const char16_t limit = encoding == ASCII ? 0x80 : encoding == ISOLatin1 ? 0x100 : 0;
    if (limit == 0)
        return true;
    return std::all_of(text.cbegin(), text.cend(), [limit](QChar c) { return c.unicode() < limit; });
}

QByteArray encode(const QString &text, qint64 encoding, bool byteOrderMark)
{
    const std::optional<QStringConverter::Encoding> target = converter(encoding);
    if (!target)
        return {};
    QStringEncoder encoder(*target, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    // The encoder writes no mark by itself without its own flag, so this is the only one. For
    // ASCII and ISO Latin 1 markOf() is empty and nothing is added.
    if (byteOrderMark)
        bytes.prepend(markOf(encoding));
    return bytes;
}

Result<Decoded> decode(const QByteArray &bytes, qint64 preferred)
{
    // Keeps the results below from carrying an unknown number, which encode() would turn into
    // empty bytes.
    if (!isKnown(preferred))
        preferred = UTF8;
    // A mark settles the encoding: when the bytes after it are invalid, the result is an error and
    // no other encoding is tried.
    const auto marked = [&bytes](const QByteArray &mark, qint64 encoding) -> Result<Decoded> {
        const std::optional<QString> text = strictly(QByteArrayView(bytes).sliced(mark.size()), *converter(encoding));
        if (!text)
            return notText();
        return Decoded { encoding, true, *text };
    };
    if (bytes.startsWith(Utf8Mark))
        return marked(Utf8Mark, UTF8);
    if (bytes.startsWith(Utf16LittleEndianMark))
        return marked(Utf16LittleEndianMark, UTF16LittleEndian);
    if (bytes.startsWith(Utf16BigEndianMark))
        return marked(Utf16BigEndianMark, UTF16BigEndian);
    if (bytes.isEmpty())
        return Decoded { preferred, false, QString() };

    if (bytes.contains('\0')) {
        // UTF-16 of mostly Latin text has its zero bytes on one side of each pair.
        qsizetype evenZeros = 0;
        qsizetype oddZeros = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes.at(i) == '\0')
                ++(i % 2 == 0 ? evenZeros : oddZeros);
        }
        // "Hi" in little-endian order is 48 00 69 00: two zeros at odd positions and none at even
        // ones. An odd byte count or equal zero counts give no answer and end in the error below.
        if (bytes.size() % 2 == 0 && evenZeros != oddZeros) {
            const qint64 found = oddZeros > evenZeros ? UTF16LittleEndian : UTF16BigEndian;
            const std::optional<QString> text = strictly(bytes, *converter(found));
            if (text && !text->contains(QChar(0))) {
                // Unicode and UTF16BigEndian use the same converter, so a file that matches keeps
                // the preferred number instead of changing to the other.
                const bool samePreferred = isUtf16(preferred) && converter(preferred) == converter(found);
                return Decoded { samePreferred ? preferred : found, false, *text };
            }
        }
        // No 8-bit text holds zero bytes.
        return notText();
    }
    // Must come before ISO Latin 1, which would accept these bytes too. Pure ASCII bytes are the
    // same in the three 8-bit encodings, so the preferred one is kept; with a UTF-16 preference
    // they are reported as UTF-8.
    if (const std::optional<QString> text = strictly(bytes, QStringConverter::Utf8)) {
        const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
        return Decoded { ascii && isEightBit(preferred) ? preferred : UTF8, false, *text };
    }
    // Every byte sequence is ISO Latin 1.
    return Decoded { ISOLatin1, false, QString::fromLatin1(bytes) };
}

} // namespace TextEncoding
