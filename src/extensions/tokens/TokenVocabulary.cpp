/*
 * Builds the palette's token entries, group by group, as dictionaries. Each group function lists
 * its entries as literals; build turns them into dictionaries, and subTokens makes the choices
 * that some entries offer as their menu. Nothing is cached: each call translates and builds anew,
 * and the lookup by placeholder walks the joined groups. The placeholders tie these entries to the
 * renderer, which compares them as text, so they must be spelled the same in both places and are
 * not translated.
 */
#include "extensions/tokens/TokenVocabulary.h"

#include "services/FormatOptions.h"

namespace {

// Filled by position, so the order of the fields matters: an entry with defaults must also give a
// group name and a menu.
struct Entry {
    const char *shortName;
    const char *name;
    const char *placeholder;
    const char *toolTip;
    const char *groupName = nullptr; // nullptr: no choices
    // Either a marker text from TokenKeys or a list made by subTokens; an invalid value leaves the
    // Menu key out.
    QVariant menu = {};
    QVariantMap defaults = {};
};

QString tr(const char *text) { return TokenVocabulary::tr(text); }

// Each pair is the shown name, then the key. Only the name is translated: { "Kind",
// "timeRecordKind" } keeps timeRecordKind as written.
QVariantList subTokens(std::initializer_list<std::pair<const char *, const char *>> items)
{
    QVariantList list;
    for (const auto &[entryName, placeholder] : items)
        list.append(QVariantMap { { TokenKeys::EntryName, tr(entryName) },
                                  { TokenKeys::Placeholder, QString::fromLatin1(placeholder) } });
    return list;
}

TokenArray build(std::initializer_list<Entry> entries)
{
    TokenArray array;
    for (const Entry &entry : entries) {
        // The defaults go in first, so the keys set below win over a default of the same name.
        TokenDictionary dict = entry.defaults;
        dict.insert(TokenKeys::ShortName, tr(entry.shortName));
        dict.insert(TokenKeys::Name, tr(entry.name));
        dict.insert(TokenKeys::Placeholder, QString::fromLatin1(entry.placeholder));
        dict.insert(TokenKeys::ToolTip, tr(entry.toolTip));
        // Null and empty differ: null leaves the key out, while "" stores it with an empty text,
        // as for the work-time's Auxiliary entry.
        if (entry.groupName)
            dict.insert(TokenKeys::GroupName, *entry.groupName ? tr(entry.groupName) : QString(u""_qs));
        if (entry.menu.isValid())
            dict.insert(TokenKeys::Menu, entry.menu);
        array.append(dict);
    }
    return array;
}

// Used by the start and end entries of work-times and events. Date entries built without it, such
// as the reminder's due date, start with no format or rounding options.
QVariantMap dateDefaults()
{
    return { { FormatOptions::DateFormat, 10 }, { FormatOptions::Rounding, 0 }, { FormatOptions::TimeFormat, 4 } };
}

TokenArray timeRecordTokens()
{
    // The unit options are set here, so durationOptions in the renderer leaves a token made from
    // this entry unchanged.
    const QVariantMap duration { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
                                 { FormatOptions::UnitsFormat, u"hr:min"_qs } };
    // The currency is a marker, not a code: the renderer puts the currency of the record or group
    // in its place for each row.
    const QVariantMap revenue { { FormatOptions::CurrenctSymbol, TokenKeys::TimeRecordCurrency },
                                { FormatOptions::Decimals, 2 }, { FormatOptions::Multiplicator, 1 } };
    // The choices supply the text: the entry's own placeholder, "additionalInfo", has no case in
    // the renderer and gives "" until a SubToken is set.
    const QVariantList auxiliary = subTokens({ { "UUID", "buid" }, { "Kind", "timeRecordKind" },
        { "User Name", "additionalInfo.userName" }, { "Full User Name", "additionalInfo.fullUserName" },
        { "Host Name", "additionalInfo.hostName" }, { "Full Host Name", "additionalInfo.fullHostName" },
        { "WLAN Name", "additionalInfo.wLANName" } });
    return build({
        { "Title", "Title", "title", "Work-time Title" },
        { "Notes", "Notes", "note", "Work-time Notes" },
        { "Start", "Start", "startDate", "Start Time and Date", "Start", TokenKeys::DateTimeFormatViewController,
          dateDefaults() },
        { "End", "End", "endDate", "End Time and Date", "End", TokenKeys::DateTimeFormatViewController, dateDefaults() },
        { "Duration", "Duration", "duration", "Work-time Duration", "Duration", TokenKeys::DurationFormatViewController,
          duration },
        { "Revenue", "Revenue", "revenue", "Work-time Revenue", "Revenue", TokenKeys::CurrencyFormatViewController,
          revenue },
        { "Auxiliary", "Auxiliary", "additionalInfo", "Additional Information", "", auxiliary },
    });
}

TokenArray timelineTokens()
{
    return build({
        { "Title", "Timeline Title", "timeline.title", "Timeline Title" },
        { "Notes", "Timeline Notes", "timeline.notes", "Work-time Notes" },
    });
}

// Unlike the timeline keys, these are not plain key paths in the renderer, which fetches the
// client itself.
TokenArray clientTokens()
{
    return build({
        { "Name", "Client Name", "timeline.client.title", "Client Name" },
        { "Number", "Client Number", "timeline.client.clientID", "Client number" },
    });
}

// For the list and the source, the entry's placeholder is also one of its choices, so a token
// without a SubToken stands for the title.
TokenArray reminderTokens()
{
    const QVariantList auxiliary = subTokens({ { "Identifier", "reminder.calendarItemIdentifier" },
        { "External Identifier", "reminder.calendarItemExternalIdentifier" }, { "URL", "reminder.url" },
        { "Location", "reminder.location" } });
    const QVariantList list = subTokens(
        { { "Identifier", "reminder.calendarCalendarIdentifier" }, { "Title", "reminder.calendarTitle" } });
    const QVariantList source = subTokens(
        { { "Identifier", "reminder.calendarSourceIdentifier" }, { "Title", "reminder.calendarSourceTitle" } });
    return build({
        { "Title", "Reminder Title", "reminder.title", "Calendar Title" },
        { "Notes", "Reminder Notes", "reminder.notes", "Calendar Title" },
        { "Priority", "Reminder Priority", "reminder.priority", "Reminder Priority" },
        { "Due", "Reminder Due", "reminder.dueDateComponents", "Reminder Due Date", "Reminder Due",
          TokenKeys::DateTimeFormatViewController },
        { "Completed", "Reminder Completed", "reminder.completionDate", "Completed Date", "Reminder Completed",
          TokenKeys::DateTimeFormatViewController },
        { "Auxiliary", "Reminder Auxiliary", "reminder.calendarAuxiliary", "Reminder Auxiliary Information",
          "Reminder", auxiliary },
        { "Reminder List", "Reminder List", "reminder.calendarTitle", "Reminder Calendar Information",
          "Reminder List", list },
        { "Source", "Reminder Source", "reminder.calendarSourceTitle", "Reminder Source Information",
          "Reminder Source", source },
    });
}

// Organizer, calendar and source have a placeholder that is also among their choices: the
// organizer token stands for the name until the URL is chosen.
TokenArray eventTokens()
{
    const QVariantList organizer = subTokens(
        { { "Organizer Name", "event.eventOrganizerName" }, { "Organizer URL", "event.eventOrganizerURL" } });
    const QVariantList calendar = subTokens(
        { { "Identifier", "event.calendarCalendarIdentifier" }, { "Title", "event.calendarTitle" } });
    const QVariantList source = subTokens(
        { { "Identifier", "event.calendarSourceIdentifier" }, { "Title", "event.calendarSourceTitle" } });
    const QVariantList auxiliary = subTokens({ { "Identifier", "event.calendarItemIdentifier" },
        { "External Identifier", "event.calendarItemExternalIdentifier" }, { "URL", "event.url" },
        { "Location", "event.location" } });
    return build({
        { "Title", "Event Title", "event.title", "Calendar Title" },
        { "Notes", "Event Notes", "event.notes", "Calendar Title" },
        { "Start", "Event Start", "event.eventStartDate", "Event Start Date", "Event Start",
          TokenKeys::DateTimeFormatViewController, dateDefaults() },
        { "End", "Event End", "event.eventEndDate", "Event End Date", "Event End",
          TokenKeys::DateTimeFormatViewController, dateDefaults() },
        { "Organizer", "Event Organizer", "event.eventOrganizerName", "Event Organizer Information",
          "Event Organizer", organizer },
        { "Calendar", "Event Calendar", "event.calendarTitle", "Event Calendar Information", "Event Calendar",
          calendar },
        { "Source", "Event Source", "event.calendarSourceTitle", "Event Source Information", "Event Source", source },
        { "Auxiliary", "Event Auxiliary", "event.calendarAuxiliary", "Event Auxiliary Information", "Event",
          auxiliary },
    });
}

// One group fed by two additions: the renderer sends "location." keys to the location addition and
// "destination." keys to the journey addition, so a key must carry the prefix of the addition that
// holds its value.
TokenArray locationTokens()
{
    // The part after the dot is handed on as written, so the mixed case must be kept:
    // "location.City" asks for "City", "location.latitude" for "latitude".
    const QVariantList address = subTokens({ { "Name", "location.Name" }, { "Street", "location.Street" },
        { "ZIP", "location.ZIP" }, { "City", "location.City" }, { "Country", "location.Country" },
        { "State", "location.State" }, { "SubAdministrativeArea", "location.SubAdministrativeArea" },
        { "SubLocality", "location.SubLocality" }, { "Thoroughfare", "location.Thoroughfare" },
        { "Land/Water", "location.InLandWater" }, { "Ocean", "location.Ocean" },
        { "ISO Country Code", "location.CountryCode" }, { "Latitude", "location.latitude" },
        { "Longitude", "location.longitude" } });
    const QVariantList destination = subTokens({ { "Street", "destination.thoroughfare" },
        { "Street Number", "destination.subThoroughfare" }, { "City", "destination.locality" },
        { "Thoroughfare", "destination.subLocality" }, { "Area", "destination.administrativeArea" },
        { "Sub Area", "destination.subAdministrativeArea" }, { "Zip Code", "destination.postalCode" },
        { "Country", "destination.country" }, { "Land/Water", "destination.inlandWater" },
        { "Ocean", "destination.ocean" }, { "ISO Country Code", "destination.ISOcountryCode" },
        { "Latitude", "destination.latitude" }, { "Longitude", "destination.longitude" } });
    return build({
        { "Title", "Location Title", "location.title", "Location Title" },
        { "Address", "Location Address", "location.address", "Location Address Information", "Address", address },
        { "Destination", "Destination", "destination.address", "Destination Information", "Destination",
          destination },
    });
}

// The notes key is "context.note" in the singular, unlike "reminder.notes" and "things.notes".
TokenArray contextTokens()
{
    return build({
        { "Title", "Context Title", "context.title", "Context Title" },
        { "Notes", "Context Notes", "context.note", "Context Title" },
    });
}

TokenArray thingsTokens()
{
    const QVariantList auxiliary = subTokens({ { "Identifier", "things.itemIdent" }, { "Status", "things.status" },
        { "Tags", "things.tagNames" }, { "Contact", "things.contactName" }, { "Area", "things.areaName" } });
    // The project keys are single words after the prefix because the renderer accepts just one
    // dot: "things.project.name" would give "".
    const QVariantList project = subTokens({ { "Name", "things.projectName" }, { "Notes", "things.projectNotes" },
        { "Status", "things.projectStatus" } });
    return build({
        { "Title", "Things Title", "things.title", "Things To Do Title" },
        { "Notes", "Things Notes", "things.notes", "Things To Do Title" },
        { "Due Date", "Things Due Date", "things.dueDate", "Things Due Date", "Things Due Date",
          TokenKeys::DateTimeFormatViewController },
        { "Completed", "Things Completed", "things.completionDate", "Completed Date", "Things Completed",
          TokenKeys::DateTimeFormatViewController },
        { "Created", "Things Created", "things.creationDate", "Created Date", "Things Created",
          TokenKeys::DateTimeFormatViewController },
        { "Auxiliary", "Things Auxiliary", "things.auxiliary", "Things Auxiliary Information", "Things", auxiliary },
        { "Things Project", "Things Project", "things.project", "Things Project Information", "Things Project",
          project },
    });
}

// These entries carry a choice for calendarWithTokenArray and not a value to show, so the renderer
// has no case for their keys.
TokenArray otherTokens()
{
    return build({
        { "Calendar", "Calendar", "fixedCalendar", "Preselected Calendar", "Calendar", TokenKeys::Calendars },
        { "Source", "Source", "fixedSource", "Preselected Source", "Source", TokenKeys::Sources },
    });
}

} // namespace

TokenArray TokenVocabulary::defaultTokenArray(TokenGroup group)
{
    switch (group) {
    case TokenGroup::TimeRecord: return timeRecordTokens();
    case TokenGroup::Timeline: return timelineTokens();
    case TokenGroup::Client: return clientTokens();
    case TokenGroup::Reminder: return reminderTokens();
    case TokenGroup::Event: return eventTokens();
    case TokenGroup::Location: return locationTokens();
    case TokenGroup::Context: return contextTokens();
    case TokenGroup::Things: return thingsTokens();
    case TokenGroup::Other: return otherTokens();
    }
    // Reached only for a value outside the cases above. Without a default case the compiler can
    // warn of an enumerator missing from the switch.
    return {};
}

TokenArray TokenVocabulary::fulldefaultTokenArray()
{
    TokenArray all;
    // Appending a list joins its elements, so the result stays one flat array in the order given
    // here. A group left out would still have its default array, but tokenDictForPlaceholder could
    // not find its entries.
    for (TokenGroup group : { TokenGroup::TimeRecord, TokenGroup::Reminder, TokenGroup::Event, TokenGroup::Location,
                              TokenGroup::Context, TokenGroup::Things, TokenGroup::Client, TokenGroup::Timeline,
                              TokenGroup::Other })
        all.append(defaultTokenArray(group));
    return all;
}

// Searches top-level entries only: a key that exists just as a choice, such as "buid", gives an
// empty dictionary. Placeholders are unique across the groups; a repeated one would hide the later
// entry. The joined array is built for each call, which adds up in loops.
TokenDictionary TokenVocabulary::tokenDictForPlaceholder(const QString &placeholder)
{
    for (const QVariant &entry : fulldefaultTokenArray()) {
        const TokenDictionary dict = entry.toMap();
        if (dict.value(TokenKeys::Placeholder).toString() == placeholder)
            return dict;
    }
    return {};
}
