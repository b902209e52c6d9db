/*
 * Takes values through XML and binary property lists and back, and checks that malformed or
 * unsuitable input gives a failed Result. The functions ending in _data supply rows, and the test
 * of the same name runs once for each row. Binary lists that toBinary() would not produce, such as
 * very deep or circular ones, are put together byte by byte in nestedBinaryList(). The locale
 * tests run the same conversions while another locale is in force.
 */
#include "platform/PropertyList.h"

#include "support/EnvironmentLocale.h"

#include <QTest>
#include <QTimeZone>

namespace {

// A binary list of `depth` arrays, each holding the next; `loop` makes the innermost hold the
// outermost instead of being empty.
QByteArray nestedBinaryList(int depth, bool loop = false)
{
    // The layout is an 8-byte header, the arrays, a table of their offsets and a 32-byte trailer.
    // With a depth of 3 the arrays start at 8, 13 and 18, the table at 19, and the whole list is
    // 63 bytes long.
    QByteArray data("bplist00");
    // Numbers in a binary list have their highest byte first: put(1, 4) appends 00 00 00 01.
    auto put = [&data](quint64 value, int width) {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            data.append(char((value >> shift) & 0xFF));
    };
    QList<quint64> offsets;
    for (int i = 0; i < depth; ++i) {
        offsets.append(quint64(data.size()));
        const bool last = i == depth - 1;
        if (last && !loop) {
            data.append(char(0xA0));
        } else {
            // The low half of the marker byte is the number of elements, so one 4-byte reference
            // must follow. References are indexes into the offset table, not byte positions; 0
            // leads back to the outermost array.
            data.append(char(0xA1));
            put(last ? 0 : quint64(i + 1), 4);
        }
    }
    const quint64 table = quint64(data.size());
    for (const quint64 offset : offsets)
        put(offset, 4);
    // The trailer is found by its distance from the end, so its fields must add up to exactly 32
    // bytes: 6 unused, the two sizes, then the number of objects, the index of the outermost one
    // and the position of the table.
    data.append(QByteArray(6, '\0'));
    data.append(char(4)); // offset size
    data.append(char(4)); // reference size
    put(quint64(depth), 8);
    put(0, 8);
    put(table, 8);
    return data;
}

} // namespace

class PropertyListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripsEveryType_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("string") << QVariant(u"Grüße <&> \"x\""_qs);
        QTest::newRow("empty string") << QVariant(QString(u""_qs));
        QTest::newRow("integer") << QVariant(qint64(42));
        QTest::newRow("negative integer") << QVariant(qint64(-7));
        QTest::newRow("large integer") << QVariant(qint64(1) << 40);
        QTest::newRow("real") << QVariant(0.72);
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("date") << QVariant(QDateTime(QDate(2026, 3, 29), QTime(1, 30, 15), QTimeZone::utc()));
        // Binary lists count seconds from the start of 2001, so this date is stored as a negative
        // number, -31622401.
        QTest::newRow("date before 2001")
            << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), QTimeZone::utc()));
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end.
        QTest::newRow("data") << QVariant(QByteArray("\x00\x01\xff", 3));
        QTest::newRow("nested") << QVariant(
            QVariantMap { { u"list"_qs, QVariantList { qint64(1), u"two"_qs, QVariantMap { { u"k"_qs, false } } } },
                { u"empty"_qs, QVariantMap() } });
    }

    void roundTripsEveryType()
    {
        QFETCH(QVariant, value);
        // The value sits in a dictionary, as in a settings file, and goes through both formats.
        // fromData() is not told which one it gets and has to find out from the bytes.
        const QVariantMap root { { u"value"_qs, value } };
        auto xml = PropertyList::toXml(root);
        QVERIFY(xml);
        auto back = PropertyList::fromData(xml.value());
        QVERIFY(back);
        QCOMPARE(back.value().toMap().value(u"value"_qs), value);

        auto binary = PropertyList::toBinary(root);
        QVERIFY(binary);
        auto fromBinary = PropertyList::fromData(binary.value());
        QVERIFY(fromBinary);
        QCOMPARE(fromBinary.value().toMap().value(u"value"_qs), value);
    }

    void readsHandWrittenXml()
    {
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<plist version=\"1.0\"><dict>\n"
                               "<key>detectIdle</key><true/>\n"
                               "<key>detectIdleTime</key><integer>15</integer>\n"
                               "<key>Rate</key><real>0.5</real>\n"
                               "<key>LastValidation</key><date>2001-01-01T00:00:10Z</date>\n"
                               "</dict></plist>";
        auto parsed = PropertyList::fromData(xml);
        QVERIFY(parsed);
        const QVariantMap map = parsed.value().toMap();
        QCOMPARE(map.value(u"detectIdle"_qs), QVariant(true));
        QCOMPARE(map.value(u"detectIdleTime"_qs).toLongLong(), 15);
        QCOMPARE(map.value(u"Rate"_qs).toDouble(), 0.5);
        QCOMPARE(map.value(u"LastValidation"_qs).toDateTime(),
            QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10), QTimeZone::utc()));
    }

    // Settings, extension files and the queue are read and written in whatever locale the user
    // runs; libplist parses reals with strtod, which follows LC_NUMERIC.
    void realsReadTheSameInEveryLocale_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("value");
        for (const char *locale : { "de_DE.UTF-8", "fr_FR.UTF-8", "ar_EG.UTF-8" }) {
            for (const char *text : { "0.92", "57.6", "1e-6", "1e8" })
                QTest::addRow("%s %s", locale, text)
                    << QByteArray(locale) << QByteArray(text) << QByteArray(text).toDouble();
        }
    }

    void realsReadTheSameInEveryLocale()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QByteArray, text);
        QFETCH(double, value);
        // Has to be in force before the first conversion and stay so to the end of the function,
        // so that reading and writing both happen under it.
        const EnvironmentLocale environment(locale);
        QVERIFY2(environment.isAvailable(), "the locale is not generated (scripts/install-deps generates it)");

        const Result<QVariant> handWritten = PropertyList::fromData(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Rate</key><real>" + text
            + "</real></dict></plist>");
        QVERIFY(handWritten);
        QCOMPARE(handWritten.value().toMap().value(u"Rate"_qs).toDouble(), value);

        const QVariantMap root { { u"Rate"_qs, value } };
        const Result<QByteArray> xml = PropertyList::toXml(root);
        QVERIFY(xml);
        // A number written with a decimal comma could still read back correctly under the same
        // locale, so the round trip alone would not show it. Nothing else in this small list calls
        // for a comma.
        QVERIFY2(!xml.value().contains(','), xml.value().constData());
        const Result<QVariant> fromXml = PropertyList::fromData(xml.value());
        QVERIFY(fromXml);
        QCOMPARE(fromXml.value().toMap().value(u"Rate"_qs).toDouble(), value);

        const Result<QByteArray> binary = PropertyList::toBinary(root);
        QVERIFY(binary);
        const Result<QVariant> fromBinary = PropertyList::fromData(binary.value());
        QVERIFY(fromBinary);
        QCOMPARE(fromBinary.value().toMap().value(u"Rate"_qs).toDouble(), value);
    }

    void rejectsBadInput_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("not a plist at all");
        QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>");
        QTest::newRow("binary header only") << QByteArray("bplist00");
        // libplist parses a level per call: this deep a list would overflow the stack.
        QTest::newRow("binary nested 300,000 levels") << nestedBinaryList(300000);
        // Refused at 300 levels, while readsNestedBinaryLists() needs 100 to be accepted: a
        // changed depth limit has to stay between the two.
        QTest::newRow("binary nested 300 levels") << nestedBinaryList(300);
        // The third array refers to the first again, so a reader that just follows references
        // would never come to an end.
        QTest::newRow("binary list within itself") << nestedBinaryList(3, true);
        QByteArray pastTheEnd = nestedBinaryList(3);
        // The last byte is the low byte of the table's position: 19 becomes 127, which is past the
        // end of the 63-byte list.
        pastTheEnd[pastTheEnd.size() - 1] = char(0x7F);
        QTest::newRow("binary tables past the end") << pastTheEnd;
    }

    void readsNestedBinaryLists()
    {
        const Result<QVariant> read = PropertyList::fromData(nestedBinaryList(100));
        QVERIFY(read);
        QVariant level = read.value();
        // The outermost array counts as level 1 and the empty innermost one ends the loop, so
        // three nested arrays would give 3.
        int depth = 1;
        while (!level.toList().isEmpty()) {
            level = level.toList().first();
            ++depth;
        }
        QCOMPARE(depth, 100);
        // The checks on the structure must also let through what toBinary() writes itself, with
        // objects that are not arrays.
        QVERIFY(
            PropertyList::fromData(PropertyList::toBinary(QVariantMap { { u"a"_qs, QVariantList { 1, 2 } } }).value()));
    }

    void rejectsBadInput()
    {
        QFETCH(QByteArray, data);
        QVERIFY(!PropertyList::fromData(data));
    }

    void refusesValuesItCannotHold()
    {
        // A point has no counterpart among the property list types and NaN is no usable number;
        // both must fail instead of being written as something else.
        QVERIFY(!PropertyList::toXml(QVariant(QPointF(1, 2))));
        QVERIFY(!PropertyList::toXml(QVariant(qQNaN())));
    }
};

QTEST_GUILESS_MAIN(PropertyListTest)
#include "PropertyListTest.moc"
