/*
 * Checks how an address map is turned into a full title, a name and a short address, one data row
 * for each mix of parts. The full title is the name followed by the short address, and parts that
 * are absent drop out together with their comma.
 */
#include "services/PlacemarkAddress.h"

#include <QTest>

class PlacemarkAddressTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placemarkTitles_data()
    {
        QTest::addColumn<QVariantMap>("address");
        QTest::addColumn<QString>("fullTitle");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shortAddress");
        // The locality wins over the city: Altona appears and Hamburg does not. The next row has
        // no locality, so Hamburg takes that place.
        QTest::newRow("all parts") << QVariantMap { { u"Name"_qs, u"Office"_qs }, { u"Locality"_qs, u"Altona"_qs },
            { u"City"_qs, u"Hamburg"_qs }, { u"Country"_qs, u"Germany"_qs } }
                                   << u"Office, Altona, Germany"_qs << u"Office"_qs << u"Altona, Germany"_qs;
        QTest::newRow("city and country")
            << QVariantMap { { u"City"_qs, u"Hamburg"_qs }, { u"Country"_qs, u"Germany"_qs } } << u"Hamburg, Germany"_qs
            << QString() << u"Hamburg, Germany"_qs;
        // A locality of one space counts as empty, just as the empty name does.
        QTest::newRow("empty parts skipped")
            << QVariantMap { { u"Name"_qs, u""_qs }, { u"Locality"_qs, u" "_qs }, { u"Country"_qs, u"Germany"_qs } }
            << u"Germany"_qs << QString() << u"Germany"_qs;
        QTest::newRow("nothing") << QVariantMap {} << QString() << QString() << QString();
    }
    void placemarkTitles()
    {
        QFETCH(QVariantMap, address);
        const PlacemarkAddress placemark(address);
        QTEST(placemark.fullTitle(), "fullTitle");
        QTEST(placemark.name(), "name");
        QTEST(placemark.shortAddress(), "shortAddress");
    }
};

QTEST_GUILESS_MAIN(PlacemarkAddressTest)
#include "PlacemarkAddressTest.moc"
