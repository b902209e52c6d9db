/*
 * Turns edits of single duration parts into changes of a work-time's whole duration in seconds.
 * setPart and stepPart both work out a new total and hand it to setTotal, which alone writes to
 * the record, so limits and the refusal of a counting work-time hold for typing and stepping
 * alike.
 */
#include "inspectors/editors/DurationParts.h"

#include "model/TimeRecordMO.h"

#include <algorithm>
#include <cmath>

namespace DurationParts {
namespace {
constexpr double MaxHoursSeconds = 999.0 * 3600.0 + 59.0 * 60.0 + 59.0;
} // namespace

double unitSeconds(Part part)
{
    switch (part) {
    case Part::Hours:
        return 3600.0;
    case Part::Minutes:
        return 60.0;
    case Part::Seconds:
        break;
    }
    return 1.0;
}

double maximumSeconds(const TimeRecordMO *record)
{
    double limit = MaxHoursSeconds;
    // Without a valid latest end the fixed limit holds alone. A latest end before the start gives
    // 0, because std::clamp in setTotal needs an upper bound not below its lower one.
    const QDateTime next = record->endDateMax();
    if (next.isValid())
        limit = std::min(limit, std::max(0.0, record->cStartDate().msecsTo(next) / 1000.0));
    return limit;
}

double partValue(const TimeRecordMO *record, Part part)
{
    const float seconds = record->cDuration();
    switch (part) {
    case Part::Hours:
        return TimeRecordMO::hoursOfDuration(seconds);
    case Part::Minutes:
        return TimeRecordMO::minutesOfDuration(seconds);
    case Part::Seconds:
        break;
    }
    return TimeRecordMO::secondsOfDuration(seconds);
}

void setTotal(TimeRecordMO *record, double seconds)
{
    if (!record || record->counting())
        return;
    if (!std::isfinite(seconds))
        return;
    const double clamped = std::clamp(seconds, 0.0, maximumSeconds(record));
    // Compared as the float that gets stored, so an unchanged duration neither writes nor runs
    // updateExtension.
    if (static_cast<float>(clamped) == record->cDuration())
        return;
    record->setCDuration(static_cast<float>(clamped));
    record->updateExtension();
}

void setPart(TimeRecordMO *record, Part part, double value)
{
    if (!record)
        return;
    const double limit = part == Part::Hours ? 999.0 : 59.0;
    if (!std::isfinite(value) || value < 0)
        value = 0;
    value = std::min(value, limit);
    if (part != Part::Seconds)
        value = std::trunc(value);
    // Adding the difference leaves the other parts alone: minutes set to 45 in 1:20:30 add 25 * 60
    // to 4830, giving 6330, or 1:45:30.
    const double current = partValue(record, part);
    setTotal(record, record->cDuration() + (value - current) * unitSeconds(part));
}

void stepPart(TimeRecordMO *record, Part part, int delta)
{
    if (!record)
        return;
    setTotal(record, record->cDuration() + delta * unitSeconds(part));
}
} // namespace DurationParts
