#include "additions/CalendarListItem.h"

#include "additions/AdditionItemDuration.h"
#include "platform/calendar/CalendarStore.h"

#include <QUuid>

CalendarListItem::CalendarListItem(QObject *parent)
    : QObject(parent)
{
}

QString CalendarListItem::internalUUID() const
{
    if (m_internalUUID.isEmpty())
        m_internalUUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return m_internalUUID;
}

void CalendarListItem::ensureDateTexts() const
{
    if (m_dateTextsMade)
        return;
    m_dateTextsMade = true;
    m_subText2.clear();
    m_subText2Color = QColor();
    makeDateTexts(&m_subText2, &m_subText2Color);
}

QString CalendarListItem::subText2() const
{
    ensureDateTexts();
    return m_subText2;
}

QColor CalendarListItem::subText2Color() const
{
    ensureDateTexts();
    return m_subText2Color;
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
