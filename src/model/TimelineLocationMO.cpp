#include "model/TimelineLocationMO.h"

#include "model/TimelineMO.h"

namespace K = ModelKeys;

TimelineLocationMO::TimelineLocationMO() = default;

void TimelineLocationMO::setLatitude(double degrees)
{
    setValueIfChanged(K::latitude, degrees);
}

void TimelineLocationMO::setLongitude(double degrees)
{
    setValueIfChanged(K::longitude, degrees);
}

void TimelineLocationMO::setRadius(double metres)
{
    setValueIfChanged(K::radius, metres);
}

void TimelineLocationMO::setTitle(const QString &title)
{
    setOptionalString(K::title, title);
}

void TimelineLocationMO::setUserTitle(const QString &title)
{
    setOptionalString(K::userTitle, title);
}

void TimelineLocationMO::setLocationDict(const QVariantMap &address)
{
    setValueIfChanged(K::locationDict, address.isEmpty() ? QVariant() : QVariant(address));
}

void TimelineLocationMO::setInsideLocation(int inside)
{
    setValueIfChanged(K::insideLocation, inside);
}

void TimelineLocationMO::setCurrentTimeline(const QString &timelineBuid)
{
    setOptionalString(K::currentTimeline, timelineBuid);
}

QList<TimelineMO *> TimelineLocationMO::timelines() const
{
    QList<TimelineMO *> result;
    for (ManagedObject *object : toMany(K::timelines)) {
        if (auto typed = qobject_cast<TimelineMO *>(object))
            result.append(typed);
    }
    return result;
}

void TimelineLocationMO::awakeFromInsert()
{
    assignNewBuid();
}
