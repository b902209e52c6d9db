/*
 * Tests how AdditionTypeEvent turns calendar events into rows, mostly against an
 * ICalendarFolderStore that reads a fixture folder. Each test starts at 09:30 on a fixed day with
 * the store already loaded, changes settings, calendar files or the clock, and then looks at the
 * rows in eventSet(). Switching the source on fills a short list at once, while the effect of a
 * store reload is waited for with advance(0). A change by another program is played by rewriting a
 * fixture file and calling reload().
 */
#include "additions/AdditionTypeEvent.h"
#include "additions/EventItem.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/ICalendarFolderStore.h"
#include "store/ModelNotifications.h"
#include "support/CalendarFixture.h"
#include "support/PinnedLocale.h"
#include "support/TestEnvironment.h"

#include <QLocale>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

QDateTime local(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

} // namespace

class AdditionTypeEventTest : public QObject {
    Q_OBJECT

    // Its events and the expected times are Berlin wall-clock times.
    const PinnedLocale m_pinnedLocale;

private:
    // Declared in the order init() makes them: a later one may lean on an earlier one, and
    // cleanup() takes them down in reverse.
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<CalendarFixture> m_fixture;
    std::unique_ptr<ICalendarFolderStore> m_store;
    std::unique_ptr<AdditionTypeEvent> m_source;

    QStringList offeredTitles() const
    {
        QStringList titles;
        for (EventItem *item : m_source->eventSet())
            titles.append(item->title());
        // Sorted so that a test compares which rows are offered and not their order; expected
        // lists are therefore written in alphabetical order.
        titles.sort();
        return titles;
    }

    // Whether the row holds the very event the store holds, not a copy of its own.
    bool sharesStoreEvent(const EventItem *item) const
    {
        QList<SharedCalendarEvent> held;
        qsizetype cursor = 0;
        // The cursor carries the place from one call to the next, and the call's result tells when
        // the last piece has come; all of January is gathered.
        for (bool last = false; !last;) {
            QList<SharedCalendarEvent> piece;
            last = m_store->sharedEventsInPieces(local(1, 1, 0), local(2, 1, 0), {}, &cursor, 2, &piece);
            held.append(piece);
        }
        return item->sharedEvent() && held.contains(item->sharedEvent());
    }

    EventItem *item(const QString &title) const
    {
        for (EventItem *item : m_source->eventSet())
            if (item->title() == title)
                return item;
        return nullptr;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so every case gets its own
    // files, store and source.
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>(local(1, 5, 9, 30));
        m_fixture = std::make_unique<CalendarFixture>();
        m_store = std::make_unique<ICalendarFolderStore>(QStringList { m_fixture->root() }, m_fixture->trash());
        // Without the wait, the source could be made and read while the folder is still loading.
        m_store->waitForLoad();
        CalendarStore::setShared(m_store.get());
        m_source = std::make_unique<AdditionTypeEvent>(m_store.get());
    }

    void cleanup()
    {
        // The source was given a plain pointer to the store, so it goes first, and the shared
        // store is cleared before its object is deleted.
        m_source.reset();
        CalendarStore::setShared(nullptr);
        m_store.reset();
        m_fixture.reset();
        m_environment.reset();
    }

    void windowFollowsEventsDisplayed_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("0: under way at 09:30")
            << 0 << local(1, 5, 9, 30) << QStringList { u"Holiday"_qs, u"Standup"_qs };
        QTest::newRow("2 around 14:30") << 2 << local(1, 5, 14, 30)
                                        << QStringList { u"Holiday"_qs, u"Weekly moved"_qs };
        // Standup starts at 09:00, an hour after this clock and so within the two hours, although
        // it is not under way yet.
        QTest::newRow("2 around 08:00") << 2 << local(1, 5, 8) << QStringList { u"Holiday"_qs, u"Standup"_qs };
        // 99 means the whole day and not 99 hours: Standup is long over at 23:00 yet still listed,
        // and Lunch of the next day, only hours ahead, is not.
        QTest::newRow("99: all of today at 23:00")
            << 99 << local(1, 5, 23) << QStringList { u"Holiday"_qs, u"Standup"_qs, u"Weekly moved"_qs };
        QTest::newRow("99: tomorrow") << 99 << local(1, 6, 8) << QStringList { u"Lunch"_qs };
    }

    void windowFollowsEventsDisplayed()
    {
        QFETCH(int, hours);
        QFETCH(QDateTime, now);
        QFETCH(QStringList, expected);
        m_environment->clock()->setDateTime(now);
        m_source->setEventsDisplayed(hours);
        m_source->setActivated(true);
        QCOMPARE(offeredTitles(), expected);
    }

    void chosenCalendarsOnly()
    {
        m_source->setListAllCalendar(false);
        m_source->setActivated(true);
        QVERIFY(m_source->eventSet().isEmpty());
        const QString work = m_store->calendars(CalendarStore::EntityType::Event).first().identifier;
        m_source->setActiveCalendars(QStringList { work });
        // Reads the rows again under the new choice; those expected are the ones under way at
        // 09:30, as in the first data row above.
        m_source->archiveAdditionTypeWithRefresh(AdditionTypeEvent::Refresh::Yes);
        QCOMPARE(offeredTitles(), (QStringList { u"Holiday"_qs, u"Standup"_qs }));
        // Cleared first, so that the rows below can come only from the chosen source and not from
        // the calendar picked before.
        m_source->setActiveCalendars(std::nullopt);
        m_source->setActiveCalendarSources(QStringList { m_store->sources().first().identifier });
        m_source->archiveAdditionTypeWithRefresh(AdditionTypeEvent::Refresh::Yes);
        QCOMPARE(offeredTitles(), (QStringList { u"Holiday"_qs, u"Standup"_qs }));
    }

    void switchingOffEmptiesAndPosts()
    {
        m_source->setActivated(true);
        int posts = 0;
        // Added after the activation, so only the post made by switching off is counted.
        NotificationCenter::defaultCenter()->addObserver(
            this, ModelNotifications::ModelChangedNotification, m_source.get(), [&posts](const auto &...) { ++posts; });
        m_source->setActivated(false);
        QVERIFY(m_source->eventSet().isEmpty());
        QCOMPARE(posts, 1);
        const QVariantMap stored
            = UserDefaults::standardUserDefaults()->objectForKey(u"AdditionTypeEventSettings"_qs).toMap();
        QCOMPARE(stored.value(u"Activated"_qs).toBool(), false);
        // No calendars were chosen, and an unset choice is left out of the stored map rather than
        // written as an empty list.
        QVERIFY(!stored.contains(u"ActiveCalendars"_qs));
    }

    // An outside rename keeps the row's identity; three quick edits through the item are one
    // commit half a second after the last.
    void itemsKeepIdentityAndDebounceEdits()
    {
        m_source->setActivated(true);
        EventItem *standup = item(u"Standup"_qs);
        QVERIFY(standup);
        const QString identity = standup->internalUUID();
        QCOMPARE(standup->subText1(), u"Work"_qs);
        // The sort key is the calendar's title followed by the event's, which keeps the rows of a
        // calendar together.
        QCOMPARE(standup->sortString(), u"WorkStandup"_qs);
        QVERIFY(standup->subText2().contains(u"09:00"_qs));
        QCOMPARE(item(u"Holiday"_qs)->subText2(), QLocale().toString(QDate(2026, 1, 5), QLocale::ShortFormat));

        QByteArray bytes = CalendarFixture::read(m_fixture->itemPath(u"today.ics"_qs));
        bytes.replace("SUMMARY:Standup", "SUMMARY:Daily");
        CalendarFixture::writeFile(m_fixture->itemPath(u"today.ics"_qs), bytes);
        // The store takes in the new text here, but the rows are brought up to date by later work,
        // which advance(0) lets run without moving the clock.
        QVERIFY(m_store->reload());
        m_environment->advance(0);
        QVERIFY(item(u"Daily"_qs));
        QCOMPARE(item(u"Daily"_qs)->internalUUID(), identity);
        // The rows hold the store's events, those of the newer read, whether they changed or not.
        QVERIFY(sharesStoreEvent(item(u"Daily"_qs)));
        QVERIFY(sharesStoreEvent(item(u"Holiday"_qs)));

        QSignalSpy commits(m_store.get(), &CalendarStore::changed);
        EventItem *daily = item(u"Daily"_qs);
        daily->setTitle(u"D"_qs);
        m_environment->advance(0.2);
        daily->setTitle(u"Da"_qs);
        m_environment->advance(0.2);
        daily->setTitle(u"Daily review"_qs);
        // The edits fall at 0, 0.2 and 0.4 seconds, so the commit is due at 0.9. At 0.85 nothing
        // may have been written; at 0.95 exactly one change has come. A delay counted from the
        // first edit would have fired at 0.5.
        m_environment->advance(0.45);
        QCOMPARE(commits.size(), 0);
        m_environment->advance(0.1);
        QCOMPARE(commits.size(), 1);
        const QByteArray after = CalendarFixture::read(m_fixture->itemPath(u"today.ics"_qs));
        QVERIFY(after.contains("SUMMARY:Daily review"));
        QVERIFY(after.contains("DTSTART;TZID=Europe/Berlin:20260105T090000"));
        QCOMPARE(item(u"Daily review"_qs)->internalUUID(), identity);
        QVERIFY(sharesStoreEvent(item(u"Daily review"_qs)));
    }

    // A calendar renamed by another program renames its rows' group header and sort key, with
    // a row change for each, though none of their events changed.
    void renamedCalendarRenamesItsRows()
    {
        m_source->setActivated(true);
        EventItem *standup = item(u"Standup"_qs);
        QVERIFY(standup);
        QSignalSpy changes(standup, &EventItem::rowChanged);
        CalendarFixture::writeFile(m_fixture->workFolder() + u"/displayname"_qs, "Office\n");
        QVERIFY(m_store->reload());
        m_environment->advance(0);
        // The same object, not merely an equal row; a row made anew would leave `changes`
        // listening to the old one.
        QCOMPARE(item(u"Standup"_qs), standup);
        QCOMPARE(standup->subText1(), u"Office"_qs);
        QCOMPARE(standup->sortString(), u"OfficeStandup"_qs);
        QVERIFY(changes.size() >= 1);
        QCOMPARE(item(u"Holiday"_qs)->subText1(), u"Office"_qs);
    }

    // A read of many events becomes rows a slice at a time, the main thread answering between
    // slices; the rows stay those of the read before until the last is made, the model change is
    // posted once, and a read that comes meanwhile takes over the rows made so far.
    void manyEventsBecomeRowsInSlices()
    {
        // All are titled Many but have their own identifier. 12:00 UTC is 13:00 in Berlin, so they
        // lie on the clock's day but are not under way at 09:30, which is why the setting below is
        // widened to the whole day.
        for (int i = 0; i < 500; ++i)
            m_fixture->writeItem(u"many-%1.ics"_qs.arg(i),
                CalendarFixture::event(QByteArray("many-" + QByteArray::number(i)).constData(), "Many",
                    "DTSTART:20260105T120000Z\r\nDTEND:20260105T130000Z\r\n"));
        QVERIFY(m_store->reload());
        int posts = 0;
        NotificationCenter::defaultCenter()->addObserver(
            this, ModelNotifications::ModelChangedNotification, m_source.get(), [&posts](const auto &...) { ++posts; });
        m_source->setEventsDisplayed(AdditionTypeEvent::EventsDisplayedToday);
        // Each slice ends as soon as it has made one chunk of rows.
        m_source->setSliceMilliseconds(0);
        m_source->setActivated(true);
        QVERIFY(m_source->eventSet().isEmpty());
        QCOMPARE(posts, 0);
        // Another program renames one before the rows are made.
        QByteArray bytes = CalendarFixture::read(m_fixture->itemPath(u"today.ics"_qs));
        // replace() changes `bytes` in place, so the later replacement starts from the text with
        // Daily.
        CalendarFixture::writeFile(
            m_fixture->itemPath(u"today.ics"_qs), bytes.replace("SUMMARY:Standup", "SUMMARY:Daily"));
        QVERIFY(m_store->reload());
        m_environment->advance(0);
        QCOMPARE(posts, 1);
        // The 500 written here plus Holiday, Standup and Weekly moved from the fixture.
        QCOMPARE(m_source->eventSet().size(), 503);
        // As a set the count is the same, so no row was listed twice when the second read took
        // over the first one's rows.
        QCOMPARE(QSet<EventItem *>(m_source->eventSet().cbegin(), m_source->eventSet().cend()).size(), 503);
        QVERIFY(item(u"Daily"_qs));
        const QString identity = item(u"Daily"_qs)->internalUUID();
        CalendarFixture::writeFile(
            m_fixture->itemPath(u"today.ics"_qs), bytes.replace("SUMMARY:Daily", "SUMMARY:Standup"));
        QVERIFY(m_store->reload());
        m_environment->advance(0);
        QCOMPARE(posts, 2);
        QCOMPARE(item(u"Standup"_qs)->internalUUID(), identity);
    }

    // A read finds each row of the read before by its event, in the same order or not: a row
    // stays the row of its event, and a new event gets a row of its own.
    void rowsStayWithTheirEventsInAnyOrder_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        const QStringList abc { u"a"_qs, u"b"_qs, u"c"_qs };
        QTest::newRow("the same order") << abc << abc;
        QTest::newRow("reversed") << abc << QStringList { u"c"_qs, u"b"_qs, u"a"_qs };
        QTest::newRow("one added first") << abc << QStringList { u"n"_qs, u"a"_qs, u"b"_qs, u"c"_qs };
        QTest::newRow("the first gone") << abc << QStringList { u"b"_qs, u"c"_qs };
        // `n` stands where `b` stood, so a row reused by position would show up as the wrong one.
        QTest::newRow("one replaced") << abc << QStringList { u"a"_qs, u"n"_qs, u"c"_qs };
        QTest::newRow("one added last") << abc << QStringList { u"a"_qs, u"b"_qs, u"c"_qs, u"n"_qs };
    }

    void rowsStayWithTheirEventsInAnyOrder()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const auto events = [](const QStringList &uids) {
            QList<CalendarEvent> events;
            for (const QString &uid : uids) {
                CalendarEvent event;
                // The events go straight to the source, with no store read. Title and identifiers
                // come from the same uid, so the title is enough to tell events apart below.
                event.calendarItemIdentifier = u"local-"_qs + uid;
                event.calendarItemExternalIdentifier = uid;
                event.title = uid;
                // All share one time, so neither start nor end can help to match or order them.
                event.startDate = local(1, 5, 10);
                event.endDate = local(1, 5, 11);
                events.append(event);
            }
            return events;
        };
        m_source->updateEventsArrayForArray(events(before));
        m_environment->advance(0);
        QHash<QString, EventItem *> rows;
        for (EventItem *row : m_source->eventSet())
            rows.insert(row->title(), row);
        QCOMPARE(rows.size(), before.size());
        m_source->updateEventsArrayForArray(events(after));
        m_environment->advance(0);
        QStringList titles;
        for (EventItem *row : m_source->eventSet()) {
            titles.append(row->title());
            if (before.contains(row->title()))
                QCOMPARE(row, rows.value(row->title()));
            else
                QVERIFY(!rows.values().contains(row));
        }
        // Not sorted, unlike offeredTitles(): the rows have to follow the order of the array
        // given.
        QCOMPARE(titles, after);
    }

    void settingsRowsAndMenu()
    {
        QVERIFY(m_source->settingsDisplayArray().isEmpty());
        QVERIFY(!m_source->allCalendarMenu());
        m_source->setActivated(true);
        const QList<QVariantMap> rows = m_source->settingsDisplayArray();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).value(u"entryIdent"_qs).toString(), u"ALL_CALENDAR"_qs);
        QCOMPARE(rows.at(1).value(u"cellIdent"_qs).toString(), u"GroupCell"_qs);
        QCOMPARE(rows.at(2).value(u"entryIdent"_qs).toString(), m_store->sources().first().identifier);
        QCOMPARE(rows.at(3).value(u"calendar"_qs).value<CalendarInfo>().title, u"Work"_qs);
        QVERIFY(!rows.at(3).contains(u"cellIdent"_qs));
        const auto menu = m_source->allCalendarMenu();
        QVERIFY(menu);
        QCOMPARE(menu->size(), 2);
        QVERIFY(!menu->at(0).calendar);
        QCOMPARE(menu->at(1).title, u"Work"_qs);
    }

    void storedSettingsLoadUnchanged()
    {
        // The settings have to be in place before a source is made, so this test makes its own
        // below; m_source already exists since init().
        UserDefaults::standardUserDefaults()->setObject(
            QVariantMap { { u"Activated"_qs, false }, { u"ListAllCalendar"_qs, false }, { u"Adjustment"_qs, 2 } },
            u"AdditionTypeEventSettings"_qs);
        AdditionTypeEvent source(m_store.get());
        source.setActivated(true);
        // Switching off writes the settings back, so what was loaded can be read from the stored
        // map.
        source.setActivated(false);
        const QVariantMap stored
            = UserDefaults::standardUserDefaults()->objectForKey(u"AdditionTypeEventSettings"_qs).toMap();
        // Listing all calendars is on by default, as the tests above rely on, so false here shows
        // that the stored value was taken over.
        QCOMPARE(stored.value(u"ListAllCalendar"_qs).toBool(), false);
        QCOMPARE(stored.value(u"EventsDisplayed"_qs).toInt(), 0);
    }
};

// Runs on a QCoreApplication, so no display is needed. The include below brings in the moc code
// that a Q_OBJECT class declared in a .cpp file needs.
QTEST_GUILESS_MAIN(AdditionTypeEventTest)
#include "AdditionTypeEventTest.moc"
