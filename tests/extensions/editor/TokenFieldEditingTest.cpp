/*
 * Follows tokens through the editing functions behind the token fields: palette entries are
 * copied, pasted into a field with an identity and a visible name, and then changed by the choices
 * a user makes. The functions work on plain arrays and dictionaries and need no widget; a change
 * comes back as a new array together with the changed token, or as nothing if the token is not
 * found. The identity under TokenKeys::UID links the steps, so tokens go through pastedTokens() or
 * withIdentities() before they can be updated. The last tests cover the menus for sub-tokens,
 * calendars and sources.
 */
#include "extensions/editor/TokenFieldEditing.h"
#include "extensions/editor/CalendarMenuSource.h"
#include "extensions/tokens/TokenVocabulary.h"
#include "platform/Clock.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
#include "support/EnvironmentZone.h"
#include "support/LocaleDigits.h"
#include "support/TestEnvironment.h"

#include <QTest>
#include <QTimeZone>

class TokenFieldEditingTest : public QObject {
    Q_OBJECT

private:
    // The palette's own entry for a placeholder, still with the keys that only the palette needs.
    // Tests pass it through paletteCopies() before pasting, as a field would.
    static TokenDictionary entry(const QString &placeholder)
    {
        return TokenVocabulary::tokenDictForPlaceholder(placeholder);
    }
    // A fixed moment, so that the names built from it do not depend on the clock. Only the time
    // zone test asks for the real sampleDate().
    static QDateTime sample() { return QDateTime(QDate(2026, 3, 4), QTime(19, 8, 9)); }

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void paletteCopiesDropTheEntryKeys()
    {
        const TokenArray copies = TokenFieldEditing::paletteCopies(
            TokenVocabulary::defaultTokenArray(TokenVocabulary::TokenGroup::TimeRecord));
        QCOMPARE(copies.size(), 7);
        const TokenDictionary start = copies[2].toMap();
        // These describe the entry in the palette, its tip, menu and group, and have no place in a
        // token that is stored with a field.
        for (const QString &key : { TokenKeys::ToolTip, TokenKeys::Menu, TokenKeys::GroupName })
            QVERIFY2(!start.contains(key), qPrintable(key));
        QCOMPARE(start.value(TokenKeys::Placeholder).toString(), u"startDate"_qs);
        QCOMPARE(start.value(TokenKeys::ShortName).toString(), u"Start"_qs);
        // The formats an entry starts with must come along in the copy, or a pasted date would
        // have nothing to show. Time format 4 is the 24-hour clock, as in 19:08.
        QCOMPARE(start.value(FormatOptions::DateFormat).toInt(), 10);
        QCOMPARE(start.value(FormatOptions::TimeFormat).toInt(), 4);
    }

    // Pasting gives every token its own identity and rebuilds the names the field shows.
    void pastedTokensGetIdentitiesAndNames_data()
    {
        // Names are rebuilt only where something is added: a calendar or source without a choice
        // says so, and revenue gets its short suffix. A plain token such as the title keeps its
        // name.
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("name");
        QTest::newRow("calendar without choice") << u"fixedCalendar"_qs << u"Calendar:(no selection)"_qs;
        QTest::newRow("source without choice") << u"fixedSource"_qs << u"Source:(no selection)"_qs;
        QTest::newRow("revenue of the work-time") << u"revenue"_qs << u"Revenue: (wt)"_qs;
        QTest::newRow("title keeps its name") << u"title"_qs << u"Title"_qs;
    }
    void pastedTokensGetIdentitiesAndNames()
    {
        QFETCH(QString, placeholder);
        QFETCH(QString, name);
        const TokenArray copies = TokenFieldEditing::paletteCopies({ entry(placeholder) });
        // The same copy goes in twice, so different identities can only come from the pasting. The
        // separator is plain text and has to pass through unchanged.
        const TokenArray pasted = TokenFieldEditing::pastedTokens(copies + copies + TokenArray { u";"_qs }, sample());
        QCOMPARE(pasted.size(), 3);
        QCOMPARE(pasted[2].toString(), u";"_qs);
        const TokenDictionary first = pasted[0].toMap();
        const TokenDictionary second = pasted[1].toMap();
        QCOMPARE(first.value(TokenKeys::Name).toString(), name);
        // Checked before the comparison, because one empty and one filled identity would also
        // count as different.
        QVERIFY(!first.value(TokenKeys::UID).toString().isEmpty());
        QVERIFY(first.value(TokenKeys::UID) != second.value(TokenKeys::UID));
    }

    void pastedDateTokenShowsTheSampleDate()
    {
        const TokenArray pasted
            = TokenFieldEditing::pastedTokens(TokenFieldEditing::paletteCopies({ entry(u"endDate"_qs) }), sample());
        const QString name = pasted[0].toMap().value(TokenKeys::Name).toString();
        // Compared in pieces, since the date between the label and the time is written in the
        // locale's own way. The expected digits are converted too, for locales that do not use 0
        // to 9.
        QVERIFY2(name.startsWith(u"End: "_qs) && name.endsWith(inLocaleDigits(u"19:08"_qs)), qPrintable(name));
        QVERIFY2(name.contains(inLocaleDigits(u"2026"_qs)), qPrintable(name));
    }

    // The preview is today by the program's clock at 19:08 on the user's clock, whatever form
    // TZ takes and however the zone's rules changed since ICU was built (Almaty left +6 in 2024).
    void previewShowsTheLocalTime_data()
    {
        // The rows name a zone in the forms TZ accepts. The POSIX rule reads as one hour ahead of
        // UTC, its sign being reversed, with summer time from the last Sunday in March to the last
        // Sunday in October.
        QTest::addColumn<QByteArray>("tz");
        QTest::newRow("IANA name") << QByteArray("Europe/Berlin");
        QTest::newRow("zone whose rules changed") << QByteArray("Asia/Almaty");
        QTest::newRow("POSIX rule") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3");
        QTest::newRow("path to a zone file") << QByteArray("/usr/share/zoneinfo/Europe/Berlin");
    }
    void previewShowsTheLocalTime()
    {
        QFETCH(QByteArray, tz);
        // In place before sampleDate() is called, because the local day and time depend on it.
        const EnvironmentZone zone(tz);
        // 16:08 UTC is 17:08 in Berlin, where summer time has not begun yet, and 21:08 in Almaty.
        // The day is the same in each row, and no row's wall clock reads 19:08, so a preview that
        // showed the current time would fail.
        m_env->clock()->setDateTime(QDateTime(QDate(2026, 3, 17), QTime(16, 8), QTimeZone::utc()));
        const TokenArray pasted = TokenFieldEditing::pastedTokens(
            TokenFieldEditing::paletteCopies({ entry(u"startDate"_qs) }), TokenFieldEditing::sampleDate());
        // The expected day is formatted from noon UTC, which is 13:00 or 17:00 in these zones, so
        // the conversion cannot tip it into a neighbouring day.
        const QString day = Formatting::stringForDate(
            QDateTime(QDate(2026, 3, 17), QTime(12, 0), QTimeZone::utc()), { { FormatOptions::DateFormat, 10 } });
        QCOMPARE(pasted[0].toMap().value(TokenKeys::Name).toString(),
            u"Start: %1 %2"_qs.arg(day, inLocaleDigits(u"19:08"_qs)));
    }

    // Two copies of one token: a change reaches the copy whose identity it names, only.
    void changingOneCopyLeavesTheOther()
    {
        const TokenArray pasted = TokenFieldEditing::pastedTokens(
            TokenFieldEditing::paletteCopies({ entry(u"duration"_qs), entry(u"duration"_qs) }), sample());
        const TokenDictionary second = pasted[1].toMap();
        // The second copy is passed as it was pasted, and its identity picks the entry to change.
        // The empty title means that the name is to stay.
        const auto change = TokenFieldEditing::updateTokenKey(
            pasted, second, FormatOptions::UnitsFormat, u"wk:day:hr:min"_qs, QString());
        QVERIFY(change);
        QCOMPARE(change->tokens[0], pasted[0]);
        QCOMPARE(change->tokens[1].toMap().value(FormatOptions::UnitsFormat).toString(), u"wk:day:hr:min"_qs);
        QCOMPARE(change->tokens[1].toMap().value(TokenKeys::Name), second.value(TokenKeys::Name));
        // A token no longer in the field changes nothing.
        TokenDictionary gone = second;
        // All else in this token still matches the second copy; only the identity differs. The
        // lookup must not fall back on the placeholder or the name.
        gone.insert(TokenKeys::UID, u"elsewhere"_qs);
        QVERIFY(!TokenFieldEditing::updateTokenKey(pasted, gone, FormatOptions::Style, 2, QString()));
    }

    void menuChoicesRenameTheToken_data()
    {
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // The title is put after the group name and a colon. For a token whose group is empty it
        // stands alone, so that no stray ": " leads the name.
        QTest::newRow("sub-token with group") << u"event.eventOrganizerName"_qs << TokenKeys::SubToken
                                              << u"Organizer URL"_qs << u"Event Organizer: Organizer URL"_qs;
        QTest::newRow("sub-token, empty group")
            << u"additionalInfo"_qs << TokenKeys::SubToken << u"Host Name"_qs << u"Host Name"_qs;
        QTest::newRow("calendar") << u"fixedCalendar"_qs << TokenKeys::CalendarID << u"Work"_qs << u"Calendar: Work"_qs;
        QTest::newRow("source") << u"fixedSource"_qs << TokenKeys::SourceID << u"Local"_qs << u"Source: Local"_qs;
    }
    void menuChoicesRenameTheToken()
    {
        QFETCH(QString, placeholder);
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, name);
        const TokenArray field
            = TokenFieldEditing::pastedTokens(TokenFieldEditing::paletteCopies({ entry(placeholder) }), sample());
        // The value and the title go separate ways: the value is stored under the key, and the
        // title only shapes the name.
        const auto change = TokenFieldEditing::updateTokenKey(field, field[0].toMap(), key, u"value"_qs, title);
        QVERIFY(change);
        QCOMPARE(change->token.value(TokenKeys::Name).toString(), name);
        QCOMPARE(change->token.value(key).toString(), u"value"_qs);
    }

    void closingADatePopoverWithNothingChosenLeavesTheGroupName()
    {
        const TokenArray field
            = TokenFieldEditing::pastedTokens(TokenFieldEditing::paletteCopies({ entry(u"startDate"_qs) }), sample());
        // Unlike the empty title in updateTokenKey(), which leaves the name alone, an empty title
        // here is applied: the name becomes the label with nothing after it.
        const auto change = TokenFieldEditing::updateTokenTitle(field, field[0].toMap(), u""_qs);
        QVERIFY(change);
        QCOMPARE(change->token.value(TokenKeys::Name).toString(), u"Start: "_qs);
    }

    // Stored arrays from older files may hold tokens without identity, or two with one.
    void tokensGetAnIdentityWhenShown()
    {
        const TokenDictionary bare { { TokenKeys::Placeholder, u"title"_qs }, { TokenKeys::Name, u"Title"_qs } };
        TokenDictionary twin = bare;
        twin.insert(TokenKeys::UID, u"A"_qs);
        // Five entries go in and four come out, as the number is neither token nor text. The token
        // without identity gets one, the first twin keeps "A", and the second twin is given a new
        // one, so the earlier holder wins.
        const TokenArray shown = TokenFieldEditing::withIdentities({ bare, u"x"_qs, twin, twin, QVariant(3) });
        QCOMPARE(shown.size(), 4);
        QVERIFY(!shown[0].toMap().value(TokenKeys::UID).toString().isEmpty());
        QCOMPARE(shown[2].toMap().value(TokenKeys::UID).toString(), u"A"_qs);
        QVERIFY(shown[3].toMap().value(TokenKeys::UID) != u"A"_qs);
        // Identities already there stay, so showing again changes nothing.
        QCOMPARE(TokenFieldEditing::withIdentities(shown), shown);
    }

    void subTokenMenuIndentsAfterAHeadingAndChecksTheChoice()
    {
        // An entry with an empty placeholder cannot be chosen and serves as a heading. What
        // follows it is indented by one, while "Top", standing before it, stays at 0.
        const QVariantList entries {
            QVariantMap { { TokenKeys::EntryName, u"Top"_qs }, { TokenKeys::Placeholder, u"a.top"_qs } },
            QVariantMap { { TokenKeys::EntryName, u"Group"_qs }, { TokenKeys::Placeholder, u""_qs } },
            QVariantMap { { TokenKeys::EntryName, u"One"_qs }, { TokenKeys::Placeholder, u"a.one"_qs } },
            QVariantMap { { TokenKeys::EntryName, u"Two"_qs }, { TokenKeys::Placeholder, u"a.two"_qs } },
        };
        // The choice is matched by placeholder, not by the name shown: "a.two" ticks the last
        // entry alone.
        const TokenDictionary token { { TokenKeys::Name, u"X"_qs }, { TokenKeys::SubToken, u"a.two"_qs } };
        const QList<TokenFieldEditing::SubTokenItem> items = TokenFieldEditing::subTokenMenu(entries, token);
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[0].indentation, 0);
        QVERIFY(items[1].heading);
        QCOMPARE(items[2].indentation, 1);
        QCOMPARE(items[3].indentation, 1);
        QList<bool> checked;
        for (const auto &item : items)
            checked.append(item.checked);
        QCOMPARE(checked, (QList<bool> { false, false, false, true }));
    }

    void calendarMenuListsWritableCalendarsBySource()
    {
        using C = CalendarMenuSource::Calendar;
        // Each calendar gives its identifier, title, source identifier, source title, colour and
        // whether it can be written to. Zeta is listed before Alpha, so the menu has to order the
        // sources itself, and the read-only "Holidays" must be missing.
        const QList<C> calendars { C { u"w1"_qs, u"Work"_qs, u"s2"_qs, u"Zeta"_qs, Qt::red, true },
            C { u"ro"_qs, u"Holidays"_qs, u"s1"_qs, u"Alpha"_qs, Qt::blue, false },
            C { u"h1"_qs, u"Home"_qs, u"s1"_qs, u"Alpha"_qs, Qt::green, true } };
        const auto items = CalendarMenuSource::calendarMenu(calendars, u"w1"_qs);
        QStringList titles;
        // Brackets mark the headings, so that a single comparison covers order, grouping and what
        // was left out.
        for (const auto &item : items)
            titles.append(item.heading ? u"[%1]"_qs.arg(item.title) : item.title);
        QCOMPARE(titles, (QStringList { u"[Alpha]"_qs, u"Home"_qs, u"[Zeta]"_qs, u"Work"_qs }));
        QVERIFY(items[3].checked);
        QVERIFY(!items[1].checked);
        QCOMPARE(items[1].indentation, 1);

        using S = CalendarMenuSource::Source;
        // The flag is true for the birthday source, which is expected to be left out. That leaves
        // "Local", ticked because its identifier is the one passed in.
        const auto sources = CalendarMenuSource::sourceMenu(
            { S { u"b"_qs, u"Birthdays"_qs, true }, S { u"l"_qs, u"Local"_qs, false } }, u"l"_qs);
        QCOMPARE(sources.size(), 1);
        QVERIFY(sources[0].checked);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
};

// No widget is created here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TokenFieldEditingTest)
#include "TokenFieldEditingTest.moc"
