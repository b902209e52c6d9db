/*
 * Reads and writes one extension's settings as an XML property list and filters what comes in.
 * Reading goes from a size check through the parser into checkedDictionary(), which looks each key
 * up in a table of expected types, leaves out a value of the wrong type and then settles the file
 * mode and the identity. Writing hands the serialized dictionary to an atomic write and filters
 * nothing. No state is kept between calls: the type table is built once and only read afterwards.
 */
#include "extensions/editor/ExtensionFile.h"

#include "extensions/Extension.h"
#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

namespace {

// What the value of a known key is tested for. Data marks a key whose value is not copied at all,
// whatever its type.
enum class KeyType { String, Boolean, Integer, Tokens, Data };

// The keys of every kind this program ships, with the type each must have. Keys of a kind not
// listed here pass through; that kind checks them when it reads its dictionary.
const QHash<QString, KeyType> &keyTypes()
{
    // Keys are matched exactly, capitals included. A setting added to a shipped kind needs its
    // line here, or its value is taken from a file without a type check.
    static const QHash<QString, KeyType> types {
        { QStringLiteral("ExtensionClass"), KeyType::String },
        { QStringLiteral("ExtensionTitle"), KeyType::String },
        { QStringLiteral("internalUUID"), KeyType::String },
        { QStringLiteral("LifeReporting"), KeyType::Boolean },
        { QStringLiteral("FlagAsBilled"), KeyType::Boolean },
        { QStringLiteral("ShowInExportMenu"), KeyType::Boolean },
        // CSV
        { QStringLiteral("FilePath"), KeyType::Tokens },
        { QStringLiteral("Content"), KeyType::Tokens },
        { QStringLiteral("FileTags"), KeyType::Tokens },
        { QStringLiteral("Header"), KeyType::Boolean },
        { QStringLiteral("FileEncoding"), KeyType::Integer },
        { QStringLiteral("FileMode"), KeyType::Integer },
        { QStringLiteral("PathData"), KeyType::Data },
        // web service and script
        { QStringLiteral("ServerURL"), KeyType::Tokens },
        { QStringLiteral("Parameter"), KeyType::Tokens },
        { QStringLiteral("RequestMethode"), KeyType::Integer },
        { QStringLiteral("RequestOnStart"), KeyType::Boolean },
        { QStringLiteral("RequestOnUpdate"), KeyType::Boolean },
        { QStringLiteral("ScriptName"), KeyType::String },
        // calendar
        { QStringLiteral("Calendar"), KeyType::Tokens },
        { QStringLiteral("Title"), KeyType::Tokens },
        { QStringLiteral("Notes"), KeyType::Tokens },
        { QStringLiteral("Location"), KeyType::Tokens },
        { QStringLiteral("URL"), KeyType::Tokens },
        { QStringLiteral("RecogniseEventChanges"), KeyType::Boolean },
    };
    return types;
}

// Takes the signed and unsigned 32-bit and 64-bit types. A boolean or a floating-point number is
// refused, even 1.0.
bool isInteger(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong
        || type == QMetaType::UInt;
}

// A token array keeps its texts and its token dictionaries (whose values must be property-list
// values already); anything else in it is dropped.
QVariantList checkedTokens(const QVariantList &elements)
{
    // Only the outer type of an element is tested. A list of "a", 5 and a dictionary comes out as
    // "a" and the dictionary, in that order.
    QVariantList tokens;
    for (const QVariant &element : elements) {
        if (element.typeId() == QMetaType::QString || element.typeId() == QMetaType::QVariantMap)
            tokens.append(element);
    }
    return tokens;
}

Error fileError(const QString &description)
{
    return Error::make(ErrorDomain::File, 0, description);
}

} // namespace

Result<void> ExtensionFile::write(const QString &path, const QVariantMap &dictionary)
{
    // The dictionary is serialized before the path is touched, so one that cannot become XML
    // leaves an existing file as it was.
    const Result<QByteArray> data = PropertyList::toXml(dictionary);
    if (!data)
        return data.error();
    return AtomicFile::write(path, data.value(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

Result<QVariantMap> ExtensionFile::read(const QString &path, const QStringList &existingUUIDs)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return fileError(tr("The file \"%1\" could not be opened.").arg(name));
    if (file.size() > MaximumFileBytes)
        return fileError(tr("The file \"%1\" is too large for extension settings.").arg(name));
    // The read has its own bound, so a file that grows after the size check costs at most 4 MiB
    // and one byte of memory.
    const Result<QVariant> root = PropertyList::fromData(file.read(MaximumFileBytes + 1));
    if (!root || root.value().typeId() != QMetaType::QVariantMap)
        return fileError(tr("The file \"%1\" does not hold extension settings.").arg(name));
    const QVariantMap dictionary = checkedDictionary(root.value().toMap(), existingUUIDs);
    // Asked of the checked dictionary, not the parsed one, so an entry dropped by the check counts
    // as absent here too.
    if (!dictionary.contains(Extension::ExtensionClassKey))
        return fileError(tr("The file \"%1\" names no known kind of extension.").arg(name));
    return dictionary;
}

QVariantMap ExtensionFile::checkedDictionary(const QVariantMap &dictionary, const QStringList &existingUUIDs)
{
    QVariantMap checked;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const auto type = keyTypes().constFind(it.key());
        if (type == keyTypes().cend()) {
            checked.insert(it.key(), it.value());
            continue;
        }
        const QVariant &value = it.value();
        switch (*type) {
        case KeyType::String:
            if (value.typeId() == QMetaType::QString)
                checked.insert(it.key(), value);
            break;
        case KeyType::Boolean:
            if (value.typeId() == QMetaType::Bool)
                checked.insert(it.key(), value);
            break;
        case KeyType::Integer:
            // Each accepted integer type is stored as a signed 64-bit number, so later readers
            // meet one type only.
            if (isInteger(value))
                checked.insert(it.key(), value.toLongLong());
            break;
        case KeyType::Tokens:
            if (value.typeId() == QMetaType::QVariantList)
                checked.insert(it.key(), checkedTokens(value.toList()));
            break;
        // The folder data is left behind, but its presence still counts below, where the unchecked
        // dictionary is asked for it.
        case KeyType::Data:
            break;
        }
    }
    // A folder named by someone else's file is not the user's choice: the user picks one.
    if (dictionary.contains(QStringLiteral("PathData"))
        || checked.value(QStringLiteral("FileMode")).toLongLong() == 1) {
        // Overwrites the mode copied above. A mode of 1 becomes 0, and so does a mode of 2 when
        // PathData came along; a 2 without PathData stays. A file with neither key gets no mode
        // entry, since a missing one reads as 0.
        checked.insert(QStringLiteral("FileMode"), qint64(0));
    }
    // A missing identity and one of the wrong type both read as empty here and get a new one. The
    // comparison with the list minds capitals, and new identities are written in capitals without
    // braces.
    const QString uuid = checked.value(Extension::InternalUUIDKey).toString();
    if (uuid.isEmpty() || existingUUIDs.contains(uuid))
        checked.insert(Extension::InternalUUIDKey, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    return checked;
}

QString ExtensionFile::proposedFileName(const QString &title)
{
    // "Q1/Q2" becomes "Q1-Q2.vorloext". A title of blanks is empty after trimming and, like "."
    // and "..", gives way to the translated word "Extension".
    QString name = title.trimmed();
    name.replace(u'/', u'-');
    name.replace(QChar(u'\0'), u'-');
    if (name.isEmpty() || name == u"." || name == u"..")
        name = tr("Extension");
    return name + u'.' + FileExtension;
}
