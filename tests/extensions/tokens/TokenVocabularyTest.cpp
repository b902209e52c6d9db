/*
 * Checks the token catalogue that templates are built from: the palette order and its groups,
 * lookup of a palette entry by placeholder, header text made from a token list, and the clipboard
 * format for such lists. The catalogue tests only read TokenVocabulary and TimeRecordTokens, so
 * they share no state and can run in any order. The pasteboard tests pass token lists through a
 * local QMimeData, once as a full round trip and once with hand-written data. Functions ending in
 * _data fill a table, and the function of the same name runs once for each of its rows.
 */
#include "extensions/tokens/TimeRecordTokens.h"
#include "extensions/tokens/TokenPasteboard.h"
#include "extensions/tokens/TokenVocabulary.h"
#include "services/FormatOptions.h"

#include <QMimeData>
#include <QTest>

using TokenGroup = TokenVocabulary::TokenGroup;

class TokenVocabularyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groupsInPaletteOrder()
    {
        const TokenArray all = TokenVocabulary::fulldefaultTokenArray();
        QCOMPARE(all.size(), 41);
        // Running offset into the full array. The group sizes add up to 41, so comparing slice
        // after slice proves that the full array is the groups joined in this order, with nothing
        // between or after them: TimeRecord fills 0 to 6, Reminder 7 to 14, Event starts at 15.
        // Adding a token means changing both its group count and the total.
        int at = 0;
        const QList<std::pair<TokenGroup, int>> groups { { TokenGroup::TimeRecord, 7 }, { TokenGroup::Reminder, 8 },
            { TokenGroup::Event, 8 }, { TokenGroup::Location, 3 }, { TokenGroup::Context, 2 },
            { TokenGroup::Things, 7 }, { TokenGroup::Client, 2 }, { TokenGroup::Timeline, 2 },
            { TokenGroup::Other, 2 } };
        for (const auto &[group, count] : groups) {
            const TokenArray entries = TokenVocabulary::defaultTokenArray(group);
            QCOMPARE(entries.size(), count);
            QCOMPARE(all.mid(at, count), entries);
            at += count;
        }
        for (const QVariant &entry : all) {
            const TokenDictionary dict = entry.toMap();
            QVERIFY(!dict.value(TokenKeys::Placeholder).toString().isEmpty());
            QVERIFY(!dict.value(TokenKeys::Name).toString().isEmpty());
            QVERIFY(!dict.value(TokenKeys::ShortName).toString().isEmpty());
            // Only the key is required here; unlike the three texts above, a tooltip may be empty.
            QVERIFY(dict.contains(TokenKeys::ToolTip));
        }
    }

    // Null and empty strings mean different things in this table. A null name says that the lookup
    // must find nothing, and a null groupName says that the entry must lack the key altogether,
    // while an empty one says that the key is there without text.
    void tokenDictForPlaceholder_data()
    {
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("groupName");
        QTest::addColumn<QVariantMap>("options");
        QTest::newRow("reminder list") << u"reminder.calendarTitle"_qs << u"Reminder List"_qs << u"Reminder List"_qs
                                       << QVariantMap {};
        QTest::newRow("start") << u"startDate"_qs << u"Start"_qs << u"Start"_qs
                               << QVariantMap { { FormatOptions::DateFormat, 10 }, { FormatOptions::Rounding, 0 },
                                                { FormatOptions::TimeFormat, 4 } };
        QTest::newRow("duration") << u"duration"_qs << u"Duration"_qs << u"Duration"_qs
                                  << QVariantMap { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
                                                   { FormatOptions::UnitsFormat, u"hr:min"_qs } };
        QTest::newRow("revenue") << u"revenue"_qs << u"Revenue"_qs << u"Revenue"_qs
                                 << QVariantMap { { FormatOptions::CurrenctSymbol, u"timeRecordCurrency"_qs },
                                                  { FormatOptions::Decimals, 2 }, { FormatOptions::Multiplicator, 1 } };
        QTest::newRow("auxiliary has an empty group name") << u"additionalInfo"_qs << u"Auxiliary"_qs << u""_qs
                                                           << QVariantMap {};
        QTest::newRow("client") << u"timeline.client.clientID"_qs << u"Client Number"_qs << QString() << QVariantMap {};
        // The placeholder of a menu item is no palette entry of its own; the lookup finds only its
        // parent, additionalInfo.
        QTest::newRow("a sub-token only") << u"additionalInfo.userName"_qs << QString() << QString() << QVariantMap {};
        QTest::newRow("unknown") << u"nothing.here"_qs << QString() << QString() << QVariantMap {};
    }

    void tokenDictForPlaceholder()
    {
        QFETCH(QString, placeholder);
        QFETCH(QString, name);
        QFETCH(QString, groupName);
        QFETCH(QVariantMap, options);
        const TokenDictionary entry = TimeRecordTokens::tokenDictForPlaceholder(placeholder);
        QCOMPARE(entry.isEmpty(), name.isNull());
        // Reached with an empty entry only when the row expects none, because the comparison above
        // has already failed otherwise.
        if (entry.isEmpty())
            return;
        QCOMPARE(entry.value(TokenKeys::Name).toString(), name);
        QCOMPARE(entry.contains(TokenKeys::GroupName), !groupName.isNull());
        QCOMPARE(entry.value(TokenKeys::GroupName).toString(), groupName);
        // Only the options listed in the row are compared, so an entry may carry more. A missing
        // key yields an invalid QVariant and fails the comparison.
        for (auto it = options.cbegin(); it != options.cend(); ++it)
            QCOMPARE(entry.value(it.key()), it.value());
    }

    void subTokenMenus()
    {
        // The menu value comes in two forms: a list of ready items, each with its own name and
        // placeholder, or a plain text such as "calendars" in place of the items. Code that reads
        // it has to handle both.
        const QVariantList menu = TimeRecordTokens::tokenDictForPlaceholder(u"additionalInfo"_qs)
                                      .value(TokenKeys::Menu)
                                      .toList();
        QCOMPARE(menu.size(), 7);
        QCOMPARE(menu.at(2).toMap(), (QVariantMap { { TokenKeys::EntryName, u"User Name"_qs },
                                                    { TokenKeys::Placeholder, u"additionalInfo.userName"_qs } }));
        QCOMPARE(TimeRecordTokens::tokenDictForPlaceholder(u"fixedCalendar"_qs).value(TokenKeys::Menu).toString(),
                 u"calendars"_qs);
        QCOMPARE(TimeRecordTokens::tokenDictForPlaceholder(u"location.address"_qs).value(TokenKeys::Menu).toList().size(),
                 14);
    }

    void headerString_data()
    {
        // The name stored in a token may hold a rendered value instead of a title. The header must
        // then take the palette name for startDate, so this token followed by ";" gives "Start;".
        const TokenDictionary renamedStart { { TokenKeys::Placeholder, u"startDate"_qs },
                                             { TokenKeys::Name, u"Start: 10.01.2026"_qs } };
        // Its placeholder has the palette name "Auxiliary", but the sub-token makes the token's
        // own name the right one.
        const TokenDictionary subToken { { TokenKeys::Placeholder, u"additionalInfo"_qs },
                                         { TokenKeys::SubToken, u"additionalInfo.userName"_qs },
                                         { TokenKeys::Name, u"User Name"_qs } };
        const TokenDictionary unknown { { TokenKeys::Placeholder, u"gone"_qs }, { TokenKeys::Name, u"Old"_qs } };
        // A name that is no string adds nothing to the header, and neither does the bare number 5
        // in the last row. That leaves "Old" and "," as the whole result.
        const TokenDictionary nameless { { TokenKeys::Placeholder, u"gone"_qs }, { TokenKeys::Name, 12 } };
        QTest::addColumn<TokenArray>("tokens");
        QTest::addColumn<QString>("header");
        QTest::newRow("empty") << TokenArray {} << QString();
        QTest::newRow("palette name wins") << TokenArray { renamedStart, u";"_qs } << u"Start;"_qs;
        QTest::newRow("sub-token keeps its own") << TokenArray { subToken } << u"User Name"_qs;
        QTest::newRow("no entry: own name") << TokenArray { unknown, u","_qs, nameless, 5 } << u"Old,"_qs;
    }

    void headerString()
    {
        QFETCH(TokenArray, tokens);
        QFETCH(QString, header);
        QCOMPARE(TimeRecordTokens::headerStringWithTokenArray(tokens), header);
    }

    void pasteboardRoundTrip()
    {
        TokenDictionary start = TimeRecordTokens::tokenDictForPlaceholder(u"startDate"_qs);
        // The UID is not part of the palette entry, so the round trip also shows that keys added
        // to a single token survive.
        start.insert(TokenKeys::UID, u"3F2A"_qs);
        const TokenArray tokens { u"a;"_qs, start, u""_qs };
        QMimeData mime;
        QVERIFY(TokenPasteboard::writeTokenArray(tokens, &mime));
        QVERIFY(mime.hasFormat(TokenPasteboard::MimeType));
        // Comparing with an optional makes a rejected read fail as a plain mismatch, with no
        // access to a missing value.
        QCOMPARE(TokenPasteboard::readTokenArray(&mime), std::optional<TokenArray>(tokens));
    }

    void pasteboardRejectsOtherData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("count");
        QTest::newRow("not a property list") << QByteArray("title;note") << false << 0;
        QTest::newRow("a dictionary root") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>")
                                           << false << 0;
        // A usable array is not refused because of one bad element: the string and the dictionary
        // stay, even though the dictionary is empty, and the integer is left out, which makes two
        // of three.
        QTest::newRow("numbers dropped") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string><integer>4</integer>"
            "<dict/></array></plist>") << true << 2;
    }

    void pasteboardRejectsOtherData()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        QFETCH(int, count);
        QMimeData mime;
        mime.setData(TokenPasteboard::MimeType, data);
        const std::optional<TokenArray> tokens = TokenPasteboard::readTokenArray(&mime);
        QCOMPARE(tokens.has_value(), accepted);
        if (tokens)
            QCOMPARE(tokens->size(), count);
        // With the token format gone, plain text alone must not be read as a token list.
        mime.clear();
        mime.setText(u"plain"_qs);
        QVERIFY(!TokenPasteboard::readTokenArray(&mime));
    }
};

QTEST_GUILESS_MAIN(TokenVocabularyTest)
#include "TokenVocabularyTest.moc"
