// The index of a file's items: what reads need of each event and to-do, read from a whole file
// a component at a time or from a document in memory.
#include "platform/calendar/ICalendarDocument.h"

#include "platform/calendar/ICalendarDocumentImpl.h"
#include "platform/calendar/ICalendarReadBounds.h"

#include <QHash>

#include <algorithm>

using namespace ICalendarFields;
using namespace ICalendarReadRefusals;

namespace {

using ICalendarReadBounds::foldedForParsing;
using ICalendarReadBounds::freeFlat;

} // namespace

// Sorts the components of one UID into a to-do master, an event master and overrides, then builds
// one index item from them. A repeating event becomes a series holding its rule, extra starts,
// exclusions and length, so that occurrences can be worked out later without libical. indexOf()
// calls it for text parsed one UID at a time, index() and reindexItem() for a document already in
// memory. The zones must be in `root` before the call, as the times are resolved against it. Early
// returns leave what was found so far, such as the reminder.
ICalendarIndex::Item ICalendarDocument::Impl::indexItem(
    const QString &uid, const QList<icalcomponent *> &found, ExpansionBudget &budget) const
{
    ICalendarIndex::Item item;
    item.uid = uid;
    icalcomponent *eventMaster = nullptr;
    icalcomponent *todoMaster = nullptr;
    QList<icalcomponent *> overrides;
    for (icalcomponent *c : found) {
        // RECURRENCE-ID alone tells an override from a master. Where a UID has two masters of a
        // kind, the first in the file's order wins.
        const bool single = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr;
        if (icalcomponent_isa(c) == ICAL_VTODO_COMPONENT) {
            // Of a repeating to-do only the master is a reminder.
            if (!single && !todoMaster)
                todoMaster = c;
        } else if (single) {
            overrides.append(c);
        } else if (!eventMaster) {
            eventMaster = c;
        }
    }
    // One text of the UID for all that hold it.
    const auto fields = [&](icalcomponent *c) {
        CalendarEvent event = eventFields(c, root.get());
        event.calendarItemExternalIdentifier = uid;
        return event;
    };
    if (todoMaster) {
        CalendarReminder reminder = reminderFields(todoMaster, root.get());
        reminder.calendarItemExternalIdentifier = uid;
        item.reminder = std::make_unique<const CalendarReminder>(std::move(reminder));
    }
    if (!eventMaster) {
        // Overrides without their series: each stands alone.
        for (icalcomponent *c : std::as_const(overrides))
            item.overrides.append(fields(c));
        return item;
    }
    const CalendarEvent base = fields(eventMaster);
    if (!isRepeating(eventMaster)) {
        item.single = std::make_shared<CalendarEvent>(base);
        return item;
    }
    icalproperty *startProperty = icalcomponent_get_first_property(eventMaster, ICAL_DTSTART_PROPERTY);
    if (!startProperty)
        return item;
    auto series = std::make_shared<ICalendarIndex::Series>();
    series->base = base;
    const icaltimetype dtstart = icalproperty_get_dtstart(startProperty);
    const TimeStyle style = styleOf(startProperty, dtstart);
    // The way DTSTART is written sets the clock of the whole series: the rule is reckoned in wall
    // time, and `times` turns wall times into moments and back.
    series->times = timeBaseOf(style, root.get());
    // A date starts at second 0 of its day; a start at 09:30:15 gives 32400 + 1800 + 15 = 34215.
    series->first = RecurrenceRule::wallTime(dtstart.year, dtstart.month, dtstart.day,
        dtstart.is_date ? 0 : dtstart.hour * 3600 + dtstart.minute * 60 + dtstart.second);
    if (icalproperty *rule = icalcomponent_get_first_property(eventMaster, ICAL_RRULE_PROPERTY)) {
        series->rule = RecurrenceRule::fromText(valueText(rule), series->first);
    }
    if (series->rule) {
        if (const std::optional<RecurrenceRule::Until> until = series->rule->until()) {
            // `last` is a wall time of the series, so an UNTIL in UTC is moved to the series'
            // clock first. A bare date on a timed series stands for its midnight; adding 86399
            // reaches the day's last second, so a 09:00 start (32400) on that day is still within
            // it.
            if (until->utc)
                series->last = series->times.wallTime(QDateTime::fromSecsSinceEpoch(until->wall, QTimeZone::utc()));
            else
                series->last = until->date && !dtstart.is_date ? until->wall + 86399 : until->wall;
        }
        if (series->rule->count() > 0) {
            // COUNT becomes the start it ends on, found once here and not at every read.
            ExpansionBudget own(std::min(ICalendarIndex::SeriesSteps * 5, budget.stepsLeft), 0);
            own.deadline = budget.deadline;
            const std::optional<RecurrenceRule::WallTime> last = series->rule->countedLast(series->last, own);
            // Charges the caller what was used: the same minimum as above, less what is left. With
            // 300 steps granted and 220 left, 80 are spent. At least one is charged, so that no
            // counted series is free.
            budget.spend(
                std::max<qint64>(1, std::min(ICalendarIndex::SeriesSteps * 5, budget.stepsLeft) - own.stepsLeft));
            // The item goes back with its problem and without a series, so none of its occurrences
            // are guessed.
            if (!last) {
                item.problem
                    = QStringLiteral("it repeats %1 times, more than can be counted").arg(series->rule->count());
                return item;
            }
            series->last = *last;
        }
    }
    for (icalproperty *p = icalcomponent_get_first_property(eventMaster, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(eventMaster, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype period = icalproperty_get_rdate(p);
        // An RDATE may be a period instead of a time; its `time` is null then, and only the
        // period's start is taken.
        const icaltimetype t = icaltime_is_null_time(period.time) ? period.period.start : period.time;
        const QDateTime start = toDateTime(t, tzidOf(p), root.get());
        if (start.isValid())
            series->extraStarts.append(start);
    }
    std::sort(series->extraStarts.begin(), series->extraStarts.end());
    for (icalproperty *p = icalcomponent_get_first_property(eventMaster, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(eventMaster, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype t = icalproperty_get_exdate(p);
        const QDateTime value = toDateTime(t, tzidOf(p), root.get());
        // If either side is a date, the exclusion covers the whole day; otherwise it must hit the
        // exact second, whatever zone it was written in. An EXDATE of 10 March without a time thus
        // drops a 09:00 start on that day.
        if (t.is_date || dtstart.is_date)
            series->excludedDays.insert(value.date().toJulianDay());
        else
            series->excludedSeconds.insert(value.toSecsSinceEpoch());
    }
    for (icalcomponent *c : std::as_const(overrides)) {
        const QDateTime id = dateTimeOf(c, ICAL_RECURRENCEID_PROPERTY, root.get());
        if (!id.isValid())
            continue;
        CalendarEvent occurrence = fields(c);
        occurrence.occurrenceDate = id;
        item.overrides.append(occurrence);
        // Keyed by the start the rule would give, not by the override's new one: an occurrence
        // moved from 09:00 to 14:00 marks 09:00 as taken.
        series->overriddenSeconds.insert(id.toSecsSinceEpoch());
    }
    // Both lengths are kept because they differ across a clock change: one day can be 82800
    // seconds in spring.
    series->lengthSeconds = base.startDate.secsTo(base.endDate);
    series->lengthDays = base.startDate.daysTo(base.endDate);
    item.series = std::move(series);
    return item;
}

// Works in two passes. The first goes over the extents of the text, checks limits, parses the time
// zones and groups the items by UID as positions only. The second parses and indexes one UID at a
// time, so that besides the zones only that UID's components are held parsed. A refusal at any
// point returns no partial index.
Result<ICalendarIndex> ICalendarDocument::indexOf(
    const QByteArray &bytes, ExpansionBudget &budget, int maximumItems, const std::atomic_bool *cancelled)
{
    if (const std::optional<Error> refused = refusalOfShape(bytes))
        return *refused;
    const QList<ICalendarSourceText::Extent> extents = ICalendarSourceText::extentsOf(bytes);
    // A calendar without components is valid and gives an empty index; only text without the
    // calendar's opening line is refused.
    if (extents.isEmpty() && !bytes.contains("BEGIN:VCALENDAR") && !bytes.contains("begin:vcalendar"))
        return refusal(tr("It holds no iCalendar data."));
    // The time zones the file defines, for the times of its items; its items by UID, in order.
    Impl zones;
    // Owned by `zones`, so each return below frees the zones too.
    zones.root.reset(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    const auto parsed = [&](const ICalendarSourceText::Extent &extent) {
        // A copy of its own: the parser reads up to a NUL.
        return icalparser_parse_string(
            foldedForParsing(bytes.mid(extent.begin, extent.end - extent.begin)).constData());
    };
    QList<QByteArray> order;
    // Positions in `extents`, by the UID as the scan of the text gives it; `order` keeps the first
    // appearance, which the hash would lose.
    QHash<QByteArray, QList<qsizetype>> byUid;
    int zoneCount = 0;
    // What an item's fields are read from: its own text and the time zones of the file. A read
    // again of the file keeps the items whose digest is the same.
    const auto digest = [&](const ICalendarSourceText::Extent &extent, size_t seed) {
        return qHash(QByteArrayView(bytes.constData() + extent.begin, extent.end - extent.begin), seed);
    };
    // Qt's seed is set per process, so these digests can be compared only within one run.
    size_t zonesDigest = QHashSeed::globalSeed();
    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    for (qsizetype i = 0; i < extents.size(); ++i) {
        const ICalendarSourceText::Extent &extent = extents.at(i);
        // Checked before parsing and for each kind of component, also those passed over below: one
        // that is too large refuses the whole file.
        if (extent.lines > MaximumComponentLines)
            return refusal(
                tr("One of its components holds more than %1 lines.").arg(MaximumComponentLines), ReadError::TooLarge);
        if (extent.nested > MaximumNestedComponents)
            return refusal(tr("One of its components holds more than %1 others.").arg(MaximumNestedComponents),
                ReadError::TooLarge);
        if (extent.kind == "VTIMEZONE") {
            // Each is held parsed while the file is read, a few kilobytes apiece.
            if (++zoneCount > MaximumZones)
                return refusal(tr("It defines more than %1 time zones.").arg(MaximumZones), ReadError::TooLarge);
            // Chained over the zones in their order, so a change to one of them changes the digest
            // of each item in the file.
            zonesDigest = digest(extent, zonesDigest);
            // Each is parsed here, as the items are below: a quit waits for one of them at most.
            if (isCancelled())
                return refusal(QString(), ReadError::Cancelled);
            if (icalcomponent *zone = parsed(extent))
                icalcomponent_add_component(zones.root.get(), zone);
            continue;
        }
        if (extent.kind != "VEVENT" && extent.kind != "VTODO")
            continue;
        auto it = byUid.find(extent.uid);
        if (it == byUid.end()) {
            order.append(extent.uid);
            it = byUid.insert(extent.uid, {});
        }
        it->append(i);
    }
    // Counts UIDs, not components: a series with three overrides is one item. Nothing but zones
    // has been parsed by now.
    if (order.size() > maximumItems)
        return refusal(tr("It holds more than %1 events and to-dos.").arg(maximumItems), ReadError::TooManyItems);
    ICalendarIndex result;
    result.reserve(order.size());
    // Starts only after the first pass, as a zone may stand behind the events that name it.
    for (const QByteArray &key : std::as_const(order)) {
        if (isCancelled())
            return refusal(QString(), ReadError::Cancelled);
        QList<icalcomponent *> components;
        size_t source = zonesDigest;
        for (const qsizetype i : byUid.value(key)) {
            // Taken from the text before parsing, so a component the parser rejects still counts
            // in the digest.
            source = digest(extents.at(i), source);
            if (icalcomponent *c = parsed(extents.at(i))) {
                // A component read alone comes back as itself, or wrapped when the parser saw more.
                if (icalcomponent_isa(c) == ICAL_VEVENT_COMPONENT || icalcomponent_isa(c) == ICAL_VTODO_COMPONENT) {
                    // The calendar owns the component from here until the loop below takes it out
                    // again.
                    icalcomponent_add_component(zones.root.get(), c);
                    components.append(c);
                } else {
                    freeFlat(c);
                }
            }
        }
        if (!components.isEmpty()) {
            ICalendarIndex::Item item = zones.indexItem(uidOf(components.first()), components, budget);
            // A digest of 0 is stored as 1, so 0 never stands for a text that was read.
            item.source = std::max<quint64>(source, 1);
            result.addItem(std::move(item));
        }
        // Detached before it is freed, as the calendar would otherwise still list it. Nothing in
        // the item may point into these components.
        for (icalcomponent *c : std::as_const(components)) {
            icalcomponent_remove_component(zones.root.get(), c);
            icalcomponent_free(c);
        }
    }
    return result;
}

// Groups by the UID libical read and keeps the document's order. All items draw on the one budget,
// and no source digest is set.
ICalendarIndex ICalendarDocument::index(ExpansionBudget &budget) const
{
    QStringList order;
    QHash<QString, QList<icalcomponent *>> byUid;
    for (icalcomponent *c : d->children(ICAL_ANY_COMPONENT)) {
        if (!isItem(c))
            continue;
        const QString uid = uidOf(c);
        auto it = byUid.find(uid);
        if (it == byUid.end()) {
            order.append(uid);
            it = byUid.insert(uid, {});
        }
        it->append(c);
    }
    ICalendarIndex result;
    for (const QString &uid : std::as_const(order))
        result.addItem(d->indexItem(uid, byUid.value(uid), budget));
    return result;
}

// Call it after the components of this UID changed. Events and to-dos of the UID are gathered
// together, since they share one item; when none are left, the item goes.
void ICalendarDocument::reindexItem(ICalendarIndex &index, const QString &uid, ExpansionBudget &budget) const
{
    const QList<icalcomponent *> found = d->components(uid);
    if (found.isEmpty())
        index.removeItem(uid);
    else
        index.addItem(d->indexItem(uid, found, budget));
}
