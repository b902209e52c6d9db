#include "additions/CalendarListItem.h"

#include "additions/AdditionItemDuration.h"
#include "platform/calendar/CalendarStore.h"

#include <QUuid>

CalendarListItem::CalendarListItem(QObject *parent)
    : QObject(parent)
    , m_internalUUID(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

QString CalendarListItem::subText3() const
{
    return AdditionItemDuration::recordedDurationText(addition());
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
