#include "model/LocationMO.h"

#include "model/AdditionLocationMO.h"

namespace K = ModelKeys;

LocationMO::LocationMO() = default;

std::optional<double> LocationMO::radius() const
{
    const QVariant stored = value(K::radius);
    if (!stored.isValid())
        return std::nullopt;
    return stored.toDouble();
}

void LocationMO::setLatitude(double degrees)
{
    setValueIfChanged(K::latitude, degrees);
}

void LocationMO::setLongitude(double degrees)
{
    setValueIfChanged(K::longitude, degrees);
}

void LocationMO::setRadius(double metres)
{
    setValueIfChanged(K::radius, metres);
}

void LocationMO::setTitle(const QString &title)
{
    setOptionalString(K::title, title);
}

void LocationMO::setUserTitle(const QString &title)
{
    setOptionalString(K::userTitle, title);
}

void LocationMO::setLocationDict(const QVariantMap &address)
{
    setValueIfChanged(K::locationDict, address.isEmpty() ? QVariant() : QVariant(address));
}

QList<AdditionLocationMO *> LocationMO::additions() const
{
    QList<AdditionLocationMO *> result;
    for (ManagedObject *object : toMany(K::additions)) {
        if (auto typed = qobject_cast<AdditionLocationMO *>(object))
            result.append(typed);
    }
    return result;
}

void LocationMO::awakeFromInsert()
{
    assignNewBuid();
}
