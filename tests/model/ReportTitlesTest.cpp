/*
 * Checks the texts and the small image a report shows for its settings: titles, sub title, date
 * and total strings, and the dot and bar of the settings image. A `_data` slot fills a table, and
 * the slot of the same name runs once per row and fetches the columns by name. Tests build their
 * own ReportTestStore on the stack, so the shared controllers are in place before the report
 * exists and are cleared when the row ends. Expected dates lean on the store's clock, which stands
 * at 18 March 2026.
 */
#include "ReportTestStore.h"

#include "model/ReportResultRow.h"
#include "platform/UserDefaults.h"
#include "services/AttributedTitle.h"
#include "services/DateExtended.h"
#include "services/Formatting.h"

#include <QImage>
#include <QTest>

using L = ReportTestStore;

class ReportTitlesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test; texts such as 16/03/2026 and weeks from Monday would
    // otherwise hang on the machine's settings.
    void initTestCase() { ReportTestStore::pinLocale(); }

    void titlesOfPeriodsAndRanges_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QDateTime>("storedFrom");
        QTest::addColumn<QDateTime>("storedTo");
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("absolute");
        // The period whose own titles are expected, or none for the range texts below.
        QTest::addColumn<QDateTime>("period");
        QTest::addColumn<QString>("range");

        const QDateTime today = L::local(2026, 3, 18);
        const QDateTime none;
        QTest::newRow("initial report") << 1 << none << none << 0.0 << false << today << QString();
        QTest::newRow("stored week") << 2 << L::local(2026, 3, 16) << L::local(2026, 3, 16) << 0.0 << false
                                     << L::local(2026, 3, 16) << QString();
        // The offset agrees with the stored start: 45 days before 18 March is 1 February, as 16
        // days before it is 2 March in the row of two weeks.
        QTest::newRow("stored month") << 3 << L::local(2026, 2, 1) << L::local(2026, 2, 1) << -45.0 << false
                                      << L::local(2026, 2, 1) << QString();
        QTest::newRow("fixed day without an end") << 1 << today << none << 0.0 << true << today << QString();
        // Several periods are written up to their last day, not up to the next period's start.
        QTest::newRow("two weeks") << 2 << L::local(2026, 3, 2) << L::local(2026, 3, 9) << -16.0 << false << none
                                   << u"Mar 2026, 2 to 15"_qs;
        // Here the stored end is itself the last day, 4 March. In the row above it is the start of
        // the last week, 9 March, and the title runs six days further, to the 15th.
        QTest::newRow("three fixed days")
            << 1 << L::local(2026, 3, 2) << L::local(2026, 3, 4) << 0.0 << true << none << u"Mar 2026, 2 to 4"_qs;
        // A mode outside 1 to 4 yields empty titles. Its period must stay invalid, since the title
        // tables in the test have four entries and are indexed by mode - 1.
        QTest::newRow("other mode") << 6 << none << none << 0.0 << false << none << QString();
    }

    void titlesOfPeriodsAndRanges()
    {
        QFETCH(int, mode);
        QFETCH(QDateTime, storedFrom);
        QFETCH(QDateTime, storedTo);
        QFETCH(double, offset);
        QFETCH(bool, absolute);
        QFETCH(QDateTime, period);
        QFETCH(QString, range);
        ReportTestStore store;
        ReportMO *report = store.report(mode);
        report->setDateFromStored(storedFrom);
        report->setDateToStored(storedTo);
        report->setDateOffset(offset);
        report->setAbsoluteDate(absolute);

        QString plain = range;
        QString attributed = range;
        if (period.isValid()) {
            using Plain = QString (*)(const QDateTime &, const DateCalendar &);
            using Rich = AttributedTitle (*)(const QDateTime &, const DateCalendar &);
            const Plain plainTitles[] = { &DateExtended::stringForDayCalendar, &DateExtended::stringForWeekCalendar,
                &DateExtended::stringForMonthCalendar, &DateExtended::stringForYearCalendar };
            const Rich richTitles[]
                = { &DateExtended::stringForDayDayCalendar, &DateExtended::stringForWeekWeekCalendar,
                      &DateExtended::stringForMonthMonthCalendar, &DateExtended::stringForYearYearCalendar };
            // Two empty texts would compare equal below, so the expected one is also checked not
            // to be empty.
            plain = plainTitles[mode - 1](period, DateCalendar());
            attributed = richTitles[mode - 1](period, DateCalendar()).text();
            QVERIFY(!plain.isEmpty());
        }
        QCOMPARE(report->displayTitle(), plain);
        QCOMPARE(report->attributedDisplayTitle().text(), attributed);
    }

    void subTitle_data()
    {
        QTest::addColumn<QString>("timeline");
        QTest::addColumn<int>("billing");
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing") << QString() << 0 << QString();
        QTest::newRow("timeline") << u"Acme"_qs << 0 << u"Acme "_qs;
        QTest::newRow("billed") << QString() << 1 << u"Billed"_qs;
        // The timeline part brings a trailing space and the billing part, when it follows, a
        // leading one, hence two spaces before the dash.
        QTest::newRow("timeline, billable") << u"Acme"_qs << 2 << u"Acme  - Billable"_qs;
    }

    void subTitle()
    {
        QFETCH(QString, timeline);
        QFETCH(int, billing);
        ReportTestStore store;
        ReportMO *report = store.report(1);
        if (!timeline.isEmpty())
            report->setTimeline(store.timeline(timeline));
        report->setBillingMode(billing);
        QTEST(report->displayTitleSub(), "expected");
    }

    void textsOfDatesAndTotals()
    {
        ReportTestStore store;
        UserDefaults::standardUserDefaults()->setObject(u"EUR"_qs, u"DefaultCurrency"_qs);
        ReportMO *report = store.report(2);
        report->setDateFromStored(L::local(2026, 3, 16));
        report->setDateToStored(L::local(2026, 3, 16));
        QCOMPARE(report->dateFromDateString(), u"16/03/2026"_qs);
        // The stored end is the start of the last week, 16 March. This text gives the start of the
        // week after it, unlike the title, which stops at the last day.
        QCOMPARE(report->dateToDateString(), u"23/03/2026"_qs);

        // 43500 s is 12 h and 5 min; at 60 an hour that makes 43500 / 3600 x 60 = 725. The record
        // ends at 21:05 on 17 March, inside the week.
        store.workTime(u"a"_qs, L::local(2026, 3, 17, 9), 43500, store.timeline(u"Acme"_qs));
        // The returned rows are not needed here, but the call has to come before the totals are
        // read from the report.
        report->reportResultArrayInContext();
        QCOMPARE(report->totalDurationString(), u"12h 5m"_qs);
        QCOMPARE(report->totalRevenueString(), u"€725.00"_qs);
        QCOMPARE(report->value(u"totalDurationString"_qs).toString(), u"12h 5m"_qs);
        QCOMPARE(report->subText1(), u"Recent"_qs);
        QVERIFY(ReportMO::longAgo() < L::local(2015, 1, 1));
        QVERIFY(ReportMO::tomorrow() > L::local(2100, 1, 1));
    }

    void settingsImage_data()
    {
        QTest::addColumn<int>("billing");
        QTest::addColumn<bool>("withTimeline");
        QTest::addColumn<QColor>("dot");
        QTest::addColumn<int>("barStart");

        // An invalid colour stands for no dot and -1 for no bar. After a dot the bar begins at x =
        // 12, without one at 0.
        QTest::newRow("nothing") << 0 << false << QColor() << -1;
        QTest::newRow("billed") << 1 << false << QColor(204, 204, 204) << -1;
        QTest::newRow("billable with timeline") << 2 << true << QColor(76, 187, 23) << 12;
        QTest::newRow("timeline only") << 0 << true << QColor() << 0;
    }

    void settingsImage()
    {
        QFETCH(int, billing);
        QFETCH(bool, withTimeline);
        QFETCH(QColor, dot);
        QFETCH(int, barStart);
        ReportTestStore store;
        ReportMO *report = store.report(1);
        report->setBillingMode(billing);
        if (withTimeline)
            report->setTimeline(store.timeline(u"Acme"_qs, QColor(Qt::red)));

        const QImage image = report->settingsImage();
        QCOMPARE(image.size(), QSize(60, 8));
        // Without a dot this pixel must be transparent, except where a bar starting at 0 covers x
        // = 3; the loop below then checks the bar.
        if (dot.isValid())
            QCOMPARE(image.pixelColor(3, 5), dot);
        else if (barStart != 0)
            QCOMPARE(image.pixelColor(3, 5).alpha(), 0);
        const QColor red(Qt::red);
        for (int x : { 1, 14, 30, 40 }) {
            // With barStart 12 the range is 13 to 34, so 14 and 30 are red and 40 is clear. With 0
            // it is 1 to 22, so 1 and 14 are red and 30 is clear. The sample at x = 1 is skipped
            // when there is a dot.
            const bool inBar = barStart >= 0 && x >= barStart + 1 && x < barStart + 23;
            if (inBar)
                QCOMPARE(image.pixelColor(x, 5), red);
            else if (x != 1 || !dot.isValid())
                QCOMPARE(image.pixelColor(x, 5).alpha(), 0);
        }
    }
};

QTEST_MAIN(ReportTitlesTest)
#include "ReportTitlesTest.moc"
