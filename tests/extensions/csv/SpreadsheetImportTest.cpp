// The CSV extension's files as a spreadsheet imports them: LibreOffice (headless) converts each
// file to a workbook, whose cells Python's openpyxl reads back. Skipped where either is missing.

#include "extensions/ExtensionPublishEntry.h"
#include "extensions/csv/ExtensionCSV.h"
#include "model/TimeRecordMO.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/ModelStoreFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Prints the first sheet's cells as [[value, type], ...] rows; type "f" is a formula.
const char CellsScript[] = R"(
import json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[[c.value if c.value is None or isinstance(c.value, str) else str(c.value), c.data_type]
                   for c in row] for row in sheet.iter_rows()]))
)";

} // namespace

// Qt Test calls init() and cleanup() around each data row, so the store and folder are new for
// every encoding, while the tool paths and the office profile last for the whole run. A row writes
// its records through the extension into one file, has importedCells() convert and read it, then
// compares the cells with the titles.
class SpreadsheetImportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A QSKIP here skips every test in the class, so the test itself can rely on both tool paths
    // being set.
    void initTestCase()
    {
        m_office = QStandardPaths::findExecutable(u"soffice"_qs);
        if (m_office.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
        // The interpreter found first on the path may lack openpyxl while the system one has it,
        // so each candidate is tried with a real import. One that cannot be started gives a
        // negative result and is passed over like a failed import.
        for (const QString &candidate : { QStandardPaths::findExecutable(u"python3"_qs), u"/usr/bin/python3"_qs }) {
            if (!candidate.isEmpty() && QProcess::execute(candidate, { u"-c"_qs, u"import openpyxl"_qs }) == 0) {
                m_python = candidate;
                break;
            }
        }
        if (m_python.isEmpty())
            QSKIP("python3-openpyxl is not installed");
        // A profile of its own keeps the conversion apart from the user's LibreOffice settings and
        // from an instance already running.
        m_profile = std::make_unique<QTemporaryDir>();
    }
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_folder = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_store.reset();
        m_folder.reset();
    }

    // Every encoding the editor offers, imported with that character set and blanks trimmed:
    // the cells hold the texts, none of them runs as a formula, and what the encoding holds
    // beyond ASCII reads back as it was.
    void cellsReadBackAsWritten_data()
    {
        // The charset is pasted as text into the import filter's options and must match the
        // encoding the extension writes. The special text has to fit the encoding: Latin 1 has no
        // euro sign, so its row uses an accented letter, and the ASCII row has to stay with plain
        // letters.
        QTest::addColumn<qint64>("encoding");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("special");
        QTest::newRow("UTF-8") << qint64(ExtensionCSV::UTF8StringEncoding) << u"76"_qs << u"\u20ac5.00"_qs;
        QTest::newRow("ISO Latin 1") << qint64(ExtensionCSV::ISOLatin1StringEncoding) << u"12"_qs << u"Caf\u00e9"_qs;
        QTest::newRow("ASCII") << qint64(ExtensionCSV::ASCIIStringEncoding) << u"11"_qs << u"Cafe"_qs;
        QTest::newRow("UTF-16") << qint64(ExtensionCSV::UnicodeStringEncoding) << u"65535"_qs << u"\u20ac5.00"_qs;
        QTest::newRow("UTF-16BE") << qint64(ExtensionCSV::UTF16BigEndianStringEncoding) << u"65535"_qs
                                  << u"\u20ac5.00"_qs;
        QTest::newRow("UTF-16LE") << qint64(ExtensionCSV::UTF16LittleEndianStringEncoding) << u"65535"_qs
                                  << u"\u20ac5.00"_qs;
    }
    void cellsReadBackAsWritten()
    {
        QFETCH(qint64, encoding);
        QFETCH(QString, charset);
        QFETCH(QString, special);
        auto extension = ExtensionCSV::itemFromDictionary(
            QVariantMap { { ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder) },
                { ExtensionCSV::PathDataKey, m_folder->path().toUtf8() } });
        extension->setLifeReporting(true);
        extension->setHeaderLine(true);
        extension->setFileEncoding(encoding);
        extension->setFilePathTokenArray({ u"hours"_qs });
        // The literal ";x" after the title makes a second column. Finding "x" there for each
        // record shows that the title stayed within its own cell.
        extension->setContentTokenArray(
            { TokenDictionary { { TokenKeys::Placeholder, u"title"_qs }, { TokenKeys::Name, u"Title"_qs } },
                u";x"_qs });
        // Blanks, a line feed or a tab stand before most of these because the import trims them: "
        // =2+3" would reach the sheet as "=2+3" and be evaluated.
        const QStringList formulas { u"=2+3"_qs, u" =2+3"_qs, u"\n =2+3"_qs, u" =HYPERLINK(\"http://example.org\")"_qs,
            u" @SUM(1)"_qs, u"\t-1"_qs };
        const QStringList titles = QStringList { special, u"Plain text"_qs } + formulas;
        for (const QString &title : titles) {
            // The list is compared right after the call with no event loop run in between, so the
            // answer has to arrive before writeCounterItem() returns. Comparing the whole list
            // also catches a second answer.
            QList<bool> answers;
            extension->writeCounterItem(record(title), ExtensionPublishEntry {}, Extension::WriteMode::Background,
                [&answers](bool ok) { answers.append(ok); });
            QCOMPARE(answers, QList<bool> { true });
        }

        const QJsonArray rows = importedCells(m_folder->filePath(u"hours.csv"_qs), charset);
        // Eight titles and the header line make nine rows. A failed conversion returns an empty
        // array and stops here, before any row is indexed.
        QCOMPARE(rows.size(), titles.size() + 1);
        QCOMPARE(rows.at(0).toArray().at(0).toArray().at(0).toString(), u"Title"_qs);
        for (qsizetype index = 0; index < titles.size(); ++index) {
            const QJsonArray row = rows.at(index + 1).toArray();
            const QJsonArray cell = row.at(0).toArray();
            const QString value = cell.at(0).toString();
            // The type must be text, so "\t-1" turned into a number fails here too, although the
            // message speaks of a formula.
            QVERIFY2(cell.at(1).toString() == u"s", qPrintable(u"a formula: "_qs + value));
            const QString title = titles.at(index);
            // A formula-like title must come back with a leading apostrophe and its trimmed text
            // at the end: for " =2+3" the cell starts with ' and ends in "=2+3". Blanks between
            // the two are left open.
            if (formulas.contains(title))
                QVERIFY2(value.startsWith(u'\'') && value.endsWith(title.trimmed()), qPrintable(value));
            else
                QCOMPARE(value, title);
            QCOMPARE(row.at(1).toArray().at(0).toString(), u"x"_qs);
        }
    }

private:
    // Records differ only in their title; the start, state and duration are fixed so that nothing
    // else varies between lines.
    TimeRecordMO *record(const QString &title)
    {
        auto *r = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        r->setCStartDate(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        r->setCState(TimeRecordMO::WorkTimeState::Stopped);
        r->setCDuration(1800);
        r->setTitle(title);
        return r;
    }

    // The cells of the file as LibreOffice imports it: separated by ";", quoted by '"', in
    // `charset`, with blanks trimmed and formulas evaluated, as a user would set the dialog.
    QJsonArray importedCells(const QString &path, const QString &charset)
    {
        const QString out = m_folder->filePath(u"out"_qs);
        QProcess office;
        office.setProgram(m_office);
        // The filter options are read by position, so the character set has to stay third, after
        // the codes for ";" and the quote character.
        office.setArguments({ u"-env:UserInstallation="_qs + QUrl::fromLocalFile(m_profile->path()).toString(),
            u"--headless"_qs, u"--norestore"_qs,
            u"--infilter=Text - txt - csv (StarCalc):59,34,"_qs + charset
                + u",1,,0,false,true,false,false,true,-1,true"_qs,
            u"--convert-to"_qs, u"xlsx"_qs, u"--outdir"_qs, out, path });
        office.start();
        // The wait also fails when the program cannot be started or takes longer than three
        // minutes. The empty result then fails the caller's row count, and the warning shows why.
        if (!office.waitForFinished(180000) || office.exitCode() != 0) {
            qWarning() << "soffice:" << office.readAllStandardError();
            return {};
        }
        QProcess python;
        // With -c the script's first argument is the workbook path. The converter keeps the base
        // name, so hours.csv is looked for as hours.xlsx in the output folder.
        python.start(m_python,
            { u"-c"_qs, QString::fromUtf8(CellsScript),
                QDir(out).filePath(QFileInfo(path).completeBaseName() + u".xlsx"_qs) });
        if (!python.waitForFinished(60000) || python.exitCode() != 0) {
            qWarning() << "openpyxl:" << python.readAllStandardError();
            return {};
        }
        // The script's json.dumps escapes everything beyond ASCII, so the locale of the Python
        // process cannot change the texts on the way back.
        return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    }

    QString m_office;
    QString m_python;
    std::unique_ptr<QTemporaryDir> m_profile;
    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<QTemporaryDir> m_folder;
};

QTEST_GUILESS_MAIN(SpreadsheetImportTest)
#include "SpreadsheetImportTest.moc"
