#include "model/AdditionEventMO.h"
#include "model/AdditionReminderMO.h"
#include "model/CalendarAdditionRecords.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/ModelStoreFixture.h"

#include <QTest>

#include <memory>

// The records of many calendar items found at once are the ones the single look-ups find: by
// local identifier, else by UID, never a defunct one, the first of several, saved or not.
class CalendarAdditionRecordsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ModelStoreFixture> m_model;

    template <typename Record> Record *record(const QString &entity, const QString &local, const QString &global)
    {
        auto *made = m_model->context()->insertNewObject<Record>(entity);
        made->setIdentLocal(local);
        made->setIdentGlobal(global);
        return made;
    }

private Q_SLOTS:
    void init() { m_model = std::make_unique<ModelStoreFixture>(); }
    void cleanup() { m_model.reset(); }

    void manyAtOnceFindWhatOneAtATimeFinds()
    {
        const QString entity = AdditionEventMO::EntityName;
        record<AdditionEventMO>(entity, u"local-1"_qs, u"uid-1"_qs);
        record<AdditionEventMO>(entity, u"moved-away"_qs, u"uid-2"_qs);
        record<AdditionEventMO>(entity, u"local-3"_qs, u"uid-3"_qs)->setDefunct(true);
        record<AdditionEventMO>(entity, u"first-6"_qs, u"uid-6"_qs);
        record<AdditionEventMO>(entity, u"second-6"_qs, u"uid-6"_qs);
        // The last event of a read beyond the first fetch's identifiers.
        record<AdditionEventMO>(entity, u"local-4099"_qs, u"uid-4099"_qs);
        QVERIFY(m_model->save());
        // Not saved yet: found as well.
        record<AdditionEventMO>(entity, u"local-7"_qs, u"uid-7"_qs);
        // A reminder's record is none of an event's.
        record<AdditionReminderMO>(AdditionReminderMO::EntityName, u"local-8"_qs, u"uid-8"_qs);

        QList<CalendarEvent> events;
        QList<QPair<QString, QString>> identifiers;
        for (int i = 0; i < 4100; ++i) {
            CalendarEvent event;
            event.calendarItemIdentifier = u"local-%1"_qs.arg(i);
            // The fourth event's item is known by the first one's UID.
            event.calendarItemExternalIdentifier = u"uid-%1"_qs.arg(i == 4 ? 1 : i);
            events.append(event);
            identifiers.append({ event.calendarItemIdentifier, event.calendarItemExternalIdentifier });
        }
        const CalendarAdditionRecords records(entity, identifiers, m_model->context());
        int found = 0;
        for (const CalendarEvent &event : std::as_const(events)) {
            AdditionEventMO *single
                = AdditionEventMO::additionForEvent(event, m_model->context(), AdditionEventMO::Creation::Find);
            QCOMPARE(records.find(event.calendarItemIdentifier, event.calendarItemExternalIdentifier), single);
            found += single ? 1 : 0;
        }
        // 1, 2, 4, 6, 7 and 4099.
        QCOMPARE(found, 6);
        QVERIFY(!CalendarAdditionRecords(entity, identifiers, nullptr).find(u"local-1"_qs, u"uid-1"_qs));
    }
};

QTEST_GUILESS_MAIN(CalendarAdditionRecordsTest)
#include "CalendarAdditionRecordsTest.moc"
