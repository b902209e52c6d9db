/*
 * Feeds iCalendar text through parsing, lookup, editing and writing back, and compares the result
 * byte for byte with text built by hand. The expected bytes come from the same constants as the
 * input, with small replacements that spell out what an edit may change. Data functions lay out
 * rows of input and outcome, and the test of the same name runs once for each row. Since edits
 * write the current time into the file, a fresh environment holding a fixed time is set up before
 * each run. The later tests cover time zones, clock changes, bad bytes, to-do status and the size
 * bounds that refuse a file.
 */
#include "platform/calendar/ICalendarDocument.h"
#include "support/PinnedLocale.h"
#include "support/TestEnvironment.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

// A file as another program writes it: LF line ends, a folded line, an escaped comma in an X-
// property, a SEQUENCE that is no number, CATEGORIES with two values, a description ending in a
// blank, VALUE=DATE-TIME parameters before and after the zone, an alarm and a second item.
const QByteArray Fixture = "BEGIN:VCALENDAR\n"
                           "VERSION:2.0\n"
                           "PRODID:-//Other Program//EN\n"
                           "X-WR-CALNAME:Team\n"
                           "BEGIN:VEVENT\n"
                           "UID:review@example.org\n"
                           "DTSTAMP:20251201T080000Z\n"
                           "CREATED:20251201T080000Z\n"
                           "LAST-MODIFIED:20251201T080000Z\n"
                           "SEQUENCE:abc\n"
                           "SUMMARY;LANGUAGE=en:Review\n"
                           "DESCRIPTION:Bring the notes \n"
                           "CATEGORIES:Work,Planning\n"
                           "X-OTHER-NOTE:one\\, two\n"
                           "X-LONG:This line is longer than seventy-five octets\\, and so another program \n"
                           " folded it\n"
                           "DTSTART;TZID=Europe/Berlin;VALUE=DATE-TIME:20260105T090000\n"
                           "DTEND;VALUE=DATE-TIME;TZID=Europe/Berlin:20260105T100000\n"
                           "RRULE:FREQ=DAILY;COUNT=10\n"
                           "EXDATE;VALUE=DATE-TIME;TZID=Europe/Berlin:20260107T090000\n"
                           "ATTENDEE;CN=\"Ann, B.\";ROLE=REQ-PARTICIPANT:mailto:ann@example.org\n"
                           "BEGIN:VALARM\n"
                           "ACTION:DISPLAY\n"
                           "TRIGGER:-PT15M\n"
                           "DESCRIPTION:Soon\n"
                           "END:VALARM\n"
                           "END:VEVENT\n"
                           "BEGIN:VTODO\n"
                           "UID:todo@example.org\n"
                           "DTSTAMP:20251201T080000Z\n"
                           "SUMMARY:Send the invoice\n"
                           "PRIORITY:5\n"
                           "STATUS:NEEDS-ACTION\n"
                           "PERCENT-COMPLETE:40\n"
                           "DUE;VALUE=DATE:20260110\n"
                           "X-TODO-TAG:a\\;b\n"
                           "END:VTODO\n"
                           "END:VCALENDAR\n";

// The same moment that init() gives the test environment, 5 January 2026 at 09:00 UTC, as
// iCalendar writes it. Expected DTSTAMP, LAST-MODIFIED and COMPLETED lines are built from it, so
// the two must be changed together.
const QByteArray Now = "20260105T090000Z";

// Two files as two programs wrote them, one with LF line ends and one with CRLF.
const QByteArray FirstCalendar = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//First//EN\nBEGIN:VEVENT\nUID:a\n"
                                 "SUMMARY:Christmas\nDTSTART;VALUE=DATE:20261225\nEND:VEVENT\nEND:VCALENDAR\n";
// Joined to the first calendar, this gives one file with both kinds of line end, which shows
// whether each part keeps its own. Neither calendar has a DTSTAMP or LAST-MODIFIED line, and the
// test that strips those lines relies on that.
const QByteArray SecondCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Second//EN\r\nX-WR-CALNAME:Home\r\n"
                                  "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:Boxing Day\r\nDTSTART;VALUE=DATE:20261226\r\n"
                                  "END:VEVENT\r\nEND:VCALENDAR\r\n";

// Works on its own copy and applies the pairs in order, each to the result of the one before and
// only at the first match. A text that occurs twice therefore needs enough context in its pair to
// pick the right place. A pair that matches nothing is passed over without a word, so a mistyped
// one shows up later as a failed comparison.
QByteArray replaced(QByteArray text, const QList<QPair<QByteArray, QByteArray>> &lines)
{
    for (const auto &[before, after] : lines) {
        const qsizetype at = text.indexOf(before);
        if (at >= 0)
            text.replace(at, before.size(), after);
    }
    return text;
}

// Gives the time stamps an edited event is expected to carry. The fixture's event and to-do share
// the same DTSTAMP line, so the pair includes the start of the CREATED line, which only the event
// has after it. The pair also holds a bare LF, so this must run before a text is turned into CRLF.
QByteArray touchedEvent(const QByteArray &text)
{
    return replaced(text,
        { { "DTSTAMP:20251201T080000Z\nCREATED", "DTSTAMP:" + Now + "\nCREATED" },
            { "LAST-MODIFIED:20251201T080000Z", "LAST-MODIFIED:" + Now } });
}

// A wall-clock time in January 2026. For example, berlin(5, 9) is 09:00 in Berlin or 08:00 UTC,
// the start of the fixture's daily series, and berlin(8, 9) is its occurrence on Thursday.
QDateTime berlin(int day, int hour)
{
    return QDateTime(QDate(2026, 1, day), QTime(hour, 0), QTimeZone("Europe/Berlin"));
}

} // namespace

// Qt Test finds the tests among the private slots. It calls a slot ending in _data first to fill
// the table, then runs the slot of the same name for each row, with init() and cleanup() around
// every run.
class ICalendarDocumentTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that it can be built and destroyed around each run, which keeps one row's
    // environment from reaching the next.
    std::unique_ptr<TestEnvironment> m_environment;

    // Names the change a row makes. It goes through the data table as an int and is cast back in
    // the test, where the switch turns it into calls on the document.
    enum class Edit {
        None,
        RenameSeries,
        MoveSeries,
        RemoveOccurrence,
        RenameOccurrence,
        CompleteToDo,
        RemoveToDo,
        RenameInCrlfFile,
    };

private Q_SLOTS:
    void init()
    {
        // This moment has to equal Now, or the stamps that edits write would not match the
        // expected bytes.
        m_environment = std::make_unique<TestEnvironment>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    }
    // Destroys the environment before the next init() runs. Without this, the assignment there
    // would build the new environment while the old one still existed.
    void cleanup() { m_environment.reset(); }

    // Every line and parameter an edit does not touch is written back as it was read, and the
    // lines it does touch keep the file's line ends.
    void editsChangeOnlyWhatTheyEdit_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QByteArray>("expected");
        // With no edit the output must equal the input, including the folded line, the blank at
        // the end of the description and the old time stamps.
        QTest::newRow("nothing") << int(Edit::None) << Fixture;
        // The new title holds a comma, which iCalendar text must escape. The first replacement
        // puts it in plain and the last one adds the backslash, so the row shows that writing
        // escapes the title while the LANGUAGE parameter stays.
        QTest::newRow("rename the series")
            << int(Edit::RenameSeries)
            << touchedEvent(replaced(Fixture, { { "SUMMARY;LANGUAGE=en:Review", "SUMMARY;LANGUAGE=en:Review, again" } }))
                   .replace("Review, again", "Review\\, again");
        // The two pairs use the different order of parameters in DTSTART and DTEND. After the
        // first pair DTSTART also reads 20260105T100000, but it follows VALUE=DATE-TIME there, so
        // the second pair, which looks for the time after the zone, still finds DTEND alone.
        QTest::newRow("move the series an hour")
            << int(Edit::MoveSeries)
            << touchedEvent(replaced(Fixture,
                   { { "VALUE=DATE-TIME:20260105T090000", "VALUE=DATE-TIME:20260105T100000" },
                       { "TZID=Europe/Berlin:20260105T100000", "TZID=Europe/Berlin:20260105T110000" } }));
        // The removed day gets an EXDATE line of its own after the existing one. The old line is
        // neither merged nor rewritten, so it keeps its VALUE parameter, which the new line does
        // not have.
        QTest::newRow("remove one occurrence")
            << int(Edit::RemoveOccurrence)
            << touchedEvent(replaced(Fixture,
                   { { "EXDATE;VALUE=DATE-TIME;TZID=Europe/Berlin:20260107T090000\n",
                       "EXDATE;VALUE=DATE-TIME;TZID=Europe/Berlin:20260107T090000\n"
                       "EXDATE;TZID=Europe/Berlin:20260106T090000\n" } }));
        // The occurrence's own copy is the series' lines without its repetition, with its
        // recurrence identifier and its own title and times.
        const QByteArray override = "BEGIN:VEVENT\n"
                                    "UID:review@example.org\n"
                                    "DTSTAMP:"
            + Now
            + "\n"
              "CREATED:20251201T080000Z\n"
              "LAST-MODIFIED:"
            + Now
            + "\n"
              "SEQUENCE:abc\n"
              "SUMMARY;LANGUAGE=en:Review on Thursday\n"
              "DESCRIPTION:Bring the notes \n"
              "CATEGORIES:Work,Planning\n"
              "X-OTHER-NOTE:one\\, two\n"
              "X-LONG:This line is longer than seventy-five octets\\, and so another program \n"
              " folded it\n"
              "DTSTART;TZID=Europe/Berlin;VALUE=DATE-TIME:20260108T090000\n"
              "DTEND;VALUE=DATE-TIME;TZID=Europe/Berlin:20260108T100000\n"
              "ATTENDEE;CN=\"Ann, B.\";ROLE=REQ-PARTICIPANT:mailto:ann@example.org\n"
              "RECURRENCE-ID;TZID=Europe/Berlin:20260108T090000\n"
              "BEGIN:VALARM\n"
              "ACTION:DISPLAY\n"
              "TRIGGER:-PT15M\n"
              "DESCRIPTION:Soon\n"
              "END:VALARM\n"
              "END:VEVENT\n";
        // The changed occurrence is added as a further VEVENT behind the last item. The series is
        // expected to keep even its old stamps, which is why touchedEvent() is not used here.
        QTest::newRow("rename one occurrence")
            << int(Edit::RenameOccurrence)
            << replaced(Fixture, { { "END:VTODO\nEND:VCALENDAR\n", "END:VTODO\n" + override + "END:VCALENDAR\n" } });
        // STATUS and PERCENT-COMPLETE exist in the fixture's to-do and change in place, while
        // COMPLETED and LAST-MODIFIED do not and are added after its last line. The DTSTAMP pair
        // reaches into the SUMMARY line so that it matches the to-do and not the event above it.
        QTest::newRow("complete the to-do")
            << int(Edit::CompleteToDo)
            << replaced(Fixture,
                   { { "DTSTAMP:20251201T080000Z\nSUMMARY:Send", "DTSTAMP:" + Now + "\nSUMMARY:Send" },
                       { "STATUS:NEEDS-ACTION", "STATUS:COMPLETED" }, { "PERCENT-COMPLETE:40", "PERCENT-COMPLETE:100" },
                       { "X-TODO-TAG:a\\;b\n",
                           "X-TODO-TAG:a\\;b\nCOMPLETED:" + Now + "\nLAST-MODIFIED:" + Now + "\n" } });
        // The cut runs from BEGIN:VTODO through the end of its END line. The 10 is the length of
        // "END:VTODO\n", so the line end goes too and no empty line is left behind.
        const qsizetype todoStart = Fixture.indexOf("BEGIN:VTODO");
        QTest::newRow("remove the to-do")
            << int(Edit::RemoveToDo)
            << QByteArray(Fixture).remove(todoStart, Fixture.indexOf("END:VTODO\n") + 10 - todoStart);
        // The line ends are converted last, because the pairs used before that contain bare LFs
        // and would no longer match. Lines the edit writes anew must end in CRLF as well for this
        // to compare equal.
        QTest::newRow("rename in a CRLF file")
            << int(Edit::RenameInCrlfFile)
            << touchedEvent(replaced(Fixture, { { "SUMMARY;LANGUAGE=en:Review", "SUMMARY;LANGUAGE=en:Reviewed" } }))
                   .replace("\n", "\r\n");
    }

    void editsChangeOnlyWhatTheyEdit()
    {
        QFETCH(int, edit);
        QFETCH(QByteArray, expected);
        const Edit kind = Edit(edit);
        // The CRLF input is made from the same fixture by the same conversion as the expected
        // text, so the two differ only by the edit.
        const QByteArray input = kind == Edit::RenameInCrlfFile ? QByteArray(Fixture).replace("\n", "\r\n") : Fixture;
        Result<ICalendarDocument> document = ICalendarDocument::parse(input);
        QVERIFY(document);
        const QString event = u"review@example.org"_qs;
        switch (kind) {
        case Edit::None:
            break;
        case Edit::RenameSeries:
        case Edit::RenameInCrlfFile: {
            // Looks up the first occurrence, on 5 January at 09:00. Applying it to future events
            // from there covers the whole series, so the expected text still has one VEVENT for
            // it, changed in place and not split in two.
            CalendarEvent series = *document->event(event, berlin(5, 9));
            series.title = kind == Edit::RenameSeries ? u"Review, again"_qs : u"Reviewed"_qs;
            QVERIFY(document->applyEvent(series, ICalendarDocument::Span::FutureEvents));
            break;
        }
        case Edit::MoveSeries: {
            CalendarEvent series = *document->event(event, berlin(5, 9));
            // Start and end move by the same 3600 seconds, so the event stays one hour long: 09:00
            // to 10:00 becomes 10:00 to 11:00.
            series.startDate = series.startDate.addSecs(3600);
            series.endDate = series.endDate.addSecs(3600);
            QVERIFY(document->applyEvent(series, ICalendarDocument::Span::FutureEvents));
            break;
        }
        case Edit::RemoveOccurrence:
            QVERIFY(document->removeEvent(event, berlin(6, 9), ICalendarDocument::Span::ThisEvent, nullptr));
            break;
        case Edit::RenameOccurrence: {
            CalendarEvent thursday = *document->event(event, berlin(8, 9));
            // The occurrence has to know which repetition it stands for, since the expected
            // RECURRENCE-ID names this same moment. The title is changed only after this check.
            QCOMPARE(thursday.occurrenceDate, berlin(8, 9));
            thursday.title = u"Review on Thursday"_qs;
            QVERIFY(document->applyEvent(thursday, ICalendarDocument::Span::ThisEvent));
            break;
        }
        case Edit::CompleteToDo: {
            CalendarReminder todo = *document->reminder(u"todo@example.org"_qs);
            // Setting this one flag has to change the status, the percentage and the completion
            // time in the file together.
            todo.completed = true;
            QVERIFY(document->applyReminder(todo));
            break;
        }
        case Edit::RemoveToDo:
            QVERIFY(document->removeItem(u"todo@example.org"_qs, nullptr));
            break;
        }
        // Comparing the whole output, and not just the edited lines, is what catches a line that
        // was reordered, refolded or dropped elsewhere.
        QCOMPARE(document->serialize(), expected);
        // What was written reads back with the edit.
        QVERIFY(ICalendarDocument::parse(document->serialize()));
    }

    // A file of two calendar objects, as `cat a.ics b.ics` makes one: the items of both are read,
    // an edit or removal changes only its own item, and a calendar whose items were all taken
    // out goes with its lines while the other keeps its bytes.
    void bothCalendarsOfAFileAreKept_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("nothing") << QString() << FirstCalendar + SecondCalendar;
        // The constant is copied first because replace() changes the array it is called on. The
        // rename is expected in the second calendar only, with its CRLF line ends kept.
        QTest::newRow("rename the second's event")
            << u"rename b"_qs << FirstCalendar + QByteArray(SecondCalendar).replace("Boxing Day", "Boxing Day off");
        QTest::newRow("remove the first's event") << u"remove a"_qs << SecondCalendar;
        QTest::newRow("remove the second's event") << u"remove b"_qs << FirstCalendar;
    }

    void bothCalendarsOfAFileAreKept()
    {
        QFETCH(QString, edit);
        QFETCH(QByteArray, expected);
        // The two texts are joined with nothing between them, so the second BEGIN:VCALENDAR
        // directly follows the first END:VCALENDAR. The identifiers must then come back in file
        // order.
        Result<ICalendarDocument> document = ICalendarDocument::parse(FirstCalendar + SecondCalendar);
        QVERIFY(document);
        QCOMPARE(document->uids(), (QStringList { u"a"_qs, u"b"_qs }));
        // An event that does not repeat is found without naming a date.
        QCOMPARE(document->event(u"b"_qs, {})->title, u"Boxing Day"_qs);
        if (edit == u"rename b") {
            CalendarEvent boxing = *document->event(u"b"_qs, {});
            boxing.title = u"Boxing Day off"_qs;
            QVERIFY(document->applyEvent(boxing, ICalendarDocument::Span::ThisEvent));
        } else if (edit.startsWith(u"remove ")) {
            // Receives the item that is taken out. The prefix "remove " has 7 characters, so
            // mid(7) of "remove a" gives the identifier "a", and the receiving document must then
            // hold just that one.
            ICalendarDocument removed;
            QVERIFY(document->removeItem(edit.mid(7), &removed));
            QCOMPARE(removed.uids(), QStringList { edit.mid(7) });
        }
        // The edit's own time stamps aside.
        const QString written = QString::fromUtf8(document->serialize())
                                    .remove(QRegularExpression(u"(LAST-MODIFIED|DTSTAMP):[0-9TZ]+\r?\n"_qs));
        // The input has no stamp lines, so the pattern strips only lines an edit added, along with
        // their line ends. What remains must match to the byte.
        QCOMPARE(written.toUtf8(), expected);
    }

    // A TZID is a system zone only when it names one (an IANA name, also behind a prefix, or
    // a Windows name); any other is the file's own, read and written through its VTIMEZONE, for
    // a single event and a series alike.
    void eventsKeepTheirFilesZone_data()
    {
        QTest::addColumn<QByteArray>("tzid");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("start");
        // A zone defined by its rules and not by a system name. January falls in its STANDARD part
        // at -0500, so the 10:00 that the test writes into the file is 15:00 UTC.
        const QByteArray eastern = "BEGIN:VTIMEZONE\nTZID:Eastern\n"
                                   "BEGIN:STANDARD\nDTSTART:19671029T020000\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\n"
                                   "TZOFFSETFROM:-0400\nTZOFFSETTO:-0500\nEND:STANDARD\n"
                                   "BEGIN:DAYLIGHT\nDTSTART:19870405T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\n"
                                   "TZOFFSETFROM:-0500\nTZOFFSETTO:-0400\nEND:DAYLIGHT\nEND:VTIMEZONE\n";
        // The name ends in a system zone's name but is not one itself. At +1200 the 10:00 of 5
        // January is 22:00 UTC on 4 January, which is why this row expects the day before.
        const QByteArray fiji = "BEGIN:VTIMEZONE\nTZID:custom_Pacific/Fiji\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
                                "TZOFFSETFROM:+1200\nTZOFFSETTO:+1200\nEND:STANDARD\nEND:VTIMEZONE\n";
        const QDateTime fifteen(QDate(2026, 1, 5), QTime(15, 0), QTimeZone::utc());
        QTest::newRow("own zone with an old program's name") << QByteArray("Eastern") << eastern << fifteen;
        QTest::newRow("own zone named like an IANA zone")
            << QByteArray("custom_Pacific/Fiji") << fiji << QDateTime(QDate(2026, 1, 4), QTime(22, 0), QTimeZone::utc());
        QTest::newRow("IANA name") << QByteArray("America/New_York") << QByteArray() << fifteen;
        QTest::newRow("IANA link") << QByteArray("US/Eastern") << QByteArray() << fifteen;
        QTest::newRow("IANA name behind a prefix")
            << QByteArray("/mozilla.org/20050126_1/America/New_York") << QByteArray() << fifteen;
        QTest::newRow("Windows name") << QByteArray("Eastern Standard Time") << QByteArray() << fifteen;
        // The file defines the New York name with an offset of +1200. Expecting 15:00 UTC shows
        // that the system zone wins, because the file's definition would give 22:00 on the day
        // before.
        QTest::newRow("IANA name over the file's own definition")
            << QByteArray("America/New_York") << QByteArray(fiji).replace("TZID:custom_Pacific/Fiji", "TZID:America/New_York")
            << fifteen;
    }

    void eventsKeepTheirFilesZone()
    {
        QFETCH(QByteArray, tzid);
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, start);
        // For the rows that name a system zone the definition is empty, so the file uses a TZID it
        // never defines. The single event and the series have the same times, which lets one
        // expected start serve both.
        const QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Other Program//EN\n" + zone
            + "BEGIN:VEVENT\nUID:once@example.org\nDTSTAMP:20251201T080000Z\nSUMMARY:Once\n"
              "DTSTART;TZID="
            + tzid + ":20260105T100000\nDTEND;TZID=" + tzid
            + ":20260105T110000\nEND:VEVENT\n"
              "BEGIN:VEVENT\nUID:daily@example.org\nDTSTAMP:20251201T080000Z\nSUMMARY:Daily\n"
              "DTSTART;TZID="
            + tzid + ":20260105T100000\nDTEND;TZID=" + tzid
            + ":20260105T110000\nRRULE:FREQ=DAILY;COUNT=3\nEND:VEVENT\n"
              "END:VCALENDAR\n";
        Result<ICalendarDocument> document = ICalendarDocument::parse(text);
        QVERIFY(document);
        for (const QString &uid : { u"once@example.org"_qs, u"daily@example.org"_qs }) {
            const std::optional<CalendarEvent> event = document->event(uid, start);
            QVERIFY2(event, qPrintable(uid));
            QCOMPARE(event->startDate.toUTC(), start);
        }
        // The window of one minute opens a day after the start, where only the second of the three
        // daily repetitions falls. The single event is over by then, so exactly one result is
        // right.
        const QList<CalendarEvent> second = document->events(start.addDays(1), start.addDays(1).addSecs(60));
        QCOMPARE(second.size(), 1);
        QCOMPARE(second.first().startDate.toUTC(), start.addDays(1));

        // Moved by an hour, the event keeps its zone and is written in the zone's wall time.
        CalendarEvent once = *document->event(u"once@example.org"_qs, start);
        once.startDate = once.startDate.addSecs(3600);
        once.endDate = once.endDate.addSecs(3600);
        QVERIFY(document->applyEvent(once, ICalendarDocument::Span::ThisEvent));
        const QByteArray written = document->serialize();
        // The TZID must come back as the file spelled it, prefix or Windows name included. The
        // wall time is 10:00 plus the hour, and writing it in UTC or under the system zone's name
        // would fail here.
        QVERIFY2(written.contains(QByteArray("DTSTART;TZID=" + tzid + ":20260105T110000\n")), written.constData());
        // The lookup still passes the start from before the move, and the event it finds must
        // begin an hour later.
        QCOMPARE(ICalendarDocument::parse(written)->event(u"once@example.org"_qs, start)->startDate.toUTC(),
            start.addSecs(3600));
    }

    // A wall-clock time that a clock change skips names the moment just after the change, read
    // with the offset before it: the item stays, on its day, whether it is floating, in a named
    // zone, all-day or one occurrence of a series.
    void timesAClockChangeSkipsAreKept_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QDateTime>("expected");
        // On 28 March 2027 Berlin's clocks jump from 02:00 to 03:00, so 02:30 does not exist. Read
        // with the offset before the change, +0100, it is 01:30 UTC, which the clocks there show
        // as 03:30.
        const QDateTime berlin(QDate(2027, 3, 28), QTime(1, 30), QTimeZone::utc());
        QTest::newRow("floating, Berlin springs forward")
            << QByteArray("Europe/Berlin") << QByteArray("DTSTART:20270328T023000") << berlin;
        // The local zone is New York here, so the right answer can only come from the zone named
        // in the line.
        QTest::newRow("named zone, Berlin springs forward")
            << QByteArray("America/New_York") << QByteArray("DTSTART;TZID=Europe/Berlin:20270328T023000") << berlin;
        // The series starts two days earlier and its third repetition falls into the gap. The
        // floating series below reaches the same gap with its second.
        QTest::newRow("series in a named zone") << QByteArray("UTC")
                                                << QByteArray("DTSTART;TZID=Europe/Berlin:20270326T023000\n"
                                                              "RRULE:FREQ=DAILY;COUNT=4")
                                                << berlin;
        QTest::newRow("floating series") << QByteArray("Europe/Berlin")
                                         << QByteArray("DTSTART:20270327T023000\nRRULE:FREQ=DAILY") << berlin;
        // An all-day event starts at midnight, which Cairo skips on 30 April 2027. With the offset
        // of +0200 before the change, that midnight is 22:00 UTC on 29 April, which is 01:00 on
        // the 30th by the new clock, so the event keeps its day.
        QTest::newRow("all-day, Cairo skips midnight")
            << QByteArray("Africa/Cairo") << QByteArray("DTSTART;VALUE=DATE:20270430")
            << QDateTime(QDate(2027, 4, 29), QTime(22, 0), QTimeZone::utc());
    }

    void timesAClockChangeSkipsAreKept()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, start);
        QFETCH(QDateTime, expected);
        // Set before parsing, because floating and all-day times depend on the local zone. It has
        // a name so that it lives until the test ends; a temporary would be gone after this line.
        const PinnedLocale pinned("en_US.UTF-8", zone);
        const QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Other Program//EN\nBEGIN:VEVENT\n"
                                "UID:gap@example.org\nDTSTAMP:20270101T000000Z\nSUMMARY:Early\n"
            + start + "\nEND:VEVENT\nEND:VCALENDAR\n";
        Result<ICalendarDocument> document = ICalendarDocument::parse(text);
        QVERIFY(document);
        // The window reaches an hour to either side of the expected start. One result means the
        // time in the gap was neither dropped nor given twice, and the daily series' other
        // repetitions lie well outside.
        const QList<CalendarEvent> found = document->events(expected.addSecs(-3600), expected.addSecs(3600));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().startDate.toUTC(), expected);
    }

    // A byte that is no UTF-8 (a Latin-1 letter another program wrote, a NUL a crash left) does
    // not hide the file: it is read as a replacement character, and written back as it was
    // except where we edit.
    void badBytesAreReadAndKeptWhereNotEdited_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("a Latin-1 letter") << QByteArray("\xe9");
        // Built by count and value, since a plain "\0" literal would give an empty array.
        QTest::newRow("a NUL") << QByteArray(1, '\0');
        QTest::newRow("a cut sequence") << QByteArray("\xe2\x82");
    }

    void badBytesAreReadAndKeptWhereNotEdited()
    {
        QFETCH(QByteArray, bad);
        // The bad bytes appear twice, in the title that is edited later and in the description
        // that is not. One document can then show both that an edit replaces them and that they
        // are otherwise kept.
        const QByteArray bytes = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\nBEGIN:VEVENT\r\nUID:bad\r\n"
                                 "SUMMARY:Caf"
            + bad + "\r\nDESCRIPTION:Men" + bad
            + "\r\nDTSTART:20260105T120000Z\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:good\r\nSUMMARY:Good\r\n"
              "DTSTART:20260105T130000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        Result<ICalendarDocument> document = ICalendarDocument::parse(bytes);
        // The message reads the error only when parsing failed, as a document that was read has
        // none to give.
        QVERIFY2(document, qPrintable(document ? QString() : document.error().failureReason));
        QCOMPARE(document->uids(), (QStringList { u"bad"_qs, u"good"_qs }));
        CalendarEvent event = *document->event(u"bad"_qs, {});
        // Checks just the first replacement character, so the row with a sequence cut after two
        // bytes does not depend on how many characters it turns into.
        QVERIFY2(event.title.startsWith(u"Caf\ufffd"_qs), qPrintable(event.title));
        QCOMPARE(document->serialize(), bytes);
        event.title = u"Café"_qs;
        QVERIFY(document->applyEvent(event, ICalendarDocument::Span::ThisEvent));
        const QByteArray written = document->serialize();
        // The new title is valid UTF-8, and the description right after it must still hold the bad
        // bytes as they were read.
        QVERIFY2(written.contains(QByteArray("SUMMARY:Café\r\nDESCRIPTION:Men" + bad + "\r\n")), written.constData());
        QCOMPARE(ICalendarDocument::parse(written)->event(u"bad"_qs, {})->title, u"Café"_qs);
    }

    // A to-do is done when it is completed or cancelled (as `todoman cancel` leaves it).
    void toDosAreDoneWhenCompletedOrCancelled_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("done");
        QTest::newRow("no status") << QByteArray() << false;
        QTest::newRow("needs action") << QByteArray("STATUS:NEEDS-ACTION\r\n") << false;
        QTest::newRow("in process") << QByteArray("STATUS:IN-PROCESS\r\n") << false;
        QTest::newRow("completed") << QByteArray("STATUS:COMPLETED\r\n") << true;
        // There is no STATUS line in this row, so the completion time has to be enough by itself.
        QTest::newRow("a completion time alone") << QByteArray("COMPLETED:20260105T080000Z\r\n") << true;
        QTest::newRow("cancelled") << QByteArray("STATUS:CANCELLED\r\n") << true;
    }

    void toDosAreDoneWhenCompletedOrCancelled()
    {
        QFETCH(QByteArray, lines);
        QFETCH(bool, done);
        const Result<ICalendarDocument> document = ICalendarDocument::parse(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\nBEGIN:VTODO\r\nUID:t\r\nSUMMARY:Task\r\n" + lines
            + "END:VTODO\r\nEND:VCALENDAR\r\n");
        QVERIFY(document);
        QCOMPARE(document->reminder(u"t"_qs)->completed, done);
        ExpansionBudget budget(1000, 1000);
        // The document and the index built from it answer the same question, and they must agree
        // on what counts as done.
        QCOMPARE(document->index(budget).reminder(u"t"_qs)->completed, done);
    }

    // Another program's file may nest components without end. One nested deeper than any
    // calendar does is refused with the reason before anything walks it (a walk takes a stack
    // frame a level, and a hundred thousand levels ended the program); one as deep as the bound
    // is read.
    void nestingIsBounded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        const QByteArray head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\n";
        const QByteArray times = "UID:dv\r\nDTSTART:20261224T090000\r\n";
        // The enclosing calendar and event count as two levels, so the depth is the argument plus
        // two. With a bound of 10, for instance, 8 inner parts are just allowed and 9 are one too
        // many, which is why the rows pass allowed - 2 and allowed - 1.
        const auto nested = [&](int levels, const QByteArray &begin, const QByteArray &end) -> QByteArray {
            return head + "BEGIN:VEVENT\r\n" + times + begin.repeated(levels) + end.repeated(levels)
                + "END:VEVENT\r\nEND:VCALENDAR\r\n";
        };
        const int allowed = ICalendarDocument::MaximumNesting;
        const QByteArray events
            = QByteArray("BEGIN:VEVENT\r\n").repeated(100000) + times + QByteArray("END:VEVENT\r\n").repeated(100000);
        QTest::newRow("100,000 nested events") << head + events + "END:VCALENDAR\r\n" << false;
        QTest::newRow("100,000 calendars inside an event")
            << nested(100000, "BEGIN:VCALENDAR\r\n", "END:VCALENDAR\r\n") << false;
        QTest::newRow("one level too deep") << nested(allowed - 1, "BEGIN:X-PART\r\n", "END:X-PART\r\n") << false;
        // Once unfolded, the line reads BEGIN:X-PART. A check that looked at the raw lines would
        // not see it and would count too few levels.
        QTest::newRow("one level too deep, folded in the name")
            << nested(allowed - 1, "BEG\r\n IN:X-PART\r\n", "END:X-PART\r\n") << false;
        QTest::newRow("as deep as allowed") << nested(allowed - 2, "BEGIN:X-PART\r\n", "END:X-PART\r\n") << true;
    }

    void nestingIsBounded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        const Result<ICalendarDocument> document = ICalendarDocument::parse(bytes);
        QCOMPARE(bool(document), read);
        // The error is read only on the refused side. Its text must speak of nesting, so a file
        // refused for another reason does not pass.
        if (read)
            QVERIFY(document->event(u"dv"_qs, {}));
        else
            QVERIFY2(document.error().failureReason.contains(u"nest"_qs), qPrintable(document.error().failureReason));
    }

    // The parser's time grows with the square of one property's parameters, so a line of more
    // than the bound is refused before the parser sees it, in either read and whatever shape the
    // line has. What only looks like parameters (semicolons in a quoted value or in the value)
    // does not count, and lines as long or as many-valued as allowed are read.
    void linesAreBoundedBeforeTheyAreParsed_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("refusal");
        const int allowed = ICalendarDocument::MaximumLineParameters;
        // Builds one line with a given number of parameters. For example, parameters(2, "v") gives
        // X-P;A0=v;A1=v:z with its line end.
        const auto parameters = [](int count, const QByteArray &value) -> QByteArray {
            QByteArray line = "X-P";
            for (int i = 0; i < count; ++i)
                line += ";A" + QByteArray::number(i) + '=' + value;
            return line + ":z\r\n";
        };
        const QString tooMany = u"more than %1 parameters"_qs.arg(allowed);
        QTest::newRow("as many parameters as allowed") << parameters(allowed, "v") << QString();
        QTest::newRow("one parameter more") << parameters(allowed + 1, "v") << tooMany;
        // The fold goes in front of A50, so the row tests folding only while the bound is at least
        // 50. The parameters have to be counted across the whole unfolded line.
        QTest::newRow("one parameter more, folded between them")
            << parameters(allowed + 1, "v").replace(";A50=", "\r\n ;A50=") << tooMany;
        // The colon and comma inside the quotes must not end the list of parameters, or the ones
        // behind them would go uncounted.
        QTest::newRow("one quoted parameter more") << parameters(allowed + 1, "\"a:b,c\"") << tooMany;
        QTest::newRow("semicolons in a quoted parameter") << "X-P;A=\"" + QByteArray(10 * allowed, ';') + "\":z\r\n"
                                                          << QString();
        // Without a closing quote the semicolons are not protected and count as parameters. The
        // row above has the same semicolons in a closed quote and is read.
        QTest::newRow("semicolons in a quote never closed") << "X-P;A=\"" + QByteArray(10 * allowed, ';') + ":z\r\n"
                                                            << tooMany;
        QTest::newRow("semicolons in the value") << "X-P;A=v:" + QByteArray(10 * allowed, ';') + "\r\n" << QString();
        QByteArray values = "CATEGORIES:v";
        for (int i = 0; i < 100000; ++i)
            values += ",v" + QByteArray::number(i);
        QTest::newRow("100,000 values") << values + "\r\n" << QString();
        // mid(11) cuts off "CATEGORIES:", so the same list of values becomes one parameter's
        // value. Many values are allowed in both places, since the bound counts parameters.
        QTest::newRow("100,000 values of a parameter") << "X-P;A=" + values.mid(11) + ":z\r\n" << QString();
        QTest::newRow("a name of 100,000 bytes") << "X-" + QByteArray(100000, 'N') + ":z\r\n" << QString();
        // The name and colon count towards the length, so the filler is shortened by the size of
        // the head. The line end is not counted, and the folded row shows that the bound holds for
        // the line as joined.
        const qsizetype longest = ICalendarDocument::MaximumLineBytes;
        const QByteArray head = "DESCRIPTION:";
        QTest::newRow("a line as long as allowed") << head + QByteArray(longest - head.size(), 'v') + "\r\n"
                                                   << QString();
        QTest::newRow("a line one byte longer") << head + QByteArray(longest - head.size() + 1, 'v') + "\r\n"
                                                << u"longer than"_qs;
        QTest::newRow("a line one byte longer, folded") << head + QByteArray(longest - head.size(), 'v') + "\r\n v\r\n"
                                                        << u"longer than"_qs;
        // Each repeated line stays within its own bound, and the last line adds one parameter to
        // their sum. With bounds of 100 and 1000, ten lines make 1000 and X-Q makes 1001. The row
        // relies on the component's bound being a multiple of the line's.
        const int componentAllowed = ICalendarDocument::MaximumComponentParameters;
        QTest::newRow("parameters of one component beyond the bound")
            << parameters(allowed, "v").repeated(componentAllowed / allowed) + "X-Q;A=v:z\r\n"
            << u"more than %1 parameters"_qs.arg(componentAllowed);
        // Each date of a list becomes a property of its own, which the parser and the index
        // take one at a time: they count as lines do.
        const QByteArray dates = "EXDATE:20261225T090000Z" + QByteArray(",20261226T090000Z").repeated(7) + "\r\n";
        // Each list holds 8 dates, one plus seven repeated. With a bound of 1600, say, 100 such
        // lines make 800 dates and are read, while 200 make 1600, and the item's UID and DTSTART
        // lines on top take it over the bound.
        const int lines = ICalendarDocument::MaximumComponentLines;
        QTest::newRow("half as many dates as a component may hold lines") << dates.repeated(lines / 16) << QString();
        QTest::newRow("as many dates as a component may hold lines")
            << dates.repeated(lines / 8) << u"more than %1 lines"_qs.arg(lines);
        QTest::newRow("as many dates to repeat on as a component may hold lines")
            << QByteArray(dates).replace("EXDATE", "RDATE").repeated(lines / 8) << u"more than %1 lines"_qs.arg(lines);
    }

    void linesAreBoundedBeforeTheyAreParsed()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, refusal);
        // Each of several items may take the bound of a component.
        const QByteArray neighbour = "BEGIN:VEVENT\r\nUID:n\r\nDTSTART:20261224T100000Z\r\n"
            + QByteArray("X-P;A=v;B=v:z\r\n").repeated(ICalendarDocument::MaximumComponentParameters / 2)
            + "END:VEVENT\r\n";
        // The tested item stands between two that use up a component's whole allowance of
        // parameters. A count that was not started afresh for each component would refuse the rows
        // meant to be read.
        const QByteArray bytes = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\n" + neighbour
            + "BEGIN:VEVENT\r\nUID:dv\r\nDTSTART:20261224T090000Z\r\n" + lines + "END:VEVENT\r\n" + neighbour
            + "END:VCALENDAR\r\n";
        const Result<ICalendarDocument> document = ICalendarDocument::parse(bytes);
        ExpansionBudget budget(1000, 1000);
        // Builds the index straight from the bytes, without the parsed document. This is the
        // second way in, and it must accept and refuse the same files for the same reason.
        const Result<ICalendarIndex> index = ICalendarDocument::indexOf(bytes, budget);
        // An empty refusal marks a row that must be read. Otherwise it is a part of the expected
        // message, which both errors have to contain.
        QCOMPARE(bool(document), refusal.isEmpty());
        QCOMPARE(bool(index), refusal.isEmpty());
        if (refusal.isEmpty()) {
            QVERIFY(document->event(u"dv"_qs, {}));
            QVERIFY(index->uids().contains(u"dv"_qs));
        } else {
            QVERIFY2(document.error().failureReason.contains(refusal), qPrintable(document.error().failureReason));
            QVERIFY2(index.error().failureReason.contains(refusal), qPrintable(index.error().failureReason));
        }
    }
};

// Supplies a main() with a core application and no GUI, so the tests need no display. The include
// after it brings in the code moc generates, which a Q_OBJECT class defined in a source file needs
// there.
QTEST_GUILESS_MAIN(ICalendarDocumentTest)
#include "ICalendarDocumentTest.moc"
