/*
 * Counts work-times on events read from iCalendar files and compares the resulting record, the
 * file on disk or the event found again with Berlin wall-clock values. A test picks an adjustment,
 * looks an event up in the folder store, starts a record with the clock set to a chosen moment,
 * advances the clock and stops. The store and the services reach the counting code as shared
 * instances, since no test hands them to the record. They are therefore published before a test
 * runs and withdrawn before they are destroyed.
 */
#include "app/CalendarServices.h"

#include "additions/AdditionTypeEvent.h"
#include "additions/EventItem.h"
#include "model/AdditionEventMO.h"
#include "model/TimeRecordMO.h"
#include "platform/Clock.h"
#include "platform/calendar/ICalendarFolderStore.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/CalendarFixture.h"
#include "support/ModelFakeHooks.h"
#include "support/ModelStoreFixture.h"
#include "support/PinnedLocale.h"

#include <QTest>

#include <memory>

namespace {

// The year comes last so that it can default to 2026, the year of the fixture dates: local(1, 5,
// 9, 40) is 5 January 2026, 09:40 local time.
QDateTime local(int month, int day, int hour, int minute = 0, int year = 2026)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

} // namespace

// Work-times counted on calendar events, through the shell's calendar services and the real
// folder store: the adjustment when they stop and the occurrence they find again.
class CalendarServicesTest : public QObject {
    Q_OBJECT

    // Its events and work-times are Berlin wall-clock times.
    const PinnedLocale m_pinnedLocale;

private:
    // Declared in the order init() fills them, so that implicit destruction, which runs in
    // reverse, would also drop the services before the store and the model last.
    std::unique_ptr<ModelStoreFixture> m_model;
    std::unique_ptr<ModelFakeHooks> m_hooks;
    std::unique_ptr<CalendarFixture> m_calendars;
    std::unique_ptr<ICalendarFolderStore> m_store;
    std::shared_ptr<CalendarServices> m_services;

    // The title is matched only within the given window, so a repeating event yields its
    // occurrence there. Without a match a default-constructed event comes back, and it is the
    // caller's comparisons that fail.
    CalendarEvent event(const QString &title, const QDateTime &from, const QDateTime &to) const
    {
        for (const CalendarEvent &candidate : m_store->events(from, to, {}))
            if (candidate.title == title)
                return candidate;
        return {};
    }

    // The clock is set before the start and moved before the stop, because the stop counts up to
    // the clock's present time. From 09:40 with 35 minutes, the span measured is 09:40 to 10:15
    // before any adjustment. The item lives only as long as this call, so the returned record has
    // to do without it.
    TimeRecordMO *countOn(const CalendarEvent &calendarEvent, const QDateTime &from, int minutes)
    {
        m_model->env().clock()->setDateTime(from);
        EventItem item;
        item.setAssociatedEvent(calendarEvent);
        TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(&item, m_model->context());
        m_model->env().advance(minutes * 60.0);
        record->stopCountingWithDuration(TimeRecordMO::DurationUpToNow, TimeRecordMO::StopMode::User);
        return record;
    }

private Q_SLOTS:
    void init()
    {
        m_model = std::make_unique<ModelStoreFixture>();
        m_hooks = std::make_unique<ModelFakeHooks>();
        m_hooks->location->isActivated = false;
        m_calendars = std::make_unique<CalendarFixture>();
        m_store = std::make_unique<ICalendarFolderStore>(QStringList { m_calendars->root() }, m_calendars->trash());
        // The tests look events up directly after init(), so the load has to be complete by then.
        m_store->waitForLoad();
        CalendarStore::setShared(m_store.get());
        m_services = std::make_shared<CalendarServices>();
        AdditionSourcesInterface::setShared(m_services);
    }

    void cleanup()
    {
        // Each shared instance is cleared before its object goes. CalendarStore was given a bare
        // pointer, which would dangle if m_store were reset first.
        AdditionSourcesInterface::setShared(nullptr);
        m_services.reset();
        CalendarStore::setShared(nullptr);
        m_store.reset();
        m_calendars.reset();
        m_hooks.reset();
        m_model.reset();
    }

    void workTimeTakesTheEventsTimes()
    {
        // With 2 the record gives way to the event: the clock measured 09:40 to 10:15, yet the
        // record must end up at 09:00 with 3600 seconds, the event's own span.
        AdditionTypeEvent::sharedAdditionType()->setAdjustment(2);
        const CalendarEvent standup = event(u"Standup"_qs, local(1, 5, 0), local(1, 6, 0));
        TimeRecordMO *record = countOn(standup, local(1, 5, 9, 40), 35);
        QCOMPARE(record->cStartDate(), local(1, 5, 9));
        QCOMPARE(record->cDuration(), 3600.0f);
        QCOMPARE(record->mainAdditionType(), int(TimeRecordMO::MainAdditionType::Event));
    }

    // The move is written at once, without waiting for a commit nobody would arm.
    void eventTakesTheWorkTimesTimes()
    {
        // With 1 the event gives way to the record. Counting runs from 12:10 to 12:40 in Berlin,
        // one hour ahead of UTC in January, so the file must say 11:10Z and 11:40Z. The alarm is
        // relative to the start and has to survive the rewrite unchanged.
        AdditionTypeEvent::sharedAdditionType()->setAdjustment(1);
        const CalendarEvent lunch = event(u"Lunch"_qs, local(1, 6, 0), local(1, 7, 0));
        countOn(lunch, local(1, 6, 12, 10), 30);
        const QByteArray file = CalendarFixture::read(m_calendars->itemPath(u"alarm.ics"_qs));
        QVERIFY(file.contains("DTSTART:20260106T111000Z"));
        QVERIFY(file.contains("DTEND:20260106T114000Z"));
        QVERIFY(file.contains("TRIGGER:-PT15M"));
        QVERIFY(!m_store->hasPendingChanges());
    }

    // The record keeps the occurrence its work-time was started on while the event rows of a
    // twice-daily series are built again after an outside rename, the 15:00 row last.
    void workTimeKeepsTheOccurrenceItWasStartedOn()
    {
        AdditionTypeEvent::sharedAdditionType()->setAdjustment(2);
        // BYHOUR=9,15 makes two occurrences a day out of one event. Both carry the UID rounds-1,
        // so the UID cannot tell them apart; only the start time can.
        const QByteArray series = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\nBEGIN:VEVENT\r\n"
                                  "UID:rounds-1\r\nSUMMARY:Rounds\r\nDTSTART;TZID=Europe/Berlin:20260105T090000\r\n"
                                  "DTEND;TZID=Europe/Berlin:20260105T093000\r\n"
                                  "RRULE:FREQ=DAILY;BYHOUR=9,15\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        m_calendars->writeItem(u"rounds.ics"_qs, series);
        QVERIFY(m_store->reload());
        // Asks the store anew at each call, so that rows fetched after a reload are the rebuilt
        // ones. Sorting makes index 0 the 09:00 row and index 1 the 15:00 row, whatever order the
        // store returns.
        auto rows = [this] {
            QList<CalendarEvent> rounds;
            for (const CalendarEvent &candidate : m_store->events(local(1, 5, 0), local(1, 6, 0), {}))
                if (candidate.calendarItemExternalIdentifier == u"rounds-1")
                    rounds.append(candidate);
            std::sort(rounds.begin(), rounds.end(),
                [](const CalendarEvent &a, const CalendarEvent &b) { return a.startDate < b.startDate; });
            return rounds;
        };
        QCOMPARE(rows().size(), 2);

        m_model->env().clock()->setDateTime(local(1, 5, 9, 10));
        EventItem morning;
        morning.setAssociatedEvent(rows().at(0));
        TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(&morning, m_model->context());
        QVERIFY(record);
        EventItem afternoon;
        afternoon.setAssociatedEvent(rows().at(1));

        CalendarFixture::writeFile(
            m_calendars->itemPath(u"rounds.ics"_qs), QByteArray(series).replace("Rounds", "Ward rounds"));
        QVERIFY(m_store->reload());
        // The afternoon item is bound last on purpose: if binding a row also touched the running
        // record through the common UID, the 15:00 row would win and the start compared below
        // would be wrong. The new title shows that the rebuilt rows are in use.
        morning.setAssociatedEvent(rows().at(0));
        afternoon.setAssociatedEvent(rows().at(1));
        QCOMPARE(afternoon.title(), u"Ward rounds"_qs);

        // Counting ends at 09:40 after a start at 09:10; the morning occurrence turns that into
        // 09:00 and 1800 seconds.
        m_model->env().advance(30 * 60.0);
        record->stopCountingWithDuration(TimeRecordMO::DurationUpToNow, TimeRecordMO::StopMode::User);
        QCOMPARE(record->cStartDate(), local(1, 5, 9));
        QCOMPARE(record->cDuration(), 1800.0f);
    }

    // After a relaunch the record of a weekly event finds the occurrence its work-time was
    // counted on, not the series' first.
    void repeatingEventsResolveToTheirOccurrence()
    {
        AdditionTypeEvent::sharedAdditionType()->setAdjustment(0);
        // The window lies on 12 January so that the occurrence found is a later one; the series'
        // first would hide a lookup that ignores the date.
        const CalendarEvent occurrence = event(u"Weekly"_qs, local(1, 12, 0), local(1, 13, 0));
        QCOMPARE(occurrence.startDate, local(1, 12, 14));
        countOn(occurrence, local(1, 12, 14, 5), 40);
        // The record has to be stored before the restart. Afterwards the addition is fetched from
        // the context again, and no object from before is used.
        QVERIFY(m_model->save());
        m_model->restart();
        auto found = m_model->context()->executeFetchRequest(FetchRequest::forEntity(AdditionEventMO::EntityName));
        QVERIFY(found && found.value().size() == 1);
        auto *addition = qobject_cast<AdditionEventMO *>(found.value().first());
        const auto times = m_services->eventTimesForAddition(addition);
        QVERIFY(times);
        QCOMPARE(times->start, local(1, 12, 14));
        QCOMPARE(addition->snapshot().value(u"eventStartDate"_qs).toDateTime(), local(1, 12, 14));
    }
};

// No widget or window is needed here, so a plain core application is enough.
QTEST_GUILESS_MAIN(CalendarServicesTest)
#include "CalendarServicesTest.moc"
