/*
 * Checks how durations, dates, periods and sums of money are written as text. Each data row names
 * its input, its options and the exact string expected, down to spaces and non-breaking spaces.
 * The results depend on state outside the call: the working hours and days in the user defaults,
 * and the locale in the environment variables. Both are therefore set before formatting, and
 * init() and cleanup() renew them around every row.
 */
#include "platform/UserDefaults.h"
#include "services/Formatting.h"
#include "support/PinnedLocale.h"
#include "support/TestEnvironment.h"

#include <QTest>

#include <QTimeZone>
#include <ctime>
#include <limits>

#include <memory>

namespace {
QDateTime berlin(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone("Europe/Berlin"));
}

// ICU writes these where a line must not break.
const QString nbsp(QChar(0x00A0));
} // namespace

class FormattingTest : public QObject
{
    Q_OBJECT

    // Its dates are Berlin wall-clock times, shown as in American English unless a row says otherwise.
    const PinnedLocale m_pinnedLocale;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        // A working day of 8 hours and a week of 5 days, which rows without numbers of their own
        // count with.
        UserDefaults::standardUserDefaults()->registerDefaults({
            {FormattingSettings::WorkingHoursPerDay, 8},
            {FormattingSettings::WorkingDaysPerWeek, 5},
        });
    }
    void cleanup()
    {
        m_env.reset();
        qputenv("LC_ALL", "en_US.UTF-8");
        // LC_ALL overrides LC_MONETARY, but a leftover value would come into force as soon as a
        // test unsets LC_ALL.
        qunsetenv("LC_MONETARY");
    }

    void durations_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<QVariant>("hoursPerDay"); // invalid: the registered 8
        QTest::addColumn<QVariant>("daysPerWeek"); // invalid: the registered 5
        QTest::addColumn<QString>("expected");

        const QVariantMap none;
        const QVariantMap withSeconds{{FormatOptions::CustomUnits, 2}};
        // CustomUnits 1 takes the units from UnitsFormat, largest first and separated by colons;
        // 2, as in withSeconds, adds seconds to the usual units.
        const auto units = [](const char *format) {
            return QVariantMap{{FormatOptions::CustomUnits, 1}, {FormatOptions::UnitsFormat, QString::fromLatin1(format)}};
        };
        const QVariant registered;
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds. Without options the seconds are
        // dropped once there is a full minute.
        QTest::newRow("hours and minutes") << 3725.0 << none << registered << registered << u"1:02"_qs;
        // Below a minute the seconds are shown instead, so "59" here means seconds while "01" two
        // rows down means a minute.
        QTest::newRow("seconds below a minute") << 59.0 << none << registered << registered << u"59"_qs;
        QTest::newRow("seconds two digits") << 5.0 << none << registered << registered << u"05"_qs;
        QTest::newRow("one minute") << 60.0 << none << registered << registered << u"01"_qs;
        QTest::newRow("one hour") << 3600.0 << none << registered << registered << u"1:00"_qs;
        // 90 seconds are a minute and a half; the half is cut off, not rounded up, and the sign
        // stands apart in front.
        QTest::newRow("negative") << -90.0 << none << registered << registered << u"- 01"_qs;
        // Dividing a negative number would make each part negative; the sign may appear only once.
        QTest::newRow("negative, sign in front only") << -3725.0 << none << registered << registered << u"- 1:02"_qs;
        QTest::newRow("seconds always") << 3725.0 << withSeconds << registered << registered << u"1:02:05"_qs;
        QTest::newRow("seconds always, under an hour") << 65.0 << withSeconds << registered << registered
                                                       << u"01:05"_qs;
        QTest::newRow("letters") << 3725.0 << QVariantMap{{FormatOptions::Style, 1}} << registered << registered
                                 << u"1h 2m"_qs;
        QTest::newRow("words") << 3725.0 << QVariantMap{{FormatOptions::Style, 2}} << registered << registered
                               << u"1 hour 2 minutes"_qs;
        // A unit that was asked for is written even when it is zero, and zero takes the plural.
        QTest::newRow("words, zero is plural")
            << 3600.0 << QVariantMap{{FormatOptions::Style, 2}, {FormatOptions::CustomUnits, 2}} << registered
            << registered << u"1 hour 0 minutes 0 seconds"_qs;
        // Styles go from 0 to 2; another number gives an empty string rather than a default.
        QTest::newRow("unknown style") << 3725.0 << QVariantMap{{FormatOptions::Style, 3}} << registered << registered
                                       << QString();
        // 108000 seconds are 30 hours: three days of 8 hours and 6 hours over. Days are working
        // days, not 24 hours. Hours after a day get no leading zero, minutes do.
        QTest::newRow("working days") << 108000.0 << units("day:hr:min") << registered << registered << u"3:6:00"_qs;
        // With no hours in the format, the hour goes into the minutes: 60 + 2 = 62.
        QTest::newRow("minutes carry the hours") << 3725.0 << units("min:sec") << registered << registered
                                                 << u"62:05"_qs;
        QTest::newRow("units default to hr:min") << 3725.0 << QVariantMap{{FormatOptions::CustomUnits, 1}}
                                                 << registered << registered << u"1:02"_qs;
        // 47 hours 59 minutes are five working days and 7:59 hours. Five days fill the week, and
        // the rest is dropped although it is only a minute short of a sixth day.
        QTest::newRow("weeks and days drop the rest") << 172740.0 << units("wk:day") << registered << registered
                                                      << u"1:0"_qs;
        // 189125 seconds are 52:32:05 hours. A week takes 40 hours and a day 8, which leaves 4
        // hours, 32 minutes and 5 seconds.
        QTest::newRow("all units, words")
            << 189125.0
            << QVariantMap{{FormatOptions::CustomUnits, 1}, {FormatOptions::UnitsFormat, u"wk:day:hr:min:sec"_qs},
                           {FormatOptions::Style, 2}}
            << registered << registered << u"1 week 1 day 4 hours 32 minutes 5 seconds"_qs;
        // Zero would mean dividing by zero, so the day counts as one hour and 2 hours become 2
        // days.
        QTest::newRow("zero hours a day is one hour") << 7200.0 << units("day:hr") << QVariant(0) << registered
                                                      << u"2:0"_qs;
        // 57600 seconds are 16 hours, or two days of 8; with a week of one day that makes two
        // weeks.
        QTest::newRow("zero days a week is one day") << 57600.0 << units("wk:day") << registered << QVariant(0)
                                                     << u"2:0"_qs;
        // 15.5 hours less two days of 7.5 leave half an hour. Cutting the setting to 7 would give
        // 2:1:30 instead.
        QTest::newRow("fractional working day") << 55800.0 << units("day:hr:min") << QVariant(7.5) << registered
                                                << u"2:0:30"_qs;
        // 0.1 has no exact binary form, so the product is not exactly 1080 seconds; it must still
        // give 18 whole minutes.
        QTest::newRow("tenths of an hour") << 3 * 0.1 * 3600 << units("hr:min") << registered << registered
                                           << u"0:18"_qs;
        // Beyond what a float holds to the second.
        QTest::newRow("long duration keeps its seconds") << 100000001.0 << withSeconds << registered << registered
                                                         << u"27777:46:41"_qs;
    }

    void durations()
    {
        QFETCH(double, seconds);
        QFETCH(QVariantMap, options);
        QFETCH(QVariant, hoursPerDay);
        QFETCH(QVariant, daysPerWeek);
        QFETCH(QString, expected);
        UserDefaults *defaults = UserDefaults::standardUserDefaults();
        // Written for every row, also when the value is invalid; such a row then expects the
        // registered number.
        defaults->setObject(hoursPerDay, FormattingSettings::WorkingHoursPerDay);
        defaults->setObject(daysPerWeek, FormattingSettings::WorkingDaysPerWeek);
        QCOMPARE(Formatting::stringForDuration(seconds, options), expected);
    }

    void dates_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("dateFormat");
        QTest::addColumn<int>("timeFormat");
        QTest::addColumn<QString>("expected");

        const QDateTime friday = berlin(2026, 12, 18, 14, 5, 9);
        const QByteArray us = "en_US.UTF-8";
        const QByteArray de = "de_DE.UTF-8";
        // A format of 0 stands for an option that is left out, and with both left out there is
        // nothing to write.
        QTest::newRow("nothing") << us << friday << 0 << 0 << QString();
        QTest::newRow("full") << us << friday << 1 << 0 << u"Friday, December 18, 2026"_qs;
        QTest::newRow("weekday template") << us << friday << 2 << 0 << u"Fri, Dec 18, 2026"_qs;
        QTest::newRow("long") << de << friday << 3 << 0 << u"18. Dezember 2026"_qs;
        QTest::newRow("medium") << de << friday << 4 << 0 << u"18.12.2026"_qs;
        QTest::newRow("day and month") << de << friday << 5 << 0 << u"18. Dezember"_qs;
        QTest::newRow("month and year") << us << friday << 6 << 0 << u"December 2026"_qs;
        QTest::newRow("month") << de << friday << 7 << 0 << u"Dezember"_qs;
        QTest::newRow("year") << us << friday << 8 << 0 << u"2026"_qs;
        // 4 March shows both whether single digits are padded and which of day and month comes
        // first, which the 18th of December could not.
        QTest::newRow("numeric") << us << berlin(2026, 3, 4, 9, 0) << 9 << 0 << u"3/4/2026"_qs;
        QTest::newRow("numeric, two digits") << de << berlin(2026, 3, 4, 9, 0) << 10 << 0 << u"04.03.2026"_qs;
        QTest::newRow("short year") << us << berlin(2026, 3, 4, 9, 0) << 11 << 0 << u"3/4/26"_qs;
        QTest::newRow("short year, two digits") << us << berlin(2026, 3, 4, 9, 0) << 12 << 0 << u"03/04/26"_qs;
        QTest::newRow("day and month, numeric") << de << berlin(2026, 3, 4, 9, 0) << 13 << 0 << u"4.3."_qs;
        QTest::newRow("fixed iso") << de << friday << 14 << 0 << u"2026-12-18"_qs;
        // 4 January 2026 is a Sunday. In the US it opens the second week, since the week holding 1
        // January is the first and weeks begin on Sunday.
        QTest::newRow("week, US rule") << us << berlin(2026, 1, 4, 9, 0) << 15 << 0 << u"02"_qs;
        // Under the ISO rule the same Sunday closes the week from 29 December, which is week 1.
        QTest::newRow("week, ISO rule") << de << berlin(2026, 1, 4, 9, 0) << 15 << 0 << u"01"_qs;
        QTest::newRow("fixed slashes") << us << friday << 16 << 0 << u"2026/12/18"_qs;
        // The time formats keep AM and PM even where the language would write the hour otherwise.
        QTest::newRow("hour, English marks in German") << de << friday << 0 << 1 << u"2 PM"_qs;
        QTest::newRow("minutes, morning") << us << berlin(2026, 12, 18, 9, 5) << 0 << 2 << u"9:05 AM"_qs;
        QTest::newRow("seconds") << de << friday << 0 << 3 << u"2:05:09 PM"_qs;
        QTest::newRow("24 hours") << us << friday << 0 << 4 << u"14:05"_qs;
        // The hour has no leading zero in the 24-hour formats either, while minutes and seconds
        // have.
        QTest::newRow("24 hours, seconds") << us << berlin(2026, 12, 18, 8, 5, 9) << 0 << 5 << u"8:05:09"_qs;
        QTest::newRow("date and time") << us << friday << 9 << 2 << u"12/18/2026 2:05 PM"_qs;
        // The time's digits are the locale's, as the date's are; its marks stay the fixed ones.
        const QByteArray ar = "ar_EG.UTF-8";
        QTest::newRow("date and time, Arabic digits")
            << ar << friday << 9 << 2
            << u"\u0661\u0668\u200F/\u0661\u0662\u200F/\u0662\u0660\u0662\u0666 \u0662:\u0660\u0665 PM"_qs;
        QTest::newRow("24 hours, Arabic digits")
            << ar << friday << 0 << 5 << u"\u0661\u0664:\u0660\u0665:\u0660\u0669"_qs;
        // Both numbers are one above the highest used in the rows before; each part then adds
        // nothing.
        QTest::newRow("out of range") << us << friday << 17 << 6 << QString();
    }

    void dates()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QDateTime, date);
        QFETCH(int, dateFormat);
        QFETCH(int, timeFormat);
        QFETCH(QString, expected);
        // Set before the call, as the formatting takes its language from the environment.
        qputenv("LC_ALL", locale);
        QVariantMap options;
        // Zero must leave the key out, so that the rows also cover options that lack it.
        if (dateFormat)
            options.insert(FormatOptions::DateFormat, dateFormat);
        if (timeFormat)
            options.insert(FormatOptions::TimeFormat, timeFormat);
        // The same instant given in UTC is written in the user's zone.
        QCOMPARE(Formatting::stringForDate(date.toUTC(), options), expected);
    }

    // A list writes a date in a style in each of thousands of rows: some 2 µs each, where a new
    // formatter with its own copy of the calendar and its zone took over 100 µs.
    void datesInAStyleTakeNoNewFormatterEach()
    {
        qputenv("LC_ALL", "de_DE.UTF-8");
        const QVariantMap medium { { FormatOptions::DateFormat, 4 } };
        const QDateTime first = berlin(2026, 1, 1, 9, 0);
        // This first call is made before the clock is read, so whatever is set up once does not
        // count towards the loop.
        QCOMPARE(Formatting::stringForDate(first, medium), u"01.01.2026"_qs);
        timespec start {}, end {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        for (int day = 1; day <= 2000; ++day)
            QVERIFY(!Formatting::stringForDate(first.addDays(day), medium).isEmpty());
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        // The nanoseconds may come out negative, which the seconds make up for: from 1.9 s to 2.1
        // s is 1000 - 800 = 200 ms.
        const double milliseconds = double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
        // Speed must not cost correctness: 1826 days lead to 1 January 2031, and 174 more to 24
        // June.
        QCOMPARE(Formatting::stringForDate(first.addDays(2000), medium), u"24.06.2031"_qs);
#ifndef __SANITIZE_ADDRESS__
        // Under AddressSanitizer every access is checked: its times say nothing of the program's.
        QVERIFY2(milliseconds < 60, qPrintable(u"%1 ms"_qs.arg(milliseconds)));
#else
        Q_UNUSED(milliseconds);
#endif
    }

    void periods_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<bool>("alwaysDate");
        QTest::addColumn<bool>("time");
        QTest::addColumn<QString>("expected");

        const QDateTime start = berlin(2026, 12, 18, 14, 5);
        // An invalid end means that the period has not ended yet.
        const QDateTime counting;
        QTest::newRow("one day, date and times") << start << berlin(2026, 12, 18, 15, 30) << true << true
                                                 << u"Friday, Dec 18, 2026  14:05 to 15:30"_qs;
        // Without an end the time is introduced by "since" and no second time follows.
        QTest::newRow("still counting") << start << counting << true << true
                                        << u"Friday, Dec 18, 2026  since 14:05"_qs;
        QTest::newRow("one day, times") << start << berlin(2026, 12, 18, 23, 59) << false << true
                                        << u"14:05 to 23:59"_qs;
        // The two spaces that set off the times remain even when no times follow.
        QTest::newRow("one day, date") << start << berlin(2026, 12, 18, 15, 30) << true << false
                                       << u"Friday, Dec 18, 2026  "_qs;
        // With neither date nor time wanted, dashes stand in, so the text is not empty as it is
        // for a missing start.
        QTest::newRow("one day, neither") << start << berlin(2026, 12, 18, 15, 30) << false << false << u"---"_qs;
        QTest::newRow("no start") << QDateTime() << counting << true << true << QString();
        // What both ends share is written once in front: here the month and year, so only the days
        // differ.
        QTest::newRow("one month") << berlin(2026, 12, 3, 9, 0) << start << true << false
                                   << u"Dec 2026, 3 to 18"_qs;
        // The date was not asked for, but a period over several days needs it, so the days appear
        // beside the times.
        QTest::newRow("one month, times") << berlin(2026, 12, 3, 9, 0) << start << false << true
                                          << u"Dec 2026, 3, 09:00 to 18, 14:05"_qs;
        // Only the year is shared, so each end has its own month and day.
        QTest::newRow("one year") << berlin(2026, 3, 3, 9, 0) << start << false << false
                                  << u"2026, Mar 3 to Dec 18"_qs;
        // Just three hours long, but across New Year: nothing is shared, and both ends get a full
        // date.
        QTest::newRow("years apart, times") << berlin(2025, 12, 31, 22, 0) << berlin(2026, 1, 1, 1, 0) << false
                                            << true << u"Dec 31, 2025, 22:00 to Jan 1, 2026, 01:00"_qs;
    }

    void periods()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(bool, alwaysDate);
        QFETCH(bool, time);
        QFETCH(QString, expected);
        // False does not forbid the date; it means WhenNeeded, which leaves it out only within one
        // day.
        QCOMPARE(Formatting::stringForDate(start, end,
                                           alwaysDate ? Formatting::DateShown::Always : Formatting::DateShown::WhenNeeded,
                                           time ? Formatting::TimeShown::Yes : Formatting::TimeShown::No),
                 expected);
    }

    void money_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<QString>("expected");

        const QByteArray us = "en_US.UTF-8";
        // Without a currency in the options the locale's own is used, here the dollar for the US
        // and further down the euro for Germany. Thousands are not separated unless asked for.
        QTest::newRow("user currency, no grouping") << us << 1234.5 << QVariantMap() << u"$1234.50"_qs;
        QTest::newRow("grouping") << us << 1234.5 << QVariantMap{{FormatOptions::ThousandsSeperator, true}}
                                  << u"$1,234.50"_qs;
        // The flag may also come as the text "YES", which must count as true.
        QTest::newRow("stored grouping flag") << us << 1234.5
                                              << QVariantMap{{FormatOptions::ThousandsSeperator, u"YES"_qs}}
                                              << u"$1,234.50"_qs;
        // Choosing the euro changes the symbol only; its place and the decimal point stay
        // American.
        QTest::newRow("other currency, own separators") << us << 1234.5
                                                        << QVariantMap{{FormatOptions::CurrenctSymbol, u"EUR"_qs}}
                                                        << u"€1234.50"_qs;
        QTest::newRow("German user") << QByteArray("de_DE.UTF-8") << 1234.5 << QVariantMap()
                                     << QString(u"1234,50"_qs + nbsp + u"€"_qs);
        // The reverse case: a dollar sum in German style, with the point between thousands, the
        // comma before cents and the symbol behind.
        QTest::newRow("German user, dollars")
            << QByteArray("de_DE.UTF-8") << -1234.5
            << QVariantMap{{FormatOptions::CurrenctSymbol, u"USD"_qs}, {FormatOptions::ThousandsSeperator, true}}
            << QString(u"-1.234,50"_qs + nbsp + u"$"_qs);
        // The yen has no decimals. 1234.5 lies exactly halfway and is rounded to the even
        // neighbour, 1234, whereas 1234.56 further down gives 1235.
        QTest::newRow("currency without fraction") << us << 1234.5
                                                   << QVariantMap{{FormatOptions::CurrenctSymbol, u"JPY"_qs}}
                                                   << u"¥1234"_qs;
        QTest::newRow("no decimals") << us << 1234.56 << QVariantMap{{FormatOptions::Decimals, 0}} << u"$1235"_qs;
        // The number of decimals is fixed, not a maximum, so 2.5 is filled up with zeros.
        QTest::newRow("three decimals") << us << 2.5 << QVariantMap{{FormatOptions::Decimals, 3}} << u"$2.500"_qs;
        // Multiplied before rounding: 12.3456 × 100 = 1234.56. Rounding first would give 1235.00.
        QTest::newRow("multiplier") << us << 12.3456 << QVariantMap{{FormatOptions::Multiplicator, 100}}
                                    << u"$1234.56"_qs;
        // NaN would spoil the whole sum, so the amount is written as if no multiplier were given.
        QTest::newRow("multiplier that means nothing")
            << us << 12.5 << QVariantMap { { FormatOptions::Multiplicator, std::numeric_limits<double>::quiet_NaN() } }
            << u"$12.50"_qs;
        // Beyond what a float holds to the cent.
        QTest::newRow("large sum keeps its cents") << us << 12345678901.23 << QVariantMap() << u"$12345678901.23"_qs;
    }

    void money()
    {
        QFETCH(QByteArray, locale);
        QFETCH(double, amount);
        QFETCH(QVariantMap, options);
        QFETCH(QString, expected);
        qputenv("LC_ALL", locale);
        QCOMPARE(Formatting::stringForRevenue(amount, options), expected);
    }

    // One call's digits, grouping and locale must not carry over into the next.
    void moneyForgetsTheCallBefore()
    {
        struct Step {
            QByteArray locale;
            QVariantMap options;
            QString expected;
        };
        const QByteArray us = "en_US.UTF-8";
        // The order matters: each step differs from the one before in digits, grouping, currency
        // or locale, so a setting left behind shows in the next text. The second step, for
        // example, would read $1,235 if the first one's options stayed. Data rows would not do, as
        // each gets a new environment.
        const QList<Step> steps {
            { us, { { FormatOptions::Decimals, 0 }, { FormatOptions::ThousandsSeperator, true } }, u"$1,235"_qs },
            { us, {}, u"$1234.56"_qs },
            { us, { { FormatOptions::Decimals, 4 } }, u"$1234.5600"_qs },
            { us, { { FormatOptions::CurrenctSymbol, u"JPY"_qs }, { FormatOptions::Decimals, 2 } }, u"¥1234.56"_qs },
            { us, { { FormatOptions::CurrenctSymbol, u"JPY"_qs } }, u"¥1235"_qs },
            { "de_DE.UTF-8", {}, QString(u"1234,56"_qs + nbsp + u"€"_qs) },
            { "de_DE.UTF-8", { { FormatOptions::CurrenctSymbol, u"EUR"_qs } },
                QString(u"1234,56"_qs + nbsp + u"€"_qs) },
            { us, { { FormatOptions::CurrenctSymbol, u"EUR"_qs } }, u"€1234.56"_qs },
            { us, {}, u"$1234.56"_qs },
        };
        for (const Step &step : steps) {
            qputenv("LC_ALL", step.locale);
            QCOMPARE(Formatting::stringForRevenue(1234.56, step.options), step.expected);
        }
    }

    void moneyFollowsTheMonetaryLocale()
    {
        // LC_ALL overrides the other variables, so LC_MONETARY takes effect only without it.
        qunsetenv("LC_ALL");
        qputenv("LANG", "en_US.UTF-8");
        qputenv("LC_MONETARY", "de_CH.UTF-8");
        // LANG says American, but money follows LC_MONETARY: Swiss francs, an apostrophe between
        // thousands, and the currency code in front.
        QCOMPARE(Formatting::stringForRevenue(1234.5, {{FormatOptions::ThousandsSeperator, true}}),
                 QString(u"CHF"_qs + nbsp + u"1’234.50"_qs));
        // The identifier keeps the user's locale without its encoding and attaches the wanted
        // currency as a keyword.
        QCOMPARE(Formatting::localeIdentifierForCurrency(u"USD"_qs), u"de_CH@currency=USD"_qs);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
};

QTEST_GUILESS_MAIN(FormattingTest)
#include "FormattingTest.moc"
