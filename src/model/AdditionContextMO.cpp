/*
 * Keeps a context's title, note and favourite flag under model keys and derives its duration from
 * the linked work-times. The menu leads to removeItem, which clears the flag and then posts the
 * model notification, so the record and its links survive. Generic readers reach the derived
 * values by key through computedValue.
 */
#include "model/AdditionContextMO.h"

#include "model/TimeRecordMO.h"
#include "platform/NotificationCenter.h"
#include "store/ModelNotifications.h"

namespace K = ModelKeys;

QStringList AdditionContextMO::iCloudAttributeNames()
{
    return {K::buid, K::defunct, K::favorite, K::title, K::note};
}

AdditionContextMO::AdditionContextMO() = default;

void AdditionContextMO::setTitle(const QString &title)
{
    setValueIfChanged(K::title, title);
}

void AdditionContextMO::setNote(const QString &note)
{
    setOptionalString(K::note, note);
}

void AdditionContextMO::setFavorite(bool favorite)
{
    setValueIfChanged(K::favorite, favorite);
}

double AdditionContextMO::cDuration() const
{
    double seconds = 0;
    // Defunct records can still be linked: 60 s live plus 30 s defunct gives 60.
    for (const TimeRecordMO *record : timeRecords()) {
        if (!record->defunct())
            seconds += record->cDuration();
    }
    return seconds;
}

QStringList AdditionContextMO::menuItemsForAddition() const
{
    if (!favorite())
        return {};
    return {tr("Complete Context")};
}

bool AdditionContextMO::additionMenuActionForTag(int tag)
{
    if (tag == 1)
        removeItem();
    return false;
}

bool AdditionContextMO::removeItem()
{
    setFavorite(false);
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
    return true;
}

std::optional<QVariant> AdditionContextMO::computedValue(const QString &key) const
{
    if (key == QLatin1String("cDuration"))
        return QVariant(cDuration());
    // Rows and search read the same text, so both keys answer the title.
    if (key == QLatin1String("listTitle") || key == QLatin1String("searchString"))
        return QVariant(title());
    return AdditionMO::computedValue(key);
}
