#pragma once

#include "platform/calendar/ICalendarDocument.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct icalcomponent_impl;

// What the iCalendar parser is given, and how: a text it would take seconds or the stack on is
// refused before it sees it, the rest is made fit for it, and the trees it makes of any depth
// are walked and freed without recursion.
namespace ICalendarReadBounds {

// The text as the parser is given it, which writes nothing back: bytes that are no UTF-8 and NULs
// as replacement characters, long lines folded.
QByteArray foldedForParsing(const QByteArray &input);

// Why a text is not to be parsed (ICalendarDocument's bounds of nesting, lines and parameters).
struct Refusal {
    QString reason;
    ICalendarDocument::ReadError code;
};
std::optional<Refusal> refusalOf(const QByteArray &bytes);
QString tooDeepReason();

// Levels of a parsed tree, the root being one.
int depthOf(icalcomponent_impl *top);
// Frees a tree of any depth.
void freeFlat(icalcomponent_impl *top);

} // namespace ICalendarReadBounds
