/*
 * Adds up the durations of an addition's time records and turns the sum into text.
 */
#include "additions/AdditionItemDuration.h"

#include "model/AdditionMO.h"
#include "model/TimeRecordMO.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"

QString AdditionItemDuration::recordedDurationText(const AdditionMO *addition)
{
    if (!addition)
        return {};
    double seconds = 0;
    for (const TimeRecordMO *record : addition->timeRecords()) {
        if (!record->defunct())
            seconds += record->cDuration();
    }
    // Also reached when every record is defunct or has length 0: the text is then empty instead of
    // a formatted zero.
    if (seconds == 0)
        return {};
    return Formatting::stringForDuration(seconds,
        { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
            { FormatOptions::UnitsFormat, QStringLiteral("wk:day:hr:min:sec") } });
}
