/*
 * Checks the lists offered for picking a day, week, month or year, and the currency menu, against
 * a clock the tests set themselves. Before each test and each data row a new environment starts at
 * 18:00 on Saturday 3 January 2015 in Berlin; a test that needs another moment moves its clock
 * before asking for a list. The lists carry blank entries at both ends, which are stripped before
 * real entries are counted or compared. Currency labels depend on LC_ALL, which is put back after
 * each row.
 */
#include "platform/Clock.h"
#include "services/CurrencyMenu.h"
#include "services/DateSelectorLists.h"
#include "support/PinnedLocale.h"
#include "support/TestEnvironment.h"

#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <memory>

namespace {
QDateTime berlin(int year, int month, int day, int hour = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone("Europe/Berlin"));
}

// Only for lists padded at both ends: with fewer than twice BlankEntryCount entries the length
// passed to mid() would be negative.
QList<DateSelectorEntry> realEntries(const QList<DateSelectorEntry> &list)
{
    return list.mid(DateSelectorLists::BlankEntryCount, list.size() - 2 * DateSelectorLists::BlankEntryCount);
}

// A failed check in here marks the test as failed but returns only from this helper, so the caller
// runs on.
void verifyPadding(const QList<DateSelectorEntry> &list)
{
    // Checked first, because at() below must not get an index outside the list.
    QVERIFY(list.size() >= 2 * DateSelectorLists::BlankEntryCount);
    for (int i = 0; i < DateSelectorLists::BlankEntryCount; ++i) {
        QCOMPARE(list.at(i), DateSelectorEntry::blank());
        QCOMPARE(list.at(list.size() - 1 - i), DateSelectorEntry::blank());
    }
}

struct Labels
{
    QString label1;
    QString label2;
    QDateTime date;
};
} // namespace

class DateSelectorListsTest : public QObject
{
    Q_OBJECT

    // Its days and labels are Berlin days in American English.
    const PinnedLocale m_pinnedLocale;

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnvironment>(berlin(2015, 1, 3, 18)); }
    void cleanup()
    {
        m_env.reset();
        // LC_ALL belongs to the whole process; without this the next test would inherit the last
        // language currencyMenu() set.
        qputenv("LC_ALL", "en_US.UTF-8");
    }

    void lists_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("labels"); // "label1|label2|start in Berlin" per real entry

        // The list runs from 1 January 2015 up to the clock's day, so the 3rd gives three entries.
        QTest::newRow("days in the first week")
            << 1 << u"en_US"_qs << berlin(2015, 1, 3, 18)
            << QStringList{u"1/1|Thu|2015-01-01T00:00:00"_qs, u"1/2|Fri|2015-01-02T00:00:00"_qs,
                           u"1/3|Sat|2015-01-03T00:00:00"_qs};
        QTest::newRow("years") << 4 << u"en_US"_qs << berlin(2016, 6, 1)
                               << QStringList{u"....|2015|2015-01-01T00:00:00"_qs, u"....|2016|2016-01-01T00:00:00"_qs};
        // The first week is labelled from 1 January, but begins on Monday 29 December 2014.
        QTest::newRow("weeks starting on Monday")
            << 2 << u"de_DE"_qs << berlin(2015, 1, 12)
            << QStringList{u"Jan|CW 01|2014-12-29T00:00:00"_qs, u"Jan|CW 02|2015-01-05T00:00:00"_qs,
                           u"Jan|CW 03|2015-01-12T00:00:00"_qs};
        // 1 January 2015 is a Thursday. With weeks from Sunday its week begins on 28 December, and
        // 4 January already opens the second one; under the Monday rule above, that day still
        // belongs to the first.
        QTest::newRow("weeks starting on Sunday")
            << 2 << u"en_US"_qs << berlin(2015, 1, 4)
            << QStringList{u"Jan|CW 01|2014-12-28T00:00:00"_qs, u"Jan|CW 02|2015-01-04T00:00:00"_qs};
        // The clock stands an hour before the end of a 31-day month: March must still be the last
        // entry, and short February must be neither skipped nor repeated.
        QTest::newRow("months") << 3 << u"de_DE"_qs << berlin(2015, 3, 31, 23)
                                << QStringList{u"2015|Jan|2015-01-01T00:00:00"_qs, u"2015|Feb|2015-02-01T00:00:00"_qs,
                                               u"2015|Mär|2015-03-01T00:00:00"_qs};
    }

    void lists()
    {
        QFETCH(int, mode);
        QFETCH(QString, locale);
        QFETCH(QDateTime, now);
        QFETCH(QStringList, labels);
        m_env->clock()->setDateTime(now);
        // The row's locale goes in through the calendar, so these rows leave LC_ALL alone.
        const QList<DateSelectorEntry> list
            = DateSelectorLists::dateSelectorArrayForMode(mode, DateCalendar(locale, "Europe/Berlin"));
        verifyPadding(list);
        const QList<DateSelectorEntry> real = realEntries(list);
        QStringList actual;
        for (const DateSelectorEntry &entry : real) {
            QVERIFY(entry.isSelectable());
            // The list ends at the clock's present day, week, month or year, so only the last
            // entry may be today. Comparing addresses works because the loop takes references into
            // real; a copied entry would never match.
            QCOMPARE(entry.isToday(), &entry == &real.last());
            // The first 19 characters are the date and time, as in 2015-01-01T00:00:00; a zone
            // offset behind them is cut off.
            actual.append(entry.label1() + u'|' + entry.label2() + u'|'
                          + entry.date().toTimeZone(QTimeZone("Europe/Berlin")).toString(Qt::ISODate).left(19));
        }
        QCOMPARE(actual, labels);
    }

    // A mode outside 1 to 4 gives a list without even the blank entries, unlike a valid mode that
    // has nothing to offer.
    void otherModesGiveNoList()
    {
        QVERIFY(DateSelectorLists::dateSelectorArrayForMode(0).isEmpty());
        QVERIFY(DateSelectorLists::dateSelectorArrayForMode(5).isEmpty());
        DateSelectorLists lists;
        QVERIFY(lists.seletorArrayForMode(0).isEmpty());
    }

    // Eleven years of days, each beginning at local midnight, across every daylight-saving change.
    void dayListHasEveryDayOnce()
    {
        m_env->clock()->setDateTime(berlin(2026, 1, 7, 12));
        const QList<DateSelectorEntry> real = realEntries(DateSelectorLists::dateSelectorArrayForMode(1));
        // Eleven years with three leap days are 4018 days, six more lead to 7 January 2026, and
        // both ends count: 4025 entries.
        QCOMPARE(real.size(), QDate(2015, 1, 1).daysTo(QDate(2026, 1, 7)) + 1);
        QDate expected(2015, 1, 1);
        for (const DateSelectorEntry &entry : real) {
            const QDateTime local = entry.date().toLocalTime();
            QCOMPARE(local, QDateTime(expected, QTime(0, 0)));
            // Steps by calendar day, not by 24 hours, since a day on which the clocks change has
            // 23 or 25.
            expected = expected.addDays(1);
        }
        QCOMPARE(real.last().label1(), u"1/7"_qs);
        QVERIFY(real.last().isToday());
    }

    // One object is asked again and again while the clock moves on, so a list it has kept must
    // grow when a new day or week begins.
    void keptListsFollowTheClock()
    {
        DateSelectorLists lists;
        QCOMPARE(realEntries(lists.daySeletorArray()).size(), 3);
        // A copy, so that it still has the old length when the lists are asked for again below.
        const QList<DateSelectorEntry> weeks = lists.weekSeletorArray();

        m_env->clock()->setDateTime(berlin(2015, 1, 3, 23)); // same day, same week: nothing new
        QCOMPARE(realEntries(lists.daySeletorArray()).size(), 3);

        m_env->clock()->setDateTime(berlin(2015, 1, 5, 0)); // a program left running over the weekend
        const QList<DateSelectorEntry> days = realEntries(lists.daySeletorArray());
        // 1 to 5 January: the Sunday on which no list was asked for is filled in too.
        QCOMPARE(days.size(), 5);
        QCOMPARE(days.last().date(), berlin(2015, 1, 5));
        QVERIFY(days.last().isToday());
        // The 3rd was today when the list was first asked for and must have lost that mark.
        QCOMPARE(std::count_if(days.cbegin(), days.cend(), [](const DateSelectorEntry &e) { return e.isToday(); }), 1);
        // Monday the 5th lies in the week after that of the 3rd whether weeks begin on Sunday or
        // Monday, so exactly one is added.
        QCOMPARE(realEntries(lists.weekSeletorArray()).size(), realEntries(weeks).size() + 1);
        QVERIFY(realEntries(lists.weekSeletorArray()).last().isToday());
        QCOMPARE(realEntries(lists.monthSeletorArray()).size(), 1);
        QCOMPARE(realEntries(lists.yearSeletorArray()).size(), 1);
    }

    // The lists start in 2015. With the clock in June 2014 each mode still returns its padding,
    // but no entry between the blanks.
    void clockBeforeTheFirstDateOffersNothing()
    {
        m_env->clock()->setDateTime(berlin(2014, 6, 1, 12));
        for (int mode = 1; mode <= 4; ++mode) {
            const QList<DateSelectorEntry> list = DateSelectorLists::dateSelectorArrayForMode(mode);
            QCOMPARE(list.size(), 2 * DateSelectorLists::BlankEntryCount);
            QVERIFY(std::none_of(list.cbegin(), list.cend(),
                                 [](const DateSelectorEntry &e) { return e.isSelectable() || e.isToday(); }));
        }
    }

    void entryDictionary()
    {
        const DateSelectorEntry entry(u"1/3"_qs, u"Sat"_qs, berlin(2015, 1, 3));
        const QVariantMap map = entry.toVariantMap();
        QCOMPARE(map.value(u"label1"_qs).toString(), u"1/3"_qs);
        QCOMPARE(map.value(u"selectable"_qs).toBool(), true);
        QCOMPARE(map.value(u"today"_qs).toBool(), false);
        // The map must carry everything that equality looks at, or the entry read back would
        // differ.
        QCOMPARE(DateSelectorEntry::fromVariantMap(map), entry);
        // A blank entry has a real date, the first day of year 1, so its date alone does not tell
        // that it is blank.
        QCOMPARE(DateSelectorEntry::blank().date().date(), QDate(1, 1, 1));
    }

    void currencyMenu_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("euro");
        QTest::addColumn<QString>("dollar");
        QTest::addColumn<QString>("franc");
        QTest::newRow("English") << QByteArray("en_US.UTF-8") << u"Euro (€)"_qs << u"US Dollar ($)"_qs
                                 << u"Swiss Franc (CHF)"_qs;
        QTest::newRow("German") << QByteArray("de_DE.UTF-8") << u"Euro (€)"_qs << u"US-Dollar ($)"_qs
                                << u"Schweizer Franken (CHF)"_qs;
    }

    void currencyMenu()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QString, euro);
        QFETCH(QString, dollar);
        QFETCH(QString, franc);
        qputenv("LC_ALL", locale);
        CurrencyMenu menu;
        const QList<CurrencyMenuEntry> entries = menu.allCurrencyArray();
        QCOMPARE(entries.size(), 28);
        // Sorted by QString's plain comparison of character codes, not by the language's own
        // alphabetical order.
        QVERIFY(std::is_sorted(entries.cbegin(), entries.cend(),
                               [](const CurrencyMenuEntry &a, const CurrencyMenuEntry &b) { return a.label() < b.label(); }));
        const auto labelOf = [&entries](const QString &code) {
            const auto found = std::find_if(entries.cbegin(), entries.cend(),
                                            [&code](const CurrencyMenuEntry &e) { return e.value() == code; });
            // A missing code gives an empty label, so the comparison below fails with a message
            // instead of reading past the end.
            return found == entries.cend() ? QString() : found->label();
        };
        QCOMPARE(labelOf(u"EUR"_qs), euro);
        QCOMPARE(labelOf(u"USD"_qs), dollar);
        QCOMPARE(labelOf(u"CHF"_qs), franc);

        // Kept for the run; a replacement list is kept in its place.
        qputenv("LC_ALL", "fr_FR.UTF-8");
        // The list was built in the row's language; changing LC_ALL afterwards must not relabel
        // it.
        QCOMPARE(menu.allCurrencyArray(), entries);
        menu.setAllCurrencyArray({CurrencyMenuEntry(u"Euro (€)"_qs, u"EUR"_qs)});
        QCOMPARE(menu.allCurrencyArray().size(), 1);
    }

private:
    // Set only while a test runs: init() fills it and cleanup() empties it, so no clock setting
    // reaches the next row.
    std::unique_ptr<TestEnvironment> m_env;
};

QTEST_GUILESS_MAIN(DateSelectorListsTest)
#include "DateSelectorListsTest.moc"
