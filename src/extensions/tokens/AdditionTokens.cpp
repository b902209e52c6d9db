/*
 * Looks up the text for one placeholder key of an addition attached to a work-time.
 * stringForPlaceholder picks a helper by the addition's concrete type; events, reminders and
 * things read a stored snapshot map, while contexts and locations read their objects directly. The
 * helpers sort keys into plain values, dates and special cases, and format dates and numbers with
 * the default locale. A key the type does not know, a missing value or a value of the wrong type
 * gives an empty string, so callers need no error path.
 */
#include "extensions/tokens/AdditionTokens.h"

#include "model/AdditionContextMO.h"
#include "model/AdditionEventMO.h"
#include "model/AdditionLocationMO.h"
#include "model/AdditionReminderMO.h"
#include "model/AdditionThingsMO.h"
#include "model/LocationMO.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

namespace {

// Snapshot keys that events and reminders have in common, in the snapshot's spelling; placeholder
// keys go through snapshotKey() before they are compared with it.
const QStringList &calendarItemKeys()
{
    static const QStringList keys { u"calendarSourceIdentifier"_qs, u"calendarSourceTitle"_qs,
        u"calendarCalendarIdentifier"_qs, u"calendarTitle"_qs, u"calendarItemIdentifier"_qs,
        u"calendarItemExternalIdentifier"_qs, u"title"_qs, u"notes"_qs, u"location"_qs, u"URL"_qs };
    return keys;
}

// Only plain values become text: a dictionary or list from a damaged snapshot gives "".
QString plainText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
    case QMetaType::QUrl:
        return value.toString();
    // Lists of strings are joined, so "a" and "b" give "a, b"; a general variant list falls to the
    // default and gives "".
    case QMetaType::QStringList:
        return value.toStringList().join(u", "_qs);
    default:
        return {};
    }
}

// Whether dateText adds the time of day to the date.
enum class TimeStyle { None, Short };

QString dateText(const QVariant &value, TimeStyle time)
{
    QDateTime date;
    // Only real date types are accepted; a date stored as a string is not parsed and gives "".
    if (value.typeId() == QMetaType::QDateTime)
        date = value.toDateTime();
    else if (value.typeId() == QMetaType::QDate)
        date = value.toDate().startOfDay();
    if (!date.isValid())
        return {};
    const QLocale locale;
    // Converted before the day is taken, since the day can change: 23:30 UTC on 1 May is 2 May in
    // a zone two hours ahead.
    date = date.toLocalTime();
    return time == TimeStyle::Short ? locale.toString(date, QLocale::ShortFormat)
                                    : locale.toString(date.date(), QLocale::ShortFormat);
}

// Due-date components: a date, or a dictionary of "year", "month" and "day".
QString dueDateText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap parts = value.toMap();
        // A missing part reads as 0, which makes the date invalid and the text empty, as does an
        // impossible day such as 30 February.
        const QDate date(parts.value(u"year"_qs).toInt(), parts.value(u"month"_qs).toInt(),
                         parts.value(u"day"_qs).toInt());
        return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
    }
    return dateText(value, TimeStyle::None);
}

QString snapshotKey(const QString &key)
{
    // The placeholder is spelled "url" but the snapshot stores "URL"; other keys pass unchanged.
    return key == u"url" ? u"URL"_qs : key;
}

QString eventText(const QVariantMap &snapshot, const QString &key)
{
    if (calendarItemKeys().contains(snapshotKey(key)) || key == u"eventOrganizerName" || key == u"eventOrganizerURL")
        return plainText(snapshot.value(snapshotKey(key)));
    if (key == u"eventStartDate" || key == u"eventEndDate")
        return dateText(snapshot.value(key), TimeStyle::Short);
    return {};
}

QString reminderText(const QVariantMap &snapshot, const QString &key)
{
    if (calendarItemKeys().contains(snapshotKey(key)))
        return plainText(snapshot.value(snapshotKey(key)));
    // Date only here, while thingsText gives its "completionDate" with the time.
    if (key == u"completionDate")
        return dateText(snapshot.value(key), TimeStyle::None);
    if (key == u"dueDateComponents")
        return dueDateText(snapshot.value(key));
    if (key == u"priority") {
        bool ok = false;
        // ok is false for a missing or non-numeric value, which gives "" instead of being read as
        // priority 0.
        const qint64 priority = snapshot.value(key).toLongLong(&ok);
        return ok ? AdditionTokens::stringForPriority(priority) : QString();
    }
    return {};
}

QString thingsText(const QVariantMap &snapshot, const QString &key)
{
    // Keys copied as plain text; the dates are handled apart below because plainText gives "" for
    // date values.
    static const QStringList plain { u"itemIdent"_qs, u"status"_qs, u"tagNames"_qs, u"contactName"_qs,
        u"areaName"_qs, u"projectName"_qs, u"projectNotes"_qs, u"projectStatus"_qs, u"title"_qs, u"notes"_qs };
    if (plain.contains(key))
        return plainText(snapshot.value(key));
    if (key == u"dueDate" || key == u"creationDate" || key == u"completionDate")
        return dateText(snapshot.value(key), TimeStyle::Short);
    return {};
}

QString coordinateText(double value)
{
    QString text = QLocale().toString(value, 'f', 3);
    // At most three fraction digits: trailing zeros go, as the decimal style writes them.
    const QChar point = QLocale().decimalPoint().front();
    // With a decimal point present, 52.520 becomes "52.52" and 13.000 first "13." and then "13".
    // Without this test, zeros of a whole number would be cut as well, turning "100" into "1".
    if (text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

QString locationText(const AdditionLocationMO *addition, const QString &key)
{
    static const QStringList addressKeys { u"Name"_qs, u"Street"_qs, u"ZIP"_qs, u"City"_qs, u"Country"_qs,
        u"State"_qs, u"SubAdministrativeArea"_qs, u"SubLocality"_qs, u"Thoroughfare"_qs, u"InLandWater"_qs,
        u"Ocean"_qs, u"CountryCode"_qs };
    // An addition can be without a place; every key then gives "".
    const LocationMO *place = addition->location();
    if (!place)
        return {};
    // Address parts come from the place's dictionary under capitalised keys; the lower-case keys
    // below are read from the place itself.
    if (addressKeys.contains(key))
        return plainText(place->locationDict().value(key));
    if (key == u"title")
        return place->title();
    if (key == u"latitude")
        return coordinateText(place->latitude());
    if (key == u"longitude")
        return coordinateText(place->longitude());
    return {};
}

} // namespace

QString AdditionTokens::stringForPlaceholder(const AdditionMO *addition, const QString &key)
{
    if (!addition)
        return {};
    // Each branch returns, so the concrete type alone decides which keys count: "title" works for
    // all five types, but "note" only for a context.
    if (qobject_cast<const AdditionEventMO *>(addition))
        return eventText(addition->snapshot(), key);
    if (qobject_cast<const AdditionReminderMO *>(addition))
        return reminderText(addition->snapshot(), key);
    if (qobject_cast<const AdditionThingsMO *>(addition))
        return thingsText(addition->snapshot(), key);
    if (auto context = qobject_cast<const AdditionContextMO *>(addition)) {
        if (key == u"title")
            return context->title();
        if (key == u"note")
            return context->note();
        return {};
    }
    if (auto location = qobject_cast<const AdditionLocationMO *>(addition))
        return locationText(location, key);
    return {};
}

QString AdditionTokens::stringForPriority(qint64 priority)
{
    // Small numbers are the urgent ones: 1 to 4 is high, 5 medium, 6 to 9 low. 0 and anything
    // outside 1 to 9 gives "".
    if (priority >= 1 && priority <= 4)
        return QCoreApplication::translate("AdditionTokens", "High");
    if (priority == 5)
        return QCoreApplication::translate("AdditionTokens", "Medium");
    if (priority >= 6 && priority <= 9)
        return QCoreApplication::translate("AdditionTokens", "Low");
    return {};
}
