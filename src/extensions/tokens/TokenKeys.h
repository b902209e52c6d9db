#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// A token array: texts (QString) and placed tokens (TokenDictionary), in order of output.
using TokenArray = QVariantList;
// A palette entry or a placed token; its option keys are those of FormatOptions.
using TokenDictionary = QVariantMap;

namespace TokenKeys {
inline const QString Placeholder = QStringLiteral("Placeholder");
inline const QString Name = QStringLiteral("Name");
inline const QString ShortName = QStringLiteral("ShortName");
inline const QString ToolTip = QStringLiteral("ToolTip");
inline const QString GroupName = QStringLiteral("GroupName");
inline const QString Menu = QStringLiteral("Menu");
inline const QString SubToken = QStringLiteral("SubToken");
inline const QString UID = QStringLiteral("UID");
inline const QString CalendarID = QStringLiteral("CalendarID");
inline const QString SourceID = QStringLiteral("SourceID");
inline const QString EntryName = QStringLiteral("EntryName");

// Values of "Menu".
inline const QString DateTimeFormatViewController = QStringLiteral("DateTimeFormatViewController");
inline const QString DurationFormatViewController = QStringLiteral("DurationFormatViewController");
inline const QString CurrencyFormatViewController = QStringLiteral("CurrencyFormatViewController");
inline const QString Calendars = QStringLiteral("calendars");
inline const QString Sources = QStringLiteral("sources");

// Values of "CurrenctSymbol" that name a currency of the record instead of a code.
inline const QString TimeRecordCurrency = QStringLiteral("timeRecordCurrency");
inline const QString TimelineCurrency = QStringLiteral("timelineCurrency");
inline const QString DefaultCurrency = QStringLiteral("defaultCurrency");

inline const QString FixedCalendar = QStringLiteral("fixedCalendar");
inline const QString FixedSource = QStringLiteral("fixedSource");
} // namespace TokenKeys
