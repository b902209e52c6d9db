/*
 * Writes single records through a CSV extension as live reporting does and checks the file's
 * bytes, the link left on the record and the answer. Each write goes through writeCounterItem()
 * with a publish entry, which carries the queue's side: a pass number, noted progress and
 * callbacks for errors and progress. Failures fall into two kinds that the tests keep apart: those
 * that concern one record or one attempt, after which the extension goes on, and those that set
 * problem() and hold back later writes. Encodings, file names, links, tags and the stored
 * dictionary are covered too.
 */
#include "extensions/csv/ExtensionCSV.h"
#include "extensions/ExtensionPublishEntry.h"
#include "extensions/csv/VorloDoc.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/TimeRecordMO.h"
#include "platform/AtomicFile.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/ModelStoreFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/xattr.h>

namespace {

// No name is given beside the placeholder, yet the header still reads "Title" for token("title").
TokenDictionary token(const QString &placeholder)
{
    return { { TokenKeys::Placeholder, placeholder } };
}

} // namespace

class ExtensionCSVTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_folder = std::make_unique<QTemporaryDir>();
        m_extension = ExtensionCSV::itemFromDictionary(
            QVariantMap { { ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder) },
                { ExtensionCSV::PathDataKey, m_folder->path().toUtf8() } });
        // With live reporting off a write answers true without touching the disk, so the tests
        // below would find no file.
        m_extension->setLifeReporting(true);
        m_extension->setFilePathTokenArray({ u"hours"_qs });
        // Renders "A;x" for a record titled A. The literal ";x" also goes into the header, as
        // "Title;x".
        m_extension->setContentTokenArray({ token(u"title"_qs), u";x"_qs });
    }
    void cleanup()
    {
        // The extension goes before the folder and the store it was set up with.
        m_extension.reset();
        m_folder.reset();
        m_store.reset();
    }

    void linesAreAppendedAndLinked_data()
    {
        QTest::addColumn<bool>("header");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("header") << true << QByteArray("Title;x\rA;x\rB;x")
                                << QStringList { u"LINE:2"_qs, u"LINE:3"_qs };
        QTest::newRow("no header") << false << QByteArray("A;x\rB;x") << QStringList { u"LINE:1"_qs, u"LINE:2"_qs };
    }
    void linesAreAppendedAndLinked()
    {
        QFETCH(bool, header);
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, links);
        m_extension->setHeaderLine(header);
        m_extension->setFlagAsBilled(true);
        TimeRecordMO *first = record(u"A"_qs);
        TimeRecordMO *second = record(u"B"_qs);
        QCOMPARE(write(first), QList<bool> { true });
        // A separate write: it has to find the file of the first one, add a line break and not
        // repeat the header.
        QCOMPARE(write(second), QList<bool> { true });
        QCOMPARE(read(u"hours.csv"_qs), contents);
        QStringList written;
        for (TimeRecordMO *r : { first, second }) {
            QCOMPARE(r->extensionIdentifier().size(), 1);
            // The link carries the extension's own id next to the line number, which tells links
            // of several extensions on one record apart.
            QCOMPARE(r->extensionIdentifier().first()->extensionID(), m_extension->internalUUID());
            written.append(r->extensionIdentifier().first()->identifier());
            // Billing belongs to the engine, after the answer.
            QVERIFY(!r->billed().isValid());
        }
        QCOMPARE(written, links);
        // A line once written stays: a deletion of its work-time leaves the file alone, and the
        // delete question has nothing of this extension's to name.
        m_extension->removeItemWithIdentifier(first->extensionIdentifier().first());
        QCOMPARE(read(u"hours.csv"_qs), contents);
        QVERIFY(m_extension->removesItemsAs().isEmpty());
    }

    void existingFileKeepsItsBytesAndLineEnds_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("link");
        // The file's last line is ended, so the new one is ended in the same way.
        QTest::newRow("line feeds") << QByteArray("one\ntwo\n") << QByteArray("one\ntwo\nA;x\n") << u"LINE:3"_qs;
        // The last line is open: a carriage return is put in before the new line, and nothing
        // after it.
        QTest::newRow("carriage returns") << QByteArray("one\rtwo") << QByteArray("one\rtwo\rA;x") << u"LINE:3"_qs;
        QTest::newRow("quoted line break")
            << QByteArray("\"a\nb\";1\r\n") << QByteArray("\"a\nb\";1\r\nA;x\r\n") << u"LINE:3"_qs;
        QTest::newRow("empty") << QByteArray() << QByteArray("A;x") << u"LINE:1"_qs;
    }
    void existingFileKeepsItsBytesAndLineEnds()
    {
        QFETCH(QByteArray, existing);
        QFETCH(QByteArray, contents);
        QFETCH(QString, link);
        m_extension->setHeaderLine(true);
        QFile file(m_folder->filePath(u"hours.csv"_qs));
        // The file is created for the empty row as well; that tells an empty file from a missing
        // one.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(existing);
        file.close();
        TimeRecordMO *r = record(u"A"_qs);
        QCOMPARE(write(r), QList<bool> { true });
        QCOMPARE(read(u"hours.csv"_qs), contents);
        QCOMPARE(r->extensionIdentifier().first()->identifier(), link);
    }

    void linesAreSafeToOpen_data()
    {
        QTest::addColumn<TokenArray>("content");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("line");
        const TokenArray plain { token(u"title"_qs), u";x"_qs };
        // These five rows each begin with a character that can make a spreadsheet treat the cell
        // as a formula; the apostrophe in front makes it text.
        QTest::newRow("formula") << plain << u"=1+2"_qs << QByteArray("'=1+2;x");
        QTest::newRow("plus") << plain << u"+1"_qs << QByteArray("'+1;x");
        QTest::newRow("minus") << plain << u"-1"_qs << QByteArray("'-1;x");
        QTest::newRow("at") << plain << u"@SUM(A1)"_qs << QByteArray("'@SUM(A1);x");
        QTest::newRow("tab") << plain << u"\tx"_qs << QByteArray("'\tx;x");
        // An import that trims blanks would otherwise run these.
        QTest::newRow("blank before formula") << plain << u" =2+3"_qs << QByteArray("' =2+3;x");
        // Two rules meet: the apostrophe goes before the leading blanks, and because the value
        // holds quotes, the result, apostrophe included, is wrapped and the quotes are doubled.
        QTest::newRow("blanks and tab before link")
            << plain << u" \t =HYPERLINK(\"x\")"_qs << QByteArray("\"' \t =HYPERLINK(\"\"x\"\")\";x");
        // The break is turned into a blank, and the minus behind it still counts as the start of a
        // formula.
        QTest::newRow("line break before minus") << plain << u"\n-1"_qs << QByteArray("' -1;x");
        // The first character after the blank is a letter, so the "=" further on is harmless text
        // and the value stays as it is.
        QTest::newRow("blank before text") << plain << u" a=1"_qs << QByteArray(" a=1;x");
        // CR LF becomes one blank, not two, so a value stays on a single line and line numbers
        // hold.
        QTest::newRow("line breaks") << plain << u"two\r\nlines\nand\rmore"_qs << QByteArray("two lines and more;x");
        QTest::newRow("separator") << plain << u"a;b"_qs << QByteArray("\"a;b\";x");
        QTest::newRow("quote") << plain << u"say \"hi\""_qs << QByteArray("\"say \"\"hi\"\"\";x");
        // The template brings its own quotes, so the value is not wrapped a second time; its inner
        // quote is still doubled.
        QTest::newRow("quoted by template")
            << TokenArray { u"\""_qs, token(u"title"_qs), u"\";x"_qs } << u"a\"b;c"_qs << QByteArray("\"a\"\"b;c\";x");
        // The literal after the token begins with a comma, so the comma is the separator here, and
        // a value holding one is wrapped.
        QTest::newRow("comma template") << TokenArray { token(u"title"_qs), u",x"_qs } << u"a;b,c"_qs
                                        << QByteArray("\"a;b,c\",x");
        // The 1800 seconds of the record are written as 0:30, without quotes or apostrophe.
        QTest::newRow("formatted value") << TokenArray { token(u"title"_qs), u";"_qs, token(u"duration"_qs) }
                                         << u"-A"_qs << QByteArray("'-A;0:30");
    }
    void linesAreSafeToOpen()
    {
        QFETCH(TokenArray, content);
        QFETCH(QString, title);
        QFETCH(QByteArray, line);
        m_extension->setContentTokenArray(content);
        QCOMPARE(write(record(title)), QList<bool> { true });
        // init() asks for no header, so the file holds this one line and nothing else.
        QCOMPARE(read(u"hours.csv"_qs), line);
    }

    void encodingIsKept_data()
    {
        QTest::addColumn<qint64>("encoding");
        QTest::addColumn<QString>("refused");
        // Each title has a character its encoding lacks: the accented e is not in ASCII, the euro
        // sign not in Latin-1.
        QTest::newRow("ASCII") << qint64(ExtensionCSV::ASCIIStringEncoding) << u"caf\u00e9"_qs;
        QTest::newRow("Latin-1") << qint64(ExtensionCSV::ISOLatin1StringEncoding) << u"5 \u20ac"_qs;
    }
    void encodingIsKept()
    {
        QFETCH(qint64, encoding);
        QFETCH(QString, refused);
        m_extension->setFileEncoding(encoding);
        TimeRecordMO *bad = record(refused);
        ExtensionPublishEntry entry;
        QString entryError;
        // Collects the error of this one entry, apart from the text the extension itself keeps in
        // problemText().
        entry.reportError = [&entryError](const QString &error) { entryError = error; };
        QCOMPARE(write(bad, entry), QList<bool> { false });
        QVERIFY2(!m_extension->problem(), "one work-time's character does not stop the extension");
        QCOMPARE(entryError, u"The line cannot be written in the file's encoding."_qs);
        QCOMPARE(m_extension->problemText(), entryError);
        // The line is encoded before the file is made, so a refusal leaves no empty file behind.
        QVERIFY(!QFile::exists(m_folder->filePath(u"hours.csv"_qs)));
        QVERIFY(bad->extensionIdentifier().isEmpty());
        // The next record goes through without any reset in between.
        QCOMPARE(write(record(u"plain"_qs)), QList<bool> { true });
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("plain;x"));
    }

    // What the extension writes in any encoding the editor offers opens as a document, is saved
    // back unchanged, and takes further lines in the same encoding. A new UTF-16 file starts
    // with its byte-order mark, by which spreadsheets tell it.
    void everyOfferedEncodingOpensAgain_data()
    {
        QTest::addColumn<qint64>("encoding");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("UTF-8") << qint64(ExtensionCSV::UTF8StringEncoding) << u"Caf\u00e9 \u2713"_qs
                               << QByteArray("Ti");
        QTest::newRow("Latin 1") << qint64(ExtensionCSV::ISOLatin1StringEncoding) << u"Caf\u00e9"_qs
                                 << QByteArray("Ti");
        QTest::newRow("ASCII") << qint64(ExtensionCSV::ASCIIStringEncoding) << u"Cafe"_qs << QByteArray("Ti");
        // Plain UTF-16 is written big-endian: the mark FE FF, then 00 54 for "T". The length is
        // passed because the literal holds a zero byte, at which QByteArray would otherwise stop.
        QTest::newRow("UTF-16") << qint64(ExtensionCSV::UnicodeStringEncoding) << u"Caf\u00e9 \u2713"_qs
                                << QByteArray("\xfe\xff\0T", 4);
        QTest::newRow("UTF-16BE") << qint64(ExtensionCSV::UTF16BigEndianStringEncoding) << u"Caf\u00e9 \u2713"_qs
                                  << QByteArray("\xfe\xff\0T", 4);
        // Little-endian turns both pairs round: FF FE, then 54 00.
        QTest::newRow("UTF-16LE") << qint64(ExtensionCSV::UTF16LittleEndianStringEncoding) << u"Caf\u00e9 \u2713"_qs
                                  << QByteArray("\xff\xfeT\0", 4);
    }
    void everyOfferedEncodingOpensAgain()
    {
        QFETCH(qint64, encoding);
        QFETCH(QString, title);
        m_extension->setFileEncoding(encoding);
        m_extension->setHeaderLine(true);
        QCOMPARE(write(record(title)), QList<bool> { true });
        const QString path = m_folder->filePath(u"hours.csv"_qs);
        const QByteArray written = read(u"hours.csv"_qs);
        QFETCH(QByteArray, start);
        // On failure the first eight bytes are printed as hex, since a mark or a zero byte would
        // not show as text.
        QVERIFY2(written.startsWith(start), written.left(8).toHex().constData());

        VorloDoc document;
        const Result<void> opened = document.readFromURL(path);
        // A failed Result converts to false and carries an error; error() is read in that case
        // alone.
        QVERIFY2(opened, opened ? "" : qPrintable(opened.error().description));
        QCOMPARE(document.lineArray(), (QStringList { u"Title;x"_qs, title + u";x"_qs }));
        // Saving the opened document has to give the same bytes, so the encoding and the mark
        // survive the round trip.
        QVERIFY(document.writeToURL(path));
        QCOMPARE(read(u"hours.csv"_qs), written);

        // The setting now differs from the file in all rows but the first. The file's own encoding
        // must win: UTF-8 bytes added to UTF-16 text would make the whole unreadable.
        m_extension->setFileEncoding(ExtensionCSV::UTF8StringEncoding);
        QCOMPARE(write(record(u"Next"_qs)), QList<bool> { true });
        VorloDoc again;
        QVERIFY(again.readFromURL(path));
        QCOMPARE(again.lineArray(), (QStringList { u"Title;x"_qs, title + u";x"_qs, u"Next;x"_qs }));
        // The earlier bytes are still there in front, so the line was added and the file not
        // converted.
        QVERIFY(read(u"hours.csv"_qs).startsWith(written));
    }

    void fileNames_data()
    {
        QTest::addColumn<TokenArray>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("written"); // empty: refused
        QTest::newRow("csv added") << TokenArray { u"report"_qs } << u"A"_qs << u"report.csv"_qs;
        QTest::newRow("extension kept") << TokenArray { u"report.txt"_qs } << u"A"_qs << u"report.txt"_qs;
        // A dot with nothing behind it is no extension: it is replaced and not doubled to
        // "report..csv".
        QTest::newRow("empty extension") << TokenArray { u"report."_qs } << u"A"_qs << u"report.csv"_qs;
        // The leading dot belongs to the name and does not start an extension, so ".csv" is still
        // added.
        QTest::newRow("dot-file") << TokenArray { u".hours"_qs } << u"A"_qs << u".hours.csv"_qs;
        // Slashes in the literal text are folders, made when missing. Compare the rows below,
        // where a slash that comes out of a record's title is refused.
        QTest::newRow("folders made") << TokenArray { u"2016/May/hours"_qs } << u"A"_qs << u"2016/May/hours.csv"_qs;
        QTest::newRow("token names file") << TokenArray { u"w-"_qs, token(u"title"_qs) } << u"A"_qs << u"w-A.csv"_qs;
        // U+202E and U+2066 change the reading direction and U+200B has no width. They are
        // dropped, so the name reads the way it is stored.
        QTest::newRow("format characters")
            << TokenArray { u"w-"_qs, token(u"title"_qs) } << u"A\u202Egpj\u2066\u200B"_qs << u"w-Agpj.csv"_qs;
        QTest::newRow("slash from token") << TokenArray { token(u"title"_qs) } << u"Client A/B"_qs << QString();
        QTest::newRow("climbing token") << TokenArray { token(u"title"_qs) } << u"../../etc/x"_qs << QString();
        // Climbing is refused in the extension's own literal text as well, not just in a record's
        // value.
        QTest::newRow("parent literal") << TokenArray { u"../out"_qs } << u"A"_qs << QString();
        // Longer than the 255 bytes that common Linux file systems allow for one name.
        QTest::newRow("too long") << TokenArray { token(u"title"_qs) } << QString(300, u'n') << QString();
        QTest::newRow("empty") << TokenArray {} << u"A"_qs << QString();
    }
    void fileNames()
    {
        QFETCH(TokenArray, path);
        QFETCH(QString, title);
        QFETCH(QString, written);
        m_extension->setFilePathTokenArray(path);
        ExtensionPublishEntry entry;
        QString entryError;
        entry.reportError = [&entryError](const QString &error) { entryError = error; };
        const QList<bool> answers = write(record(title), entry);
        // The expected answer follows from the row: false where no written name is given.
        QCOMPARE(answers, QList<bool> { !written.isEmpty() });
        if (written.isEmpty()) {
            // The name of this one work-time is refused; the extension goes on with others.
            QVERIFY(!m_extension->problem());
            QVERIFY2(entryError.startsWith(u"File path is not valide"_qs), qPrintable(entryError));
            QCOMPARE(m_extension->problemText(), entryError);
            // Nothing is left in the folder, not even a subfolder made on the way to a refused
            // name.
            QVERIFY(QDir(m_folder->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
            m_extension->setFilePathTokenArray({ u"hours"_qs });
            QCOMPARE(write(record(u"next"_qs)), QList<bool> { true });
        } else {
            QVERIFY(entryError.isEmpty());
            QVERIFY(QFile::exists(m_folder->filePath(written)));
        }
    }

    void fullDiskIsWrittenAgainOnceSpaceReturns()
    {
        m_extension->setContentTokenArray({ token(u"title"_qs) });
        QCOMPARE(write(record(u"first"_qs)), QList<bool> { true });
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // The old text, a break and 4096 letters need 4102 bytes, well over the 1024 allowed. The
        // limit stands in for a full disk.
        small.rlim_cur = 1024;
        // Has to come before the limit is set: the signal sent for an oversized write would
        // otherwise end the test program.
        AtomicFile::reportFileSizeLimitAsError();
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        TimeRecordMO *large = record(QString(4096, u'x'));
        const QList<bool> full = write(large);
        // Put back before the first check, because a failing one returns at once and would leave
        // the limit on the tests that follow.
        setrlimit(RLIMIT_FSIZE, &old);
        QCOMPARE(full, QList<bool> { false });
        QVERIFY2(!m_extension->problem(), "a full disk holds no later write back");
        // The old text is whole and no part of the long line was added: the failed write left the
        // file as it was.
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("first"));
        // Neither write sets a pass, so the second is tried at once.
        QCOMPARE(write(large), QList<bool> { true });
        QCOMPARE(read(u"hours.csv"_qs), "first\r" + QByteArray(4096, 'x'));
    }

    // Progress the queue cannot note would let a crash write the line twice: none is written,
    // and the extension stops with the cause.
    void unnotedProgressWritesNothing()
    {
        ExtensionPublishEntry entry;
        // Called before the file is written; its error has to stop the write. If the line were
        // written first, a crash could leave it in the file with no note of it.
        entry.recordProgress = [](const QVariantMap &) -> Result<void> {
            return Error::make(ErrorDomain::File, 0, u"not saved"_qs, u"No space left on device"_qs);
        };
        QCOMPARE(write(record(u"A"_qs), entry), QList<bool> { false });
        QVERIFY(!QFile::exists(m_folder->filePath(u"hours.csv"_qs)));
        // Unlike a full disk or a refused name, this failure holds back later writes too.
        QVERIFY(m_extension->problem());
        QVERIFY2(m_extension->problemText().contains(u"No space left on device"_qs),
            qPrintable(m_extension->problemText()));
    }

    // A folder that cannot take the file says why, and the rest of the queue's pass waits for the
    // next one without touching the disk; the next pass tries again.
    void unusableFolderHoldsBackTheRestOfThePass()
    {
        // Builds an entry as the queue would for a given pass. The error text goes to the caller's
        // string, so that string has to outlive the write.
        auto queued = [](quint64 pass, QString *error) {
            ExtensionPublishEntry entry;
            entry.pass = pass;
            entry.reportError = [error](const QString &text) { *error = text; };
            return entry;
        };
        TimeRecordMO *a = record(u"A"_qs);
        TimeRecordMO *b = record(u"B"_qs);
        TimeRecordMO *c = record(u"C"_qs);
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // "A;x" has three bytes and the limit is two, so even the shortest line here cannot be
        // written.
        small.rlim_cur = 2;
        AtomicFile::reportFileSizeLimitAsError();
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString first, second, next;
        // The pass number ties the three writes together: 7 is tried and fails, the second 7 is
        // answered false without a try, and 8 is tried again.
        QList<bool> answers = write(a, queued(7, &first));
        answers += write(b, queued(7, &second));
        answers += write(c, queued(8, &next));
        setrlimit(RLIMIT_FSIZE, &old);
        QCOMPARE(answers, (QList<bool> { false, false, false }));
        QVERIFY2(first.contains(u"size"_qs), qPrintable(first));
        // An empty text shows that no second attempt was made, since an attempt would have
        // reported the same cause.
        QVERIFY2(second.isEmpty(), "the rest of the pass is not tried");
        QCOMPARE(next, first);
        QVERIFY(!m_extension->problem());
        // With the limit lifted and a new pass number the record is written.
        QCOMPARE(write(b, queued(9, &second)), QList<bool> { true });
        // One line alone: a and c were answered false and left nothing behind.
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("B;x"));
    }

    // A file kept elsewhere behind a link is left alone, with a text that says how to mend it.
    void aLinkIsNotWrittenThrough()
    {
        // A second folder holds the real file; in the extension's folder there is just a symbolic
        // link to it.
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(u"hours.csv"_qs);
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept");
        file.close();
        QVERIFY(QFile::link(target, m_folder->filePath(u"hours.csv"_qs)));
        ExtensionPublishEntry entry;
        QString entryError;
        entry.reportError = [&entryError](const QString &error) { entryError = error; };
        QCOMPARE(write(record(u"A"_qs), entry), QList<bool> { false });
        QVERIFY2(entryError.contains(u"is a link"_qs) && entryError.contains(u"does not write through links"_qs),
            qPrintable(entryError));
        // Replacing the file under its name would have turned the link into an ordinary file, so
        // both the link and its target are checked.
        QVERIFY(QFileInfo(m_folder->filePath(u"hours.csv"_qs)).isSymLink());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("kept"));
    }

    void fileTagsAreMergedAndKept()
    {
        const QString path = m_folder->filePath(u"hours.csv"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("one");
        file.close();
        // A tag list longer than a page, as another program may leave it.
        QStringList old;
        // The numbers are padded to four digits, so a tag has 8 characters. 600 of them with 599
        // commas make 5399 bytes, more than a page of 4096.
        for (int i = 0; i < 600; ++i)
            old.append(u"tag-%1"_qs.arg(i, 4, 10, QChar(u'0')));
        const QByteArray oldValue = old.join(u',').toUtf8();
        QVERIFY(oldValue.size() > 4096);
        // Extended attributes depend on the file system, so the test is skipped where they cannot
        // be set.
        if (::setxattr(QFile::encodeName(path).constData(), ExtensionCSV::TagsAttribute, oldValue.constData(),
                size_t(oldValue.size()), 0)
            != 0)
            QSKIP("the test folder's file system keeps no user attributes");
        // Gives "Work,Client A,Work". The repeated tag may appear once in the result.
        m_extension->setFileTagsTokenArray({ u"Work,"_qs, token(u"title"_qs), u",Work"_qs });
        QCOMPARE(write(record(u"Client A"_qs)), QList<bool> { true });
        // The existing text has no line end at all, so a carriage return is used.
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("one\rClient A;x"));
        // Linux allows at most 64 KiB for one attribute value, so this buffer holds whatever is
        // there.
        QByteArray value(64 * 1024, Qt::Uninitialized);
        const ssize_t size = ::getxattr(
            QFile::encodeName(path).constData(), ExtensionCSV::TagsAttribute, value.data(), size_t(value.size()));
        QVERIFY(size > 0);
        const QStringList tags = QString::fromUtf8(value.left(size)).split(u',');
        // The old tags stay in front in their order, and the new ones follow.
        QCOMPARE(tags, old + QStringList({ u"Work"_qs, u"Client A"_qs }));
    }

    void writtenLineIsRecognisedAfterACrash_data()
    {
        QTest::addColumn<bool>("linkStored");
        QTest::newRow("link lost") << false;
        QTest::newRow("link stored") << true;
    }
    void writtenLineIsRecognisedAfterACrash()
    {
        QFETCH(bool, linkStored);
        m_extension->setHeaderLine(true);
        TimeRecordMO *r = record(u"A"_qs);
        ExtensionPublishEntry entry;
        // Plays the queue's part: the noted progress goes back into the same entry, which write()
        // takes by reference, so the next write with it sees the note.
        entry.recordProgress = [&entry](const QVariantMap &progress) -> Result<void> {
            entry.progress = progress;
            return {};
        };
        QCOMPARE(write(r, entry), QList<bool> { true });
        QCOMPARE(entry.progress.value(ExtensionCSV::ProgressLineKey).toInt(), 2);
        const QByteArray contents = read(u"hours.csv"_qs);
        QCOMPARE(contents, QByteArray("Title;x\rA;x"));
        // Deleting the link imitates a crash after the file was written and before the store was
        // saved.
        if (!linkStored)
            m_store->context()->deleteObject(r->extensionIdentifier().first());
        QCOMPARE(r->extensionIdentifier().size(), linkStored ? 1 : 0);

        // The same report again, as the queue tries it after the restart.
        QCOMPARE(write(r, entry), QList<bool> { true });
        QCOMPARE(read(u"hours.csv"_qs), contents);
        QCOMPARE(r->extensionIdentifier().size(), 1);
        QCOMPARE(r->extensionIdentifier().first()->identifier(), u"LINE:2"_qs);

        // Noted, but the program ended before the file was written: it is written now.
        ExtensionPublishEntry unwritten = entry;
        unwritten.progress.insert(ExtensionCSV::ProgressLineKey, 3);
        TimeRecordMO *second = record(u"B"_qs);
        QCOMPARE(write(second, unwritten), QList<bool> { true });
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("Title;x\rA;x\rB;x"));
        QCOMPARE(second->extensionIdentifier().first()->identifier(), u"LINE:3"_qs);
    }

    void failuresAnswerOnceAndHoldTheProblem()
    {
        // Choosing the mode already in use drops the folder, as the next line checks.
        m_extension->setFileMode(ExtensionCSV::LocalFolder, nullptr); // same mode again: no location
        QCOMPARE(m_extension->fileMode(), int(ExtensionCSV::NoLocation));
        TimeRecordMO *r = record(u"A"_qs);
        QCOMPARE(write(r), QList<bool> { false });
        QCOMPARE(m_extension->problemText(), u"No file location selected"_qs);
        QCOMPARE(m_extension->statusIcon(), u"extensionProblem"_qs);
        // Held back while the problem stands, even once a folder is set again.
        m_extension->handleFolderPanelResult(QString());
        QCOMPARE(m_extension->problemText(), u"Please define the main path to store your files"_qs);
        QCOMPARE(write(r), QList<bool> { false });
        QVERIFY(r->extensionIdentifier().isEmpty());
        // Not live: answered without writing.
        m_extension->setLifeReporting(false);
        // True says merely that nothing was to be done; it is no sign that a line exists.
        QCOMPARE(write(r), QList<bool> { true });
    }

    void dictionaryRoundTrip()
    {
        m_extension->setHeaderLine(true);
        m_extension->setExtensionTitle(u"Invoices 2016"_qs);
        const QVariantMap stored = m_extension->convertToDictionary();
        // The class name is stored with the settings, so the general itemFromDictionary() can pick
        // the right type.
        QCOMPARE(stored.value(Extension::ExtensionClassKey).toString(), ExtensionCSV::ClassName);
        QCOMPARE(stored.value(u"internalUUID"_qs).toString(), m_extension->internalUUID());

        // Kinds have to be registered before the base class can build one from a dictionary.
        Extension::registerStandardKinds();
        std::unique_ptr<Extension> back = Extension::itemFromDictionary(stored);
        auto *csv = qobject_cast<ExtensionCSV *>(back.get());
        QVERIFY(csv);
        // Comparing whole dictionaries covers each stored setting, the id included.
        QCOMPARE(csv->convertToDictionary(), stored);
        QCOMPARE(csv->localFolderPath(), m_folder->path());

        // The list holds the titles in use. The number at the end, 2016, is dropped before "(copy)
        // 1" is added, and the copy gets an id of its own, so links to the original do not point
        // to it.
        std::unique_ptr<Extension> copy = back->duplicate({ u"Invoices 2016"_qs });
        QVERIFY(copy->internalUUID() != back->internalUUID());
        QCOMPARE(copy->extensionTitle(), u"Invoices (copy) 1"_qs);

        QVariantMap cloud = stored;
        // A stored mode of 2 is read as no location, and without a stored title the default one is
        // used.
        cloud.insert(ExtensionCSV::FileModeKey, 2);
        cloud.remove(Extension::ExtensionTitleKey);
        // Destroys the earlier object, so the pointer csv must not be used from here on.
        back = Extension::itemFromDictionary(cloud);
        QCOMPARE(qobject_cast<ExtensionCSV *>(back.get())->fileMode(), int(ExtensionCSV::NoLocation));
        QCOMPARE(back->extensionTitle(), u"CSV Extension"_qs);

        // An empty name, the base class and a foreign class all give a null pointer, not an object
        // of the wrong type.
        for (const QString &kind : { QString(), u"Extension"_qs, u"QObject"_qs })
            QVERIFY(!Extension::itemFromDictionary({ { Extension::ExtensionClassKey, kind } }));

        std::unique_ptr<Extension> fresh = Extension::defaultExtension();
        auto *made = qobject_cast<ExtensionCSV *>(fresh.get());
        QVERIFY(made);
        QVERIFY(!made->contentTokenArray().isEmpty());
        QCOMPARE(made->fileMode(), int(ExtensionCSV::NoLocation));
        // Kinds and the factory are kept for the whole process, so the test takes its own
        // registration back.
        Extension::unregisterKind(ExtensionCSV::ClassName);
        Extension::setDefaultExtensionFactory(nullptr);
    }

private:
    // Stopped and half an hour long. No note is set, as the file name here comes from literal text
    // or the title.
    TimeRecordMO *record(const QString &title)
    {
        auto *r = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        r->setCStartDate(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        r->setCState(TimeRecordMO::WorkTimeState::Stopped);
        r->setCDuration(1800);
        r->setTitle(title);
        return r;
    }
    // The answers go into a local list, so the extension has to answer before the call returns. A
    // list of one shows that it answered once.
    QList<bool> write(TimeRecordMO *r, const ExtensionPublishEntry &entry = {})
    {
        QList<bool> answers;
        m_extension->writeCounterItem(
            r, entry, Extension::WriteMode::Background, [&answers](bool ok) { answers.append(ok); });
        return answers;
    }
    // A missing file gives an empty array, the same as an empty one, so tests for absence ask
    // QFile::exists() or list the folder.
    QByteArray read(const QString &name) const
    {
        QFile file(m_folder->filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ExtensionCSV> m_extension;
};

// Makes a QCoreApplication without a display, so a test in this class must not create widgets.
QTEST_GUILESS_MAIN(ExtensionCSVTest)
#include "ExtensionCSVTest.moc"
