#pragma once

#include "extensions/tokens/TokenKeys.h"

#include <QCoreApplication>

// The palette entries every placed token is copied from, one group per model class. Every
// call builds new entries; nothing is kept.
class TokenVocabulary
{
    Q_DECLARE_TR_FUNCTIONS(TokenVocabulary)

public:
    enum class TokenGroup { TimeRecord, Timeline, Client, Reminder, Event, Location, Context, Things, Other };

    // The entries of one group, in palette order (TimeRecordMO::defaultTokenArray and the
    // same operation of TimelineMO, ClientMO, the addition classes and AppDelegate).
    static TokenArray defaultTokenArray(TokenGroup group);
    // All groups in the order work-time, reminder, event, location, context, Things, client,
    // timeline, other (TimeRecordMO::fulldefaultTokenArray).
    static TokenArray fulldefaultTokenArray();
    // The first entry with that "Placeholder"; empty when none (sub-tokens are not entries).
    static TokenDictionary tokenDictForPlaceholder(const QString &placeholder);
};
