#include "additions/CalendarListItem.h"

#include "model/AdditionMO.h"
#include "model/TimeRecordMO.h"
#include "platform/calendar/CalendarStore.h"
#include "services/Formatting.h"

#include <QUuid>

namespace {

const QVariantMap &durationOptions()
{
    static const QVariantMap options { { QStringLiteral("CustomUnits"), 0 }, { QStringLiteral("Style"), 1 },
        { QStringLiteral("UnitsFormat"), QStringLiteral("wk:day:hr:min:sec") } };
    return options;
}

} // namespace

CalendarListItem::CalendarListItem(QObject *parent)
    : QObject(parent)
    , m_internalUUID(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

QString CalendarListItem::subText3() const
{
    const AdditionMO *counted = addition();
    if (!counted)
        return {};
    double seconds = 0;
    for (const TimeRecordMO *record : counted->timeRecords())
        if (!record->defunct())
            seconds += record->cDuration();
    return seconds == 0 ? QString() : Formatting::stringForDuration(seconds, durationOptions());
}

std::optional<CalendarInfo> CalendarListItem::storeCalendar(const QString &calendarIdentifier)
{
    CalendarStore *store = CalendarStore::shared();
    if (!store)
        return std::nullopt;
    return store->calendarWithIdentifier(calendarIdentifier);
}

void CalendarListItem::scheduleStoreCommit()
{
    if (CalendarStore *store = CalendarStore::shared())
        store->scheduleCommit();
}

void CalendarListItem::showStoreItem(const QString &calendarItemIdentifier)
{
    if (CalendarStore *store = CalendarStore::shared())
        store->showItem(calendarItemIdentifier);
}
