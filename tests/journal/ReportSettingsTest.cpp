/*
 * Drives the controllers behind the report settings and the range picker against a report in a
 * test store with a set clock. A test makes a report, hands it to a controller with setReport,
 * calls the action a control would trigger, then reads the range back from the report and the
 * refresh count from a counting list. Stored ranges are half open: the end is the first moment
 * after the last period, while the pickers and the To button show the last second or day inside
 * it.
 */
#include "inspectors/editors/DateEditorWindowController.h"
#include "inspectors/editors/SlideDatePicker.h"
#include "journal/JournalListInterface.h"
#include "journal/ReportDetailViewController.h"
#include "journal/ReportTimeSelectView.h"
#include "journal/ReportTimeSelectViewController.h"
#include "model/ReportTestStore.h"
#include "services/AttributedTitle.h"
#include "services/DateSelectorEntry.h"
#include "widgets/WeekNumberColumn.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTest>

#include "widgets/FieldNotice.h"

using L = ReportTestStore;

namespace {
// Takes the journal's place and counts the refreshes the controllers ask for. It has no current
// report and ignores a new one, so the tests read results from the report itself.
class CountingList : public JournalListInterface {
public:
    ReportMO *currentReport() override { return nullptr; }
    void setCurrentReport(ReportMO *) override { }
    void refreshJournal() override { ++refreshes; }
    int refreshes = 0;
};

using D = ReportDetailViewController;
} // namespace

// The report settings popover (period segments, range, timeline filter) and the range popover.
class ReportSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected texts and week starts depend on the locale: a week that begins on Monday, dates
    // written as dd/MM/yyyy. It is therefore pinned before the first test runs.
    void initTestCase() { ReportTestStore::pinLocale(); }

    // Modes 1 to 4 are day, week, month and year, in the order of the four flags in the segments
    // column; mode 0 has no segment on.
    void segmentsSwitchThePeriod_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("clicked"); // the segment's bit
        QTest::addColumn<int>("newMode");
        QTest::addColumn<QList<bool>>("segments");
        QTest::newRow("week to month") << 2 << int(D::MonthBit) << 3 << QList<bool> { false, false, true, false };
        QTest::newRow("month to day") << 3 << int(D::DayBit) << 1 << QList<bool> { true, false, false, false };
        QTest::newRow("day to year") << 1 << int(D::YearBit) << 4 << QList<bool> { false, false, false, true };
        QTest::newRow("none to week") << 0 << int(D::WeekBit) << 2 << QList<bool> { false, true, false, false };
    }

    void segmentsSwitchThePeriod()
    {
        QFETCH(int, mode);
        QFETCH(int, clicked);
        QFETCH(int, newMode);
        QFETCH(QList<bool>, segments);
        ReportTestStore store;
        ReportMO *report = store.report(mode);
        CountingList list;
        ReportDetailViewController settings(&list);
        settings.setReport(report);
        // The control toggles the clicked segment only; the old one is still on.
        settings.dateModeAction(settings.storedUnits() | clicked);
        QCOMPARE(report->dateMode(), newMode);
        QCOMPARE(settings.segmentStates(), segments);
        QVERIFY(list.refreshes >= 1);
    }

    // Clicking the segment that is already on sends no bit at all. The mode then stays as it is
    // and the range returns to the period around the store's clock, here from January back to
    // March.
    void selectedSegmentResetsToTheCurrentPeriod()
    {
        ReportTestStore store; // 18 March 2026
        ReportMO *report = ReportMO::createReportType(3, store.context);
        // Showing January.
        report->updateFromToForDate(L::local(2026, 1, 1), 0);
        QCOMPARE(report->dateFrom(), L::local(2026, 1, 1));
        CountingList list;
        ReportDetailViewController settings(&list);
        settings.setReport(report);
        settings.dateModeAction(0); // the month segment clicked off
        QCOMPARE(report->dateMode(), 3);
        QCOMPARE(report->dateOffset(), 0.0);
        QCOMPARE(report->dateFrom(), L::local(2026, 3, 1));
        // The end is exclusive: 1 April closes a range whose last day is 31 March.
        QCOMPARE(report->dateTo(), L::local(2026, 4, 1));
        QCOMPARE(settings.segmentStates(), (QList<bool> { false, false, true, false }));
        QCOMPARE(list.refreshes, 1);
    }

    // Both ends have to be renewed together. If only the start moved to 16 March 2026 and the
    // stored end of 13 January 2025 stayed, the range would run backwards. The offset of -400 must
    // not shift the result either.
    void resetAfterAnOldStoredEndIsNeverInverted()
    {
        ReportTestStore store;
        ReportMO *report = store.report(2);
        report->setDateFromStored(L::local(2025, 1, 6));
        report->setDateToStored(L::local(2025, 1, 13));
        report->setDateOffset(-400);
        CountingList list;
        ReportDetailViewController settings(&list);
        settings.setReport(report);
        settings.dateModeAction(0);
        QCOMPARE(report->dateFrom(), L::local(2026, 3, 16));
        QCOMPARE(report->dateTo(), L::local(2026, 3, 23));
    }

    // Each action snaps the picked day to a whole month and leaves the other end alone. A start of
    // 20 January becomes 1 January with the end still at 1 April; an end of 3 February takes in
    // all of February, so 1 March is stored.
    void newStartKeepsTheEndAndNewEndKeepsTheStart()
    {
        ReportTestStore store;
        ReportMO *report = ReportMO::createReportType(3, store.context); // March 2026
        CountingList list;
        ReportDetailViewController settings(&list);
        settings.setReport(report);
        settings.dateStartAction(L::local(2026, 1, 20));
        QCOMPARE(report->dateFrom(), L::local(2026, 1, 1));
        QCOMPARE(report->dateTo(), L::local(2026, 4, 1));
        settings.dateEndAction(L::local(2026, 2, 3));
        QCOMPARE(report->dateFrom(), L::local(2026, 1, 1));
        QCOMPARE(report->dateTo(), L::local(2026, 3, 1));
        // An end before the start leaves one period, never a backwards range.
        settings.dateEndAction(L::local(2025, 6, 3));
        QCOMPARE(report->dateFrom(), L::local(2026, 1, 1));
        QCOMPARE(report->dateTo(), L::local(2026, 2, 1));
        // This start lies after the stored end of 1 February. The test fixes no exact range here,
        // just the rule that the end stays later than the start.
        settings.dateStartAction(L::local(2026, 5, 3));
        QVERIFY(report->dateTo() > report->dateFrom());
    }

    // From and To open the shared date editor at their control, bounded by the range's other
    // end and the distant past or future; a picked day moves the range, and a second click on
    // the control closes the editor.
    void fromAndToUseTheDateEditor_data()
    {
        // The first two rows move one end to a whole month. The last two pick a day beyond the
        // other end: the range must stay March 2026 and a notice has to say why. The note column
        // holds the beginning of that notice, or nothing where none may appear.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QDateTime>("picked");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QString>("note");
        QTest::newRow("an earlier start")
            << u"reportFrom"_qs << L::local(2026, 1, 20) << L::local(2026, 1, 1) << L::local(2026, 4, 1) << QString();
        QTest::newRow("a later end") << u"reportTo"_qs << L::local(2026, 5, 3) << L::local(2026, 3, 1)
                                     << L::local(2026, 6, 1) << QString();
        QTest::newRow("a start after the end") << u"reportFrom"_qs << L::local(2026, 5, 3) << L::local(2026, 3, 1)
                                               << L::local(2026, 4, 1) << u"cannot start after the range's end"_qs;
        QTest::newRow("an end before the start") << u"reportTo"_qs << L::local(2026, 1, 3) << L::local(2026, 3, 1)
                                                 << L::local(2026, 4, 1) << u"cannot end before the range's start"_qs;
    }

    void fromAndToUseTheDateEditor()
    {
        QFETCH(QString, control);
        QFETCH(QDateTime, picked);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QString, note);
        ReportTestStore store;
        ReportMO *report = ReportMO::createReportType(3, store.context); // March 2026
        CountingList list;
        QWidget anchor;
        anchor.resize(300, 200);
        anchor.show();
        QWidget *popover = ReportDetailViewController::presentPopover(report, &list, &anchor, QRect(250, 10, 40, 40));
        auto *button = popover->findChild<QPushButton *>(control);
        QVERIFY(button);
        // The To button shows the last day inside the range, 31/03/2026, although the stored end
        // is 1 April. That is why the later check takes one second off the expected end before
        // formatting it.
        QCOMPARE(button->text(), control == u"reportFrom" ? u"01/03/2026"_qs : u"31/03/2026"_qs);
        QTest::mouseClick(button, Qt::LeftButton);
        // The editor is one shared window, so it has to be tied to this report and to the key of
        // the clicked button before a day is picked.
        DateEditorWindowController *editor = DateEditorWindowController::sharedWindowController();
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->represendetObject(), report);
        QCOMPARE(editor->keyPath(), control == u"reportFrom" ? u"dateFrom"_qs : u"dateTo"_qs);
        // Each control is limited by the range's other end: the start can go no later than 31
        // March, the last day inside the range, and the end no earlier than 1 March.
        QCOMPARE(editor->grapicalDatePicker()->minimumDate(),
            control == u"reportFrom" ? ReportMO::longAgo().toLocalTime().date() : QDate(2026, 3, 1));
        QCOMPARE(editor->grapicalDatePicker()->maximumDate(),
            control == u"reportFrom" ? QDate(2026, 3, 31) : ReportMO::tomorrow().toLocalTime().date());
        // A date as the editor shows it: the report's own form of its dates, no time.
        QVERIFY2(!editor->textualDatePicker()->displayFormat().contains(u'h'),
            qPrintable(editor->textualDatePicker()->displayFormat()));
        // In the refused rows this date lies outside the calendar's limits, for example 3 May for
        // a start that may be 31 March at the latest. The range has to hold even when such a date
        // gets past the calendar.
        editor->pickDate(picked);
        QCOMPARE(report->dateFrom(), from);
        QCOMPARE(report->dateTo(), to);
        QVERIFY(list.refreshes >= 1);
        if (note.isEmpty()) {
            QVERIFY(!FieldNotice::current());
        } else {
            QVERIFY(FieldNotice::current());
            QVERIFY2(FieldNotice::current()->text().startsWith(note), qPrintable(FieldNotice::current()->text()));
        }
        // The control shows the new range at once.
        QCOMPARE(button->text(),
            (control == u"reportFrom" ? from : to.addSecs(-1)).toLocalTime().toString(u"dd/MM/yyyy"_qs));
        // The editor and the notice outlive this row, so both are put away here. A notice left
        // over would break the next row that expects none.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        FieldNotice::hide();
        delete popover;
    }

    // The menu begins with the entry for no filter, followed by the timelines from the highest
    // display position to the lowest: 3, 2, 1 gives First, untitled, Third. A timeline without a
    // title still gets an entry, with a substitute text.
    void timelineMenuListsEveryTimeline()
    {
        ReportTestStore store;
        TimelineMO *first = store.timeline(QStringLiteral("First"));
        first->setDisplayPosition(3);
        TimelineMO *untitled = store.timeline(QString());
        untitled->setDisplayPosition(2);
        TimelineMO *third = store.timeline(QStringLiteral("Third"));
        third->setDisplayPosition(1);
        QVERIFY(store.context->save());
        ReportMO *report = store.report(1);
        CountingList list;
        ReportDetailViewController settings(&list);
        settings.setReport(report);
        QStringList titles;
        for (const auto &entry : settings.timelineMenu())
            titles.append(entry.title);
        QCOMPARE(titles, (QStringList { u"All Timelines"_qs, u"First"_qs, u"untitled"_qs, u"Third"_qs }));
        QCOMPARE(settings.timelineMenuSelectedIndex(), 0);
        // The argument is a row of the menu, not a display position. Row 3 is Third, whose
        // position is 1, and row 0 removes the filter from the report.
        settings.chooseTimeline(3);
        QCOMPARE(report->timeline(), third);
        QCOMPARE(settings.timelineMenuSelectedIndex(), 3);
        settings.chooseTimeline(0);
        QVERIFY(!report->timeline());
    }

    // The picker works with a date and an interval in seconds that reaches the last second inside
    // the range. From 10 March to 2 April in month mode becomes 1 March to 30 April 23:59:59; in
    // year mode the same input covers all of 2026. Day mode changes neither value, not even the
    // time of day.
    void rangePickerSnapsToWholePeriods_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<double>("interval");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("lastSecond");
        const QDateTime march10 = L::local(2026, 3, 10);
        // The interval is measured as elapsed time and not as 23 times 86400, so it still ends at
        // midnight on 2 April if the clocks change in between.
        const double toApril2 = double(march10.secsTo(L::local(2026, 4, 2)));
        QTest::newRow("month") << 3 << march10 << toApril2 << L::local(2026, 3, 1)
                               << L::local(2026, 4, 30, 23, 59).addSecs(59);
        // An interval of 0 is a single click. 15:00 on Wednesday 18 March still selects the full
        // week from Monday the 16th to Sunday the 22nd.
        QTest::newRow("week") << 2 << L::local(2026, 3, 18, 15) << 0.0 << L::local(2026, 3, 16)
                              << L::local(2026, 3, 22, 23, 59).addSecs(59);
        QTest::newRow("year") << 4 << march10 << toApril2 << L::local(2026, 1, 1)
                              << L::local(2026, 12, 31, 23, 59).addSecs(59);
        QTest::newRow("day takes it unchanged") << 1 << march10.addSecs(3600) << toApril2 << march10.addSecs(3600)
                                                << march10.addSecs(3600 + qint64(toApril2));
    }

    void rangePickerSnapsToWholePeriods()
    {
        QFETCH(int, mode);
        QFETCH(QDateTime, date);
        QFETCH(double, interval);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, lastSecond);
        ReportTestStore store;
        ReportTimeSelectViewController range(nullptr);
        range.setReport(store.report(mode));
        const ReportTimeSelectViewController::Proposal proposal = range.validateProposedDateValue(date, interval);
        QCOMPARE(proposal.date, from);
        QCOMPARE(proposal.date.addSecs(qint64(proposal.interval)), lastSecond);
    }

    // The picker's two steps in sequence: the proposal is snapped first, then the action stores
    // it. The action adds the second that the interval leaves out, so the stored end is 1 May, and
    // pickerValue takes it off again. Without that pairing, a range would shift by a second each
    // time it is shown and stored.
    void pickedMonthRangeIsStoredAsWholeMonths()
    {
        ReportTestStore store;
        ReportMO *report = ReportMO::createReportType(3, store.context);
        CountingList list;
        ReportTimeSelectViewController range(&list);
        range.setReport(report);
        const ReportTimeSelectViewController::Proposal proposal = range.validateProposedDateValue(
            L::local(2026, 3, 10), double(L::local(2026, 3, 10).secsTo(L::local(2026, 4, 2))));
        range.datePickerAction(proposal.date, proposal.interval);
        QCOMPARE(report->dateFrom(), L::local(2026, 3, 1));
        QCOMPARE(report->dateTo().addSecs(-1), L::local(2026, 4, 30, 23, 59).addSecs(59));
        // Exactly one refresh for both steps, so making the proposal does not reload the journal.
        QCOMPARE(list.refreshes, 1);
        // Shown again as the range the picker started from.
        QCOMPARE(range.pickerValue().date, L::local(2026, 3, 1));
        QCOMPARE(range.pickerValue().date.addSecs(qint64(range.pickerValue().interval)),
            L::local(2026, 4, 30, 23, 59).addSecs(59));
    }

    void pickerIntervalIsTheSpanLessOneSecond()
    {
        ReportTestStore store;
        ReportMO *day = ReportMO::createReportType(1, store.context);
        ReportTimeSelectViewController range(nullptr);
        range.setReport(day);
        // One day has 86400 seconds, and the picker gets 86399 so that its end stays on the same
        // day.
        QCOMPARE(range.pickerValue().interval, 86399.0);
        ReportMO *custom = store.report(7);
        range.setReport(custom);
        QCOMPARE(range.pickerValue().interval, 0.0);
        // Without a report the value has an invalid date. Callers have to check the date before
        // they use the value.
        range.setReport(nullptr);
        QVERIFY(!range.pickerValue().date.isValid());
    }

    // "This week" is one week in the report's range and its title, the date strip and the range
    // popover's calendar: the same first day and the same week number for the user's locale.
    void thisWeekIsOneWeekEverywhere_data()
    {
        // The expected first day also supplies the expected weekday: 3 January 2027 is a Sunday,
        // 28 December 2026 a Monday, 2 January 2027 a Saturday.
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QDate>("firstDay");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("week");
        // Sunday 3 January 2027: in the second week of 2027 where weeks start on Sunday or on
        // Saturday, in the 53rd of 2026 by the ISO rule.
        QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << QDate(2027, 1, 3) << u"CW 02"_qs << 2;
        QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << QDate(2026, 12, 28) << u"CW 53"_qs << 53;
        QTest::newRow("C") << QByteArray("C.UTF-8") << QDate(2027, 1, 3) << u"CW 02"_qs << 2;
        // The label is written with Arabic-Indic digits for 02, while the week column stays a
        // plain number.
        QTest::newRow("ar_EG, from Saturday")
            << QByteArray("ar_EG.UTF-8") << QDate(2027, 1, 2) << u"CW \u0660\u0662"_qs << 2;
    }
    void thisWeekIsOneWeekEverywhere()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QDate, firstDay);
        QFETCH(QString, label);
        qputenv("LC_ALL", locale);
        qputenv("LANG", locale);
        // A failing QCOMPARE returns from the function at once. The guard pins the locale again on
        // that path too, so the next row or test does not run under this one.
        const auto restore = qScopeGuard([] { ReportTestStore::pinLocale(); });
        ReportTestStore store(L::local(2027, 1, 3, 12));
        ReportMO *report = ReportMO::createReportType(2, store.context);

        const QDateTime from = L::local(firstDay.year(), firstDay.month(), firstDay.day());
        QCOMPARE(report->dateFrom(), from);
        QCOMPARE(report->dateTo(), from.addDays(7));
        QCOMPARE(report->attributedDisplayTitle(), AttributedTitle(label + u',', u" This week"_qs));
        const QList<DateSelectorEntry> strip = report->dateSelectorArray();
        const auto today = std::find_if(strip.cbegin(), strip.cend(), [](const auto &e) { return e.isToday(); });
        QVERIFY(today != strip.cend());
        // The entry that counts as today carries the first day of its week, not the clock's day:
        // 28 December for de_DE, although the clock stands at 3 January.
        QCOMPARE(today->date(), from);
        QCOMPARE(today->label2(), label);

        CountingList list;
        ReportTimeSelectView view(&list, nullptr);
        view.controller()->setReport(report);
        // The calendar is read after this call, once the controller has its report.
        view.refresh();
        QCalendarWidget *calendar = view.calendar();
        QCOMPARE(calendar->firstDayOfWeek(), Qt::DayOfWeek(firstDay.dayOfWeek()));
        QCOMPARE(calendar->selectedDate(), firstDay);
        // Looks for the calendar row that begins on the expected day. The calendar shows six
        // weeks, so a row of 6 means that no row matched, which also happens when the weeks are
        // split at the wrong weekday.
        int row = 0;
        while (row < 6 && WeekNumberColumn::firstDayOfWeekRow(calendar, row) != firstDay)
            ++row;
        QVERIFY2(row < 6, "the week shows as one row");
        QTEST(WeekNumberColumn::weekNumberOfWeekRow(calendar, row), "week");
    }
};

QTEST_MAIN(ReportSettingsTest)
#include "ReportSettingsTest.moc"
