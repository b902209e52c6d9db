// The mapping of iCalendar properties to the fields of events and to-dos, and of the times
// they are written in to moments and back.
#include "platform/calendar/ICalendarDocumentImpl.h"

#include "platform/Clock.h"
#include "platform/ZoneInfo.h"
#include "platform/calendar/WallTime.h"

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {

// A TZID as a system zone: an IANA name, also behind the prefixes some programs put before it,
// or a Windows name. Any other TZID ("Eastern", "custom_Pacific/Fiji") is the file's own, and
// its times go through the file's VTIMEZONE.
QTimeZone systemZoneOf(const QString &tzid)
{
    // The default QTimeZone returned here is invalid, and callers take that as "no system zone"
    // and go on to the file's own definition.
    if (tzid.isEmpty())
        return {};
    const QByteArray name = tzid.toUtf8();
    if (ZoneInfo::isZoneName(name))
        return QTimeZone(name);
    const QByteArray windows = QTimeZone::windowsIdToDefaultIanaId(name);
    if (!windows.isEmpty())
        return QTimeZone(windows);
    // The tails are tried from the longest to the shortest, so a name of several parts is matched
    // whole before any piece of it. "/example.org/Europe/Berlin" splits into example.org, Europe
    // and Berlin, and the first tail tried is "Europe/Berlin". The loop starts at 1 because the
    // full TZID has already been looked up.
    const QStringList parts = tzid.split(u'/', Qt::SkipEmptyParts);
    for (int first = 1; first < parts.size(); ++first) {
        const QByteArray tail = parts.mid(first).join(u'/').toUtf8();
        if (ZoneInfo::isZoneName(tail))
            return QTimeZone(tail);
    }
    return {};
}

// A zone the file itself defines and the program knows by no name: its times go through the
// file's own VTIMEZONE, kept in a copy of its own.
class FileZone final : public ICalendarIndex::CustomZone {
public:
    // The zone takes ownership of the component it is given, so it gets a clone: the definition
    // stays with its document, and this object can outlive that document's tree.
    explicit FileZone(icalcomponent *definition)
        : m_zone(icaltimezone_new())
    {
        icaltimezone_set_component(m_zone, icalcomponent_new_clone(definition));
    }
    // The 1 asks for the icaltimezone struct itself to be freed along with its contents, which
    // include the cloned component.
    ~FileZone() override { icaltimezone_free(m_zone, 1); }
    // A copy would hold the same pointer and free it a second time.
    FileZone(const FileZone &) = delete;
    FileZone &operator=(const FileZone &) = delete;

    // Reads the clock time as one in this zone and gives the moment in the system's local time.
    // The fields start from the null time, so the value is neither a date nor bound to a zone, and
    // the offset comes from m_zone.
    QDateTime moment(const QDate &date, const QTime &time) const override
    {
        icaltimetype plain = icaltime_null_time();
        plain.year = date.year();
        plain.month = date.month();
        plain.day = date.day();
        plain.hour = time.hour();
        plain.minute = time.minute();
        plain.second = time.second();
        const time_t seconds = icaltime_as_timet_with_zone(plain, m_zone);
        return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC).toLocalTime();
    }
    // The opposite of moment(): the moment as this zone's clock shows it, with the time of day
    // counted in seconds. 09:30:15 becomes 32400 + 1800 + 15 = 34215. The 0 passed for is_date
    // keeps the time of day.
    RecurrenceRule::WallTime wallTime(const QDateTime &moment) const override
    {
        const icaltimetype t = icaltime_from_timet_with_zone(time_t(moment.toSecsSinceEpoch()), 0, m_zone);
        return RecurrenceRule::wallTime(t.year, t.month, t.day, t.hour * 3600 + t.minute * 60 + t.second);
    }

private:
    icaltimezone *m_zone;
};

} // namespace

namespace ICalendarFields {

// Null in gives a null QString, so results of libical getters can be passed in unchecked.
QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

QString uidOf(icalcomponent *component)
{
    return text(icalcomponent_get_uid(component));
}

QString valueText(const icalproperty *property)
{
    // The _r form hands over a buffer the caller owns. It is copied into the QString before it is
    // freed.
    char *value = icalproperty_get_value_as_string_r(property);
    const QString result = text(value);
    icalmemory_free_buffer(value);
    return result;
}

bool isItem(icalcomponent *component)
{
    const icalcomponent_kind kind = icalcomponent_isa(component);
    return kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT;
}

QString tzidOf(icalproperty *property)
{
    if (!property)
        return {};
    icalparameter *parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    return parameter ? text(icalparameter_get_tzid(parameter)) : QString();
}

// The order decides: a date stays a date even when a TZID stands beside it, and a UTC time is
// taken as UTC before any TZID is looked at. Only what is left can be a zone time or, without a
// TZID, a floating one. `property` may be null, which counts as having no TZID.
TimeStyle styleOf(icalproperty *property, const icaltimetype &time)
{
    if (time.is_date)
        return { TimeStyle::Kind::Date, {} };
    if (icaltime_is_utc(time))
        return { TimeStyle::Kind::Utc, {} };
    const QString tzid = tzidOf(property);
    if (!tzid.isEmpty())
        return { TimeStyle::Kind::Zone, tzid };
    return { TimeStyle::Kind::Floating, {} };
}

// Remembers the answer for each TZID, invalid ones included, so that a file's custom zone does not
// go through the whole name search for every time it holds. Callable from several threads.
QTimeZone qtZone(const QString &tzid)
{
    constexpr qsizetype Kept = 1000;
    static QMutex mutex;
    static QHash<QString, QTimeZone> known;
    {
        const QMutexLocker lock(&mutex);
        if (const auto it = known.constFind(tzid); it != known.cend())
            return *it;
    }
    // The search runs with the mutex released. Two threads may then look up the same TZID at once,
    // which costs a repeated search but gives the same entry.
    const QTimeZone zone = systemZoneOf(tzid);
    const QMutexLocker lock(&mutex);
    // TZIDs come from the files read, so the table stops growing at 1000 entries. Later names are
    // still answered, just looked up each time.
    if (known.size() < Kept)
        known.insert(tzid, zone);
    return zone;
}

// Tries the meanings of a time in a fixed order: null, date, UTC, system zone, the file's own zone
// named by `tzid` under `root`, and last the local clock. fromDateTime() resolves a zone in the
// same order, which lets a time written with a TZID be read back as the same moment. `root` may be
// null, and the file's zones are then skipped.
QDateTime toDateTime(const icaltimetype &time, const QString &tzid, icalcomponent *root)
{
    if (icaltime_is_null_time(time))
        return {};
    const QDate date(time.year, time.month, time.day);
    if (time.is_date)
        return WallTime::local(date, QTime(0, 0));
    const QTime clock(time.hour, time.minute, time.second);
    if (icaltime_is_utc(time))
        return QDateTime(date, clock, Qt::UTC);
    if (!tzid.isEmpty()) {
        const QTimeZone zone = qtZone(tzid);
        if (zone.isValid())
            return WallTime::inZone(date, clock, zone);
        if (root) {
            if (icaltimezone *own = icalcomponent_get_timezone(root, tzid.toUtf8().constData())) {
                icaltimetype plain = time;
                // The copy carries no zone, so its bare clock fields are what is read in `own`.
                plain.zone = nullptr;
                const time_t seconds = icaltime_as_timet_with_zone(plain, own);
                return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC).toLocalTime();
            }
        }
    }
    // Floating times end here, and so do times whose TZID neither the system nor the file can
    // resolve.
    return WallTime::local(date, clock);
}

// Turns a moment into the clock fields of the given style. 12:00 UTC in January with the zone
// Europe/Berlin becomes 13:00. The result does not carry the TZID: setTimeProperty() must be given
// the same style to put it on the property.
icaltimetype fromDateTime(const QDateTime &value, const TimeStyle &style, icalcomponent *root)
{
    icaltimetype time = icaltime_null_time();
    auto fill = [&time](const QDateTime &local) {
        time.year = local.date().year();
        time.month = local.date().month();
        time.day = local.date().day();
        time.hour = local.time().hour();
        time.minute = local.time().minute();
        time.second = local.time().second();
    };
    switch (style.kind) {
    // Takes the day as `value` itself shows it, without converting. In a zone one hour ahead of
    // UTC, midnight of 2 March is 23:00 on 1 March in UTC, so a conversion would move the event to
    // the day before.
    case TimeStyle::Kind::Date:
        time.year = value.date().year();
        time.month = value.date().month();
        time.day = value.date().day();
        time.is_date = 1;
        return time;
    case TimeStyle::Kind::Utc:
        fill(value.toUTC());
        // This zone is what marks the value as UTC, both for icaltime_is_utc() and for the Z it is
        // written with.
        time.zone = icaltimezone_get_utc_timezone();
        return time;
    case TimeStyle::Kind::Zone: {
        const QTimeZone zone = qtZone(style.tzid);
        if (zone.isValid()) {
            fill(value.toTimeZone(zone));
            return time;
        }
        if (icaltimezone *own = root ? icalcomponent_get_timezone(root, style.tzid.toUtf8().constData()) : nullptr) {
            icaltimetype converted = icaltime_from_timet_with_zone(time_t(value.toSecsSinceEpoch()), 0, own);
            // The conversion leaves its zone on the value. Clearing it gives the same plain clock
            // time as the system zone branch, with the zone named by the TZID parameter alone.
            converted.zone = nullptr;
            return converted;
        }
        // The counterpart of toDateTime()'s last resort: a TZID that resolves nowhere is read by
        // the local clock, so it is written by it too.
        fill(value.toLocalTime());
        return time;
    }
    case TimeStyle::Kind::Floating:
        fill(value.toLocalTime());
        return time;
    }
    return time;
}

// Replaces the value in place and then brings the VALUE and TZID parameters in line with it. Other
// parameters of the property stay. `time` must have been made for `style`, or the clock fields and
// the TZID would disagree.
void setTimeProperty(icalproperty *property, const icaltimetype &time, const TimeStyle &style)
{
    if (time.is_date)
        icalproperty_set_value(property, icalvalue_new_date(time));
    else
        icalproperty_set_value(property, icalvalue_new_datetime(time));
    // A VALUE parameter the property was written with stays while its type does.
    icalparameter *written = icalproperty_get_first_parameter(property, ICAL_VALUE_PARAMETER);
    // Has to be read before the removal below, which frees the parameter. A timed value without
    // VALUE is still complete, as DATE-TIME is the default type of DTSTART, DTEND and DUE. A date
    // needs VALUE=DATE spelled out.
    const bool saidDateTime = written && icalparameter_get_value(written) == ICAL_VALUE_DATETIME;
    icalproperty_remove_parameter_by_kind(property, ICAL_VALUE_PARAMETER);
    if (time.is_date)
        icalproperty_add_parameter(property, icalparameter_new_value(ICAL_VALUE_DATE));
    else if (saidDateTime)
        icalproperty_add_parameter(property, icalparameter_new_value(ICAL_VALUE_DATETIME));
    // Dropped for every style, so that a property changed from a zone to UTC or to a date does not
    // keep its old TZID.
    icalproperty_remove_parameter_by_kind(property, ICAL_TZID_PARAMETER);
    if (style.kind == TimeStyle::Kind::Zone)
        icalproperty_add_parameter(property, icalparameter_new_tzid(style.tzid.toUtf8().constData()));
}

icaltimetype timeOf(icalproperty *property)
{
    if (!property)
        return icaltime_null_time();
    switch (icalproperty_isa(property)) {
    case ICAL_DTSTART_PROPERTY:
        return icalproperty_get_dtstart(property);
    case ICAL_DTEND_PROPERTY:
        return icalproperty_get_dtend(property);
    case ICAL_DUE_PROPERTY:
        return icalproperty_get_due(property);
    case ICAL_RECURRENCEID_PROPERTY:
        return icalproperty_get_recurrenceid(property);
    case ICAL_EXDATE_PROPERTY:
        return icalproperty_get_exdate(property);
    case ICAL_CREATED_PROPERTY:
        return icalproperty_get_created(property);
    case ICAL_COMPLETED_PROPERTY:
        return icalproperty_get_completed(property);
    case ICAL_DTSTAMP_PROPERTY:
        return icalproperty_get_dtstamp(property);
    // Kinds not listed give the null time, which toDateTime() turns into an invalid QDateTime. A
    // further time property read through dateTimeOf() therefore needs a case of its own above.
    default:
        return icaltime_null_time();
    }
}

// Reads the first property of that kind. When there is none, `style` and `isDate` are left
// untouched, so callers must set them up beforehand.
QDateTime dateTimeOf(
    icalcomponent *component, icalproperty_kind kind, icalcomponent *root, TimeStyle *style, bool *isDate)
{
    icalproperty *property = icalcomponent_get_first_property(component, kind);
    if (!property)
        return {};
    const icaltimetype time = timeOf(property);
    if (style)
        *style = styleOf(property, time);
    if (isDate)
        *isDate = time.is_date;
    return toDateTime(time, tzidOf(property), root);
}

QString textProperty(icalcomponent *component, icalproperty_kind kind)
{
    icalproperty *property = icalcomponent_get_first_property(component, kind);
    if (!property)
        return {};
    const icalvalue *value = icalproperty_get_value(property);
    if (!value)
        return {};
    // The getter has to match the type of the value: URL holds a URI, while SUMMARY and
    // DESCRIPTION hold text.
    if (icalvalue_isa(value) == ICAL_URI_VALUE)
        return text(icalvalue_get_uri(value));
    return text(icalvalue_get_text(value));
}

// An empty value takes the property out rather than leaving an empty line. Otherwise the first
// property of that kind keeps its place and its parameters, and only its value is replaced.
void setTextProperty(icalcomponent *component, icalproperty_kind kind, const QString &value, bool uri)
{
    icalproperty *property = icalcomponent_get_first_property(component, kind);
    if (value.isEmpty()) {
        if (property) {
            // Removing only detaches the property and leaves it to the caller, hence the separate
            // free.
            icalcomponent_remove_property(component, property);
            icalproperty_free(property);
        }
        return;
    }
    const QByteArray bytes = value.toUtf8();
    icalvalue *newValue = uri ? icalvalue_new_uri(bytes.constData()) : icalvalue_new_text(bytes.constData());
    if (!property) {
        property = icalproperty_new(kind);
        icalcomponent_add_property(component, property);
    }
    icalproperty_set_value(property, newValue);
}

// The counterpart of setTextProperty() for times: an invalid moment removes the property. UTC
// needs no zone lookup, so no root is passed.
void setUtcProperty(icalcomponent *component, icalproperty_kind kind, const QDateTime &value)
{
    icalproperty *property = icalcomponent_get_first_property(component, kind);
    if (!value.isValid()) {
        if (property) {
            icalcomponent_remove_property(component, property);
            icalproperty_free(property);
        }
        return;
    }
    if (!property) {
        property = icalproperty_new(kind);
        icalcomponent_add_property(component, property);
    }
    setTimeProperty(property, fromDateTime(value, { TimeStyle::Kind::Utc, {} }, nullptr), { TimeStyle::Kind::Utc, {} });
}

void touch(icalcomponent *component)
{
    // Read once, so that both stamps hold the same moment.
    const QDateTime now = Clock::now();
    setUtcProperty(component, ICAL_LASTMODIFIED_PROPERTY, now);
    setUtcProperty(component, ICAL_DTSTAMP_PROPERTY, now);
}

// An RDATE alone is enough: an event can repeat on listed dates without any rule.
bool isRepeating(icalcomponent *master)
{
    return icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY)
        || icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY);
}

// DTEND wins, then DURATION counted from `start`, then the defaults of iCalendar: an all-day event
// on 3 May without either ends on 4 May, and a timed one ends as it starts. Adding a day instead
// of 86400 seconds keeps the end at midnight when the clocks change.
QDateTime endOf(icalcomponent *component, const QDateTime &start, bool allDay, icalcomponent *root)
{
    const QDateTime end = dateTimeOf(component, ICAL_DTEND_PROPERTY, root);
    if (end.isValid())
        return end;
    if (icalproperty *duration = icalcomponent_get_first_property(component, ICAL_DURATION_PROPERTY))
        return start.addSecs(icaldurationtype_as_int(icalproperty_get_duration(duration)));
    return allDay ? start.addDays(1) : start;
}

CalendarEvent eventFields(icalcomponent *component, icalcomponent *root)
{
    CalendarEvent event;
    event.calendarItemExternalIdentifier = uidOf(component);
    event.title = textProperty(component, ICAL_SUMMARY_PROPERTY);
    event.notes = textProperty(component, ICAL_DESCRIPTION_PROPERTY);
    event.location = textProperty(component, ICAL_LOCATION_PROPERTY);
    const QString url = textProperty(component, ICAL_URL_PROPERTY);
    if (!url.isEmpty())
        event.url = QUrl(url);
    TimeStyle style;
    bool isDate = false;
    event.startDate = dateTimeOf(component, ICAL_DTSTART_PROPERTY, root, &style, &isDate);
    event.allDay = isDate;
    // The TZID as the file writes it, not the system zone it resolves to. styleOf() gives none for
    // dates, UTC and floating times.
    event.timeZone = style.tzid;
    // Needs startDate and allDay from above, for events that have a duration or no end at all.
    event.endDate = endOf(component, event.startDate, event.allDay, root);
    event.creationDate = dateTimeOf(component, ICAL_CREATED_PROPERTY, root);
    if (icalproperty *organizer = icalcomponent_get_first_property(component, ICAL_ORGANIZER_PROPERTY)) {
        event.organizerURL = text(icalproperty_get_organizer(organizer));
        if (icalparameter *name = icalproperty_get_first_parameter(organizer, ICAL_CN_PARAMETER))
            event.organizerName = text(icalparameter_get_cn(name));
    }
    return event;
}

// Keeps the way the start was written (UTC, zone or floating) unless the event changes between
// all-day and timed. The end is written in the start's style as well, so both always have the same
// type, as iCalendar demands.
void setEventTimes(
    icalcomponent *component, const QDateTime &start, const QDateTime &end, bool allDay, icalcomponent *root)
{
    icalproperty *startProperty = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
    TimeStyle style { TimeStyle::Kind::Utc, {} };
    if (startProperty)
        style = styleOf(startProperty, timeOf(startProperty));
    if (allDay)
        style = { TimeStyle::Kind::Date, {} };
    else if (style.kind == TimeStyle::Kind::Date)
        style = { TimeStyle::Kind::Utc, {} };
    if (!startProperty) {
        startProperty = icalproperty_new(ICAL_DTSTART_PROPERTY);
        icalcomponent_add_property(component, startProperty);
    }
    setTimeProperty(startProperty, fromDateTime(start, style, root), style);
    // An event that gives its length by DURATION goes on doing so, since iCalendar does not allow
    // DTEND beside it. 10:00 to 11:30 is stored as 5400 seconds. When a component holds both,
    // DTEND is the one updated, being the one endOf() reads first.
    if (icalproperty *duration = icalcomponent_get_first_property(component, ICAL_DURATION_PROPERTY);
        duration && !icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY)) {
        icalproperty_set_duration(duration, icaldurationtype_from_int(int(start.secsTo(end))));
        return;
    }
    icalproperty *endProperty = icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY);
    if (!endProperty) {
        endProperty = icalproperty_new(ICAL_DTEND_PROPERTY);
        icalcomponent_add_property(component, endProperty);
    }
    setTimeProperty(endProperty, fromDateTime(end, style, root), style);
}

QByteArray written(icalcomponent *component)
{
    char *buffer = icalcomponent_as_ical_string_r(component);
    // A null buffer becomes an empty array.
    const QByteArray bytes(buffer ? buffer : "");
    icalmemory_free_buffer(buffer);
    return bytes;
}

CalendarReminder reminderFields(icalcomponent *component, icalcomponent *root)
{
    CalendarReminder reminder;
    reminder.calendarItemExternalIdentifier = uidOf(component);
    reminder.title = textProperty(component, ICAL_SUMMARY_PROPERTY);
    reminder.notes = textProperty(component, ICAL_DESCRIPTION_PROPERTY);
    reminder.location = textProperty(component, ICAL_LOCATION_PROPERTY);
    const QString url = textProperty(component, ICAL_URL_PROPERTY);
    if (!url.isEmpty())
        reminder.url = QUrl(url);
    reminder.creationDate = dateTimeOf(component, ICAL_CREATED_PROPERTY, root);
    reminder.startDate = dateTimeOf(component, ICAL_DTSTART_PROPERTY, root);
    TimeStyle style;
    bool isDate = false;
    reminder.dueDate = dateTimeOf(component, ICAL_DUE_PROPERTY, root, &style, &isDate);
    reminder.dueAllDay = isDate;
    reminder.dueTimeZone = style.tzid;
    // Held to 0 to 9, the range iCalendar gives PRIORITY, so callers never see a number outside
    // it.
    if (icalproperty *priority = icalcomponent_get_first_property(component, ICAL_PRIORITY_PROPERTY))
        reminder.priority = std::clamp(icalproperty_get_priority(priority), 0, 9);
    reminder.completionDate = dateTimeOf(component, ICAL_COMPLETED_PROPERTY, root);
    // A cancelled to-do is as done as a completed one: neither is offered any more.
    const icalproperty *status = icalcomponent_get_first_property(component, ICAL_STATUS_PROPERTY);
    const icalproperty_status state = status ? icalproperty_get_status(status) : ICAL_STATUS_NONE;
    // A COMPLETED date is enough by itself, even beside a STATUS that says the to-do is still
    // open.
    reminder.completed
        = reminder.completionDate.isValid() || state == ICAL_STATUS_COMPLETED || state == ICAL_STATUS_CANCELLED;
    return reminder;
}

// Resolves a style once into what the index needs to turn clock times into moments. For a zone,
// the system's is preferred, then the file's own definition, then floating, the same order as in
// toDateTime(). `root` must be given when the style names a zone.
ICalendarIndex::TimeBase timeBaseOf(const TimeStyle &style, icalcomponent *root)
{
    using Kind = ICalendarIndex::TimeBase::Kind;
    ICalendarIndex::TimeBase times;
    switch (style.kind) {
    case TimeStyle::Kind::Date:
        times.kind = Kind::Date;
        break;
    case TimeStyle::Kind::Utc:
        times.kind = Kind::Utc;
        break;
    case TimeStyle::Kind::Floating:
        times.kind = Kind::Floating;
        break;
    case TimeStyle::Kind::Zone:
        times.kind = Kind::Zone;
        times.zone = qtZone(style.tzid);
        if (!times.zone.isValid()) {
            icaltimezone *own = icalcomponent_get_timezone(root, style.tzid.toUtf8().constData());
            // FileZone keeps its own copy of the definition, so the index can go on using it
            // without the parsed document.
            if (icalcomponent *definition = own ? icaltimezone_get_component(own) : nullptr)
                times.custom = std::make_shared<FileZone>(definition);
            else
                times.kind = Kind::Floating;
        }
        break;
    }
    return times;
}

// Gives a component's time the same form as FileZone::wallTime(). 14:05:00 becomes 50400 + 300 =
// 50700 seconds, and a date counts as the start of its day.
RecurrenceRule::WallTime wallOf(const icaltimetype &time)
{
    return RecurrenceRule::wallTime(
        time.year, time.month, time.day, time.is_date ? 0 : time.hour * 3600 + time.minute * 60 + time.second);
}

} // namespace ICalendarFields
