#pragma once

#include <QDateTime>
#include <QString>

class TimeRecordMO;

// Why a work-time kept another time than the one the user gave it: the neighbour it would have
// run into ("starts after “Design” ends at 11:30"), now, or its own other end. Asked with the
// record as it was when the time was clamped.
namespace TimeLimitReason {
// `key` "startDate" or "endDate"; empty when `kept` equals `proposed`.
QString forDate(const TimeRecordMO *record, const QString &key, const QDateTime &proposed, const QDateTime &kept);
// A duration that was cut to the room before the next work-time or now, its start kept; empty
// when it was not cut.
QString forDuration(const TimeRecordMO *record, double proposedSeconds, double keptSeconds);
} // namespace TimeLimitReason
