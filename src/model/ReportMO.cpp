/*
 * Reads and writes a report's stored properties through the key-value store of its base class.
 * Scalar setters pass through setValueIfChanged(), and the timeline setter does its own
 * comparison. A new record receives its buid on insertion.
 */
#include "model/ReportMO.h"

#include "model/TimelineMO.h"

namespace K = ModelKeys;

ReportMO::ReportMO() = default;

QStringList ReportMO::iCloudAttributeNames()
{
    return {K::buid,      K::defunct,          K::title,    K::dateOffset,  K::dateFromStored,
            K::dateToStored, K::dateMode,      K::groupBy,  K::combineTimelines, K::combineAdditions,
            K::timeline,  K::displayPosition,  K::billingMode};
}

void ReportMO::setTitle(const QString &title)
{
    setValueIfChanged(K::title, title);
}

void ReportMO::setDateMode(int mode)
{
    setValueIfChanged(K::dateMode, mode);
}

void ReportMO::setDateOffset(double days)
{
    // Narrowed to single precision before it is handed on, so 0.1 becomes about 0.100000001.
    setValueIfChanged(K::dateOffset, static_cast<float>(days));
}

void ReportMO::setDateFromStored(const QDateTime &date)
{
    // An invalid date is stored as an empty value, which clears the bound; a valid one is
    // converted to UTC first.
    setValueIfChanged(K::dateFromStored, date.isValid() ? QVariant(date.toUTC()) : QVariant());
}

void ReportMO::setDateToStored(const QDateTime &date)
{
    setValueIfChanged(K::dateToStored, date.isValid() ? QVariant(date.toUTC()) : QVariant());
}

void ReportMO::setAbsoluteDate(bool absolute)
{
    setValueIfChanged(K::absoluteDate, absolute);
}

void ReportMO::setGroupBy(int period)
{
    setValueIfChanged(K::groupBy, period);
}

void ReportMO::setCombineTimelines(bool combine)
{
    setValueIfChanged(K::combineTimelines, combine);
}

void ReportMO::setCombineAdditions(bool combine)
{
    setValueIfChanged(K::combineAdditions, combine);
}

void ReportMO::setDisplayPosition(int position)
{
    setValueIfChanged(K::displayPosition, position);
}

void ReportMO::setBillingMode(int mode)
{
    setValueIfChanged(K::billingMode, mode);
}

TimelineMO *ReportMO::timeline() const
{
    return qobject_cast<TimelineMO *>(toOne(K::timeline));
}

void ReportMO::setTimeline(TimelineMO *timeline)
{
    // Compares the raw related object, so setting the same timeline again writes nothing; null
    // removes an existing one.
    if (toOne(K::timeline) != timeline)
        setToOne(K::timeline, timeline);
}

void ReportMO::awakeFromInsert()
{
    assignNewBuid();
}
