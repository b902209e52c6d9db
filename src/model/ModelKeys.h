/*
 * Gives the store, the transformers and the record exchange one spelling for the names they look
 * up at run time. RecordDictionary finds an attribute or relationship by its key, sends entity
 * names as the values of its reference maps, and chooses an attribute's conversion by transformer
 * name. The compiler cannot tie these texts to the data model, so a wrong letter shows up only as
 * a value that is missing or skipped. As inline constants they are single objects shared by the
 * whole program, with their characters laid down at compile time.
 */
#pragma once

#include <QString>

// Entity, attribute and relationship names of the store, and the user defaults the model reads.
// Stored files and record dictionaries carry these names: never rename one.
namespace ModelEntities {
// Entity names also travel between devices: a reference map pairs a record's identity with a name
// such as "Client". The receiver looks that text up in its own model and refuses the reference
// when the model has no such entity.
inline const QString TimeRecord = QStringLiteral("TimeRecord");
inline const QString Timeline = QStringLiteral("Timeline");
inline const QString Client = QStringLiteral("Client");
inline const QString Report = QStringLiteral("Report");
inline const QString Addition = QStringLiteral("Addition");
inline const QString AdditionEvent = QStringLiteral("AdditionEvent");
inline const QString AdditionReminder = QStringLiteral("AdditionReminder");
inline const QString AdditionThings = QStringLiteral("AdditionThings");
inline const QString AdditionContext = QStringLiteral("AdditionContext");
inline const QString AdditionLocation = QStringLiteral("AdditionLocation");
inline const QString AdditionJourney = QStringLiteral("AdditionJourney");
inline const QString Location = QStringLiteral("Location");
inline const QString TimelineLocation = QStringLiteral("TimelineLocation");
// Differs from the key ModelKeys::extensionIdentifier only in its capital. Names are compared
// exactly, so one cannot stand in for the other.
inline const QString ExtensionIdentifier = QStringLiteral("ExtensionIdentifier");
inline const QString Keyword = QStringLiteral("Keyword");
} // namespace ModelEntities

namespace ModelKeys {
// Shared by the synced entities.
inline const QString buid = QStringLiteral("buid");
// True marks a soft-deleted record that is still in the store. Such a record can be found by its
// identity, and resolving a received reference to it sets this back to false.
inline const QString defunct = QStringLiteral("defunct");
inline const QString title = QStringLiteral("title");
inline const QString note = QStringLiteral("note");
inline const QString notes = QStringLiteral("notes");
inline const QString currency = QStringLiteral("currency");
inline const QString displayPosition = QStringLiteral("displayPosition");
// Singular and plural are separate keys, here as in timeRecord and timeRecords or location and
// locations. Both compile in any call, so check which one the entity has.
inline const QString timeline = QStringLiteral("timeline");
inline const QString timelines = QStringLiteral("timelines");
inline const QString timeRecords = QStringLiteral("timeRecords");
inline const QString additions = QStringLiteral("additions");
inline const QString userTitle = QStringLiteral("userTitle");

// TimeRecord
inline const QString cStartDate = QStringLiteral("cStartDate");
// As a float attribute, a received value below 0 is refused and 0 is accepted. What is sent comes
// from TimeRecordMO::cDuration(), not straight from the stored value.
inline const QString cDuration = QStringLiteral("cDuration");
// A received dictionary can set only 0, 1 or 2; 3 or -1 leaves the record as it was.
inline const QString cState = QStringLiteral("cState");
inline const QString url = QStringLiteral("url");
// Shares a check with revenuePerHour: a received float must also satisfy AmountLimits::isAmount to
// be stored.
inline const QString revenueBase = QStringLiteral("revenueBase");
inline const QString revenueFixed = QStringLiteral("revenueFixed");
inline const QString billed = QStringLiteral("billed");
inline const QString mainAdditionType = QStringLiteral("mainAdditionType");
inline const QString additionalInfo = QStringLiteral("additionalInfo");
inline const QString deviceNameStart = QStringLiteral("deviceNameStart");
inline const QString extensionIdentifier = QStringLiteral("extensionIdentifier");
inline const QString keywords = QStringLiteral("keywords");
inline const QString parent = QStringLiteral("parent");
inline const QString children = QStringLiteral("children");

// Timeline
inline const QString archived = QStringLiteral("archived");
inline const QString label = QStringLiteral("label");
inline const QString revenuePerHour = QStringLiteral("revenuePerHour");
inline const QString displayColor = QStringLiteral("displayColor");
inline const QString counterNotifications = QStringLiteral("counterNotifications");
inline const QString goalPerDay = QStringLiteral("goalPerDay");
inline const QString goalPerMonth = QStringLiteral("goalPerMonth");
// Keep these letters as they stand: stored data is looked up by exactly this text.
inline const QString accosiatedAdditions = QStringLiteral("accosiatedAdditions");
inline const QString reports = QStringLiteral("reports");
inline const QString client = QStringLiteral("client");
inline const QString locations = QStringLiteral("locations");

// Client
inline const QString titleSub = QStringLiteral("titleSub");
inline const QString icon = QStringLiteral("icon");
inline const QString addressbookIdentifier = QStringLiteral("addressbookIdentifier");
inline const QString vCardData = QStringLiteral("vCardData");
inline const QString clientID = QStringLiteral("clientID");

// Report
inline const QString dateMode = QStringLiteral("dateMode");
inline const QString dateOffset = QStringLiteral("dateOffset");
inline const QString dateFromStored = QStringLiteral("dateFromStored");
inline const QString dateToStored = QStringLiteral("dateToStored");
inline const QString absoluteDate = QStringLiteral("absoluteDate");
// Accepts 0 to 4 from a received dictionary, as dateMode does, so 4 is stored and 5 is skipped.
inline const QString groupBy = QStringLiteral("groupBy");
inline const QString combineTimelines = QStringLiteral("combineTimelines");
inline const QString combineAdditions = QStringLiteral("combineAdditions");
// Limited to 0 to 2 on receipt, the same range as cState.
inline const QString billingMode = QStringLiteral("billingMode");

// Additions
inline const QString snapshot = QStringLiteral("snapshot");
inline const QString identLocal = QStringLiteral("identLocal");
inline const QString identGlobal = QStringLiteral("identGlobal");
inline const QString persistentDisplayString = QStringLiteral("persistentDisplayString");
inline const QString completed = QStringLiteral("completed");
inline const QString favorite = QStringLiteral("favorite");
inline const QString location = QStringLiteral("location");
inline const QString endLocation = QStringLiteral("endLocation");

// Location, TimelineLocation
inline const QString latitude = QStringLiteral("latitude");
inline const QString longitude = QStringLiteral("longitude");
inline const QString radius = QStringLiteral("radius");
inline const QString locationDict = QStringLiteral("locationDict");
inline const QString insideLocation = QStringLiteral("insideLocation");
inline const QString currentTimeline = QStringLiteral("currentTimeline");

// ExtensionIdentifier
inline const QString extensionID = QStringLiteral("extensionID");
inline const QString identifier = QStringLiteral("identifier");
inline const QString timestamp = QStringLiteral("timestamp");
inline const QString current = QStringLiteral("current");
inline const QString timeRecord = QStringLiteral("timeRecord");

// Keyword
inline const QString multible = QStringLiteral("multible");
} // namespace ModelKeys

namespace ModelTransformers {
// These texts link an attribute of the model to a conversion registered by
// ModelTransformerRegistry. In record dictionaries a colour travels as text and a dictionary as a
// map, while the other transformable values travel as the bytes their transformer makes.
inline const QString ColorToDataTransformer = QStringLiteral("ColorToDataTransformer");
inline const QString DictToDataTransformer = QStringLiteral("DictToDataTransformer");
inline const QString ArrayToDataTransformer = QStringLiteral("ArrayToDataTransformer");
inline const QString ImageToDataTransformer = QStringLiteral("ImageToDataTransformer");
} // namespace ModelTransformers

namespace ModelDefaultsKeys {
inline const QString DefaultTimeline = QStringLiteral("DefaultTimeline");
inline const QString DefaultCurrency = QStringLiteral("DefaultCurrency");
inline const QString DefaultRevenuePerHour = QStringLiteral("DefaultRevenuePerHour");
} // namespace ModelDefaultsKeys
