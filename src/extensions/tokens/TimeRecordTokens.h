#pragma once

#include "extensions/tokens/TokenCalendarStore.h"
#include "extensions/tokens/TokenKeys.h"

#include <optional>

class TimeRecordGroupItem;
class TimeRecordMO;

// The token renderer of the work-time class: TimeRecordMO::stringWithTokenArray,
// headerStringWithTokenArray, calendarWithTokenArray, tokenDictForPlaceholder,
// fulldefaultTokenArray and defaultTokenArray. Stateless; token arrays may come from extension
// files, so every element and option is checked and anything malformed renders as "".
class TimeRecordTokens {
public:
    // One piece of a rendered token array: a literal text of the user's template, or a value of
    // the work-time; free text is a value typed by a person (a title, a note, a client or an
    // addition text), as against the dates, durations and amounts the program formats.
    struct Segment {
        enum class Kind { Literal, Value, FreeText };
        Kind kind = Kind::Literal;
        QString text;
    };

    // The rendering of stringWithTokenArray, piece by piece, for writers that treat values
    // apart from the template's own text (escaping, quoting, splitting).
    static QList<Segment> segmentsWithTokenArray(
        TimeRecordMO *record, const TokenArray &tokens, const TimeRecordGroupItem *group = nullptr);

    // `record` is the work-time, or for a group row the group's first work-time.
    static QString stringWithTokenArray(
        TimeRecordMO *record, const TokenArray &tokens, const TimeRecordGroupItem *group = nullptr);
    static QString headerStringWithTokenArray(const TokenArray &tokens);
    // Without a calendar to be found or made: nothing.
    static std::optional<TokenCalendarStore::Calendar> calendarWithTokenArray(
        TimeRecordMO *record, const TokenArray &tokens, TokenCalendarStore &store);

    static TokenDictionary tokenDictForPlaceholder(const QString &placeholder);
    static TokenArray fulldefaultTokenArray();
    static TokenArray defaultTokenArray();
};
