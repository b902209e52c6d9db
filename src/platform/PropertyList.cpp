/*
 * Converts between libplist's node trees and QVariant, with one recursive walk for each direction.
 * Reading checks a binary list's raw bytes first, lets libplist build the tree, then copies it
 * into variants and frees it; writing builds an owned tree, has libplist serialise it and copies
 * the buffer. Errors come back as Result values, and a failure anywhere in a tree drops the whole
 * conversion. The XML paths hold the C number notation on their thread while libplist runs.
 */
#include "platform/PropertyList.h"

#include "platform/NumericLocale.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Property-list dates count seconds from 2001-01-01 00:00 UTC.
constexpr qint64 kReferenceDateOffset = 978307200;
// The outermost value is at depth 0, so a value at depth 256 still passes and one at 257 is
// refused. Both walks and the check of binary lists use this limit.
constexpr int kMaxDepth = 256;

// plist_free releases a node with all its descendants, so a PlistPtr may own only a node that has
// no parent; one handed to a container must be released first.
struct PlistDeleter {
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The domain, code and description are the same for each failure here; only the reason, which is
// not translated, tells them apart.
Error formatError(const QString &message)
{
    return Error::make(ErrorDomain::Format, 1,
        QCoreApplication::translate("PropertyList", "The property list could not be read."), message);
}

// Takes over a malloc'ed string from libplist and frees it after copying. A null pointer gives a
// null QString.
QString takeString(char *text)
{
    const QString result = QString::fromUtf8(text);
    std::free(text);
    return result;
}

// Copies a node and its descendants into a variant that owns its data, so nothing in the result
// refers to the tree. The nodes reached through a container still belong to it and are not freed
// here.
Result<QVariant> toVariant(plist_t node, int depth)
{
    if (depth > kMaxDepth)
        return formatError(QStringLiteral("nested too deeply"));
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // A null value marks the end of the dictionary. The key is freed even then; free
            // accepts null.
            if (!value) {
                std::free(key);
                break;
            }
            const QString name = takeString(key);
            auto converted = toVariant(value, depth + 1);
            if (!converted) {
                // The iterator has no owner object, so this early return has to free it as the
                // normal end does. The key has already been freed by takeString.
                std::free(it);
                return converted.error();
            }
            map.insert(name, converted.value());
        }
        std::free(it);
        return QVariant(map);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(int(count));
        for (uint32_t i = 0; i < count; ++i) {
            auto converted = toVariant(plist_array_get_item(node, i), depth + 1);
            if (!converted)
                return converted.error();
            list.append(converted.value());
        }
        return QVariant(list);
    }
    case PLIST_STRING: {
        char *text = nullptr;
        plist_get_string_val(node, &text);
        return QVariant(takeString(text));
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Integers are kept as 64-bit two's complement, as the format's writers store negatives.
        return QVariant(qint64(value));
    }
    // A UID becomes a plain integer, and toNode would write it back as an integer, not as a UID.
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_DATA: {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // The length is passed explicitly because data may contain zero bytes; the array copies
        // them before the buffer is freed.
        QByteArray data(bytes, qsizetype(length));
        std::free(bytes);
        return QVariant(data);
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t micro = 0;
        plist_get_date_val(node, &seconds, &micro);
        // The offset moves the 2001 epoch to Qt's 1970 one, and microseconds are cut to
        // milliseconds: 86400 s and 250000 µs give (86400 + 978307200) * 1000 + 250 =
        // 978393600250.
        const qint64 ms = (qint64(seconds) + kReferenceDateOffset) * 1000 + micro / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
    }
    default:
        return formatError(QStringLiteral("unsupported node type"));
    }
}

// Builds a tree owned by the returned pointer. Each container stays in a PlistPtr while it is
// filled, so an error in a child frees what was built so far.
Result<PlistPtr> toNode(const QVariant &value, int depth)
{
    if (depth > kMaxDepth)
        return formatError(QStringLiteral("nested too deeply"));
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        PlistPtr dict(plist_new_dict());
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // The format has no null, so an entry without a value is left out. In a list, where
            // dropping an item would shift the others, a null reaches the default case and is an
            // error.
            if (!it.value().isValid() || it.value().typeId() == QMetaType::Nullptr)
                continue;
            auto child = toNode(it.value(), depth + 1);
            if (!child)
                return child.error();
            // The dictionary takes ownership of the child, hence release(); keeping it in the
            // PlistPtr as well would free it twice.
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), child.value().release());
        }
        return dict;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistPtr array(plist_new_array());
        const QVariantList list = value.toList();
        for (const QVariant &item : list) {
            auto child = toNode(item, depth + 1);
            if (!child)
                return child.error();
            plist_array_append_item(array.get(), child.value().release());
        }
        return array;
    }
    case QMetaType::QString:
    // A URL is stored as its text and so reads back as a string.
    case QMetaType::QUrl:
        return PlistPtr(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // A negative number goes through as its two's complement bits: -1 becomes
        // 18446744073709551615, which toVariant casts back to -1.
        return PlistPtr(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return PlistPtr(plist_new_uint(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double real = value.toDouble();
        if (!std::isfinite(real))
            return formatError(QStringLiteral("a real number that is not finite"));
        return PlistPtr(plist_new_real(real));
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return PlistPtr(plist_new_data(data.constData(), uint64_t(data.size())));
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return formatError(QStringLiteral("an invalid date"));
        const qint64 ms = date.toMSecsSinceEpoch() - kReferenceDateOffset * 1000;
        qint64 seconds = ms / 1000;
        qint64 rest = ms % 1000;
        // Division rounds toward zero, but the microseconds must not be negative. For -1500 ms it
        // gives -1 and -500, corrected to -2 s and 500 ms, the same instant.
        if (rest < 0) {
            rest += 1000;
            --seconds;
        }
        // plist_new_date takes 32-bit seconds from 2001, which reach from late 1932 to early 2069;
        // the check keeps the cast below from wrapping.
        if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
            return formatError(QStringLiteral("a date out of range"));
        return PlistPtr(plist_new_date(int32_t(seconds), int32_t(rest * 1000)));
    }
    default:
        return formatError(QStringLiteral("a value of type %1").arg(QString::fromLatin1(value.typeName())));
    }
}

// The nesting depth of a binary property list, checked on its raw bytes before libplist, whose
// parser recurses once per level and so overflows the stack on a deep enough file. Answers an
// error text for a list nested deeper than `maximumDepth`, one that refers to itself, or one
// whose tables point outside the data; nothing when the list is fit to parse.
std::optional<QString> binaryListProblem(const QByteArray &data, int maximumDepth)
{
    // A binary list is an 8-byte header, the objects, a table of their offsets and a 32-byte
    // trailer that describes the table.
    constexpr qsizetype headerSize = 8;
    constexpr qsizetype trailerSize = 32;
    if (data.size() < headerSize + trailerSize)
        return QStringLiteral("truncated binary list");
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype size = data.size();
    // Reads a big-endian number of 1 to 8 bytes. It checks no bounds, so callers must have made
    // sure that the range lies inside the data.
    auto readUnsigned = [bytes](qsizetype at, int width) {
        quint64 value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | bytes[at + i];
        return value;
    };
    const unsigned char *trailer = bytes + size - trailerSize;
    // The trailer gives the byte widths of table offsets and object references, then the object
    // count, the index of the top object and the table's position.
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 count = readUnsigned(size - trailerSize + 8, 8);
    const quint64 top = readUnsigned(size - trailerSize + 16, 8);
    const quint64 tableOffset = readUnsigned(size - trailerSize + 24, 8);
    // The count is compared by division because multiplying it by the width could overflow. With
    // 100 bytes, the trailer starts at 68; a table at 60 with 2-byte offsets has room for (68 -
    // 60) / 2 = 4 objects.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count
        || tableOffset < quint64(headerSize) || tableOffset > quint64(size - trailerSize)
        || count > (quint64(size - trailerSize) - tableOffset) / quint64(offsetSize))
        return QStringLiteral("damaged binary list tables");

    auto objectOffset
        = [&](quint64 index) { return readUnsigned(qsizetype(tableOffset + index * offsetSize), offsetSize); };
    // The objects a container refers to: array and set members, dictionary keys and values.
    auto children = [&](quint64 index, std::vector<quint64> &out) -> bool {
        out.clear();
        const quint64 at = objectOffset(index);
        // Objects lie between the header and the offset table; an offset elsewhere would read
        // something that is not an object.
        if (at < quint64(headerSize) || at >= tableOffset)
            return false;
        const unsigned char marker = bytes[at];
        const int kind = marker >> 4;
        // The high four bits give the type: 0xA array, 0xC set, 0xD dictionary. Other objects
        // refer to nothing, so they succeed with an empty list.
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            return true;
        quint64 items = marker & 0xF;
        quint64 start = at + 1;
        // A low half of 0xF means that the count follows as an integer object, whose own low half
        // is the power of two of its width. The bytes DF 10 14 are a dictionary with a one-byte
        // count of 20, thus 40 references.
        if (items == 0xF) {
            if (start >= tableOffset || (bytes[start] >> 4) != 0x1)
                return false;
            const int width = 1 << (bytes[start] & 0xF);
            if (width > 8 || start + 1 + width > tableOffset)
                return false;
            items = readUnsigned(qsizetype(start + 1), width);
            start += 1 + width;
        }
        const quint64 refs = kind == 0xD ? items * 2 : items;
        // Testing `items` by itself catches a count so large that doubling it wrapped around.
        // `start` is at most `tableOffset` here, so the subtraction cannot wrap.
        if (items > tableOffset || refs > (tableOffset - start) / quint64(refSize))
            return false;
        out.reserve(size_t(refs));
        for (quint64 i = 0; i < refs; ++i) {
            const quint64 ref = readUnsigned(qsizetype(start + i * refSize), refSize);
            // References are held below `count` here, which lets the walk below index `depth`
            // without checking again.
            if (ref >= count)
                return false;
            out.push_back(ref);
        }
        return true;
    };

    // Depth first without recursion; each object's depth is found once.
    constexpr int unknown = -1;
    constexpr int onPath = -2;
    // A slot is unknown until its object is reached, onPath while its descendants are being
    // walked, and from then on the number of levels beneath it. The table check has bounded
    // `count` by the data's size, so this allocation is bounded too.
    std::vector<int> depth(size_t(count), unknown);
    // Stands in for the locals of a recursive call: an object on the current path, its references
    // and the position of the next one to visit.
    struct Frame {
        quint64 index;
        std::vector<quint64> children;
        size_t next = 0;
        int deepest = 0;
    };
    std::vector<Frame> path;
    path.push_back({ top, {} });
    if (!children(top, path.back().children))
        return QStringLiteral("damaged binary list object");
    depth[size_t(top)] = onPath;
    while (!path.empty()) {
        Frame &frame = path.back();
        if (frame.next < frame.children.size()) {
            const quint64 child = frame.children[frame.next++];
            // An object still on the path is an ancestor of this one, or this one itself, so
            // following the reference would never end.
            if (depth[size_t(child)] == onPath)
                return QStringLiteral("a binary list that contains itself");
            if (depth[size_t(child)] >= 0) {
                frame.deepest = std::max(frame.deepest, depth[size_t(child)] + 1);
                continue;
            }
            // The path holds the top object at depth 0, so its size is the depth the new child
            // would have: with 256 allowed, a path of 257 objects refuses it.
            if (int(path.size()) > maximumDepth)
                return QStringLiteral("nested too deeply");
            Frame next { child, {} };
            if (!children(child, next.children))
                return QStringLiteral("damaged binary list object");
            depth[size_t(child)] = onPath;
            // Growing the vector may move its elements, so `frame` must not be used after this.
            path.push_back(std::move(next));
            continue;
        }
        depth[size_t(frame.index)] = frame.deepest;
        // Copied out because pop_back destroys the object that `frame` refers to.
        const int finished = frame.deepest;
        path.pop_back();
        if (!path.empty())
            path.back().deepest = std::max(path.back().deepest, finished + 1);
    }
    return std::nullopt;
}

} // namespace

namespace PropertyList {

Result<QVariant> fromData(const QByteArray &data)
{
    // libplist takes 32-bit lengths while a QByteArray can be longer; the limit keeps the casts
    // below from cutting the size.
    if (data.isEmpty() || data.size() > std::numeric_limits<int32_t>::max())
        return formatError(QStringLiteral("empty or oversized data"));
    // libplist reads reals with strtod.
    const NumericLocale::FileNotationScope notation;
    plist_t root = nullptr;
    if (plist_is_binary(data.constData(), uint32_t(data.size()))) {
        if (const std::optional<QString> problem = binaryListProblem(data, kMaxDepth))
            return formatError(*problem);
        plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    } else
        plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    // `root` starts as null, so a parser that builds nothing is recognised here without looking at
    // its return value.
    if (!root)
        return formatError(QStringLiteral("not a property list"));
    PlistPtr owner(root);
    return toVariant(root, 0);
}

// Conversion comes first, so an unsupported value is reported before anything is written.
Result<QByteArray> toXml(const QVariant &value)
{
    auto node = toNode(value, 0);
    if (!node)
        return node.error();
    const NumericLocale::FileNotationScope notation;
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node.value().get(), &xml, &length);
    if (!xml)
        return formatError(QStringLiteral("the writer produced nothing"));
    // Copied before libplist's buffer is released by its matching free function.
    QByteArray result(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return result;
}

// Needs no number notation scope, unlike toXml: the binary form stores reals as raw floating-point
// bytes, not as text.
Result<QByteArray> toBinary(const QVariant &value)
{
    auto node = toNode(value, 0);
    if (!node)
        return node.error();
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node.value().get(), &bin, &length);
    if (!bin)
        return formatError(QStringLiteral("the writer produced nothing"));
    QByteArray result(bin, qsizetype(length));
    plist_to_bin_free(bin);
    return result;
}

} // namespace PropertyList
