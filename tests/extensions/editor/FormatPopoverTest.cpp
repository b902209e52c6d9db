/*
 * Drives the date, duration and currency format popovers through their controls and methods, and
 * checks what they store in a token and which title they build. A recording delegate takes the
 * place of the token field: a popover reads the current token from it and hands every change back,
 * so the tests mostly look at the delegate's token. Options are put into that token first, then
 * setDelegate() is called, and loadView() after it, so that the controls open on the stored
 * values. The shared currency controller is the one piece of state that reaches beyond a test, and
 * cleanup() clears it.
 */
#include "extensions/editor/CurrencyFormatViewController.h"
#include "extensions/editor/DateTimeFormatViewController.h"
#include "extensions/editor/DurationFormatViewController.h"
#include "platform/UserDefaults.h"
#include "services/CurrencyController.h"
#include "services/CurrencyItem.h"
#include "services/FormatOptions.h"
#include "support/FakeHttpServer.h"
#include "support/PinnedLocale.h"
#include "support/TestEnvironment.h"
#include "widgets/FieldNotice.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QTest>

namespace {

// Stands for the token fields: holds one token and records every change.
class RecordingDelegate : public TokenFormatDelegate {
public:
    // What the popover sees as the current token. Tests fill it before loading the view and read
    // the result from it afterwards.
    TokenDictionary token;
    QList<std::pair<QString, QVariant>> changes;

    TokenDictionary currentRepresentedTokenObject() const override { return token; }
    void updateTokenKey(const QString &key, const QVariant &value, const QString &title) override
    {
        // The popovers are expected to leave the title empty here and offer it through
        // updatedTitle(). QVERIFY returns on failure, so the token would stay unchanged as well.
        QVERIFY(title.isEmpty());
        token.insert(key, value);
        changes.append({ key, value });
    }
};

} // namespace

class FormatPopoverTest : public QObject {
    Q_OBJECT

    // Its expected texts are American English.
    const PinnedLocale m_pinnedLocale;

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup()
    {
        // Lets go of the controller a test may have shared, while the environment still exists, so
        // that the next test does not meet its currencies.
        CurrencyController::setSharedCurrencyController(nullptr);
        m_env.reset();
    }

    void dateMenuHoldsSeventeenItemsWithTheWeekLast()
    {
        // One-digit month and day show the zero padding, and an evening hour tells the two clocks
        // apart: 19:08 against 7:08 PM.
        const QDateTime sample(QDate(2026, 3, 4), QTime(19, 8, 9));
        const auto items = DateTimeFormatViewController::dateMenuWithDate(sample);
        QCOMPARE(items.size(), 17);
        QList<int> tags;
        for (const auto &item : items)
            tags.append(item.tag);
        // Tags are the numbers stored in the token, not menu positions. The two part at the end:
        // tag 16 sits at index 15 and tag 15, the week, at index 16. Code that uses one for the
        // other picks the wrong format there.
        QCOMPARE(tags, (QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 15 }));
        QCOMPARE(items[14].title, u"2026-03-04"_qs);
        QCOMPARE(items[15].title, u"2026/03/04"_qs);
        QVERIFY2(items[16].title.endsWith(u" (Week of Year)"_qs), qPrintable(items[16].title));
        const auto times = DateTimeFormatViewController::timeMenuWithDate(sample);
        QCOMPARE(times.size(), 6);
        QCOMPARE(times[4].title, u"19:08"_qs);
        QCOMPARE(times[2].title, u"7:08 PM"_qs);
    }

    void choicesAreWrittenAndNameTheToken()
    {
        // Declared before the popover and so destroyed after it; the raw pointer given to
        // setDelegate() stays valid for the popover's whole life.
        RecordingDelegate delegate;
        DateTimeFormatViewController popover;
        popover.setDelegate(&delegate);
        popover.loadView();
        // No options: "None" everywhere.
        QCOMPARE(popover.datePopoverButton()->currentData().toInt(), 0);
        QCOMPARE(popover.timePopoverButton()->currentData().toInt(), 0);
        // The optional holds an empty text rather than nothing: the popover does supply a title,
        // and it is blank.
        QCOMPARE(popover.updatedTitle(), std::optional<QString>(u""_qs));
        // Takes the tag, not the index. 15 is the week entry, which is why the button is expected
        // at index 16 below.
        popover.changeDateFormat(15);
        popover.changeTimeFormat(4);
        popover.changeRounding(3);
        QCOMPARE(delegate.token.value(FormatOptions::DateFormat).toInt(), 15);
        QCOMPARE(delegate.token.value(FormatOptions::TimeFormat).toInt(), 4);
        QCOMPARE(delegate.token.value(FormatOptions::Rounding).toInt(), 3);
        QCOMPARE(popover.datePopoverButton()->currentIndex(), 16);
        // Date and time are joined in this order by one space. Once the date goes back to 0, the
        // title is the time alone, without a leading space.
        QVERIFY(popover.updatedTitle()->endsWith(u"(Week of Year) 19:08"_qs));
        popover.changeDateFormat(0);
        QCOMPARE(*popover.updatedTitle(), u"19:08"_qs);
    }

    // One click since the stored format; the run of units never has a gap and never empties.
    void unitsFollowTheRunRule_data()
    {
        // Units count from 1 for weeks to 5 for seconds. A click outside the run stretches it that
        // far: hr:min is 3 to 4, and a click on 1 gives 1 to 4, days included. A click on an end
        // removes that end, and one inside keeps just the clicked unit.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("result");
        QTest::newRow("extend to weeks") << u"hr:min"_qs << 1 << u"wk:day:hr:min"_qs;
        QTest::newRow("extend to seconds") << u"hr:min"_qs << 5 << u"hr:min:sec"_qs;
        QTest::newRow("drop the first end") << u"hr:min"_qs << 3 << u"min"_qs;
        QTest::newRow("drop the last end") << u"hr:min"_qs << 4 << u"hr"_qs;
        QTest::newRow("inside keeps that unit") << u"wk:day:hr:min:sec"_qs << 3 << u"hr"_qs;
        QTest::newRow("the only unit stays") << u"min"_qs << 4 << u"min"_qs;
        // Weeks and minutes count as the run 1 to 4 although the units between are not stored.
        // Hours, 3, therefore lie inside and are left alone, instead of being added.
        QTest::newRow("gap spans its ends") << u"wk:min"_qs << 3 << u"hr"_qs;
    }
    void unitsFollowTheRunRule()
    {
        QFETCH(QString, stored);
        QFETCH(int, clicked);
        QFETCH(QString, result);
        RecordingDelegate delegate;
        delegate.token.insert(FormatOptions::UnitsFormat, stored);
        DurationFormatViewController popover;
        popover.setDelegate(&delegate);
        popover.loadView();
        // The button ids are the unit numbers. click() runs the connected slots before it returns,
        // so the token can be read at once.
        popover.unitsFormatSegmentedControl()->button(clicked)->click();
        QCOMPARE(delegate.token.value(FormatOptions::UnitsFormat).toString(), result);
        // The segments show the new run.
        for (int unit = 1; unit <= 5; ++unit) {
            // A run from a unit to itself yields the name of that unit. Splitting the result at
            // the colons compares whole names instead of searching for a piece of text.
            const bool shown = result.split(u':').contains(DurationUnitsRun::formatForRun(unit, unit));
            QCOMPARE(popover.unitsFormatSegmentedControl()->button(unit)->isChecked(), shown);
        }
    }

    void gappedFormatSelectsItsUnits()
    {
        DurationUnitsRun run;
        run.setupUnitsFormat(u"wk:min"_qs);
        // A bit mask with one bit per stored unit: 16 for weeks and 2 for minutes, 18 together. It
        // keeps the gap, while first() and last() give only the ends, 1 and 4.
        QCOMPARE(run.storedUnits(), 16 | 2);
        QCOMPARE(run.first(), 1);
        QCOMPARE(run.last(), 4);
    }

    // The number options take what is typed whole, or refuse it with their range shown below the
    // field while the token keeps its value; nothing is cut to the digits that fit.
    void numberOptionsRefuseWhatIsOutOfRange_data()
    {
        // The option is both the key in the token and the object name of its spin box. An empty
        // notice means that the input is accepted; in the refused rows the stored number is the
        // one set before typing.
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("notice");
        QTest::newRow("decimals beyond six")
            << QString(FormatOptions::Decimals) << u"7"_qs << 2.0 << u"7 is out of range: enter 0 to 6."_qs;
        QTest::newRow("four decimals") << QString(FormatOptions::Decimals) << u"4"_qs << 4.0 << QString();
        QTest::newRow("a factor beyond a million") << QString(FormatOptions::Multiplicator) << u"1e9"_qs << 1.5
                                                   << u"1e9 is out of range: enter -1000000.0000 to 1000000.0000."_qs;
        QTest::newRow("a factor") << QString(FormatOptions::Multiplicator) << u"0.25"_qs << 0.25 << QString();
    }
    void numberOptionsRefuseWhatIsOutOfRange()
    {
        QFETCH(QString, option);
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        RecordingDelegate delegate;
        // The values a refusal has to leave alone: typing 7 for the decimals must still give 2,
        // and 1e9 for the factor still 1.5.
        delegate.token.insert(FormatOptions::Decimals, 2);
        delegate.token.insert(FormatOptions::Multiplicator, 1.5);
        CurrencyFormatViewController popover;
        popover.setDelegate(&delegate);
        popover.loadView();
        popover.show();
        // Focus and typing are tried only once the window is on screen, as they would be for a
        // user.
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        auto *box = popover.findChild<QAbstractSpinBox *>(option);
        QVERIFY(box);
        box->setFocus();
        // Typing then replaces the number shown. Without the selection, a 7 would be added to the
        // 2 already there.
        box->selectAll();
        QTest::keyClicks(box, typed);
        // Return ends the editing, which is when the typed text is taken or refused.
        QTest::keyClick(box, Qt::Key_Return);

        // QTEST fetches the expected value from the "stored" column itself, so that column has no
        // QFETCH above.
        QTEST(delegate.token.value(option).toDouble(), "stored");
        const FieldNotice *shown = FieldNotice::current();
        // No notice on screen counts as an empty text, which matches the rows that expect the
        // input to be accepted.
        QCOMPARE(shown ? shown->text() : QString(), notice);
        // The notice is reached through static functions, not through this popover, so it is
        // hidden here to keep it out of the next row.
        FieldNotice::hide();
    }

    void dashesStoreTheDefaultCurrency()
    {
        RecordingDelegate delegate;
        delegate.token.insert(FormatOptions::CurrenctSymbol, TokenKeys::TimeRecordCurrency);
        CurrencyFormatViewController popover;
        popover.setDelegate(&delegate);
        popover.loadView();
        QComboBox *currency = popover.currencyPopoverButton();
        QCOMPARE(currency->itemText(3), u"---"_qs);
        // Setting the index from code does not emit activated() as a user's choice does, so the
        // item's data is passed on by hand in the next line.
        currency->setCurrentIndex(3);
        popover.setCurrencyCode(currency->itemData(3).toString());
        // The dashes stand for a key of their own: the token must end up with the default
        // currency, neither the dashes nor the earlier choice.
        QCOMPARE(delegate.token.value(FormatOptions::CurrenctSymbol).toString(), TokenKeys::DefaultCurrency);
        QCOMPARE(*popover.updatedTitle(), u"(ad)"_qs);
    }

    // Between two codes a missing rate is asked for in the background; a known one adds nothing.
    void switchingCodesMakesSureARateExists()
    {
        FakeHttpServer server;
        // Points the rate service at the local server before the controller is made, so that its
        // queries have somewhere to go.
        UserDefaults::standardUserDefaults()->setObject(server.url().toString(), CurrencyKeys::ExchangeRateServiceURL);
        auto *currencies = new CurrencyController;
        // Ownership moves to the shared slot. The raw pointer stays usable until cleanup() sets
        // that slot to null.
        CurrencyController::setSharedCurrencyController(std::unique_ptr<CurrencyController>(currencies));
        RecordingDelegate delegate;
        delegate.token.insert(FormatOptions::CurrenctSymbol, u"CHF"_qs);
        CurrencyFormatViewController popover(currencies);
        popover.setDelegate(&delegate);
        popover.loadView();
        QCOMPARE(popover.currencyCode(), u"CHF"_qs);
        popover.setCurrencyCode(u"JPY"_qs);
        // Stored at once, whatever the query brings.
        QCOMPARE(delegate.token.value(FormatOptions::CurrenctSymbol).toString(), u"JPY"_qs);
        // Asked for without waiting: both pairs stand in the list while the query runs.
        QCOMPARE(currencies->runningQueryCount(), 1);
        QVERIFY(currencies->itemForPair(u"CHF"_qs, u"JPY"_qs));
        QVERIFY(currencies->itemForPair(u"JPY"_qs, u"CHF"_qs));

        // A pair with a known rate: nothing is added.
        currencies->appendItem(std::make_shared<CurrencyItem>(u"JPY"_qs, u"GBP"_qs, 0.005));
        // Counted after the new rate is appended. The popover stands at JPY by now, so switching
        // to GBP looks for exactly that pair, and the size must not move.
        const qsizetype known = currencies->currencyArray().size();
        popover.setCurrencyCode(u"GBP"_qs);
        QCOMPARE(currencies->currencyArray().size(), known);
        // From a choice to a code: no rate is asked for.
        RecordingDelegate other;
        // A key that names where the currency comes from, not a code. With no code to convert
        // from, there is no pair to look up.
        other.token.insert(FormatOptions::CurrenctSymbol, TokenKeys::TimelineCurrency);
        CurrencyFormatViewController second(currencies);
        second.setDelegate(&other);
        second.setCurrencyCode(u"SEK"_qs);
        QCOMPARE(currencies->currencyArray().size(), known);
        QCOMPARE(other.token.value(FormatOptions::CurrenctSymbol).toString(), u"SEK"_qs);
    }

    void localeIdentifierOpensWithItsCurrency()
    {
        RecordingDelegate delegate;
        // A locale identifier in place of a currency code. The popover has to resolve it to the
        // currency of its region, Switzerland, and select CHF.
        delegate.token.insert(FormatOptions::CurrenctSymbol, u"de_CH"_qs);
        CurrencyFormatViewController popover;
        popover.setDelegate(&delegate);
        popover.loadView();
        QCOMPARE(popover.currencyPopoverButton()->currentData().toString(), u"CHF"_qs);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
};

// The popovers are widgets, so this needs the main function that sets up a full QApplication.
QTEST_MAIN(FormatPopoverTest)
#include "FormatPopoverTest.moc"
