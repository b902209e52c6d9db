/*
 * Checks how TimeRecordTokens turns a TokenArray into text for a work-time or a group of them, and
 * how it finds or makes a calendar from such an array. The tests share one stopped record from
 * 09:07:30 to 10:15:00 at 60 EUR an hour, and most expected amounts and durations can be worked
 * out from it. Rounding set on a start or end token also changes the duration and the revenue in
 * the same array, so tokens cannot be looked at one by one. Calendars come from an in-memory store
 * that counts its commits.
 */
#include "extensions/tokens/TimeRecordTokens.h"
#include "model/AdditionContextMO.h"
#include "model/AdditionEventMO.h"
#include "model/AdditionJourneyMO.h"
#include "model/LocationMO.h"
#include "model/AdditionReminderMO.h"
#include "model/ClientMO.h"
#include "model/TimeRecordGroupItem.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/CurrencyController.h"
#include "services/CurrencyItem.h"
#include "services/FormatOptions.h"
#include "support/ModelStoreFixture.h"
#include "support/PinnedLocale.h"

#include <QTest>

namespace {

// The placeholder goes in last, so it wins over an entry of the same key among the options.
TokenDictionary token(const QString &placeholder, const QVariantMap &options = {})
{
    TokenDictionary dict = options;
    dict.insert(TokenKeys::Placeholder, placeholder);
    return dict;
}

// Gives a time of day with seconds and no date, such as 9:07:30. Rounding 0 leaves the time as it
// is.
TokenDictionary timeToken(const QString &placeholder, int rounding)
{
    return token(placeholder, { { FormatOptions::DateFormat, 0 }, { FormatOptions::TimeFormat, 5 },
                                { FormatOptions::Rounding, rounding } });
}

// Writes the duration as a bare number of seconds, which shows rounding exactly: 4050 for the
// shared record. Entries in extra replace the defaults.
TokenDictionary secondsToken(const QVariantMap &extra = {})
{
    QVariantMap options { { FormatOptions::CustomUnits, 1 }, { FormatOptions::UnitsFormat, u"sec"_qs },
                          { FormatOptions::Style, 0 } };
    options.insert(extra);
    return token(u"duration"_qs, options);
}

// The symbol is either a currency code such as EUR or a name such as timeRecordCurrency that
// stands for the currency of the record.
TokenDictionary revenueToken(const QString &symbol, const QVariantMap &extra = {})
{
    QVariantMap options { { FormatOptions::CurrenctSymbol, symbol }, { FormatOptions::Decimals, 2 } };
    options.insert(extra);
    return token(u"revenue"_qs, options);
}

const QVariantMap ignoreRounding { { FormatOptions::IgnoreRounding, true } };

// An in-memory event store: calendars in sources, and the calls made to it.
class FakeCalendarStore : public TokenCalendarStore
{
public:
    // The first calendar, c1, serves as the default.
    std::optional<Calendar> defaultCalendarForNewEvents() const override { return calendars.value(0); }
    std::optional<Calendar> calendarWithIdentifier(const QString &identifier) const override
    {
        for (const Calendar &calendar : calendars)
            if (calendar.identifier == identifier)
                return calendar;
        return std::nullopt;
    }
    bool hasSourceWithIdentifier(const QString &identifier) const override { return sources.contains(identifier); }
    QStringList sourceIdentifiers() const override { return sources; }
    // An empty source means the calendars of all sources, in the order of the list.
    QList<Calendar> eventCalendars(const QString &source) const override
    {
        QList<Calendar> found;
        for (const Calendar &calendar : calendars)
            if (source.isEmpty() || calendar.sourceIdentifier == source)
                found.append(calendar);
        return found;
    }
    // The ID comes from the number of calendars before the new one is added, so with the three
    // below it is "new-3". The calendar joins the list whatever saveOutcome says; the caller
    // learns from the outcome whether it was saved.
    NewCalendar makeEventCalendar(const QString &title, const QString &source) override
    {
        const Calendar made { u"new-%1"_qs.arg(calendars.size()), title, source };
        calendars.append(made);
        return { made, saveOutcome };
    }
    void scheduleCommit() override { ++commits; }

    QStringList sources { u"local"_qs, u"dav"_qs };
    // Two calendars are called "Work", one in each source, so a search by title shows whether the
    // source was taken into account.
    QList<Calendar> calendars { { u"c1"_qs, u"Work"_qs, u"local"_qs }, { u"c2"_qs, u"Home"_qs, u"dav"_qs },
                                { u"c3"_qs, u"Work"_qs, u"dav"_qs } };
    SaveOutcome saveOutcome = SaveOutcome::Saved;
    int commits = 0;
};

} // namespace

class TimeRecordTokensTest : public QObject
{
    Q_OBJECT

    // Its expected texts are American English, the times Berlin wall-clock times.
    const PinnedLocale m_pinnedLocale;

private Q_SLOTS:
    // Every row gets a new store and record, so the tests may change the record freely.
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_record = makeRecord(QTime(9, 7, 30), 4050); // 09:07:30 to 10:15:00
        m_record->setTitle(u"Design review"_qs);
        // An hourly rate: 4050 s are 1.125 h, which makes 67.50.
        m_record->setRevenueBase(60);
        m_record->setCurrency(u"EUR"_qs);
        m_record->setAdditionalInfo({ { TimeRecordMO::UserNameKey, u"kim"_qs } });
        // A fixed ID, so that the expected texts can name it.
        m_record->setValue(u"buid"_qs, u"B-1"_qs);
    }
    void cleanup()
    {
        // Drops the shared controller with the rate that render() adds, so that no later test
        // converts by it.
        CurrencyController::setSharedCurrencyController(nullptr);
        m_store.reset();
    }

    // Each row is a whole token array, because the interplay of the tokens is what matters in most
    // of them.
    void render_data()
    {
        QTest::addColumn<TokenArray>("tokens");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << TokenArray {} << QString();
        QTest::newRow("texts only") << TokenArray { u"a, "_qs, u""_qs, u"b"_qs } << u"a, b"_qs;
        // A token without a value leaves no mark, and the text around it stays.
        QTest::newRow("missing note adds nothing")
            << TokenArray { token(u"title"_qs), u";"_qs, token(u"note"_qs) } << u"Design review;"_qs;
        // With a sub-token the value inside is written. The bare placeholder names a whole
        // dictionary, which has no text of its own and adds nothing.
        QTest::newRow("sub-token over placeholder")
            << TokenArray { token(u"additionalInfo"_qs, { { TokenKeys::SubToken, u"additionalInfo.userName"_qs } }),
                            u"|"_qs, token(u"additionalInfo"_qs) }
            << u"kim|"_qs;
        // Rounding widens the work-time: the start goes down to 9:00:00 and the end up from
        // 10:15:00 to 10:30:00. The last token has rounding 0 and shows the true start again.
        QTest::newRow("start rounds down, end up")
            << TokenArray { timeToken(u"startDate"_qs, 3), u"-"_qs, timeToken(u"endDate"_qs, 3), u" "_qs,
                            timeToken(u"startDate"_qs, 0) }
            << u"9:00:00-10:30:00 9:07:30"_qs;
        // From 9:00 to 10:30 are 90 minutes, so 5400 s and not the recorded 4050.
        QTest::newRow("duration from the rounded ends")
            << TokenArray { timeToken(u"startDate"_qs, 3), timeToken(u"endDate"_qs, 3), u"|"_qs, secondsToken() }
            << u"9:00:0010:30:00|5400"_qs;
        // The same ends are shown, but the token asks for the recorded time and gets 4050.
        QTest::newRow("duration ignoring rounding")
            << TokenArray { timeToken(u"startDate"_qs, 3), timeToken(u"endDate"_qs, 3), u"|"_qs,
                            secondsToken(ignoreRounding) }
            << u"9:00:0010:30:00|4050"_qs;
        // The first start has rounding 0 and does not count. The second moves the start to
        // 9:05:00, and with the end left at 10:15:00 that makes 70 minutes, or 4200 s.
        QTest::newRow("first start with rounding sets the duration")
            << TokenArray { timeToken(u"startDate"_qs, 0), timeToken(u"startDate"_qs, 2), u"|"_qs, secondsToken() }
            << u"9:07:309:05:00|4200"_qs;
        // Just the start is rounded: 9:00 to 10:15 are 1.25 h, at 60 an hour 75.00.
        QTest::newRow("revenue from the rounded duration")
            << TokenArray { timeToken(u"startDate"_qs, 3), u"|"_qs, revenueToken(u"timeRecordCurrency"_qs) }
            << u"9:00:00|€75.00"_qs;
        QTest::newRow("revenue ignoring rounding")
            << TokenArray { timeToken(u"startDate"_qs, 3), u"|"_qs,
                            revenueToken(u"timeRecordCurrency"_qs, ignoreRounding) }
            << u"9:00:00|€67.50"_qs;
        // 67.50 EUR times the rate of 2.0 that render() sets up.
        QTest::newRow("revenue converted by a known rate") << TokenArray { revenueToken(u"USD"_qs, ignoreRounding) }
                                                           << u"$135.00"_qs;
        QTest::newRow("record types") << TokenArray { token(u"recordType"_qs), u"/"_qs, token(u"buid"_qs) }
                                      << u"End/B-1"_qs;
        // A client that cannot be found is written as question marks, unlike other lacking values,
        // which add nothing.
        QTest::newRow("client without timeline") << TokenArray { token(u"timeline.client.title"_qs) } << u"???"_qs;
        QTest::newRow("no addition, bad sub-tokens")
            << TokenArray { token(u"event.title"_qs), token(u"context.a.b"_qs), token(u"context.nothing"_qs) }
            << QString();
        // Token arrays can come from outside, so wrong types and unknown names must be passed over
        // without spoiling their neighbours. Rounding 99 is treated as no rounding, and a units
        // format that is a list falls back to hours and minutes.
        QTest::newRow("outside input of the wrong shape")
            << TokenArray { 42, QVariantList { u"x"_qs }, TokenDictionary { { TokenKeys::Placeholder, 7 } },
                            token(u"title"_qs, { { TokenKeys::SubToken, 3 } }), token(u"nonsense"_qs),
                            token(u"fixedCalendar"_qs),
                            timeToken(u"startDate"_qs, 99), u"|"_qs,
                            token(u"duration"_qs, { { FormatOptions::UnitsFormat, QVariantList {} } }), u"|"_qs,
                            token(u"title"_qs) }
            << u"9:07:30|1:07|Design review"_qs;
    }

    void render()
    {
        QFETCH(TokenArray, tokens);
        QFETCH(QString, text);
        // The rate has to be known before rendering; the row that asks for USD depends on it.
        CurrencyController::sharedCurrencyController()->appendItem(
            std::make_shared<CurrencyItem>(u"EUR"_qs, u"USD"_qs, 2.0));
        QCOMPARE(TimeRecordTokens::stringWithTokenArray(m_record, tokens), text);
    }

    void recordType_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("defunct");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("text");
        QTest::newRow("counting") << 0 << false << true << u"Start"_qs;
        QTest::newRow("soft-deleted") << 0 << true << true << u"Delete"_qs;
        // An idle record counts as an update only while it has unsaved changes, so the saved one
        // gives no text.
        QTest::newRow("idle, unchanged") << 2 << false << true << QString();
        QTest::newRow("idle, changed") << 2 << false << false << u"Update"_qs;
    }

    void recordType()
    {
        QFETCH(int, state);
        QFETCH(bool, defunct);
        QFETCH(bool, saved);
        QFETCH(QString, text);
        m_record->setCState(TimeRecordMO::WorkTimeState(state));
        m_record->setDefunct(defunct);
        // Saving clears the changes made so far. The edit below then makes the one difference
        // between the two idle rows.
        QVERIFY(m_store->save());
        if (!saved)
            m_record->setTitle(u"Edited"_qs);
        QCOMPARE(TimeRecordTokens::stringWithTokenArray(m_record, { token(u"recordType"_qs) }), text);
    }

    void fixedRevenueAndClient()
    {
        auto timeline = m_store->context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        auto client = m_store->context()->insertNewObject<ClientMO>(ClientMO::EntityName);
        timeline->setTitle(u"Acme site"_qs);
        m_record->setTimeline(timeline);
        const TokenArray tokens { token(u"timeline.client.clientID"_qs), u"|"_qs, token(u"timeline.title"_qs),
                                  u"|"_qs, revenueToken(u"EUR"_qs) };
        // A timeline without a client still gives question marks for the client, while its own
        // title is written.
        QCOMPARE(TimeRecordTokens::stringWithTokenArray(m_record, tokens), u"???|Acme site|€67.50"_qs);
        client->setClientID(u"K-17"_qs);
        client->setValide(true);
        timeline->setClient(client);
        // With fixed revenue the base is the whole amount: 250.00 and not 250 times 1.125 h, which
        // would be 281.25.
        m_record->setRevenueFixed(true);
        m_record->setRevenueBase(250);
        QCOMPARE(TimeRecordTokens::stringWithTokenArray(m_record, tokens), u"K-17|Acme site|€250.00"_qs);
    }

    void additions_data()
    {
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("text");
        QTest::newRow("event title") << u"event.title"_qs << u"Standup"_qs;
        // The token is written in lower case, while the snapshot holds the value under "URL".
        QTest::newRow("event url alias") << u"event.url"_qs << u"https://example.org/e"_qs;
        QTest::newRow("event unknown key") << u"event.priority"_qs << QString();
        // The snapshot has a list under this key, and a list has no text to write.
        QTest::newRow("event list value") << u"event.notes"_qs << QString();
        QTest::newRow("reminder priority 6") << u"reminder.priority"_qs << u"Low"_qs;
        QTest::newRow("reminder list") << u"reminder.calendarTitle"_qs << u"Errands"_qs;
        QTest::newRow("context note") << u"context.note"_qs << u"Quiet room"_qs;
        QTest::newRow("no Things to-do") << u"things.title"_qs << QString();
        // Without format options a date is written in the short American form, with the time.
        QTest::newRow("event start") << u"event.eventStartDate"_qs << u"1/5/26 2:30 PM"_qs;
        // The components hold year, month and day but no time, so the date stands alone: 1
        // February 2026 as 2/1/26.
        QTest::newRow("reminder due components") << u"reminder.dueDateComponents"_qs << u"2/1/26"_qs;
        QTest::newRow("place city") << u"location.City"_qs << u"Leipzig"_qs;
        QTest::newRow("place latitude") << u"location.latitude"_qs << u"51.34"_qs;
        // 48.13742 is cut to three decimals, while 51.34 above is not filled up with zeros.
        QTest::newRow("journey destination") << u"destination.latitude"_qs << u"48.137"_qs;
        QTest::newRow("journey placemark key") << u"destination.locality"_qs << QString();
    }

    // All additions hang on the record at once, so each placeholder has to pick the right kind
    // among them.
    void additions()
    {
        QFETCH(QString, placeholder);
        QFETCH(QString, text);
        auto event = m_store->context()->insertNewObject<AdditionEventMO>(AdditionEventMO::EntityName);
        event->setSnapshot({ { u"title"_qs, u"Standup"_qs }, { u"URL"_qs, u"https://example.org/e"_qs },
                             { u"notes"_qs, QVariantList { u"x"_qs } },
                             { u"eventStartDate"_qs, QDateTime(QDate(2026, 1, 5), QTime(14, 30)) } });
        auto reminder = m_store->context()->insertNewObject<AdditionReminderMO>(AdditionReminderMO::EntityName);
        reminder->setSnapshot({ { u"priority"_qs, 6 }, { u"calendarTitle"_qs, u"Errands"_qs },
                                { u"dueDateComponents"_qs,
                                  QVariantMap { { u"year"_qs, 2026 }, { u"month"_qs, 2 }, { u"day"_qs, 1 } } } });
        auto context = m_store->context()->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        context->setNote(u"Quiet room"_qs);
        auto start = m_store->context()->insertNewObject<AdditionLocationMO>(AdditionLocationMO::EntityName);
        start->setLocation(place(51.34, { { u"City"_qs, u"Leipzig"_qs } }));
        auto journey = m_store->context()->insertNewObject<AdditionJourneyMO>(AdditionJourneyMO::EntityName);
        // Another latitude than the start's, so that mixing up "location" and "destination" would
        // show. Its address is empty, which leaves destination.locality without text.
        journey->setLocation(place(48.13742, {}));
        // The element type is spelled out because the pointers are of different classes and would
        // not agree on one by themselves.
        for (AdditionMO *addition : std::initializer_list<AdditionMO *> { event, reminder, context, start, journey })
            m_record->addAdditionsObject(addition);
        QCOMPARE(TimeRecordTokens::stringWithTokenArray(m_record, { token(placeholder) }), text);
    }

    // Both sides of the limits: 1 to 4 are high, 5 is medium, 6 to 9 are low, and 0 or anything
    // above 9 gives no text.
    void priorityTexts_data()
    {
        QTest::addColumn<int>("priority");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("1") << 1 << u"High"_qs;
        QTest::newRow("4") << 4 << u"High"_qs;
        QTest::newRow("5") << 5 << u"Medium"_qs;
        QTest::newRow("9") << 9 << u"Low"_qs;
        QTest::newRow("10") << 10 << QString();
    }

    void priorityTexts()
    {
        QFETCH(int, priority);
        QFETCH(QString, text);
        auto reminder = m_store->context()->insertNewObject<AdditionReminderMO>(AdditionReminderMO::EntityName);
        reminder->setSnapshot({ { u"priority"_qs, priority } });
        m_record->addAdditionsObject(reminder);
        QCOMPARE(TimeRecordTokens::stringWithTokenArray(m_record, { token(u"reminder.priority"_qs) }), text);
    }

    // For a group the values come from all its records: the end from the last one, 13:00 plus 1800
    // s, and the duration as the sum 4050 + 1800 = 5850. The ID stays empty, since a group has
    // none, and the title falls back to the record's because the group has no title of its own.
    void groupRow()
    {
        TimeRecordMO *last = makeRecord(QTime(13, 0), 1800);
        last->setTitle(u"Later"_qs);
        TimeRecordGroupItem group;
        group.setTimeRecordArray({ m_record, last });
        // Differs from what the records would earn, so the expected €12.50 can come from the group
        // alone.
        group.setRevenue(12.5);
        group.setCurrency(u"EUR"_qs);
        const TokenArray tokens { token(u"buid"_qs), u"|"_qs, token(u"title"_qs), u"|"_qs,
                                  timeToken(u"endDate"_qs, 0), u"|"_qs, secondsToken(), u"|"_qs,
                                  revenueToken(u"EUR"_qs) };
        QCOMPARE(TimeRecordTokens::stringWithTokenArray(m_record, tokens, &group),
                 u"|Design review|13:30:00|5850|€12.50"_qs);
    }

    // A group row of a report says what the journal says: the group's title, and its revenue in
    // its own currency also where the token names the work-time's or the timeline's currency.
    void groupRowSaysWhatTheJournalSays_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::newRow("work-time's currency") << u"timeRecordCurrency"_qs;
        QTest::newRow("timeline's currency") << u"timelineCurrency"_qs;
    }
    void groupRowSaysWhatTheJournalSays()
    {
        QFETCH(QString, symbol);
        // The record is in USD and the group in EUR, so taking the currency from the record would
        // show at once as a dollar sign.
        m_record->setCurrency(u"USD"_qs);
        TimeRecordGroupItem group;
        group.setTimeRecordArray({ m_record });
        group.setTitle(u"Monday"_qs);
        group.setRevenue(3);
        group.setCurrency(u"EUR"_qs);
        QCOMPARE(TimeRecordTokens::stringWithTokenArray(
                     m_record, { token(u"title"_qs), u"|"_qs, revenueToken(symbol) }, &group),
            u"Monday|€3.00"_qs);
    }

    // A duration token as the shipped templates hold it, without options, reads hours and
    // minutes, so that a short work-time is never a bare "03".
    void durationWithoutOptionsReadsHoursAndMinutes_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("3 s") << 3.0 << u"0:00"_qs;
        QTest::newRow("2 min") << 120.0 << u"0:02"_qs;
        // 4050 s are 1:07:30. Seconds are dropped and not rounded, or this would read 1:08.
        QTest::newRow("1 h 7 min") << 4050.0 << u"1:07"_qs;
        QTest::newRow("10 h 1 min") << 36060.0 << u"10:01"_qs;
    }
    void durationWithoutOptionsReadsHoursAndMinutes()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        TimeRecordMO *record = makeRecord(QTime(9, 0), float(seconds));
        const TokenArray tokens { token(u"duration"_qs, { { FormatOptions::IgnoreRounding, true } }) };
        QCOMPARE(TimeRecordTokens::stringWithTokenArray(record, tokens), text);
        // No start or end token rounds anything here, so the text must be the same with and
        // without IgnoreRounding.
        QCOMPARE(TimeRecordTokens::stringWithTokenArray(record, { token(u"duration"_qs) }), text);
    }

    // The order of the choice: a fixed calendar first, then a calendar with the rendered title,
    // looked for in the fixed source if one is given, and at last a new one. An empty array takes
    // the default.
    void calendarLookup_data()
    {
        QTest::addColumn<TokenArray>("tokens");
        QTest::addColumn<QString>("calendar"); // null: none
        QTest::addColumn<int>("commits");
        const TokenDictionary home { { TokenKeys::Placeholder, TokenKeys::FixedCalendar },
                                     { TokenKeys::CalendarID, u"c2"_qs } };
        const TokenDictionary deleted { { TokenKeys::Placeholder, TokenKeys::FixedCalendar },
                                        { TokenKeys::CalendarID, u"gone"_qs } };
        const TokenDictionary dav { { TokenKeys::Placeholder, TokenKeys::FixedSource },
                                    { TokenKeys::SourceID, u"dav"_qs } };
        QTest::newRow("empty: the default") << TokenArray {} << u"c1"_qs << 0;
        // The text "Work" would lead to c1, but the fixed calendar takes precedence.
        QTest::newRow("fixed calendar") << TokenArray { u"Work"_qs, home } << u"c2"_qs << 0;
        // A fixed calendar that no longer exists gives none at all. Falling back to "Work" would
        // put events into a calendar nobody chose.
        QTest::newRow("fixed calendar deleted") << TokenArray { deleted, u"Work"_qs } << QString() << 0;
        // The pieces are joined before the search: "Wo" and "rk" find c1, the first calendar named
        // "Work".
        QTest::newRow("by title") << TokenArray { u"Wo"_qs, u"rk"_qs } << u"c1"_qs << 0;
        QTest::newRow("by title in the source") << TokenArray { dav, u"Work"_qs } << u"c3"_qs << 0;
        // The record has no note, so the title is empty. Nothing is found, and no calendar without
        // a name is made either.
        QTest::newRow("empty title") << TokenArray { dav, token(u"note"_qs) } << QString() << 0;
        // The title renders as "Design review", which no calendar has. The expected value is
        // written as ID@source, and making the calendar schedules one commit.
        QTest::newRow("made in the first source") << TokenArray { token(u"title"_qs) } << u"new-3@local"_qs << 1;
        QTest::newRow("made in the chosen source") << TokenArray { dav, u"Travel"_qs } << u"new-3@dav"_qs << 1;
    }

    void calendarLookup()
    {
        QFETCH(TokenArray, tokens);
        QFETCH(QString, calendar);
        QFETCH(int, commits);
        // A new store for each row, so that the ID of a new calendar and the number of commits
        // start from the same state.
        FakeCalendarStore store;
        const auto found = TimeRecordTokens::calendarWithTokenArray(m_record, tokens, store);
        // The test is for null, not for empty: a row that expects no calendar has to use
        // QString().
        QCOMPARE(found.has_value(), !calendar.isNull());
        if (found) {
            const QString id = calendar.section(u'@', 0, 0);
            QCOMPARE(found->identifier, id);
            if (calendar.contains(u'@'))
                QCOMPARE(found->sourceIdentifier, calendar.section(u'@', 1));
        }
        QCOMPARE(store.commits, commits);
    }

    // A calendar whose save failed does not exist, so nothing is written into it.
    void calendarMadeButNotSaved()
    {
        FakeCalendarStore store;
        store.saveOutcome = TokenCalendarStore::SaveOutcome::Failed;
        QVERIFY(!TimeRecordTokens::calendarWithTokenArray(m_record, { u"Travel"_qs }, store));
        // After a failed save there is nothing worth committing.
        QCOMPARE(store.commits, 0);
        store.sources.clear();
        QVERIFY(!TimeRecordTokens::calendarWithTokenArray(m_record, { u"Other"_qs }, store));
    }

private:
    // The address is a dictionary whose keys, such as "City", can be named directly in a token.
    LocationMO *place(double latitude, const QVariantMap &address)
    {
        auto location = m_store->context()->insertNewObject<LocationMO>(LocationMO::EntityName);
        location->setLatitude(latitude);
        location->setLocationDict(address);
        return location;
    }

    // Sets a start and a duration but no end: the end that tokens show is start plus duration, as
    // 09:07:30 and 4050 s give 10:15:00.
    TimeRecordMO *makeRecord(const QTime &start, float seconds)
    {
        auto record = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setCStartDate(QDateTime(QDate(2026, 1, 5), start));
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setCDuration(seconds);
        return record;
    }

    std::unique_ptr<ModelStoreFixture> m_store;
    // Owned by the store's context, so it is valid from init() until cleanup() and is not deleted
    // here.
    TimeRecordMO *m_record = nullptr;
};

QTEST_GUILESS_MAIN(TimeRecordTokensTest)
#include "TimeRecordTokensTest.moc"
