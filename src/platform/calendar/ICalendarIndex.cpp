/*
 * Keeps a calendar file's events and reminders by UID and answers which events fall into a window
 * of time. Items sit in a list whose positions stay put on removal, and running counts let a read
 * that has nothing to find return at once. Single events and overrides are compared by spans
 * worked out when an item is added, while a series is expanded anew for each read. That expansion
 * goes from the window to wall-clock time, through the rule, back to moments, and is then
 * filtered. Code that changes the list has to keep the counts and the UID table in step with it.
 */
#include "platform/calendar/ICalendarIndex.h"

#include "platform/calendar/WallTime.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 SecondsPerDay = 86400;
constexpr qint64 UnixEpochJulianDay = 2440588;

// Seconds from 1970-01-01 00:00 on the wall clock, with no zone applied and milliseconds dropped:
// 1970-01-02 01:00 gives 1 * 86400 + 3600 = 90000.
RecurrenceRule::WallTime wallOf(const QDate &date, const QTime &time)
{
    return (date.toJulianDay() - UnixEpochJulianDay) * SecondsPerDay + time.msecsSinceStartOfDay() / 1000;
}

QDate dateOf(RecurrenceRule::WallTime wall)
{
    // Division in C++ rounds toward zero, so times before 1970 are rounded down by hand: -1 gives
    // -((1 + 86399) / 86400) = -1, the last day of 1969, where plain division would give day 0.
    const qint64 days = wall >= 0 ? wall / SecondsPerDay : -((-wall + SecondsPerDay - 1) / SecondsPerDay);
    return QDate::fromJulianDay(days + UnixEpochJulianDay);
}

QTime timeOf(RecurrenceRule::WallTime wall)
{
    // Taking the rounded-down day off leaves 0 to 86399 even for negative times: -1 becomes -1 +
    // 86400 = 86399, which is 23:59:59.
    const qint64 seconds = wall - (dateOf(wall).toJulianDay() - UnixEpochJulianDay) * SecondsPerDay;
    return QTime::fromMSecsSinceStartOfDay(int(seconds * 1000));
}

// Seconds between `near` and the occurrence's start, or 0 while it is under way. The end does not
// count once it has passed: for 10:00 to 11:00, a `near` of 12:00 is 7200 away, not 3600.
qint64 distanceTo(const CalendarEvent &occurrence, const QDateTime &near)
{
    if (occurrence.startDate <= near && occurrence.endDate > near)
        return 0;
    return std::abs(occurrence.startDate.secsTo(near));
}

} // namespace

QDateTime ICalendarIndex::TimeBase::moment(RecurrenceRule::WallTime wall) const
{
    const QDate date = dateOf(wall);
    switch (kind) {
    case Kind::Utc:
        return QDateTime(date, timeOf(wall), Qt::UTC);
    case Kind::Zone:
        // A zone defined in the file goes before `zone`; wallTime() makes the same choice, so that
        // both directions follow the same clock.
        if (custom)
            return custom->moment(date, timeOf(wall));
        return WallTime::inZone(date, timeOf(wall), zone);
    case Kind::Floating:
        return WallTime::local(date, timeOf(wall));
    case Kind::Date:
        // The time of day is dropped, so whatever wall time a date-only series yields, its
        // occurrence starts at local midnight.
        return WallTime::local(date, QTime(0, 0));
    }
    return {};
}

// The way back from moment(), used to put a window's bounds on the series' clock. For a date-only
// series the local time of day is kept, so there the two are not exact inverses.
RecurrenceRule::WallTime ICalendarIndex::TimeBase::wallTime(const QDateTime &moment) const
{
    QDateTime shown;
    switch (kind) {
    case Kind::Utc:
        shown = moment.toUTC();
        break;
    case Kind::Zone:
        if (custom)
            return custom->wallTime(moment);
        shown = moment.toTimeZone(zone);
        break;
    case Kind::Floating:
    case Kind::Date:
        shown = moment.toLocalTime();
        break;
    }
    return wallOf(shown.date(), shown.time());
}

bool ICalendarIndex::overlaps(
    const QDateTime &start, const QDateTime &end, const QDateTime &windowStart, const QDateTime &windowEnd)
{
    // A window of no length is a point in time: an event counts from its start up to, but not at,
    // its end. At 10:00 an event from 09:00 to 10:00 is over, while one without length counts if
    // it stands exactly at 10:00.
    if (windowStart == windowEnd)
        return start <= windowStart && (end > windowStart || (start == end && start == windowStart));
    // An event without length needs its own test: standing right at the window's start, its end is
    // not after that start, and the general test below would miss it.
    if (start == end)
        return start >= windowStart && start < windowEnd;
    return start < windowEnd && end > windowStart;
}

// The same rules as for QDateTime, on plain numbers. Change both together: events() uses this one
// for single events and the other for occurrences of a series, and they would otherwise disagree
// at the edges.
bool ICalendarIndex::overlaps(const Span &span, const Span &window)
{
    if (window.start == window.end)
        return span.start <= window.start
            && (span.end > window.start || (span.start == span.end && span.start == window.start));
    if (span.start == span.end)
        return span.start >= window.start && span.start < window.end;
    return span.start < window.end && span.end > window.start;
}

CalendarEvent ICalendarIndex::Series::occurrenceAt(const QDateTime &start) const
{
    CalendarEvent occurrence = base;
    occurrence.startDate = start;
    // Days are added on the calendar, so an all-day event ends at midnight even when the clocks
    // change in between; 86400 seconds added to a 23-hour day would end at 01:00. Timed events
    // keep their elapsed length instead.
    occurrence.endDate = base.allDay ? start.addDays(lengthDays) : start.addSecs(lengthSeconds);
    occurrence.occurrenceDate = start;
    return occurrence;
}

bool ICalendarIndex::Series::isExcluded(const QDateTime &start) const
{
    const qint64 seconds = start.toSecsSinceEpoch();
    // Overridden starts are left out for each kind of series, since the override is handed out as
    // an event of its own. Excluded days go by the date that `start` itself shows.
    if (overriddenSeconds.contains(seconds) || excludedDays.contains(start.date().toJulianDay()))
        return true;
    return times.kind != TimeBase::Kind::Date && excludedSeconds.contains(seconds);
}

// All or nothing: when the steps run out or too many occurrences are found, `out` is cut back to
// the size it came with, so a caller can share one list between several series.
ICalendarIndex::Series::Outcome ICalendarIndex::Series::occurrences(
    const QDateTime &start, const QDateTime &end, ExpansionBudget &budget, QList<CalendarEvent> *out) const
{
    const qsizetype before = out->size();
    int made = 0;
    bool tooMany = false;
    // Both the rule's starts and the extra ones pass through here. The range asked of the rule is
    // wider than the window, so the exact overlap test is made here, and only occurrences that
    // pass it count towards the limit.
    const auto consider = [&](const QDateTime &occurrenceStart) {
        if (!occurrenceStart.isValid() || isExcluded(occurrenceStart))
            return;
        CalendarEvent occurrence = occurrenceAt(occurrenceStart);
        if (!overlaps(occurrence.startDate, occurrence.endDate, start, end))
            return;
        if (++made > SeriesOccurrences) {
            tooMany = true;
            return;
        }
        out->append(std::move(occurrence));
    };
    // The rule's starts that may overlap the window: from a length (and a day for zone shifts)
    // before it to a day after it, in the series' own wall-clock time.
    const qint64 length = base.allDay ? lengthDays * SecondsPerDay : lengthSeconds;
    // A negative length counts as 0, so that it can't move the lower bound towards the window.
    // With a length of 7200 the rule is asked from 93600 seconds before the window's start.
    const RecurrenceRule::WallTime from = times.wallTime(start) - std::max<qint64>(0, length) - SecondsPerDay;
    const RecurrenceRule::WallTime to = times.wallTime(end) + SecondsPerDay;
    if (rule) {
        const RecurrenceRule::Outcome outcome
            = rule->expand(from, to, last, budget, [&](RecurrenceRule::WallTime wall) {
                  // Returning false asks the rule to stop once the limit is passed; `tooMany` is
                  // then tested beside the outcome, so that the list is cut back either way.
                  consider(times.moment(wall));
                  return !tooMany;
              });
        if (outcome == RecurrenceRule::Outcome::OutOfBudget || tooMany) {
            out->resize(before);
            return Outcome::OutOfBudget;
        }
    } else {
        // Without a rule the base event's start is the one regular start, and further ones come
        // from `extraStarts`.
        consider(base.startDate);
    }
    // Extra starts by their moment, from a length before the window to its end.
    const QDateTime earliest = start.addSecs(-std::max<qint64>(0, length) - SecondsPerDay);
    // The binary search relies on `extraStarts` being sorted, as does the loop below, which stops
    // at the first start past the window.
    auto it = std::lower_bound(extraStarts.cbegin(), extraStarts.cend(), earliest);
    // Starts the rule has already given, by second, so that an extra start at the same moment
    // doesn't show the occurrence twice.
    QSet<qint64> seen;
    for (qsizetype i = before; i < out->size(); ++i)
        seen.insert(out->at(i).startDate.toSecsSinceEpoch());
    // The end is included here because a window of no length has its start there; consider() drops
    // a start at the end of a longer window.
    for (; it != extraStarts.cend() && *it <= end; ++it) {
        if (!budget.spend()) {
            out->resize(before);
            return Outcome::OutOfBudget;
        }
        if (!seen.contains(it->toSecsSinceEpoch()))
            consider(*it);
    }
    if (tooMany) {
        out->resize(before);
        return Outcome::OutOfBudget;
    }
    // Extra starts were appended after the rule's and have to be merged in. Sorting begins at
    // `before`, leaving alone what the caller's list already held.
    std::sort(out->begin() + before, out->end(),
        [](const CalendarEvent &a, const CalendarEvent &b) { return a.startDate < b.startDate; });
    return Outcome::Complete;
}

// The table, when not empty, holds each item that is not vacant, so a miss there is final. An
// empty table means a short list or one with all its places vacant, and the list is searched
// instead.
qsizetype ICalendarIndex::find(const QString &uid) const
{
    if (!m_places.isEmpty())
        return m_places.value(uid, -1);
    for (qsizetype i = 0; i < qsizetype(m_items.size()); ++i) {
        if (!m_items[size_t(i)].vacant && m_items[size_t(i)].uid == uid)
            return i;
    }
    return -1;
}

void ICalendarIndex::reserve(qsizetype items)
{
    m_items.reserve(size_t(items));
}

bool ICalendarIndex::takeChanged(ICalendarIndex &fresh)
{
    // Everything that can refuse is checked before the first swap, so an answer of false leaves
    // both indexes as they were.
    if (fresh.m_items.size() != m_items.size() || m_vacantCount > 0 || fresh.m_vacantCount > 0)
        return false;
    std::vector<size_t> changed;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item &held = m_items[i];
        const Item &read = fresh.m_items[i];
        if (held.uid != read.uid)
            return false;
        // What was left out may fit the budget of another read.
        if (held.source == 0 || held.source != read.source || !held.problem.isEmpty() || !read.problem.isEmpty())
            changed.push_back(i);
    }
    // Exactly half may change: with 10 items, 5 changed ones are taken over and 6 are refused.
    if (changed.size() * 2 > m_items.size())
        return false;
    // An item's share is taken off its index before the swap and added after it, on both sides.
    // The UID tables need no change, since both hold the same UIDs at the same places.
    const auto count = [](ICalendarIndex &index, const Item &item, int sign) {
        index.m_eventCount += item.isEvent() ? sign : 0;
        index.m_reminderCount += item.reminder ? sign : 0;
        index.m_seriesCount += item.series ? sign : 0;
        index.m_problemCount += item.problem.isEmpty() ? 0 : sign;
    };
    for (const size_t i : changed) {
        count(*this, m_items[i], -1);
        count(fresh, fresh.m_items[i], -1);
        std::swap(m_items[i], fresh.m_items[i]);
        count(*this, m_items[i], 1);
        count(fresh, fresh.m_items[i], 1);
    }
    return true;
}

void ICalendarIndex::addItem(Item item)
{
    // Past this many items a file gets its table of places.
    constexpr size_t Listed = 16;
    const auto count = [this](const Item &counted, int sign) {
        m_eventCount += counted.isEvent() ? sign : 0;
        m_reminderCount += counted.reminder ? sign : 0;
        m_seriesCount += counted.series ? sign : 0;
        m_problemCount += counted.problem.isEmpty() ? 0 : sign;
    };
    if (item.single)
        item.singleSpan = Span::of(*item.single);
    // One span for each override, in the same order: forEachSpan() pairs the two lists by index.
    for (const CalendarEvent &override : std::as_const(item.overrides))
        item.overrideSpans.append(Span::of(override));
    // Has to come before the item is moved into the list, which empties it.
    count(item, 1);
    // A known UID keeps its place, so the table stays right; just the counts of the replaced item
    // are taken off.
    if (const qsizetype at = find(item.uid); at >= 0) {
        count(m_items[size_t(at)], -1);
        m_items[size_t(at)] = std::move(item);
        return;
    }
    m_items.push_back(std::move(item));
    if (!m_places.isEmpty()) {
        m_places.insert(m_items.back().uid, qsizetype(m_items.size()) - 1);
    } else if (m_items.size() > Listed) {
        // The 17th place brings the table into being, filled with all items so far, as find()
        // stops searching the list once the table has an entry.
        for (size_t i = 0; i < m_items.size(); ++i)
            if (!m_items[i].vacant)
                m_places.insert(m_items[i].uid, qsizetype(i));
    }
}

void ICalendarIndex::removeItem(const QString &uid)
{
    const qsizetype at = find(uid);
    if (at < 0)
        return;
    // The counts are read from the item, so they are lowered before its place is overwritten.
    const Item &item = m_items[size_t(at)];
    m_eventCount -= item.isEvent() ? 1 : 0;
    m_reminderCount -= item.reminder ? 1 : 0;
    m_seriesCount -= item.series ? 1 : 0;
    m_problemCount -= item.problem.isEmpty() ? 0 : 1;
    m_places.remove(uid);
    Item vacant;
    vacant.vacant = true;
    m_items[size_t(at)] = std::move(vacant);
    ++m_vacantCount;
}

void ICalendarIndex::compact()
{
    if (m_vacantCount == 0)
        return;
    // The order is kept but places shift: of A, a vacant place and C, C moves from 2 to 1. Lists
    // kept by place, such as the identifiers given to identify(), must follow.
    m_items.erase(
        std::remove_if(m_items.begin(), m_items.end(), [](const Item &item) { return item.vacant; }), m_items.end());
    m_vacantCount = 0;
    if (m_places.isEmpty())
        return;
    m_places.clear();
    for (size_t i = 0; i < m_items.size(); ++i)
        m_places.insert(m_items[i].uid, qsizetype(i));
}

QStringList ICalendarIndex::uids() const
{
    QStringList result;
    result.reserve(qsizetype(m_items.size()) - m_vacantCount);
    for (const Item &item : m_items)
        if (!item.vacant)
            result.append(item.uid);
    return result;
}

QList<QPair<QString, QString>> ICalendarIndex::problems() const
{
    QList<QPair<QString, QString>> found;
    if (m_problemCount == 0)
        return found;
    for (const Item &item : m_items) {
        if (!item.problem.isEmpty())
            found.append({ item.uid, item.problem });
    }
    return found;
}

// Single events and overrides come first, in the items' order, then the series' occurrences; the
// result as a whole is not sorted by time. The budget is spent on series alone.
QList<CalendarEvent> ICalendarIndex::events(const Window &window, ExpansionBudget &budget, QStringList *leftOut) const
{
    QList<CalendarEvent> result;
    if (m_eventCount == 0)
        return result;
    forEachSpan([&](const Span &span, const CalendarEvent &event, qsizetype) {
        if (overlaps(span, window.span))
            result.append(event);
    });
    result.append(seriesEvents(window, budget, leftOut));
    return result;
}

void ICalendarIndex::forEachSpan(
    const std::function<void(const Span &, const CalendarEvent &, qsizetype item)> &take) const
{
    forEachSpan([&](const Span &span, const CalendarEvent &event, const SharedCalendarEvent *, qsizetype item) {
        take(span, event, item);
    });
}

void ICalendarIndex::forEachSpan(
    const std::function<void(const Span &, const CalendarEvent &, const SharedCalendarEvent *, qsizetype item)> &take)
    const
{
    if (m_eventCount == 0)
        return;
    for (size_t at = 0; at < m_items.size(); ++at) {
        const Item &item = m_items[at];
        // The address handed out lies inside `m_items`, so adding or compacting items may make it
        // invalid. To keep the event, copy the shared pointer.
        if (item.singleSpan)
            take(*item.singleSpan, *item.single, &item.single, qsizetype(at));
        for (qsizetype i = 0; i < item.overrideSpans.size(); ++i)
            take(item.overrideSpans.at(i), item.overrides.at(i), nullptr, qsizetype(at));
    }
}

void ICalendarIndex::identify(const QString &calendarIdentifier, const QStringList &identifiers)
{
    if (m_eventCount == 0)
        return;
    // The same text, held once: an equal copy of its own would double what a file read again
    // holds (the store keeps the identifiers it had).
    const auto held = [](const QString &text, const QString &by) {
        return text.constData() == by.constData() && text.size() == by.size();
    };
    const auto identified = [&](const CalendarEvent &event, const QString &identifier) {
        return held(event.calendarIdentifier, calendarIdentifier) && held(event.calendarItemIdentifier, identifier);
    };
    // `identifiers` goes by place, vacant ones included; items beyond its end are left as they
    // are.
    for (size_t at = 0; at < m_items.size() && qsizetype(at) < identifiers.size(); ++at) {
        Item &item = m_items[at];
        const QString &identifier = identifiers.at(qsizetype(at));
        if (item.single && !identified(*item.single, identifier)) {
            if (item.single.use_count() == 1) {
                // Nobody else holds it: it was made here (not const) and is changed in place.
                auto *event = const_cast<CalendarEvent *>(item.single.get());
                event->calendarIdentifier = calendarIdentifier;
                // An event held elsewhere is copied only when its text really differs, as a copy
                // made just to share the strings would cost more than it saves. The other holders
                // keep the event they had.
                event->calendarItemIdentifier = identifier;
            } else if (item.single->calendarIdentifier != calendarIdentifier
                || item.single->calendarItemIdentifier != identifier) {
                auto copy = std::make_shared<CalendarEvent>(*item.single);
                copy->calendarIdentifier = calendarIdentifier;
                copy->calendarItemIdentifier = identifier;
                item.single = std::move(copy);
            }
        }
        for (CalendarEvent &override : item.overrides) {
            if (!identified(override, identifier)) {
                override.calendarIdentifier = calendarIdentifier;
                override.calendarItemIdentifier = identifier;
            }
        }
    }
}

QList<CalendarEvent> ICalendarIndex::seriesEvents(
    const Window &window, ExpansionBudget &budget, QStringList *leftOut, QList<qsizetype> *items) const
{
    QList<CalendarEvent> result;
    if (m_seriesCount == 0)
        return result;
    for (size_t at = 0; at < m_items.size(); ++at) {
        const Item &item = m_items[at];
        if (!item.series)
            continue;
        const qsizetype before = result.size();
        // Each series has steps of its own, so one that needs too many leaves the others theirs.
        ExpansionBudget own(std::min(SeriesSteps, budget.stepsLeft), 0);
        own.deadline = budget.deadline;
        // Once the shared budget is exhausted, the remaining series are not expanded and go
        // straight to `leftOut`.
        const bool complete = !budget.exhausted
            && item.series->occurrences(window.start, window.end, own, &result) == Series::Outcome::Complete;
        // Charges the shared budget with what this series used, even if it failed: of 500000 steps
        // it was lent 200000, and with 150000 left over 50000 are charged.
        budget.spend(std::max<qint64>(0, std::min(SeriesSteps, budget.stepsLeft) - own.stepsLeft));
        if (!complete && leftOut)
            leftOut->append(item.uid);
        // Adds one entry for each occurrence just appended, keeping the places in line with the
        // result; a series that failed was cut back and adds none.
        if (items)
            items->insert(items->size(), result.size() - before, qsizetype(at));
    }
    return result;
}

std::optional<CalendarEvent> ICalendarIndex::event(
    const QString &uid, const QDateTime &near, ExpansionBudget &budget) const
{
    const qsizetype at = find(uid);
    if (at < 0)
        return std::nullopt;
    const Item &item = m_items[size_t(at)];
    // A single event is the answer whatever `near` says.
    if (item.single)
        return *item.single;
    std::optional<CalendarEvent> best;
    const auto offer = [&](const CalendarEvent &candidate) {
        if (!best) {
            best = candidate;
            return;
        }
        // The comparison is strict, so the first one offered wins a tie; overrides are offered
        // before the series' occurrences.
        if (near.isValid() ? distanceTo(candidate, near) < distanceTo(*best, near)
                           : candidate.startDate < best->startDate)
            best = candidate;
    };
    for (const CalendarEvent &override : item.overrides)
        offer(override);
    if (!item.series)
        return best;
    const Series &series = *item.series;
    // Windows that grow around the moment asked for (or from the series' start): the nearest
    // occurrence lies in the first window that holds any.
    const QDateTime centre = near.isValid() ? near : series.base.startDate;
    // An extra start may lie before the series' own, and then the search for the first occurrence
    // begins there.
    QDateTime earliest = centre;
    if (!near.isValid() && !series.extraStarts.isEmpty())
        earliest = std::min(earliest, series.extraStarts.first());
    // The reach grows through 1, 8, 64, 512, 4096 and 32768 days, so a frequent series is answered
    // from a small window. All rounds draw on the same budget; when it runs out, the best
    // override, if there is one, is the answer.
    for (qint64 days = 1; days <= 65536 && !budget.exhausted; days *= 8) {
        QList<CalendarEvent> found;
        // Around a given moment both sides grow; for the first occurrence the window's start stays
        // fixed and its end moves on.
        const QDateTime from = near.isValid() ? centre.addDays(-days) : earliest;
        if (series.occurrences(from, centre.addDays(days), budget, &found) == Series::Outcome::OutOfBudget)
            break;
        if (found.isEmpty())
            continue;
        for (const CalendarEvent &occurrence : std::as_const(found))
            offer(occurrence);
        break;
    }
    return best;
}

QList<CalendarReminder> ICalendarIndex::reminders() const
{
    QList<CalendarReminder> result;
    if (m_reminderCount == 0)
        return result;
    for (const Item &item : m_items) {
        if (item.reminder)
            result.append(*item.reminder);
    }
    return result;
}

std::optional<CalendarReminder> ICalendarIndex::reminder(const QString &uid) const
{
    const qsizetype at = find(uid);
    // An item that is an event and no reminder gives the same empty answer as an unknown UID.
    if (at < 0 || !m_items[size_t(at)].reminder)
        return std::nullopt;
    return *m_items[size_t(at)].reminder;
}
