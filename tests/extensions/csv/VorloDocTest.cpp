/*
 * Checks how a line-based text document reads, splits, encodes, tags and saves files, and how a
 * controller counts open documents. Most tests put raw bytes on disk or set lines in code, let the
 * document load or save, and compare the bytes or lines that result. Tests that build or extend
 * the lines in code switch on setWriteLines() before saving, which joins them with carriage
 * returns; the round-trip test leaves it off and expects the original bytes. All files lie in a
 * temporary folder that is replaced for every test and data row.
 */
#include "extensions/csv/VorloDoc.h"
#include "extensions/csv/AppDocumentController.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class VorloDocTest : public QObject {
    Q_OBJECT

private:
    // Always uses the same name, so a second call within one test replaces the first file. The
    // file is closed as the function returns, which puts the bytes on disk before the caller opens
    // the path.
    QString write(const QByteArray &contents)
    {
        const QString path = m_folder->filePath(u"in.csv"_qs);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return path;
    }
    // Opened without text mode, so line ends reach the comparison untranslated.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private Q_SLOTS:
    void init() { m_folder = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_folder.reset(); }

    void linesAreJoinedByCarriageReturns()
    {
        VorloDoc document;
        document.setLineArray({ u"a"_qs, u"b"_qs, u"c"_qs });
        document.setWriteLines(true);
        const QString path = m_folder->filePath(u"out.csv"_qs);
        QVERIFY(document.writeToURL(path));
        // The separator stands only between lines; none follows the last.
        QCOMPARE(read(path), QByteArray("a\rb\rc"));
    }

    void paragraphEndsSplitLines_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("lines");
        // A final line end closes the last line and opens no empty third one, whereas two carriage
        // returns in a row do enclose an empty line. CR LF counts as a single end.
        QTest::newRow("line feeds, last one ends") << QByteArray("a\nb\n") << QStringList { u"a"_qs, u"b"_qs };
        QTest::newRow("empty line kept") << QByteArray("a\r\rb") << QStringList { u"a"_qs, u""_qs, u"b"_qs };
        QTest::newRow("CR LF") << QByteArray("a\r\nb") << QStringList { u"a"_qs, u"b"_qs };
        // The literal is split because "b" is a hex digit and would otherwise be taken into the
        // escape before it. The three bytes are U+2029 in UTF-8.
        QTest::newRow("paragraph separator") << QByteArray("a\xe2\x80\xa9"
                                                           "b")
                                             << QStringList { u"a"_qs, u"b"_qs };
    }
    void paragraphEndsSplitLines()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, lines);
        VorloDoc document;
        QVERIFY(document.readFromURL(write(contents)));
        QCOMPARE(document.lineArray(), lines);
    }

    // A file is written back in the encoding it was read in; a new one in UTF-8.
    void encodingIsKept()
    {
        VorloDoc latin;
        // The byte FC cannot occur in valid UTF-8, so the document has to fall back to a
        // single-byte reading to get the "ü".
        QVERIFY(latin.readFromURL(write(QByteArray("Z\xfcrich\n"))));
        QCOMPARE(latin.lineArray(), QStringList { u"Zürich"_qs });
        latin.setWriteLines(true);
        latin.appendLine(u"Genève"_qs);
        const QString path = m_folder->filePath(u"latin.csv"_qs);
        QVERIFY(latin.writeToURL(path));
        // The appended "è" is the single byte E8, as in Latin 1. The line feed that ended the file
        // is gone, since the lines are now joined by carriage returns.
        QCOMPARE(read(path), QByteArray("Z\xfcrich\rGen\xe8ve"));

        VorloDoc fresh;
        QCOMPARE(fresh.documentStringEncoding(), VorloDoc::NoStringEncoding);
        fresh.setWriteLines(true);
        fresh.appendLine(u"Genève"_qs);
        const QString utf8 = m_folder->filePath(u"new.csv"_qs);
        QVERIFY(fresh.writeToURL(utf8));
        QCOMPARE(read(utf8), QByteArray("Gen\xc3\xa8ve"));
    }

    // A file read and saved again is the same file, whatever its encoding, mark and line ends.
    void savedFileKeepsItsEncodingMarkAndLineEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = u"Title;Place\r\nCaf\u00e9 \u2713;Z\u00fcrich\r\n"_qs;
        // Bytes are put together by hand so that the result does not depend on the machine's byte
        // order: U+2713 becomes 13 27 in little endian and 27 13 in big endian.
        auto utf16 = [&text](bool littleEndian) {
            QByteArray bytes;
            for (const QChar c : text) {
                const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xff);
                bytes += littleEndian ? QByteArray(1, low) + QByteArray(1, high)
                                      : QByteArray(1, high) + QByteArray(1, low);
            }
            return bytes;
        };
        QTest::newRow("UTF-8") << text.toUtf8();
        QTest::newRow("UTF-8 with mark") << QByteArray("\xef\xbb\xbf") + text.toUtf8();
        QTest::newRow("UTF-16LE with mark") << QByteArray("\xff\xfe") + utf16(true);
        QTest::newRow("UTF-16BE with mark") << QByteArray("\xfe\xff") + utf16(false);
        // Without a mark, only the pattern of the bytes tells the order: "T" is 54 00 here and 00
        // 54 in the next row.
        QTest::newRow("UTF-16LE") << utf16(true);
        QTest::newRow("UTF-16BE") << utf16(false);
        // Latin 1 has no check mark, so this row needs a text of its own.
        QTest::newRow("Latin 1, line feeds") << QByteArray("Title;Place\nCaf\xe9;Z\xfcrich\n");
    }
    void savedFileKeepsItsEncodingMarkAndLineEnds()
    {
        QFETCH(QByteArray, bytes);
        VorloDoc document;
        const QString path = write(bytes);
        QVERIFY(document.readFromURL(path));
        // Shows that the text was really decoded, not just carried through as bytes. The prefix
        // stops before the accented letter and so fits every row; value() gives an empty string if
        // the second line is missing, which fails the comparison without an assertion.
        QCOMPARE(document.lineArray().value(1).left(3), u"Caf"_qs);
        QVERIFY(document.writeToURL(path));
        QCOMPARE(read(path), bytes);
    }

    void textTheEncodingCannotHoldIsAnError()
    {
        VorloDoc document;
        document.setDocumentStringEncoding(1); // ASCII
        document.setWriteLines(true);
        document.appendLine(u"Genève"_qs);
        const QString path = m_folder->filePath(u"ascii.csv"_qs);
        // A refused save must also leave no empty or partial file behind.
        QVERIFY(!document.writeToURL(path));
        QVERIFY(!QFile::exists(path));
    }

    void tagsAreMergedWithTheFiles()
    {
        const QString path = m_folder->filePath(u"tagged.csv"_qs);
        VorloDoc document;
        document.setWriteLines(true);
        document.appendLine(u"x"_qs);
        QVERIFY(document.writeToURL(path));
        // Doubles as a probe: if the tag cannot be read back, the file system does not store it
        // and the rest has nothing to check.
        VorloDoc::mergeTags(path, u"Old"_qs);
        if (VorloDoc::fileTags(path).isEmpty())
            QSKIP("the file system keeps no user attributes");
        // "Work" is given twice and "Old" is already on the file, so saving must yield three tags.
        // They are sorted before the comparison because their order is not part of the check.
        document.setSuggestedTagLine(u"Work,Client A,Work"_qs);
        QVERIFY(document.writeToURL(path));
        QStringList tags = VorloDoc::fileTags(path);
        tags.sort();
        QCOMPARE(tags, (QStringList { u"Client A"_qs, u"Old"_qs, u"Work"_qs }));
    }

    void displayNameDropsTheExtension()
    {
        VorloDoc document;
        document.setDisplayName(u"Vorlo.csv"_qs);
        QCOMPARE(document.displayName(), u"Vorlo"_qs);
        QCOMPARE(document.suggestedFileExtension(), u"csv"_qs);
    }

    void onlyWindowDocumentsAreCounted()
    {
        AppDocumentController controller;
        VorloDoc shown;
        VorloDoc background;
        controller.addDocument(&shown);
        controller.addDocumentNoMenu(&background);
        controller.removeDocumentNoMenu(&background);
        // Adding and removing the background document leaves the count at the one document still
        // shown.
        QCOMPARE(controller.documentCount(), 1);
        controller.removeDocument(&shown);
        QCOMPARE(controller.documentCount(), 0);
        QVERIFY(controller.documents().isEmpty());
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

QTEST_GUILESS_MAIN(VorloDocTest)
#include "VorloDocTest.moc"
