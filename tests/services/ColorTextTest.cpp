/*
 * Checks the text form of a colour, four components joined by bars, in both directions.
 * stringFromColor() writes red, green, blue and alpha with six decimals, and colorWithString()
 * reads them back, falling back to white when the number of parts is wrong. The tests run under
 * German locale settings, so a formatter or parser that follows the locale would show up through
 * its decimal comma.
 */
#include "services/ColorText.h"

#include <QLocale>
#include <QTest>

#include <clocale>

class ColorTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Texts must not follow a locale that writes decimal commas.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Covers the C library's number functions, which don't look at QLocale; where this locale
        // isn't installed the call changes nothing.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }

    void writesFourComponents_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("text");
        QTest::newRow("opaque red") << QColor(Qt::red) << u"1.000000|0.000000|0.000000|1.000000"_qs;
        // Components are fractions of 255: 51 / 255 is 0.2 and 204 / 255 is 0.8.
        QTest::newRow("translucent") << QColor(51, 102, 153, 204) << u"0.200000|0.400000|0.600000|0.800000"_qs;
        QTest::newRow("hsv red") << QColor::fromHsv(0, 255, 255) << u"1.000000|0.000000|0.000000|1.000000"_qs;
        QTest::newRow("clear") << QColor(Qt::transparent) << u"0.000000|0.000000|0.000000|0.000000"_qs;
    }
    void writesFourComponents()
    {
        QFETCH(QColor, color);
        QFETCH(QString, text);
        QCOMPARE(stringFromColor(color), text);
        // QColor's comparison includes the colour model, so the HSV row has to be converted to RGB
        // before it can equal the colour read.
        QCOMPARE(colorWithString(text), color.toRgb());
    }

    // What is read is written back as it was: a colour keeps its text through any number of
    // reads and writes (the record dictionary and the store both carry the text).
    void textRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("short form") << u"0.5|0.5|0.5|1"_qs << u"0.500000|0.500000|0.500000|1.000000"_qs;
        // QColor holds an RGB component in 16 bits, where 0.5 becomes 32768 / 65535, or 0.500008
        // at six decimals; the text must still come back as 0.500000.
        QTest::newRow("halves") << u"0.500000|0.500000|0.500000|1.000000"_qs
                                << u"0.500000|0.500000|0.500000|1.000000"_qs;
        QTest::newRow("thirds") << u"0.333333|0.666667|0.1|0.3"_qs << u"0.333333|0.666667|0.100000|0.300000"_qs;
        QTest::newRow("grey of the initial timeline")
            << u"0.666667|0.666667|0.666667|1.000000"_qs << u"0.666667|0.666667|0.666667|1.000000"_qs;
    }
    void textRoundTrips()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(stringFromColor(colorWithString(text)), written);
        QCOMPARE(stringFromColor(colorWithString(written)), written);
    }

    void readsTolerantly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::newRow("three parts") << u"1|0|0"_qs << QColor(Qt::white);
        QTest::newRow("five parts") << u"1|0|0|1|1"_qs << QColor(Qt::white);
        QTest::newRow("empty") << QString() << QColor(Qt::white);
        // A part counts up to its first unusable character: 0.2x gives 0.2 (51), abc gives 0, and
        // .8 gives 204.
        QTest::newRow("leading numbers") << u" 0.2x|abc|0.6|.8"_qs << QColor(51, 0, 153, 204);
        QTest::newRow("decimal comma reads its integer part") << u"1,5|0|0|1"_qs << QColor(Qt::red);
        // Values are brought into 0 to 1: 2 and 1e9 become 1, while -1 and nan become 0, which
        // makes opaque red.
        QTest::newRow("out of range") << u"2|-1|nan|1e9"_qs << QColor(Qt::red);
    }
    void readsTolerantly()
    {
        QFETCH(QString, text);
        QFETCH(QColor, color);
        QCOMPARE(colorWithString(text), color);
    }
};

QTEST_GUILESS_MAIN(ColorTextTest)
#include "ColorTextTest.moc"
