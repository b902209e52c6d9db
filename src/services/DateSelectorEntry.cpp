/*
 * Stores the two texts, date and flags of one strip cell and converts them to and from a map; the
 * toVariantMap and fromVariantMap pair shares the header's keys.
 */
#include "services/DateSelectorEntry.h"

// An entry built from texts starts selectable, whereas a default-built one does not.
DateSelectorEntry::DateSelectorEntry(const QString &label1, const QString &label2, const QDateTime &date)
    : m_label1(label1)
    , m_label2(label2)
    , m_date(date)
    , m_selectable(true)
{
}

DateSelectorEntry DateSelectorEntry::blank()
{
    return DateSelectorEntry();
}

QDateTime DateSelectorEntry::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QVariantMap DateSelectorEntry::toVariantMap() const
{
    return {
        {Label1Key, m_label1}, {Label2Key, m_label2}, {DateKey, m_date},
        {TodayKey, m_today},   {SelectableKey, m_selectable},
    };
}

DateSelectorEntry DateSelectorEntry::fromVariantMap(const QVariantMap &map)
{
    DateSelectorEntry entry;
    entry.m_label1 = map.value(Label1Key).toString();
    entry.m_label2 = map.value(Label2Key).toString();
    // A missing date falls back to the blank entries' date, since converting an absent value would
    // give an invalid QDateTime.
    entry.m_date = map.contains(DateKey) ? map.value(DateKey).toDateTime() : distantPast();
    entry.m_today = map.value(TodayKey).toBool();
    entry.m_selectable = map.value(SelectableKey).toBool();
    return entry;
}
