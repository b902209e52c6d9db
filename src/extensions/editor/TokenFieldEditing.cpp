/*
 * Works on token arrays as plain values: a change comes back as a new array and the input is left
 * alone. paletteCopies() strips what a palette entry has beyond a token, pastedTokens() and
 * withIdentities() hand out UIDs, and updateTokenKey() and updateTokenTitle() find a token again
 * by its UID to write a change back. Menus and group names are looked up in TokenVocabulary by
 * placeholder, so the tokens need not carry them.
 */
#include "extensions/editor/TokenFieldEditing.h"

#include "extensions/tokens/TokenVocabulary.h"
#include "platform/Clock.h"
#include "services/DateCalendar.h"
#include "services/Formatting.h"
#include "services/IcuCalendar.h"

#include <QUuid>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

namespace {

QString newUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// Elements that are not tokens, such as the spaces between palette labels, pass through. A UID is
// left as it is, since pastedTokens() gives a new one on arrival.
TokenArray TokenFieldEditing::paletteCopies(const TokenArray &entries)
{
    TokenArray copies;
    for (const QVariant &element : entries) {
        if (!isToken(element)) {
            copies.append(element);
            continue;
        }
        TokenDictionary copy = element.toMap();
        copy.remove(TokenKeys::ToolTip);
        copy.remove(TokenKeys::Menu);
        copy.remove(TokenKeys::GroupName);
        copies.append(copy);
    }
    return copies;
}

// The day is taken in the calendar's zone: 23:30 UTC is already the next day at UTC+2. The fixed
// time lets previews tell 12 from 24 hour clocks, as 7 against 19, and show leading zeros, as 08
// against 8.
QDateTime TokenFieldEditing::sampleDate()
{
    const QTimeZone zone = DateCalendar().timeZone();
    return QDateTime(Clock::now().toTimeZone(zone).date(), QTime(19, 8, 9), zone);
}

// An empty value counts as the default currency. For other values the symbol comes from ICU, for a
// locale looked up by the value, and if ICU reports an error the value itself stands in the
// brackets.
QString TokenFieldEditing::currencyMark(const QString &value)
{
    if (value == TokenKeys::TimeRecordCurrency)
        return QStringLiteral("(wt)");
    if (value == TokenKeys::TimelineCurrency)
        return QStringLiteral("(tl)");
    if (value == TokenKeys::DefaultCurrency || value.isEmpty())
        return QStringLiteral("(ad)");
    const QByteArray localeName = Formatting::localeIdentifierForCurrency(value).toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(icu::Locale::createFromName(localeName.constData()), status);
    const QString symbol
        = U_SUCCESS(status) ? IcuText::toQString(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol)) : value;
    return QStringLiteral("(%1)").arg(symbol);
}

TokenArray TokenFieldEditing::pastedTokens(const TokenArray &tokens, const QDateTime &sampleDate)
{
    TokenArray pasted;
    for (const QVariant &element : tokens) {
        if (element.typeId() == QMetaType::QString) {
            pasted.append(element);
            continue;
        }
        if (!isToken(element))
            continue;
        TokenDictionary token = element.toMap();
        token.insert(TokenKeys::UID, newUid());
        const QString placeholder = token.value(TokenKeys::Placeholder).toString();
        const TokenDictionary entry = TokenVocabulary::tokenDictForPlaceholder(placeholder);
        const QString groupName = entry.value(TokenKeys::GroupName).toString();
        // A fixed calendar or source is named as unselected only while its ID is missing; with
        // one, the token keeps the name it came with.
        if ((placeholder == TokenKeys::FixedCalendar && !token.contains(TokenKeys::CalendarID))
            || (placeholder == TokenKeys::FixedSource && !token.contains(TokenKeys::SourceID))) {
            token.insert(TokenKeys::Name, tr("%1:(no selection)").arg(groupName));
        } else if (placeholder == u"startDate" || placeholder == u"endDate") {
            token.insert(TokenKeys::Name, tr("%1: %2").arg(groupName, Formatting::stringForDate(sampleDate, entry)));
        } else if (placeholder == u"revenue") {
            token.insert(TokenKeys::Name,
                tr("%1: %2").arg(groupName, currencyMark(entry.value(FormatOptions::CurrenctSymbol).toString())));
        }
        pasted.append(token);
    }
    return pasted;
}

// The first token with a UID keeps it and later ones get a new one: A, A and none become A, X and
// Y.
TokenArray TokenFieldEditing::withIdentities(const TokenArray &tokens)
{
    TokenArray shown;
    QStringList seen;
    for (const QVariant &element : tokens) {
        if (element.typeId() == QMetaType::QString) {
            shown.append(element);
            continue;
        }
        if (!isToken(element))
            continue;
        TokenDictionary token = element.toMap();
        const QString uid = token.value(TokenKeys::UID).toString();
        // Two tokens of one identity (an edited file) would be changed together.
        if (uid.isEmpty() || seen.contains(uid))
            token.insert(TokenKeys::UID, newUid());
        seen.append(token.value(TokenKeys::UID).toString());
        shown.append(token);
    }
    return shown;
}

qsizetype TokenFieldEditing::indexOfToken(const TokenArray &tokens, const QString &uid)
{
    // A token without a UID reads as an empty string below, so an empty search would match the
    // first such token and change the wrong one.
    if (uid.isEmpty())
        return -1;
    for (qsizetype index = 0; index < tokens.size(); ++index) {
        if (isToken(tokens[index]) && tokens[index].toMap().value(TokenKeys::UID).toString() == uid)
            return index;
    }
    return -1;
}

QVariant TokenFieldEditing::menuForToken(const TokenDictionary &token)
{
    return TokenVocabulary::tokenDictForPlaceholder(token.value(TokenKeys::Placeholder).toString())
        .value(TokenKeys::Menu);
}

QString TokenFieldEditing::groupNameForToken(const TokenDictionary &token)
{
    return TokenVocabulary::tokenDictForPlaceholder(token.value(TokenKeys::Placeholder).toString())
        .value(TokenKeys::GroupName)
        .toString();
}

std::optional<TokenFieldEditing::Change> TokenFieldEditing::updateTokenKey(const TokenArray &tokens,
    const TokenDictionary &current, const QString &key, const QVariant &value, const QString &title)
{
    if (current.isEmpty())
        return std::nullopt;
    const qsizetype index = indexOfToken(tokens, current.value(TokenKeys::UID).toString());
    if (index < 0)
        return std::nullopt;
    // The change is built on `current`, not on the array's element, so `current` must hold the
    // options set so far. A caller has to go on with the returned token, or its next change drops
    // this one.
    TokenDictionary token = current;
    token.insert(key, value);
    // With the group name Date and the title Month, a SubToken change names the token "Date:
    // Month". Keys outside these three ignore the title, which is why a format popover can pass an
    // empty one.
    if (key == TokenKeys::SubToken) {
        const QString groupName = groupNameForToken(current);
        token.insert(TokenKeys::Name, groupName.isEmpty() ? title : tr("%1: %2").arg(groupName, title));
    } else if (key == TokenKeys::CalendarID) {
        token.insert(TokenKeys::Name, tr("Calendar: %1").arg(title));
    } else if (key == TokenKeys::SourceID) {
        token.insert(TokenKeys::Name, tr("Source: %1").arg(title));
    }
    Change change { tokens, token };
    change.tokens[index] = token;
    return change;
}

std::optional<TokenFieldEditing::Change> TokenFieldEditing::updateTokenTitle(
    const TokenArray &tokens, const TokenDictionary &current, const QString &title)
{
    // A null title means no new name, while an empty one that is not null still renames the token,
    // to the group name and a colon.
    if (current.isEmpty() || title.isNull())
        return std::nullopt;
    const qsizetype index = indexOfToken(tokens, current.value(TokenKeys::UID).toString());
    if (index < 0)
        return std::nullopt;
    TokenDictionary token = current;
    token.insert(TokenKeys::Name, tr("%1: %2").arg(groupNameForToken(current), title));
    Change change { tokens, token };
    change.tokens[index] = token;
    return change;
}

QList<TokenFieldEditing::SubTokenItem> TokenFieldEditing::subTokenMenu(
    const QVariantList &entries, const TokenDictionary &token)
{
    const QString currentChoice = token.contains(TokenKeys::SubToken) ? token.value(TokenKeys::SubToken).toString()
                                                                      : token.value(TokenKeys::Name).toString();
    QList<SubTokenItem> items;
    bool afterHeading = false;
    for (const QVariant &element : entries) {
        const QVariantMap entry = element.toMap();
        SubTokenItem item;
        item.title = entry.value(TokenKeys::EntryName).toString();
        item.entry = entry;
        item.heading = entry.value(TokenKeys::Placeholder).toString().isEmpty();
        // Set before the flag changes, so the first heading stays at 0 and what follows it gets 1:
        // item, heading, item gives 0, 0, 1.
        item.indentation = afterHeading ? 1 : 0;
        if (item.heading)
            afterHeading = true;
        // A chosen sub-token is named by its placeholder; the entry name only without one.
        item.checked = !item.heading
            && (token.contains(TokenKeys::SubToken) ? entry.value(TokenKeys::Placeholder).toString() == currentChoice
                                                    : item.title == currentChoice);
        items.append(item);
    }
    return items;
}
