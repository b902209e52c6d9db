#pragma once

class TimeRecordMO;

// Edits of a stopped work-time's duration by its parts (hours, minutes, seconds), as the
// duration editor makes them. Every edit keeps the start, whatever end anchor the work-time has
// chosen, and is limited the same way: never below 0:00:00, never past the next work-time of
// the timeline (or now), and never more than 999 hours. Arrow steps carry into the
// neighbouring part (59 minutes plus one is one hour more).
namespace DurationParts {
enum class Part { Hours, Minutes, Seconds };

// The largest duration the work-time may take with its start kept, in seconds.
double maximumSeconds(const TimeRecordMO *record);
// Seconds in one unit of the part.
double unitSeconds(Part part);
// Replaces one part by `value`; a part out of its range is taken as its bound first.
void setPart(TimeRecordMO *record, Part part, double value);
// Adds `delta` units of the part to the whole duration.
void stepPart(TimeRecordMO *record, Part part, int delta);
// The part's value in the work-time's duration.
double partValue(const TimeRecordMO *record, Part part);
// Sets the whole duration within the limits above.
void setTotal(TimeRecordMO *record, double seconds);
} // namespace DurationParts
