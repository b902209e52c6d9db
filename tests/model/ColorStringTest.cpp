/*
 * Feeds colour texts to ColorString and checks what normalized() and toColor() make of them: four
 * parts separated by "|" come back with six decimals each, and a text that cannot be read gives an
 * empty one and an invalid colour.
 */
#include "model/ColorString.h"

#include "support/PinnedLocale.h"

#include <QTest>

// The colour texts of stored timelines and record dictionaries, as they are read back.
class ColorStringTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("as written") << u"0.250000|0.500000|1.000000|1.000000"_qs
                                    << u"0.250000|0.500000|1.000000|1.000000"_qs;
        // Blanks are trimmed; "+.5" reads as 0.5, "1." as 1 and "25e-2" as 0.25.
        QTest::newRow("short, blanks, a sign, an exponent")
            << u" 0.25 |+.5|1.|25e-2"_qs << u"0.250000|0.500000|1.000000|0.250000"_qs;
        QTest::newRow("long decimals")
            << u"0.33333333333333331482961625624739099293947219848632812500000000001|0|0|1"_qs
            << u"0.333333|0.000000|0.000000|1.000000"_qs;
        // Numbers outside 0 to 1 are pulled to the nearer end: -1 to 0, 2 to 1.
        QTest::newRow("clamped") << u"-1|2|0|1"_qs << u"0.000000|1.000000|0.000000|1.000000"_qs;
        QTest::newRow("three parts") << u"0|0|0"_qs << QString();
        QTest::newRow("five parts") << u"0|0|0|0|0"_qs << QString();
        // One bad part refuses the whole text, even if the other three are good.
        QTest::newRow("an empty part") << u"0||0|0"_qs << QString();
        QTest::newRow("a decimal comma") << u"0,5|0|0|1"_qs << QString();
        QTest::newRow("a trailing letter") << u"0.5x|0|0|1"_qs << QString();
        QTest::newRow("two signs") << u"+-1|0|0|1"_qs << QString();
        QTest::newRow("hexadecimal") << u"0x1|0|0|1"_qs << QString();
        QTest::newRow("not finite") << u"inf|nan|0|1"_qs << QString();
        QTest::newRow("Arabic-Indic digits") << u"\u0660|0|0|1"_qs << QString();
    }

    void readBack()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        // The file notation whatever the user's locale.
        const PinnedLocale german("de_DE.UTF-8");
        // German writes a decimal comma, so a reader or writer that followed the locale would fail
        // here.
        QCOMPARE(ColorString::normalized(text), normalized);
        QCOMPARE(ColorString::toColor(text).isValid(), !normalized.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ColorStringTest)
#include "ColorStringTest.moc"
