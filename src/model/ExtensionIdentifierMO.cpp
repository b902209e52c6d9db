/*
 * Fills an extension's link to a work-time: the creation time comes with insertion, the identity,
 * current mark and work-time from the setters.
 */
#include "model/ExtensionIdentifierMO.h"

#include "model/TimeRecordMO.h"
#include "platform/Clock.h"

namespace K = ModelKeys;

ExtensionIdentifierMO::ExtensionIdentifierMO() = default;

void ExtensionIdentifierMO::setExtensionID(const QString &extensionID)
{
    setValueIfChanged(K::extensionID, extensionID);
}

void ExtensionIdentifierMO::setIdentifier(const QString &identifier)
{
    setValueIfChanged(K::identifier, identifier);
}

void ExtensionIdentifierMO::setTimestamp(const QDateTime &date)
{
    // An invalid date is stored as no value; a valid one goes in as UTC.
    setValueIfChanged(K::timestamp, date.isValid() ? QVariant(date.toUTC()) : QVariant());
}

void ExtensionIdentifierMO::setCurrent(bool current)
{
    setValueIfChanged(K::current, current);
}

TimeRecordMO *ExtensionIdentifierMO::timeRecord() const
{
    return qobject_cast<TimeRecordMO *>(toOne(K::timeRecord));
}

void ExtensionIdentifierMO::setTimeRecord(TimeRecordMO *record)
{
    if (toOne(K::timeRecord) != record)
        setToOne(K::timeRecord, record);
}

void ExtensionIdentifierMO::awakeFromInsert()
{
    // Code that needs another time must set it after the insertion.
    setTimestamp(Clock::now());
}
