#pragma once

// What the files of ICalendarDocument share: the mapping of iCalendar properties to the fields
// of items (ICalendarDocumentFields.cpp), the refusals of a read and the document's own state.
// It includes libical: only the .cpp files of this folder include it.

#include "platform/calendar/ICalendarDocument.h"
#include "platform/calendar/ICalendarSourceText.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <libical/ical.h>

#include <memory>
#include <optional>
#include <unordered_map>

namespace ICalendarFields {

struct ComponentDeleter {
    void operator()(icalcomponent *component) const
    {
        if (component)
            icalcomponent_free(component);
    }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

QString text(const char *value);
QString uidOf(icalcomponent *component);
// A property's value as its text. Into memory of its own: what libical hands out of its ring of
// buffers stays held, a ring on each of the pool's threads that reads the folders.
QString valueText(const icalproperty *property);
bool isItem(icalcomponent *component);
QString tzidOf(icalproperty *property);

// How a time property was written, so that an edit writes it the same way.
struct TimeStyle {
    enum class Kind { Utc, Zone, Floating, Date } kind = Kind::Utc;
    QString tzid;
};

TimeStyle styleOf(icalproperty *property, const icaltimetype &time);
// The zone of a TZID, one for every time that names it (a zone made costs a kilobyte or more),
// on the worker that reads the folders and on the main thread alike.
QTimeZone qtZone(const QString &tzid);
QDateTime toDateTime(const icaltimetype &time, const QString &tzid, icalcomponent *root);
icaltimetype fromDateTime(const QDateTime &value, const TimeStyle &style, icalcomponent *root);
void setTimeProperty(icalproperty *property, const icaltimetype &time, const TimeStyle &style);
icaltimetype timeOf(icalproperty *property);
QDateTime dateTimeOf(icalcomponent *component, icalproperty_kind kind, icalcomponent *root, TimeStyle *style = nullptr,
    bool *isDate = nullptr);
QString textProperty(icalcomponent *component, icalproperty_kind kind);
// Replaces the property's value, adds the property when missing, removes it for an empty text.
void setTextProperty(icalcomponent *component, icalproperty_kind kind, const QString &value, bool uri = false);
void setUtcProperty(icalcomponent *component, icalproperty_kind kind, const QDateTime &value);
void touch(icalcomponent *component);
bool isRepeating(icalcomponent *master);
// The end of an event: DTEND, else DTSTART + DURATION, else a day for a date and the start itself
// for a time.
QDateTime endOf(icalcomponent *component, const QDateTime &start, bool allDay, icalcomponent *root);
CalendarEvent eventFields(icalcomponent *component, icalcomponent *root);
void setEventTimes(
    icalcomponent *component, const QDateTime &start, const QDateTime &end, bool allDay, icalcomponent *root);
CalendarReminder reminderFields(icalcomponent *component, icalcomponent *root);
QByteArray written(icalcomponent *component);

// How times written in `style` become moments and back.
ICalendarIndex::TimeBase timeBaseOf(const TimeStyle &style, icalcomponent *root);
RecurrenceRule::WallTime wallOf(const icaltimetype &time);

} // namespace ICalendarFields

namespace ICalendarReadRefusals {

QString tr(const char *text);
Error refusal(const QString &reason, ICalendarDocument::ReadError code = ICalendarDocument::ReadError::NoData);
Error tooDeep();
// Why the parser is not given the text, if it is not.
std::optional<Error> refusalOfShape(const QByteArray &bytes);

} // namespace ICalendarReadRefusals

struct ICalendarDocument::Impl {
    // A component as the file had it: its text, and what libical wrote of it then, to see
    // whether anything changed it since.
    struct Source {
        ICalendarSourceText::Component text;
        size_t fingerprint = 0;
    };

    ICalendarFields::ComponentPtr root;
    // The file's text around and in its components; none when it could not be matched to
    // what libical read, and then libical writes the whole file.
    std::optional<ICalendarSourceText> text;
    // The components of `text` in their order; null for one taken out since.
    QList<icalcomponent *> slots;
    std::unordered_map<icalcomponent *, Source> sources;
    // Of an excerpt of a larger text: where each slot's component stands in that text.
    struct Excerpt {
        QList<QPair<qsizetype, qsizetype>> ranges;
        QSet<QString> uids;
        bool itemsBeside = false;
        // The end of the text's last component.
        qsizetype last = 0;
        // The text's calendar objects: where each one's text begins and ends, and the places
        // among `ranges` of its components when the excerpt holds them all (`whole`). One whose
        // components were all taken out goes, as write() drops it.
        struct Object {
            qsizetype begin = 0;
            qsizetype end = 0;
            QList<qsizetype> slots;
            bool whole = true;
        };
        QList<Object> objects;
    };
    std::optional<Excerpt> excerpt;

    // Takes a component out of the calendar and frees it.
    void drop(icalcomponent *component);
    // Keeps the text the components were parsed from, when it matches them one for one.
    void keepText(const QByteArray &bytes);
    // One component as the file had it where nothing changed it, else with its changes.
    QByteArray rendered(icalcomponent *component) const;
    QByteArray write() const;

    // Collected first: a component has one iterator over its children, which the callers'
    // own look-ups would otherwise move.
    QList<icalcomponent *> children(icalcomponent_kind kind) const
    {
        QList<icalcomponent *> found;
        for (icalcomponent *c = icalcomponent_get_first_component(root.get(), kind); c;
             c = icalcomponent_get_next_component(root.get(), kind))
            found.append(c);
        return found;
    }

    template <typename F> void forEachItem(icalcomponent_kind kind, F f) const
    {
        for (icalcomponent *c : children(kind))
            f(c);
    }

    QList<icalcomponent *> components(const QString &uid, icalcomponent_kind kind = ICAL_ANY_COMPONENT) const
    {
        QList<icalcomponent *> found;
        for (icalcomponent *c : children(kind)) {
            if (ICalendarFields::isItem(c) && ICalendarFields::uidOf(c) == uid)
                found.append(c);
        }
        return found;
    }

    icalcomponent *master(const QString &uid, icalcomponent_kind kind) const
    {
        for (icalcomponent *c : components(uid, kind)) {
            if (!icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
                return c;
        }
        return nullptr;
    }

    ICalendarIndex::Item indexItem(
        const QString &uid, const QList<icalcomponent *> &found, ExpansionBudget &budget) const;

    icalcomponent * override(const QString &uid, const QDateTime &occurrence) const;
};
