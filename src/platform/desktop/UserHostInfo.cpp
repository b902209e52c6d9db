/*
 * Cuts the full name out of a GECOS field: "Ada Example,Room 5" gives "Ada Example", ",Room 5"
 * none.
 */
#include "platform/desktop/UserHostInfo.h"

std::optional<QString> UserHostInfo::fullNameFromGecos(const QByteArray &gecos)
{
    const qsizetype comma = gecos.indexOf(',');
    const QString name = QString::fromUtf8(comma < 0 ? gecos : gecos.left(comma)).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}
