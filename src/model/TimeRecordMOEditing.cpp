// Editing a work-time's times: which end an edit moves, the bounds its neighbours on the same
// timeline set, and passing changes on to the items extensions wrote for it.

#include "model/TimeRecordMO.h"

#include "model/CountingEngineInterface.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/ExtensionInterface.h"
#include "model/ModelLog.h"
#include "model/SystemBeepInterface.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <algorithm>
#include <cmath>

namespace {

namespace K = ModelKeys;

const QString NoGapImage = QStringLiteral("timeAdjustIconNoGap");
const QString AdjustImage = QStringLiteral("timeAdjustIconAdjust");
const QString NoAdjustImage = QStringLiteral("timeAdjustIconNoAdjust");

// Signed: negative when `to` lies before `from`. The division runs in double and the result is
// narrowed to float, so spans beyond about 194 days (2^24 seconds) no longer hold every whole
// second exactly.
float secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return static_cast<float>(from.msecsTo(to) / 1000.0);
}

// Rounds to the nearest millisecond. An invalid date stays invalid, so an open bound passed
// through here remains open.
QDateTime addSeconds(const QDateTime &date, double seconds)
{
    return date.addMSecs(std::llround(seconds * 1000.0));
}

enum class Neighbour { Previous, Next };

// The work-time of the same timeline that starts last before (or first after) `record`.
// One fetch of at most one object; a failed fetch counts as none.
TimeRecordMO *neighbourOf(const TimeRecordMO *record, Neighbour which)
{
    // Both comparisons on the start are strict. That keeps the record itself out of the result,
    // and also any other work-time that starts at the very same millisecond.
    ManagedObjectContext *context = record->managedObjectContext();
    const QDateTime start = record->cStartDate();
    if (!context || !start.isValid())
        return nullptr;
    // The timeline is named by its identity rather than its row, so that the store walks the
    // date index from this start and stops at the first match instead of sorting the
    // timeline's whole history.
    const TimelineMO *timeline = record->timeline();
    // A work-time without a timeline is compared with the others that have none.
    Predicate sameTimeline = Predicate::isNil(K::timeline);
    if (timeline)
        sameTimeline = timeline->buid().isEmpty()
            ? Predicate::equal(K::timeline, QVariant::fromValue<ManagedObject *>(const_cast<TimelineMO *>(timeline)))
            : Predicate::equal(QStringLiteral("timeline.buid"), timeline->buid());
    // Deleted work-times keep their row with the defunct flag set, so they must be excluded here
    // or they would still limit their neighbours.
    const Predicate predicate = Predicate::andPredicate({ sameTimeline, Predicate::notEqual(K::defunct, true),
        Predicate::compare(K::cStartDate,
            which == Neighbour::Previous ? Predicate::Operator::Less : Predicate::Operator::Greater, start) });
    FetchRequest request = FetchRequest::forEntity(TimeRecordMO::EntityName, predicate,
        { { K::cStartDate, which == Neighbour::Previous ? SortOrder::Descending : SortOrder::Ascending } });
    request.fetchLimit = 1;
    const Result<QList<ManagedObject *>> found = context->executeFetchRequest(request);
    if (!found) {
        qCWarning(lcModel) << "neighbour of work-time" << record->objectID().pk() << "not fetched";
        return nullptr;
    }
    return found->isEmpty() ? nullptr : qobject_cast<TimeRecordMO *>(found->first());
}

// Whole seconds from `from` to `to`, fractions cut; 0 touching or overlapping, 1 a gap.
int gapMode(const QDateTime &from, const QDateTime &to)
{
    // Integer division cuts towards zero: a gap of 999 ms gives 0, 1000 ms gives 1, and an overlap
    // of 5 s gives -5 and therefore 0.
    return from.msecsTo(to) / 1000 >= 1 ? 1 : 0;
}

// Clamps a proposed date into [min, max] (invalid bounds are open); beeps when it replaced
// the value and the current value is not that bound already.
void clampDate(QVariant &value, const QDateTime &min, const QDateTime &max, const QDateTime &current)
{
    if (!value.isValid() || value.isNull())
        return;
    const QDateTime proposed = value.toDateTime();
    if (!proposed.isValid())
        return;
    QDateTime bound;
    if (max.isValid() && proposed > max)
        bound = max;
    else if (min.isValid() && proposed < min)
        bound = min;
    if (!bound.isValid())
        return;
    value = bound;
    // Silent when the value already sits at the bound, so pushing against the same limit again
    // does not beep each time.
    if (current != bound)
        SystemBeepInterface::beepIfInstalled();
}

// None or negative becomes 0; `limit` or more becomes limit - 1.
void clampPart(QVariant &value, double limit)
{
    bool ok = false;
    const double proposed = value.toDouble(&ok);
    if (!value.isValid() || !ok || proposed < 0)
        value = 0;
    else if (proposed >= limit)
        value = limit - 1;
}

} // namespace

// While counting or in Start mode the end stays put and the duration absorbs the move: 9:00 with
// 3600 s moved to 8:30 becomes 5400 s. Otherwise the duration is kept and the work-time shifts as
// a whole. Neighbours are not checked here; that is the job of validateStartDate().
void TimeRecordMO::setStartDate(const QDateTime &date)
{
    if (!date.isValid())
        return;
    // Must be read before the new start is stored. Positive when the start moves earlier, which
    // lengthens the duration.
    const float delta = secondsBetween(date, cStartDate());
    const float oldDuration = cDuration();
    setCStartDate(date);
    if (counting() || m_dateEditMode == DateEditMode::Start)
        setCDuration(std::max(0.0f, oldDuration + delta));
    updateExtension();
}

// Moves the start without touching the duration, whatever the edit mode and even while counting,
// unlike setStartDate().
void TimeRecordMO::setStartDateDate(const QDateTime &date)
{
    if (!date.isValid())
        return;
    setCStartDate(date);
    updateExtension();
}

// In End mode the start is fixed and the duration follows, stopping at 0 if the date lies before
// the start. Otherwise the duration is fixed and the start follows. For 9:00 with one hour, an end
// of 11:00 gives two hours from 9:00 in the first case, and one hour from 10:00 in the second.
void TimeRecordMO::setEndDate(const QDateTime &date)
{
    if (!date.isValid())
        return;
    if (m_dateEditMode == DateEditMode::End)
        setCDuration(std::max(0.0f, secondsBetween(cStartDate(), date)));
    else
        setCStartDate(addSeconds(date, -static_cast<double>(cDuration())));
    updateExtension();
}

// Chooses which end gives way to the new length. A stopped work-time in End mode grows at its end
// until the next one blocks it; in the other cases the start moves. Unlike the other setters, it
// consults the neighbours itself.
void TimeRecordMO::setDuration(float seconds)
{
    seconds = std::max(0.0f, seconds);
    const float oldDuration = cDuration();
    const float delta = oldDuration - seconds;
    // Shifts the start by the change in length, so a longer duration moves it earlier, and returns
    // true when validation put it somewhere else. Call it before setCDuration(), because
    // startDateMax() may still subtract the old duration.
    const auto moveStart = [this, delta]() {
        const QDateTime proposed = addSeconds(startDate(), static_cast<double>(delta));
        QVariant start(proposed);
        validateStartDate(start);
        setCStartDate(start.toDateTime());
        return start.toDateTime() != proposed;
    };

    if (!counting() && m_dateEditMode == DateEditMode::End) {
        const QDateTime limit = endDateMax();
        const QDateTime newEnd = addSeconds(endDate(), static_cast<double>(seconds - oldDuration));
        if (limit.isValid() && newEnd > limit) {
            // Would run into the next work-time (or past now): the start moves instead, and
            // where the previous one stops it, the end still stays at the limit.
            moveStart();
            // Example: 9:00 to 10:00, next start 10:30, new length 7200 s. The end would be 11:00,
            // so the start moves to 8:00 and all 7200 s fit. If the previous work-time ends at
            // 8:45, the start stops there and 6300 s remain up to 10:30.
            setCDuration(std::clamp(secondsBetween(cStartDate(), limit), 0.0f, seconds));
        } else {
            setCDuration(seconds);
        }
    } else {
        // Taken before moveStart() changes the start, since the held-back case below measures
        // against the old end. For 9:00 to 10:00 set to 7200 s with a previous end of 8:30, the
        // result is 8:30 to 10:00, that is 5400 s.
        const QDateTime end = endDate();
        if (moveStart() && !counting())
            // The start was held back by the previous work-time: the end stays where it was.
            setCDuration(std::max(0.0f, secondsBetween(cStartDate(), end)));
        else
            setCDuration(seconds);
    }
    updateExtension();
}

// Replaces the hours and keeps the other two parts: 1:20:30 with 3 hours becomes 10800 + 1200 + 30
// = 12030 s. The start stays, and neither neighbours nor edit mode are looked at.
void TimeRecordMO::setDurationHours(int hours)
{
    setCDuration(std::max(
        0.0f, static_cast<float>(hours) * 3600.0f + static_cast<float>(durationMinutes()) * 60.0f + durationSeconds()));
    updateExtension();
}

// A value of 60 or more is not cut here but carries over: one hour with 90 minutes is stored as
// 9000 s. validateDurationMinutes() is what holds it to 59.
void TimeRecordMO::setDurationMinutes(int minutes)
{
    setCDuration(std::max(
        0.0f, static_cast<float>(durationHours()) * 3600.0f + static_cast<float>(minutes) * 60.0f + durationSeconds()));
    updateExtension();
}

void TimeRecordMO::setDurationSeconds(float seconds)
{
    setCDuration(std::max(
        0.0f, static_cast<float>(durationHours()) * 3600.0f + static_cast<float>(durationMinutes()) * 60.0f + seconds));
    updateExtension();
}

// The three part functions split the magnitude and then put the sign back, so the parts share one
// sign and add up to the input: -5400 s gives -1 hour, -30 minutes and 0 seconds.
int TimeRecordMO::hoursOfDuration(float seconds)
{
    const double magnitude = std::fabs(static_cast<double>(seconds));
    const int hours = static_cast<int>(magnitude / 3600.0);
    return seconds < 0 ? -hours : hours;
}

int TimeRecordMO::minutesOfDuration(float seconds)
{
    const double magnitude = std::fabs(static_cast<double>(seconds));
    const int minutes = static_cast<int>(std::fmod(magnitude, 3600.0) / 60.0);
    return seconds < 0 ? -minutes : minutes;
}

// Keeps the fraction, unlike hours and minutes: 3661.5 s leaves 1.5.
float TimeRecordMO::secondsOfDuration(float seconds)
{
    const double magnitude = std::fabs(static_cast<double>(seconds));
    const double rest = std::fmod(std::fmod(magnitude, 3600.0), 60.0);
    return static_cast<float>(seconds < 0 ? -rest : rest);
}

// Like the other validators here, this corrects the value in place and returns true; a bad
// proposal is replaced rather than refused.
bool TimeRecordMO::validateStartDate(QVariant &value)
{
    clampDate(value, startDateMin(), startDateMax(), startDate());
    return true;
}

bool TimeRecordMO::validateEndDate(QVariant &value)
{
    clampDate(value, endDateMin(), endDateMax(), endDate());
    return true;
}

// Limits the length to the room between the previous end and the next start. With 9:00 and 11:00
// as bounds, 10800 s becomes 7200 s. Without a previous work-time there is no upper limit.
bool TimeRecordMO::validateDuration(QVariant &value)
{
    bool ok = false;
    const double proposed = value.toDouble(&ok);
    if (!value.isValid() || !ok || proposed < 0) {
        value = 0.0;
        return true;
    }
    const QDateTime min = startDateMin();
    const QDateTime max = endDateMax();
    if (min.isValid() && max.isValid()) {
        const double room = min.msecsTo(max) / 1000.0;
        // Neighbours that overlap each other give negative room, which counts as 0.
        if (proposed > room)
            value = std::max(0.0, room);
    }
    return true;
}

bool TimeRecordMO::validateDurationHours(QVariant &value)
{
    clampPart(value, 1000);
    return true;
}

bool TimeRecordMO::validateDurationMinutes(QVariant &value)
{
    clampPart(value, 60);
    return true;
}

bool TimeRecordMO::validateDurationSeconds(QVariant &value)
{
    clampPart(value, 60);
    return true;
}

// Keys not listed are accepted with their value unchanged.
bool TimeRecordMO::validateValueForKey(QVariant &value, const QString &key)
{
    if (key == QLatin1String("startDate"))
        return validateStartDate(value);
    if (key == QLatin1String("endDate"))
        return validateEndDate(value);
    if (key == QLatin1String("duration"))
        return validateDuration(value);
    if (key == QLatin1String("durationHours"))
        return validateDurationHours(value);
    if (key == QLatin1String("durationMinutes"))
        return validateDurationMinutes(value);
    if (key == QLatin1String("durationSeconds"))
        return validateDurationSeconds(value);
    return true;
}

// Invalid when there is no previous work-time, which clampDate() reads as no lower bound.
QDateTime TimeRecordMO::startDateMin() const
{
    return previousTimeRecordDate();
}

QDateTime TimeRecordMO::startDateMax() const
{
    if (m_dateEditMode == DateEditMode::Start)
        return endDate();
    if (counting())
        return Clock::now();
    // The whole work-time shifts in this mode, so its length is subtracted to let the end just
    // touch the next start: next at 12:00 and two hours long allows 10:00 at the latest.
    return addSeconds(nextTimeRecordDate(), -static_cast<double>(cDuration()));
}

// Mirrors startDateMax(): when the start follows the end, the end must leave room for the full
// duration after the previous work-time.
QDateTime TimeRecordMO::endDateMin() const
{
    if (m_dateEditMode == DateEditMode::End)
        return cStartDate();
    const QDateTime previous = previousTimeRecordDate();
    return previous.isValid() ? addSeconds(previous, static_cast<double>(cDuration())) : QDateTime();
}

// Falls back to the present when nothing follows, so an end proposed in the future is pulled back
// to now.
QDateTime TimeRecordMO::endDateMax() const
{
    return nextTimeRecordDate();
}

TimeRecordMO *TimeRecordMO::previousTimeRecord() const
{
    return neighbourOf(this, Neighbour::Previous);
}

TimeRecordMO *TimeRecordMO::nextTimeRecord() const
{
    return neighbourOf(this, Neighbour::Next);
}

// Runs a fetch on each call, as do the other neighbour accessors; keep the result if it is needed
// more than once.
QDateTime TimeRecordMO::previousTimeRecordDate() const
{
    const TimeRecordMO *previous = neighbourOf(this, Neighbour::Previous);
    return previous ? previous->endDate() : QDateTime();
}

QDateTime TimeRecordMO::nextTimeRecordDate() const
{
    const TimeRecordMO *next = neighbourOf(this, Neighbour::Next);
    return next ? next->startDate() : Clock::now();
}

// 0 means touching or overlapping, 1 a gap of at least a second, 2 no neighbour. nextGapMode()
// uses the same values.
int TimeRecordMO::previousGapMode() const
{
    const TimeRecordMO *previous = neighbourOf(this, Neighbour::Previous);
    return previous ? gapMode(previous->endDate(), cStartDate()) : 2;
}

int TimeRecordMO::nextGapMode() const
{
    const TimeRecordMO *next = neighbourOf(this, Neighbour::Next);
    return next ? gapMode(endDate(), next->cStartDate()) : 2;
}

QString TimeRecordMO::startDateModeImage() const
{
    if (previousGapMode() == 0)
        return NoGapImage;
    if (m_dateEditMode == DateEditMode::Start || counting())
        return AdjustImage;
    return NoAdjustImage;
}

QString TimeRecordMO::endDateModeImage() const
{
    // Tested first, which also spares the fetch in nextGapMode().
    if (counting())
        return NoAdjustImage;
    if (nextGapMode() == 0)
        return NoGapImage;
    return m_dateEditMode == DateEditMode::End ? AdjustImage : NoAdjustImage;
}

// The extension receives the link and not the new times, so the setters call this after storing
// them. Links whose extension is not found are skipped, and without an engine nothing happens.
void TimeRecordMO::updateExtension()
{
    const std::shared_ptr<CountingEngineInterface> engine = CountingEngineInterface::shared();
    if (!engine)
        return;
    for (ExtensionIdentifierMO *link : extensionIdentifier()) {
        if (ExtensionInterface *extension = engine->extensionWithUUID(link->extensionID()))
            extension->updateItemWithIdentifier(link);
    }
}

// Each title appears once, in the order first met, even if several links belong to the same
// extension. Extensions without a title are left out.
QStringList TimeRecordMO::extensionsRemovingItems() const
{
    QStringList titles;
    const std::shared_ptr<CountingEngineInterface> engine = CountingEngineInterface::shared();
    if (!engine)
        return titles;
    for (const ExtensionIdentifierMO *link : extensionIdentifier()) {
        const ExtensionInterface *extension = engine->extensionWithUUID(link->extensionID());
        const QString title = extension ? extension->removesItemsAs() : QString();
        if (!title.isEmpty() && !titles.contains(title))
            titles.append(title);
    }
    return titles;
}

void TimeRecordMO::restoreInExtension()
{
    const std::shared_ptr<CountingEngineInterface> engine = CountingEngineInterface::shared();
    if (!engine)
        return;
    for (ExtensionIdentifierMO *link : extensionIdentifier()) {
        if (ExtensionInterface *extension = engine->extensionWithUUID(link->extensionID()))
            extension->restoreItemWithIdentifier(link);
    }
}

// Brings the extensions' items back in line after a revert. A change of the defunct flag decides
// alone whether items are removed or restored; changed times are passed on only for a work-time
// that is not deleted.
void TimeRecordMO::didRevertChanges(const QSet<QString> &keys)
{
    if (keys.contains(K::defunct)) {
        if (defunct())
            removeFromExtension();
        else
            restoreInExtension();
        return;
    }
    if (!defunct() && (keys.contains(K::cStartDate) || keys.contains(K::cDuration)))
        updateExtension();
}

void TimeRecordMO::removeFromExtension()
{
    const std::shared_ptr<CountingEngineInterface> engine = CountingEngineInterface::shared();
    if (!engine)
        return;
    for (ExtensionIdentifierMO *link : extensionIdentifier()) {
        if (ExtensionInterface *extension = engine->extensionWithUUID(link->extensionID()))
            extension->removeItemWithIdentifier(link);
    }
}
