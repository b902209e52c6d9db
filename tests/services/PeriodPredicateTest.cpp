/*
 * Places five work-times close to calendar borders and counts how many each period predicate
 * picks, once from saved rows and once from unsaved objects. The reference moment is always noon
 * on 29 March 2026, so day, week, month and year each let in one record more than the period
 * before. A fresh store for each data row keeps the counts from adding up.
 */
#include "model/TimeRecordMO.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/DateExtended.h"
#include "support/ModelStoreFixture.h"

#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {
QDateTime berlin(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), QTimeZone("Europe/Berlin"));
}
} // namespace

// The period predicates select work-times by the local calendar, in the store's SQL and in
// memory alike.
class PeriodPredicateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_store = std::make_unique<ModelStoreFixture>(); }
    void cleanup() { m_store.reset(); }

    void selectsTheWorkTimesThatBeganInThePeriod_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved rows") << true;
        QTest::newRow("unsaved objects") << false;
    }

    void selectsTheWorkTimesThatBeganInThePeriod()
    {
        QFETCH(bool, saved);
        const DateCalendar calendar(QStringLiteral("de_DE"), QByteArray("Europe/Berlin"));
        // 29 March 2026 has 23 hours in Berlin.
        for (const QDateTime &start : {berlin(3, 28, 23, 30), berlin(3, 29, 0, 10), berlin(3, 29, 23, 50),
                                       berlin(3, 30, 0, 0), berlin(4, 1, 0, 0)}) {
            auto *record = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
            record->setCStartDate(start);
            record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        }
        // Without the save the fetch has to match objects that exist in the context alone.
        if (saved)
            QVERIFY(m_store->save());

        // A failed fetch counts as -1, which matches none of the expected numbers.
        auto count = [&](const Predicate &predicate) {
            return m_store->context()->countForFetchRequest(FetchRequest::forEntity(TimeRecordMO::EntityName, predicate))
                .valueOr(-1);
        };
        // The day takes 00:10 and 23:50 but not 00:00 on the 30th, which a day of 24 fixed hours
        // would let in. The 29th is a Sunday, so the German week ends there and adds 23:30 on the
        // 28th.
        QCOMPARE(count(DateExtended::predicateForDayCalendar(berlin(3, 29, 12, 0), calendar)), 2);
        QCOMPARE(count(DateExtended::predicateForWeekCalendar(berlin(3, 29, 12, 0), calendar)), 3);
        QCOMPARE(count(DateExtended::predicateForMonthCalendar(berlin(3, 29, 12, 0), calendar)), 4);
        QCOMPARE(count(DateExtended::predicateForYearCalendar(berlin(3, 29, 12, 0), calendar)), 5);
    }

private:
    std::unique_ptr<ModelStoreFixture> m_store;
};

QTEST_GUILESS_MAIN(PeriodPredicateTest)
#include "PeriodPredicateTest.moc"
