/*
 * Words the reason why a work-time did not take the time it was given. forDate reads the direction
 * of the limit from whether the proposed time lies before or after the kept one, then uses the
 * anchor to choose between a neighbour, now and the work-time's own other end. forDuration can
 * meet a limit just at the end, so it shares beforeNext with forDate.
 */
#include "inspectors/TimeLimitReason.h"

#include "inspectors/InspectorDateFormat.h"
#include "model/TimeRecordMO.h"

#include <QCoreApplication>

#include <cmath>

namespace TimeLimitReason {
namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("TimeLimitReason", text);
}

// The limit's time, with its day when that is not the day the user was setting.
QString limitText(const QDateTime &limit, const QDateTime &proposed)
{
    // Days are compared in local time, as the user sees them. An invalid proposed time gives the
    // long form with the day.
    const bool sameDay = proposed.isValid() && limit.toLocalTime().date() == proposed.toLocalTime().date();
    return sameDay ? InspectorDateFormat::timeText(limit) : InspectorDateFormat::dayAndTimeText(limit);
}

QString quotedTitle(const TimeRecordMO *record, const char *untitled)
{
    const QString title = record ? record->title() : QString();
    return title.isEmpty() ? tr(untitled) : QStringLiteral("“%1”").arg(title);
}

QString afterPrevious(const TimeRecordMO *record, const QDateTime &proposed)
{
    const TimeRecordMO *previous = record->previousTimeRecord();
    // With no work-time before, the record's own lower bound stands in for the neighbour's end.
    const QDateTime end = previous ? previous->endDate() : record->startDateMin();
    return tr("starts after %1 ends at %2")
        .arg(quotedTitle(previous, "the work-time before"), limitText(end, proposed));
}

QString beforeNext(const TimeRecordMO *record, const QDateTime &proposed)
{
    const TimeRecordMO *next = record->nextTimeRecord();
    if (!next)
        return tr("cannot end after now (%1)").arg(limitText(record->nextTimeRecordDate(), proposed));
    return tr("ends before %1 starts at %2")
        .arg(quotedTitle(next, "the work-time after"), limitText(next->startDate(), proposed));
}
} // namespace

QString forDate(const TimeRecordMO *record, const QString &key, const QDateTime &proposed, const QDateTime &kept)
{
    if (!record || !proposed.isValid() || !kept.isValid() || proposed == kept)
        return {};
    const bool endAnchor = record->dateEditMode() == TimeRecordMO::DateEditMode::End;
    if (key == QLatin1String("startDate") || key == QLatin1String("startDateDate")) {
        // Kept later than proposed means a lower bound was hit: 11:00 proposed and 11:30 kept
        // names the previous work-time's end.
        if (proposed < kept)
            return afterPrevious(record, proposed);
        if (record->counting())
            return tr("cannot start after now (%1)").arg(limitText(kept, proposed));
        if (!endAnchor)
            return tr("cannot start after its end at %1").arg(limitText(kept, proposed));
        // With the end anchor a new start moves the whole work-time, so its end is what met the
        // next one.
        return beforeNext(record, proposed);
    }
    if (key == QLatin1String("endDate")) {
        if (proposed > kept)
            return beforeNext(record, proposed);
        if (endAnchor)
            return tr("cannot end before its start at %1").arg(limitText(kept, proposed));
        return afterPrevious(record, proposed);
    }
    return {};
}

QString forDuration(const TimeRecordMO *record, double proposedSeconds, double keptSeconds)
{
    // The negated comparison also turns away NaN. Differences under half a second count as
    // rounding: 3600.3 against 3600 gives no reason.
    if (!record || !(proposedSeconds > keptSeconds) || std::abs(proposedSeconds - keptSeconds) < 0.5)
        return {};
    return beforeNext(record, record->cStartDate().addMSecs(qint64(proposedSeconds * 1000.0)));
}
} // namespace TimeLimitReason
