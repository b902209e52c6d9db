#include "model/ClientMO.h"

#include "model/TimelineMO.h"

namespace K = ModelKeys;

ClientMO::ClientMO() = default;

QStringList ClientMO::iCloudAttributeNames()
{
    return {K::buid, K::defunct};
}

void ClientMO::setTitle(const QString &title)
{
    setValueIfChanged(K::title, title);
}

void ClientMO::setTitleSub(const QString &text)
{
    setOptionalString(K::titleSub, text);
}

void ClientMO::setIcon(const QImage &image)
{
    setValue(K::icon, image.isNull() ? QVariant() : QVariant::fromValue(image));
}

void ClientMO::setAddressbookIdentifier(const QString &identifier)
{
    setOptionalString(K::addressbookIdentifier, identifier);
}

void ClientMO::setVCardData(const QByteArray &data)
{
    setValueIfChanged(K::vCardData, data.isEmpty() ? QVariant() : QVariant(data));
}

void ClientMO::setClientID(const QString &number)
{
    setOptionalString(K::clientID, number);
}

QList<TimelineMO *> ClientMO::timelines() const
{
    QList<TimelineMO *> result;
    for (ManagedObject *object : toMany(K::timelines)) {
        if (auto typed = qobject_cast<TimelineMO *>(object))
            result.append(typed);
    }
    return result;
}

void ClientMO::awakeFromInsert()
{
    assignNewBuid();
}
