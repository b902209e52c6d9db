/*
 * Renders token arrays as text for one work-time or group row, and finds or makes the calendar
 * whose title is such a text. Each rendering builds one Rendering object, which first scans the
 * whole array for rounded ends and then answers token by token, since duration and revenue depend
 * on rounding set on the date tokens. The string form joins the segments, and the calendar lookup
 * uses the string form for its title. Headers need no record and take their names from the
 * vocabulary where they can.
 */
#include "extensions/tokens/TimeRecordTokens.h"

#include "extensions/tokens/AdditionTokens.h"
#include "extensions/tokens/TokenVocabulary.h"
#include "model/AdditionMO.h"
#include "model/ClientMO.h"
#include "model/TimeRecordGroupItem.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/UserDefaults.h"
#include "services/CurrencyController.h"
#include "services/CurrencyItem.h"
#include "services/DateExtended.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"

#include <QCoreApplication>

namespace {

// A key listed here is answered before the special cases in textForToken, so adding one that has
// its own branch there, such as buid, would bypass that branch.
const QStringList &plainKeyPaths()
{
    static const QStringList keys { u"title"_qs, u"note"_qs, u"additionalInfo.userName"_qs,
        u"additionalInfo.fullUserName"_qs, u"additionalInfo.hostName"_qs, u"additionalInfo.fullHostName"_qs,
        u"additionalInfo.wLANName"_qs, u"timeRecordKind"_qs, u"timeline.title"_qs, u"timeline.notes"_qs };
    return keys;
}

struct AdditionPrefix {
    QString prefix;
    QString className;
};

// No prefix is the start of another, so the order of the entries does not matter. The destination
// keys are read from the journey addition.
const QList<AdditionPrefix> &additionPrefixes()
{
    static const QList<AdditionPrefix> prefixes { { u"reminder."_qs, u"AdditionReminderMO"_qs },
        { u"event."_qs, u"AdditionEventMO"_qs }, { u"location."_qs, u"AdditionLocationMO"_qs },
        { u"destination."_qs, u"AdditionJourneyMO"_qs }, { u"context."_qs, u"AdditionContextMO"_qs },
        { u"things."_qs, u"AdditionThingsMO"_qs } };
    return prefixes;
}

// A string stored under `key`; anything else (a number, a list from a damaged file) is none.
QString stringOption(const TokenDictionary &token, const QString &key)
{
    const QVariant value = token.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool isToken(const QVariant &element)
{
    return element.typeId() == QMetaType::QVariantMap;
}

// A missing or non-numeric value fails toInt, and the range test keeps the cast between Minute and
// Hour, so a bad number from a file ends as None.
RoundingMode roundingOf(const TokenDictionary &token)
{
    bool ok = false;
    const int mode = token.value(FormatOptions::Rounding).toInt(&ok);
    if (!ok || mode < int(RoundingMode::Minute) || mode > int(RoundingMode::Hour))
        return RoundingMode::None;
    return RoundingMode(mode);
}

bool ignoresRounding(const TokenDictionary &token)
{
    return UserDefaults::toBool(token.value(FormatOptions::IgnoreRounding));
}

QString plainText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return value.toString();
    default:
        return {};
    }
}

// One rendering: the receiver, its group and the start and end the duration and revenue use.
class Rendering {
public:
    // The record must not be null, as the methods use it unchecked. For a group the end comes from
    // its last work-time, or from the record itself when there is none.
    Rendering(TimeRecordMO *record, const TimeRecordGroupItem *group)
        : m_record(record)
        , m_group(group)
    {
        m_last = group && group->lastTimeRecord() ? group->lastTimeRecord() : record;
    }

    // Sets the ends that roundedSeconds reads, so it must run before textForToken. The first
    // startDate and the first endDate token that carry a rounding win; tokens without one are
    // passed over and do not block a later one.
    void findRoundedEnds(const TokenArray &tokens)
    {
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
        for (const QVariant &element : tokens) {
            if (!isToken(element))
                continue;
            const TokenDictionary token = element.toMap();
            const QString placeholder = stringOption(token, TokenKeys::Placeholder);
            const RoundingMode mode = roundingOf(token);
            if (mode == RoundingMode::None)
                continue;
            if (!start && placeholder == u"startDate")
                start = roundedStart(mode);
            else if (!end && placeholder == u"endDate")
                end = roundedEnd(mode);
        }
        // An end that no token rounds keeps its exact time. With only the start rounded, say from
        // 09:07 to 09:00, and an end at 10:30, the span is 5400 seconds.
        m_start = start.value_or(m_record->cStartDate());
        m_end = end.value_or(m_last->endDate());
    }

    QString textForToken(const TokenDictionary &token) const
    {
        QString key = stringOption(token, TokenKeys::SubToken);
        // Presence of the key decides, not its content: a SubToken of the wrong type renders as ""
        // and does not fall back to the placeholder.
        if (!token.contains(TokenKeys::SubToken))
            key = stringOption(token, TokenKeys::Placeholder);
        if (key.isEmpty())
            return {};
        if (plainKeyPaths().contains(key)) {
            if (key == u"timeRecordKind")
                return m_record->timeRecordKind();
            // A group row is titled as the journal shows it.
            if (key == u"title" && m_group && !m_group->title().isEmpty())
                return m_group->title();
            return plainText(m_record->value(key));
        }
        if (key == u"timeline.client.title" || key == u"timeline.client.clientID")
            return clientText(key);
        if (key == u"buid")
            return m_group ? QString() : m_record->buid();
        if (key == u"recordType")
            return recordType();
        // A date token applies its own rounding and does not use m_start, so one without rounding
        // prints the exact time even if another token in the array rounds it.
        if (key == u"startDate")
            return Formatting::stringForDate(roundedStart(roundingOf(token)), token);
        if (key == u"endDate")
            return Formatting::stringForDate(roundedEnd(roundingOf(token)), token);
        if (key == u"duration")
            return Formatting::stringForDuration(duration(token), durationOptions(token));
        if (key == u"revenue")
            return revenueText(token);
        for (const AdditionPrefix &prefix : additionPrefixes()) {
            if (key.startsWith(prefix.prefix))
                return additionText(prefix.className, key);
        }
        return {};
    }

private:
    QDateTime roundedStart(RoundingMode mode) const
    {
        return DateExtended::roundedDateForMode(m_record->cStartDate(), mode, RoundingDirection::Down);
    }

    QDateTime roundedEnd(RoundingMode mode) const
    {
        return DateExtended::roundedDateForMode(m_last->endDate(), mode, RoundingDirection::Up);
    }

    double roundedSeconds() const { return double(m_start.msecsTo(m_end)) / 1000.0; }

    QString clientText(const QString &key) const
    {
        TimelineMO *timeline = m_record->timeline();
        ClientMO *client = timeline ? timeline->client() : nullptr;
        if (!client || !client->valide())
            return u"???"_qs;
        return key == u"timeline.client.title" ? client->title() : client->clientID();
    }

    // A defunct record reads "Delete" whatever its state. The updated flag is asked only when the
    // record is neither stopped nor counting, so a stopped and updated one still reads "End".
    QString recordType() const
    {
        if (m_record->defunct())
            return QCoreApplication::translate("TimeRecordTokens", "Delete");
        switch (m_record->cState()) {
        case TimeRecordMO::WorkTimeState::Stopped:
            return QCoreApplication::translate("TimeRecordTokens", "End");
        case TimeRecordMO::WorkTimeState::Counting:
            return QCoreApplication::translate("TimeRecordTokens", "Start");
        default:
            return m_record->isUpdated() ? QCoreApplication::translate("TimeRecordTokens", "Update") : QString();
        }
    }

    // Result in seconds. A group adds up its members, so gaps between them do not count and
    // rounding on tokens has no effect: members of 1800 and 2700 seconds give 4500.
    double duration(const TokenDictionary &token) const
    {
        if (m_group) {
            double sum = 0;
            for (const TimeRecordMO *member : m_group->timeRecordArray())
                sum += member->cDuration();
            return sum;
        }
        if (ignoresRounding(token))
            return m_record->cDuration();
        return roundedSeconds();
    }

    // A duration token without unit options (as the shipped templates held it) reads as hours
    // and minutes, its default "hr:min", never as a bare count of minutes or seconds.
    static TokenDictionary durationOptions(const TokenDictionary &token)
    {
        // One of these options is enough to leave the token as it is, so defaults are not mixed
        // into a partly set token.
        if (token.contains(FormatOptions::CustomUnits) || token.contains(FormatOptions::Style)
            || token.contains(FormatOptions::UnitsFormat))
            return token;
        TokenDictionary options = token;
        options.insert(FormatOptions::CustomUnits, 1);
        options.insert(FormatOptions::UnitsFormat, u"hr:min"_qs);
        options.insert(FormatOptions::Style, 0);
        return options;
    }

    // Resolves the marker values to a currency; other text is taken as the currency itself. With
    // an empty result revenueText neither converts nor passes on a symbol.
    QString targetCurrency(const TokenDictionary &token) const
    {
        const QString symbol = stringOption(token, FormatOptions::CurrenctSymbol);
        // A group's members may differ in currency: its total stays in the report's.
        if (m_group && (symbol == TokenKeys::TimeRecordCurrency || symbol == TokenKeys::TimelineCurrency))
            return m_group->currency();
        if (symbol == TokenKeys::TimeRecordCurrency)
            return m_record->currency();
        if (symbol == TokenKeys::TimelineCurrency)
            return m_record->timeline() ? m_record->timeline()->currency() : QString();
        if (symbol == TokenKeys::DefaultCurrency)
            return UserDefaults::standardUserDefaults()->stringForKey(CurrencyKeys::DefaultCurrency);
        return symbol;
    }

    QString revenueText(const TokenDictionary &token) const
    {
        const QString target = targetCurrency(token);
        const QString source = m_group ? m_group->currency() : m_record->currency();
        // A rate not known yet is asked for and the amount stays unconverted meanwhile; the
        // renderer never blocks on the network.
        float factor = 1.0f;
        if (!source.isEmpty() && !target.isEmpty() && source != target)
            factor = float(CurrencyController::sharedCurrencyController()->conversionFactor(source, target));
        // A fixed revenue is the whole amount whatever the time; in the last branch the base is an
        // hourly rate. With a base of 80, a span of 5400 seconds and a factor of 0.5, that branch
        // gives 80 * 5400 / 3600 * 0.5 = 60. The other amounts are only converted, so the rounded
        // ends do not affect them.
        float amount = 0;
        if (m_group)
            amount = float(m_group->revenue()) * factor;
        else if (m_record->revenueFixed())
            amount = m_record->revenueBase() * factor;
        else if (ignoresRounding(token))
            amount = m_record->revenue() * factor;
        else
            amount = m_record->revenueBase() * float(roundedSeconds()) / 3600.0f * factor;
        // The marker is replaced by the resolved currency or removed, so the formatter is not
        // handed a text such as "timelineCurrency" as a symbol.
        TokenDictionary options = token;
        if (target.isEmpty())
            options.remove(FormatOptions::CurrenctSymbol);
        else
            options.insert(FormatOptions::CurrenctSymbol, target);
        return Formatting::stringForRevenue(double(amount), options);
    }

    QString additionText(const QString &className, const QString &key) const
    {
        // Exactly one dot is accepted: "event.title" asks the addition for "title", while
        // "event.title.x" gives "".
        const QStringList parts = key.split(u'.');
        if (parts.size() != 2)
            return {};
        const AdditionMO *addition = m_record->additionWithClassName(className);
        return addition ? AdditionTokens::stringForPlaceholder(addition, parts.at(1)) : QString();
    }

    // None of the three pointers is owned, so the records and the group must outlive the
    // rendering. The two dates are invalid until findRoundedEnds has run.
    TimeRecordMO *m_record;
    const TimeRecordGroupItem *m_group;
    TimeRecordMO *m_last;
    QDateTime m_start;
    QDateTime m_end;
};

} // namespace

QList<TimeRecordTokens::Segment> TimeRecordTokens::segmentsWithTokenArray(
    TimeRecordMO *record, const TokenArray &tokens, const TimeRecordGroupItem *group)
{
    if (!record || tokens.isEmpty())
        return {};
    // Keys not listed here count as FreeText, including unknown ones and timeRecordKind, so a new
    // formatted key has to be added to be marked as a Value.
    static const QStringList formattedKeys { u"startDate"_qs, u"endDate"_qs, u"duration"_qs, u"revenue"_qs, u"buid"_qs,
        u"recordType"_qs };
    Rendering rendering(record, group);
    // A duration token may stand before the startDate token whose rounding it needs, so this
    // cannot be done inside the loop below.
    rendering.findRoundedEnds(tokens);
    QList<Segment> segments;
    for (const QVariant &element : tokens) {
        if (element.typeId() == QMetaType::QString) {
            segments.append({ Segment::Kind::Literal, element.toString() });
        } else if (isToken(element)) {
            const TokenDictionary token = element.toMap();
            const QString key = token.contains(TokenKeys::SubToken) ? stringOption(token, TokenKeys::SubToken)
                                                                    : stringOption(token, TokenKeys::Placeholder);
            const Segment::Kind kind = formattedKeys.contains(key) ? Segment::Kind::Value : Segment::Kind::FreeText;
            segments.append({ kind, rendering.textForToken(token) });
        }
    }
    return segments;
}

QString TimeRecordTokens::stringWithTokenArray(
    TimeRecordMO *record, const TokenArray &tokens, const TimeRecordGroupItem *group)
{
    QString result;
    for (const Segment &segment : segmentsWithTokenArray(record, tokens, group))
        result += segment.text;
    return result;
}

QString TimeRecordTokens::headerStringWithTokenArray(const TokenArray &tokens)
{
    QString result;
    for (const QVariant &element : tokens) {
        if (element.typeId() == QMetaType::QString) {
            result += element.toString();
            continue;
        }
        if (!isToken(element))
            continue;
        const TokenDictionary token = element.toMap();
        const TokenDictionary entry = tokenDictForPlaceholder(stringOption(token, TokenKeys::Placeholder));
        // A known placeholder takes the vocabulary's name instead of the one stored in the token.
        // With a SubToken the entry would name only the parent, so the token's own Name is used,
        // as for an unknown placeholder.
        if (!entry.isEmpty() && !token.contains(TokenKeys::SubToken))
            result += stringOption(entry, TokenKeys::Name);
        else
            result += stringOption(token, TokenKeys::Name);
    }
    return result;
}

// A fixed calendar ends the search wherever it stands in the array, even after a fixed source.
// Otherwise the rendered text is the title to look for, and a calendar is made when none has it.
// Only an empty array leads to the default calendar.
std::optional<TokenCalendarStore::Calendar> TimeRecordTokens::calendarWithTokenArray(
    TimeRecordMO *record, const TokenArray &tokens, TokenCalendarStore &store)
{
    if (tokens.isEmpty())
        return store.defaultCalendarForNewEvents();
    std::optional<QString> sourceID;
    for (const QVariant &element : tokens) {
        if (!isToken(element))
            continue;
        const TokenDictionary token = element.toMap();
        const QString placeholder = stringOption(token, TokenKeys::Placeholder);
        if (placeholder == TokenKeys::FixedCalendar) {
            const QString identifier = stringOption(token, TokenKeys::CalendarID);
            // An empty identifier gives no calendar; it does not fall through to the title lookup.
            return identifier.isEmpty() ? std::nullopt : store.calendarWithIdentifier(identifier);
        }
        if (!sourceID && placeholder == TokenKeys::FixedSource)
            sourceID = stringOption(token, TokenKeys::SourceID);
    }
    QString source;
    if (sourceID) {
        // A chosen source that is gone: look among all calendars, as without a choice.
        if (!sourceID->isEmpty() && store.hasSourceWithIdentifier(*sourceID))
            source = *sourceID;
    }
    // A fixedSource token without a SubToken adds nothing to the title, as textForToken has no
    // case for its key. A null record gives an empty title and so no calendar.
    const QString title = stringWithTokenArray(record, tokens);
    if (title.isEmpty())
        return std::nullopt;
    // The match is exact and case-sensitive, and the first one in the store's list wins.
    for (const TokenCalendarStore::Calendar &calendar : store.eventCalendars(source)) {
        if (calendar.title == title)
            return calendar;
    }
    // The search may span all sources, but a new calendar is made in a definite one, so the
    // store's first source is taken.
    if (source.isEmpty()) {
        const QStringList sources = store.sourceIdentifiers();
        if (sources.isEmpty())
            return std::nullopt;
        source = sources.first();
    }
    const TokenCalendarStore::NewCalendar made = store.makeEventCalendar(title, source);
    // A calendar whose save failed does not exist; nothing may be written into it.
    if (made.outcome != TokenCalendarStore::SaveOutcome::Saved)
        return std::nullopt;
    // The new calendar is only staged so far. Calendars made in quick succession share one commit,
    // as each call re-arms the delay.
    store.scheduleCommit();
    return made.calendar;
}

TokenDictionary TimeRecordTokens::tokenDictForPlaceholder(const QString &placeholder)
{
    return TokenVocabulary::tokenDictForPlaceholder(placeholder);
}

TokenArray TimeRecordTokens::fulldefaultTokenArray()
{
    return TokenVocabulary::fulldefaultTokenArray();
}

TokenArray TimeRecordTokens::defaultTokenArray()
{
    return TokenVocabulary::defaultTokenArray(TokenVocabulary::TokenGroup::TimeRecord);
}
