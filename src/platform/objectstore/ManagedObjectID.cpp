/*
 * Converts object IDs to text and back, giving an empty string for a null ID and a null ID for
 * text that does not parse.
 */
#include "platform/objectstore/ManagedObjectID.h"

#include <QUrl>

QString ManagedObjectID::uriRepresentation() const
{
    if (isNull())
        return {};
    return u"x-vorlo://" % m_storeUUID % u'/' % m_entityName % u"/p" % QString::number(m_pk);
}

ManagedObjectID ManagedObjectID::fromURIRepresentation(const QString &text)
{
    static const QString scheme = QStringLiteral("x-vorlo://");
    if (!text.startsWith(scheme))
        return {};
    const QStringList parts = text.mid(scheme.size()).split(u'/');
    if (parts.size() != 3 || parts.at(0).isEmpty() || parts.at(1).isEmpty() || !parts.at(2).startsWith(u'p'))
        return {};
    bool ok = false;
    const qint64 pk = parts.at(2).mid(1).toLongLong(&ok);
    // "p12" gives 12; zero and negative keys are refused because isNull() counts them as null.
    if (!ok || pk <= 0)
        return {};
    return ManagedObjectID(parts.at(0), parts.at(1), pk);
}
