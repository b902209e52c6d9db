#include "platform/NumericLocale.h"
#include "support/EnvironmentLocale.h"

#include <QTest>

#include <libical/ical.h>

#include <clocale>
#include <cstdlib>
#include <memory>

namespace {

// A calendar file's FLOAT value as libical reads and writes it back.
QByteArray floatPropertyRewritten(const char *value)
{
    const QByteArray text
        = QByteArrayLiteral("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260101T100000Z\r\nX-LEVEL;VALUE=FLOAT:") + value
        + QByteArrayLiteral("\r\nEND:VEVENT\r\n");
    std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)> event(
        icalparser_parse_string(text.constData()), &icalcomponent_free);
    if (!event)
        return {};
    const QByteArray written(icalcomponent_as_ical_string(event.get()));
    const qsizetype at = written.indexOf("FLOAT:");
    return at < 0 ? QByteArray() : written.mid(at + 6, written.indexOf('\r', at) - at - 6);
}

} // namespace

class NumericLocaleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What the program does at start-up, after Qt took the whole locale from the environment:
    // C libraries write and read numbers with a decimal point, everything else stays the user's.
    void startUpKeepsFileNumbersInCNotation()
    {
        const EnvironmentLocale environment("de_DE.UTF-8");
        QVERIFY2(environment.isAvailable(), "de_DE.UTF-8 is not generated (scripts/install-deps generates it)");
        QCOMPARE(floatPropertyRewritten("1.5"), QByteArray("1.000000")); // the fault this guards against

        NumericLocale::useFileNotation();
        QCOMPARE(floatPropertyRewritten("1.5"), QByteArray("1.500000"));
        QCOMPARE(std::strtod("0.92", nullptr), 0.92);
        QCOMPARE(QByteArray(std::setlocale(LC_TIME, nullptr)), QByteArray("de_DE.UTF-8"));
        QCOMPARE(QByteArray(std::setlocale(LC_MESSAGES, nullptr)), QByteArray("de_DE.UTF-8"));
    }

    // For code that runs where the start-up step did not: the notation holds inside the scope,
    // also nested, and the thread's locale comes back after it.
    void scopeHoldsForTheThreadAndEnds()
    {
        const EnvironmentLocale environment("fr_FR.UTF-8");
        QVERIFY2(environment.isAvailable(), "fr_FR.UTF-8 is not generated (scripts/install-deps generates it)");
        QCOMPARE(std::strtod("0.92", nullptr), 0.0);
        {
            const NumericLocale::FileNotationScope outer;
            {
                const NumericLocale::FileNotationScope inner;
                QCOMPARE(std::strtod("0.92", nullptr), 0.92);
            }
            QCOMPARE(std::strtod("57.6", nullptr), 57.6);
            QCOMPARE(floatPropertyRewritten("1.5"), QByteArray("1.500000"));
        }
        QCOMPARE(std::strtod("0,92", nullptr), 0.92);
    }
};

QTEST_GUILESS_MAIN(NumericLocaleTest)
#include "NumericLocaleTest.moc"
