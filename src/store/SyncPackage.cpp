/*
 * Turns record file names into compact keys and back, accepting a name only if the key spells it
 * out again exactly.
 */
#include "store/SyncPackage.h"

#include <tuple>

namespace SyncPackage {

int entityIndexForExtension(const QString &extension)
{
    for (int i = 0; i < Entities.size(); ++i) {
        if (extension == extensionForEntity(i))
            return i;
    }
    return -1;
}

std::optional<FileName> FileName::fromRecord(const QString &buid, int entity)
{
    if (buid.size() != 36 || entity < 0 || entity >= Entities.size())
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(buid);
    if (uuid.isNull())
        return std::nullopt;
    // Capitals are tried first, then small letters. A buid of digits alone matches at once, so it
    // has one key; one that mixes cases matches neither and is refused.
    FileName name { uuid, quint8(entity), false };
    if (name.buid() == buid)
        return name;
    name.lowerCase = true;
    if (name.buid() == buid)
        return name;
    return std::nullopt;
}

std::optional<FileName> FileName::parse(const QString &fileName)
{
    const qsizetype dot = fileName.indexOf(u'.');
    if (dot != 36)
        return std::nullopt;
    return fromRecord(fileName.left(dot), entityIndexForExtension(fileName.mid(dot + 1)));
}

QString FileName::buid() const
{
    const QString text = uuid.toString(QUuid::WithoutBraces);
    return lowerCase ? text.toLower() : text.toUpper();
}

QString FileName::fileName() const
{
    return buid() + u'.' + extensionForEntity(entity);
}

bool operator<(const FileName &a, const FileName &b)
{
    // Compares the same three fields as operator==, so two names of which neither sorts first are
    // equal; sorted listings depend on that.
    if (a.uuid != b.uuid)
        return a.uuid < b.uuid;
    return std::tuple(a.entity, a.lowerCase) < std::tuple(b.entity, b.lowerCase);
}

} // namespace SyncPackage
