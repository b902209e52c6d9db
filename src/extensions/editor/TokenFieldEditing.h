#pragma once

#include "extensions/tokens/TokenKeys.h"

#include <QCoreApplication>
#include <QDateTime>

#include <optional>

// What the token fields do to token arrays, apart from any widget: the copies the palette hands
// out, the identities and names pasted tokens get, and a change of one token's options written
// back into its array. Tokens are told apart by their "UID".
class TokenFieldEditing {
    Q_DECLARE_TR_FUNCTIONS(TokenFieldEditing)

public:
    // The palette's copies of its entries: without "ToolTip", "Menu" and "GroupName".
    static TokenArray paletteCopies(const TokenArray &entries);
    // What a paste or drop puts into a field: texts as they are, every token with a new "UID"
    // and its name rebuilt. `sampleDate` is the date the date tokens' names show.
    static TokenArray pastedTokens(const TokenArray &tokens, const QDateTime &sampleDate);
    // A stored array as a field shows it: every token without an identity gets one, so that
    // changing one token can never reach another. Elements other than texts and tokens are
    // dropped.
    static TokenArray withIdentities(const TokenArray &tokens);

    // Today by the program's clock at 19:08:09 in the user's zone: the date the format popovers
    // and the date tokens' names preview.
    static QDateTime sampleDate();
    // "(wt)", "(tl)", "(ad)" for the three currency choices, else "(<symbol>)" of the code.
    static QString currencyMark(const QString &value);

    // The array with one option of the token `uid` set and its name rebuilt for that key
    // ("SubToken", "CalendarID", "SourceID"; other keys keep the name). Nothing when the token
    // is no longer in the array.
    struct Change {
        TokenArray tokens;
        TokenDictionary token;
    };
    static std::optional<Change> updateTokenKey(const TokenArray &tokens, const TokenDictionary &current,
        const QString &key, const QVariant &value, const QString &title);
    // The array with the token renamed to "<group name>: <title>" as a popover's close names it.
    static std::optional<Change> updateTokenTitle(
        const TokenArray &tokens, const TokenDictionary &current, const QString &title);

    // The "Menu" of the token's palette entry, or nothing.
    static QVariant menuForToken(const TokenDictionary &token);
    static QString groupNameForToken(const TokenDictionary &token);

    // One item of a sub-token menu.
    struct SubTokenItem {
        QString title;
        QVariantMap entry;
        bool heading = false;
        int indentation = 0;
        bool checked = false;
    };
    static QList<SubTokenItem> subTokenMenu(const QVariantList &entries, const TokenDictionary &token);

    static bool isToken(const QVariant &element) { return element.typeId() == QMetaType::QVariantMap; }

private:
    static qsizetype indexOfToken(const TokenArray &tokens, const QString &uid);
};
