#include "platform/ZoneInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

bool looksLikeZoneName(const QByteArray &name)
{
    if (name.isEmpty() || name.size() > 128 || name.startsWith('/') || name.endsWith('/'))
        return false;
    for (const QByteArray &part : name.split('/')) {
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    }
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!plain && c != '/' && c != '_' && c != '-' && c != '+')
            return false;
    }
    return true;
}

} // namespace

QString ZoneInfo::folder()
{
    return QStringLiteral("/usr/share/zoneinfo");
}

bool ZoneInfo::isZoneName(const QByteArray &name)
{
    if (!looksLikeZoneName(name))
        return false;
    thread_local QHash<QByteArray, bool> known;
    const auto found = known.constFind(name);
    if (found != known.constEnd())
        return found.value();
    // Only a regular file (or a link to one) that starts as zone files do; a folder ("America")
    // or a table ("zone.tab") is no zone.
    const QString path = folder() + u'/' + QString::fromLatin1(name);
    QFile file(path);
    const bool isZone = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) && file.read(4) == "TZif";
    if (known.size() > 4096)
        known.clear();
    known.insert(name, isZone);
    return isZone;
}
