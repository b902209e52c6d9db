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
class TimeRecordTokens
{
public:
    // `record` is the work-time, or for a group row the group's first work-time.
    static QString stringWithTokenArray(TimeRecordMO *record, const TokenArray &tokens,
                                        const TimeRecordGroupItem *group = nullptr);
    static QString headerStringWithTokenArray(const TokenArray &tokens);
    // Without a calendar to be found or made: nothing.
    static std::optional<TokenCalendarStore::Calendar> calendarWithTokenArray(TimeRecordMO *record,
                                                                              const TokenArray &tokens,
                                                                              TokenCalendarStore &store);

    static TokenDictionary tokenDictForPlaceholder(const QString &placeholder);
    static TokenArray fulldefaultTokenArray();
    static TokenArray defaultTokenArray();
};
