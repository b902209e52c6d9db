#pragma once

#include <QString>

class AdditionMO;

// The third text of an addition's row in the search list: the time recorded on it so far.
namespace AdditionItemDuration {
// The summed durations of the addition's work-times that are not deleted, in weeks down to
// seconds, or "" when there is no addition or nothing is recorded on it.
QString recordedDurationText(const AdditionMO *addition);
} // namespace AdditionItemDuration
