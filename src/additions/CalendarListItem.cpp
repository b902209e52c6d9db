/*
 * Makes what a calendar row shows only when it is asked for, and links rows to the shared store.
 * The const getters fill a mutable Shown, allocated at the first request; dateTextsChanged makes
 * the date texts stale but leaves the identifier in place. Without a shared store the lookups give
 * nothing and the commands do nothing.
 */
#include "additions/CalendarListItem.h"

#include "additions/AdditionItemDuration.h"
#include "platform/calendar/CalendarStore.h"

#include <QUuid>

CalendarListItem::CalendarListItem(QObject *parent)
    : QObject(parent)
{
}

CalendarListItem::Shown &CalendarListItem::shown() const
{
    if (!m_shown)
        m_shown = std::make_unique<Shown>();
    return *m_shown;
}

QString CalendarListItem::internalUUID() const
{
    Shown &row = shown();
    // Random and held only in memory: it stays the same for the life of this object, and another
    // object for the same item gets a different one.
    if (row.internalUUID.isEmpty())
        row.internalUUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return row.internalUUID;
}

const CalendarListItem::Shown &CalendarListItem::shownWithDateTexts() const
{
    Shown &row = shown();
    if (!row.dateTextsMade) {
        // Marked as made beforehand, so a makeDateTexts that reads subText2 gets the cleared text
        // instead of calling itself without end.
        row.dateTextsMade = true;
        row.dateText.clear();
        row.dateColor = QColor();
        makeDateTexts(&row.dateText, &row.dateColor);
    }
    return row;
}

QString CalendarListItem::subText2() const
{
    return shownWithDateTexts().dateText;
}

QColor CalendarListItem::subText2Color() const
{
    return shownWithDateTexts().dateColor;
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

QString CalendarListItem::calendarTitle(const QString &calendarIdentifier, QHash<QString, QString> *known)
{
    const auto found = known->constFind(calendarIdentifier);
    if (found != known->cend())
        return *found;
    const std::optional<CalendarInfo> info = storeCalendar(calendarIdentifier);
    const QString title = info ? info->title : QString();
    // A calendar that was not found is remembered too, with an empty title, so its other rows do
    // not ask the store again.
    known->insert(calendarIdentifier, title);
    return title;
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
