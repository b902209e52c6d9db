/*
 * Exports report rows through a CSV extension and checks what arrives, either in files of a
 * temporary folder or, when the extension has no file location, in a document window. Records come
 * from a fixture store, are wrapped in result rows and go to writeCounterItems() or
 * newDocumentsWithItems(). The outcome is read from the bytes on disk, the links and billed dates
 * on the records, the callback's answers and the errors the fixture's presenter has collected.
 * Store, folder and extension are new for each test and data row; the user defaults and the
 * process's file-size limit are shared and need care.
 */
#include "extensions/csv/DocumentTextView.h"
#include "extensions/csv/DocumentWindowController.h"
#include "extensions/csv/ExtensionCSV.h"
#include "extensions/csv/VorloDoc.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/ReportResultRow.h"
#include "model/TimeRecordMO.h"
#include "platform/AtomicFile.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/ModelStoreFixture.h"

#include "platform/UserDefaults.h"
#include "services/DefaultsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {

// Stands for a value in a token array, where plain strings are literal text: token("title")
// followed by ";" renders "One;" for a record titled One.
TokenDictionary token(const QString &placeholder)
{
    return { { TokenKeys::Placeholder, placeholder }, { TokenKeys::Name, placeholder } };
}

} // namespace

class ExtensionCSVExportTest : public QObject {
    Q_OBJECT

private:
    // The note decides the target file, because init() makes it the file name: record("One", "a")
    // ends up in a.csv. The duration of 1800 seconds is half an hour.
    TimeRecordMO *record(const QString &title, const QString &note = {})
    {
        auto *r = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        r->setCStartDate(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        r->setCState(TimeRecordMO::WorkTimeState::Stopped);
        r->setCDuration(1800);
        r->setTitle(title);
        r->setNote(note);
        return r;
    }
    // One row standing for several records. An empty list gives a row without a record, which
    // groupRowsAreWrittenAndBilledWithoutLinks() needs.
    static ReportResultRow group(const QList<TimeRecordMO *> &records)
    {
        ReportResultRow row(u"Week 2"_qs, u"Group"_qs, QString(), u"EUR"_qs);
        for (TimeRecordMO *r : records)
            row.appendTimeRecord(r, r->cDuration(), 0);
        return row;
    }
    // The callback writes to a local list, so the export has to answer before writeCounterItems()
    // returns. Comparing the whole list also proves that it answers once per export and not once
    // per row.
    QList<bool> exportRows(const QList<ReportResultRow> &rows)
    {
        QList<bool> answers;
        m_extension->writeCounterItems(rows, [&answers](bool ok) { answers.append(ok); });
        return answers;
    }
    QByteArray read(const QString &name) const
    {
        QFile file(m_folder->filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll();
    }
    QStringList files() const { return QDir(m_folder->path()).entryList(QDir::Files, QDir::Name); }
    // Empty when the record has no link, so a missing link fails a comparison instead of crashing
    // the test.
    static QString link(TimeRecordMO *r)
    {
        return r->extensionIdentifier().isEmpty() ? QString() : r->extensionIdentifier().first()->identifier();
    }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_folder = std::make_unique<QTemporaryDir>();
        m_extension = ExtensionCSV::itemFromDictionary(
            QVariantMap { { ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder) },
                { ExtensionCSV::PathDataKey, m_folder->path().toUtf8() } });
        // The name comes from the note alone and the line is the title with a separator after it.
        // Tests that need another layout replace these arrays before exporting.
        m_extension->setFilePathTokenArray({ token(u"note"_qs) });
        m_extension->setContentTokenArray({ token(u"title"_qs), u";"_qs });
        m_extension->setHeaderLine(true);
    }
    void cleanup()
    {
        // The extension goes first, while the folder and the store it works with still exist.
        m_extension.reset();
        m_folder.reset();
        m_store.reset();
    }

    // One file per expanded name; "a" and "a.csv" are the same file; new files get the header.
    void rowsGoToTheirFiles()
    {
        TimeRecordMO *first = record(u"One"_qs, u"a"_qs);
        TimeRecordMO *second = record(u"Two"_qs, u"b"_qs);
        TimeRecordMO *third = record(u"Three"_qs, u"a.csv"_qs);
        QCOMPARE(exportRows({ ReportResultRow(first), ReportResultRow(second), ReportResultRow(third) }),
            QList<bool> { true });
        QCOMPARE(files(), (QStringList { u"a.csv"_qs, u"b.csv"_qs }));
        // The two rows for a.csv are not neighbours in the export, yet both land there in their
        // order, under one header. Carriage returns stand between lines, with none after the last.
        QCOMPARE(read(u"a.csv"_qs), QByteArray("Title;\rOne;\rThree;"));
        QCOMPARE(read(u"b.csv"_qs), QByteArray("Title;\rTwo;"));
        QCOMPARE(link(first), u"LINE:2"_qs);
        QCOMPARE(link(third), u"LINE:3"_qs);
        QCOMPARE(link(second), u"LINE:2"_qs);
    }

    void existingFileIsAppendedTo()
    {
        QFile file(m_folder->filePath(u"a.csv"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"));
        // Closing flushes the lines to disk before the export looks at the file.
        file.close();
        TimeRecordMO *first = record(u"One"_qs, u"a"_qs);
        TimeRecordMO *second = record(u"Two"_qs, u"a"_qs);
        QCOMPARE(exportRows({ ReportResultRow(first), ReportResultRow(second) }), QList<bool> { true });
        // Ten ended lines are there already, so the new ones are 11 and 12. Although the header is
        // switched on, none is added to a file with content, or the numbers would be one higher.
        QCOMPARE(link(first), u"LINE:11"_qs);
        QCOMPARE(link(second), u"LINE:12"_qs);
    }

    // One row that renders nothing stops the whole export before anything is written.
    // A report export writes its lines as the live writer does, into a file and into a window:
    // a value holding the separator or a quote is quoted, one that starts a formula gets an
    // apostrophe.
    void exportedLinesAreSafeToOpen_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("file") << false;
        QTest::newRow("window") << true;
    }
    void exportedLinesAreSafeToOpen()
    {
        QFETCH(bool, window);
        m_extension->setHeaderLine(false);
        const QList<ReportResultRow> rows { ReportResultRow(record(u"Smith, \"J\"; x"_qs, u"a"_qs)),
            ReportResultRow(record(u"=1+2"_qs, u"a"_qs)), ReportResultRow(record(u"@SUM(A1)"_qs, u"a"_qs)) };
        // The first title holds separator and quotes, so it is wrapped whole and its inner quotes
        // are doubled, while the template's own ";" stays outside. The other two begin with "="
        // and "@" and get the apostrophe.
        const QStringList safe { u"\"Smith, \"\"J\"\"; x\";"_qs, u"'=1+2;"_qs, u"'@SUM(A1);"_qs };
        if (window) {
            m_extension->setFileMode(ExtensionCSV::LocalFolder); // again: no location
            DocumentWindowController *shown = m_extension->newDocumentsWithItems(rows, {});
            QVERIFY(shown);
            QCOMPARE(shown->document()->lineArray(), safe);
            shown->close();
        } else {
            QCOMPARE(exportRows(rows), QList<bool> { true });
            QCOMPARE(QString::fromUtf8(read(u"a.csv"_qs)), safe.join(u'\r'));
        }
    }

    // A file export keeps the bytes and line ends of a file that exists, also inside a quoted
    // field, and puts its lines after them; a new file gets carriage returns.
    void exportKeepsTheFilesLineEnds_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QByteArray>("written");
        // The file ends with a line feed, so the last added line gets one too.
        QTest::newRow("line feeds, quoted break")
            << QByteArray("\"a\nb\";1\n") << QByteArray("\"a\nb\";1\nOne;\nTwo;\n");
        // The last line is open, so a CR LF is put in before "One;", and the new last line is left
        // open in turn.
        QTest::newRow("CR LF, no last end") << QByteArray("x\r\ny") << QByteArray("x\r\ny\r\nOne;\r\nTwo;");
        QTest::newRow("new file") << QByteArray() << QByteArray("Title;\rOne;\rTwo;");
    }
    void exportKeepsTheFilesLineEnds()
    {
        QFETCH(QByteArray, existing);
        QFETCH(QByteArray, written);
        // An empty value means that no file is made at all, which is what calls for the header.
        // The block also closes the file before the export starts.
        if (!existing.isEmpty()) {
            QFile file(m_folder->filePath(u"a.csv"_qs));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(existing);
        }
        TimeRecordMO *first = record(u"One"_qs, u"a"_qs);
        QCOMPARE(
            exportRows({ ReportResultRow(first), ReportResultRow(record(u"Two"_qs, u"a"_qs)) }), QList<bool> { true });
        QCOMPARE(read(u"a.csv"_qs), written);
        QCOMPARE(link(first), existing.isEmpty() ? u"LINE:2"_qs : u"LINE:3"_qs);
    }

    void emptyRenderingWritesNothing()
    {
        // Without the literal ";" a record with no title renders to an empty line.
        m_extension->setContentTokenArray({ token(u"title"_qs) });
        QList<ReportResultRow> rows;
        for (const QString &title : { u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u""_qs, u"6"_qs })
            rows.append(ReportResultRow(record(title, u"a"_qs)));
        // The fifth of six rows is the empty one. That no file exists afterwards shows that the
        // rows are rendered before the first write, not one by one in between.
        QCOMPARE(exportRows(rows), QList<bool> { false });
        QVERIFY(files().isEmpty());
        QVERIFY(m_extension->problem());
        QCOMPARE(m_extension->problemText(), u"Formatting file content failed"_qs);
        // While the problem stands, nothing is exported.
        m_extension->setContentTokenArray({ token(u"title"_qs), u";"_qs });
        // This row would render well; the answer is false because of the problem kept from the
        // export before.
        QCOMPARE(exportRows({ ReportResultRow(record(u"x"_qs, u"a"_qs)) }), QList<bool> { false });
    }

    void refusedNameNamesItself()
    {
        // The name climbs out of the folder by its "..", so it is refused and nothing is written.
        QCOMPARE(exportRows({ ReportResultRow(record(u"One"_qs, u"../x"_qs)) }), QList<bool> { false });
        QCOMPARE(m_extension->problemText(), u"File path is not valide \"../x\"."_qs);
        QVERIFY(files().isEmpty());
        // The user is told once, with the same text the extension keeps as its problem.
        QCOMPARE(m_store->presenter().notified.size(), 1);
        QCOMPARE(m_store->presenter().notified.first().failureReason, m_extension->problemText());
    }

    // A file the disk does not take is told to the user by its name and the cause; the other
    // files of the export are written, and the extension stays usable.
    void aFileThatIsNotWrittenIsTold()
    {
        m_extension->setExtensionTitle(u"Invoices"_qs);
        TimeRecordMO *small = record(u"One"_qs, u"a"_qs);
        TimeRecordMO *large = record(QString(200, u'x'), u"b"_qs);
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        // The limit is 64 bytes per file. a.csv needs 11 for "Title;\rOne;" and fits; b.csv needs
        // 208 for the header, a break, 200 letters and the separator, and does not. Lowering just
        // the soft limit lets the process raise it again.
        limit.rlim_cur = 64;
        // Writing past the limit raises SIGXFSZ, which by default ends the process, so this comes
        // before the limit is set.
        AtomicFile::reportFileSizeLimitAsError();
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const QList<bool> answers = exportRows({ ReportResultRow(small), ReportResultRow(large) });
        // The limit holds for the whole process, so it is put back before a comparison can leave
        // the function early.
        setrlimit(RLIMIT_FSIZE, &old);
        // One answer covers the whole export, and a single failed file makes it false although
        // a.csv was written.
        QCOMPARE(answers, QList<bool> { false });
        QCOMPARE(read(u"a.csv"_qs), QByteArray("Title;\rOne;"));
        // No half-written b.csv stays behind.
        QCOMPARE(files(), QStringList { u"a.csv"_qs });
        const QList<Error> &told = m_store->presenter().notified;
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().description.contains(u"Invoices"_qs), qPrintable(told.first().description));
        QVERIFY2(told.first().failureReason.contains(u"b.csv"_qs)
                && told.first().failureReason.contains(u"file-size limit"_qs),
            qPrintable(told.first().failureReason));
        // What the disk refused stops neither the export menu's entry nor live reporting: the
        // next export, with room again, writes the file.
        QVERIFY(!m_extension->problem());
        QCOMPARE(exportRows({ ReportResultRow(large) }), QList<bool> { true });
        QCOMPARE(files(), (QStringList { u"a.csv"_qs, u"b.csv"_qs }));
    }

    void groupRowsAreWrittenAndBilledWithoutLinks()
    {
        m_extension->setFlagAsBilled(true);
        m_extension->setContentTokenArray({ token(u"duration"_qs) });
        TimeRecordMO *a = record(u"A"_qs, u"g"_qs);
        TimeRecordMO *b = record(u"B"_qs, u"g"_qs);
        // The second group has no records; it must not make the export fail.
        QCOMPARE(exportRows({ group({ a, b }), group({}) }), QList<bool> { true });
        // Two lines, the header and one for the group: records in a group do not get lines of
        // their own.
        QCOMPARE(read(u"g.csv"_qs).split('\r').size(), 2);
        // With a file export the billed dates are set by the time the export has answered.
        QVERIFY(a->billed().isValid());
        QVERIFY(b->billed().isValid());
        // A link names the line of one record; a group's line belongs to several, so no link is
        // made.
        QVERIFY(a->extensionIdentifier().isEmpty());
    }

    // Without a file location the lines go into a window; billed only once they are saved.
    void windowExportHoldsTheLinesAndBillsOnSave()
    {
        m_extension->setFileMode(ExtensionCSV::LocalFolder); // again: no location
        QCOMPARE(m_extension->fileMode(), int(ExtensionCSV::NoLocation));
        m_extension->setFlagAsBilled(true);
        // The name is split for the document: "hours" becomes the display name and "txt" the
        // suggested extension.
        m_extension->setFilePathTokenArray({ u"hours.txt"_qs });
        m_extension->setFileTagsTokenArray({ u"Work,"_qs, token(u"title"_qs) });
        TimeRecordMO *first = record(u"One"_qs);
        TimeRecordMO *second = record(u"Two"_qs);
        QList<bool> answers;
        DocumentWindowController *window = m_extension->newDocumentsWithItems(
            { ReportResultRow(first), ReportResultRow(second) }, [&answers](bool ok) { answers.append(ok); });
        QVERIFY(window);
        // The answer comes when the window is filled, not when it is saved, so true here does not
        // mean that a file exists.
        QCOMPARE(answers, QList<bool> { true });
        VorloDoc *document = window->document();
        QCOMPARE(document->lineArray(), (QStringList { u"Title;"_qs, u"One;"_qs, u"Two;"_qs }));
        QCOMPARE(document->displayName(), u"hours"_qs);
        QCOMPARE(document->suggestedFileExtension(), u"txt"_qs);
        // The tags are those of the last row: "Work," and "Two" are joined and split at the comma.
        // One's title is not among them.
        QCOMPARE(document->suggestedTags(), (QStringList { u"Work"_qs, u"Two"_qs }));
        QCOMPARE(window->textView()->toPlainText(), u"Title;\nOne;\nTwo;"_qs);
        QVERIFY(!first->billed().isValid());

        const QString path = m_folder->filePath(u"saved.txt"_qs);
        // The save ends after saveToFile() has returned, so the spy is in place before the call
        // and the result is waited for.
        QSignalSpy saved(window, &DocumentWindowController::saveFinished);
        QVERIFY(window->saveToFile(path));
        QVERIFY(saved.wait());
        QCOMPARE(saved.first().first().toBool(), true);
        // The view shows the lines with line feeds, but the file is written with carriage returns.
        QCOMPARE(read(u"saved.txt"_qs), QByteArray("Title;\rOne;\rTwo;"));
        QVERIFY(first->billed().isValid());
        QVERIFY(second->billed().isValid());
        // The saved file reads back as the same lines.
        VorloDoc again;
        QVERIFY(again.readFromURL(path));
        QCOMPARE(again.lineArray(), document->lineArray());
        const QStringList tags = VorloDoc::fileTags(path);
        // Tags are accepted as absent because a file system may not keep them; if there are some,
        // they must be the suggested ones.
        QVERIFY(tags.isEmpty() || tags == (QStringList { u"Work"_qs, u"Two"_qs }));
        // Printed, the lines reach the page.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_folder->filePath(u"printed.pdf"_qs));
        window->printToPrinter(&printer);
        // A lower bound on the size is the whole check; the text in the PDF is not read.
        QVERIFY(QFileInfo(m_folder->filePath(u"printed.pdf"_qs)).size() > 500);
        window->close();
    }

    // The window opens wide enough for its longest line, whichever line that is: nothing is cut
    // and no line needs the window scrolled sideways.
    void windowExportShowsEveryLineWhole_data()
    {
        QTest::addColumn<bool>("header");
        QTest::addColumn<TokenArray>("content");
        const TokenArray twoColumns { token(u"title"_qs), u";"_qs, token(u"note"_qs) };
        QTest::newRow("header") << true << twoColumns;
        QTest::newRow("no header") << false << twoColumns;
        // The same columns twice, for a line about double the length.
        QTest::newRow("four columns") << true
                                      << TokenArray { token(u"title"_qs), u";"_qs, token(u"note"_qs), u";"_qs,
                                             token(u"title"_qs), u";"_qs, token(u"note"_qs) };
    }
    void windowExportShowsEveryLineWhole()
    {
        QFETCH(bool, header);
        QFETCH(TokenArray, content);
        m_extension->setFileMode(ExtensionCSV::LocalFolder); // again: no location
        m_extension->setFilePathTokenArray({});
        m_extension->setHeaderLine(header);
        m_extension->setContentTokenArray(content);
        DocumentWindowController *window = m_extension->newDocumentsWithItems(
            { ReportResultRow(record(u"A"_qs)),
                ReportResultRow(record(u"Müller GmbH, Other"_qs, u"0:30 Entwurf und Abstimmung"_qs)) },
            {});
        QVERIFY(window);
        // The scroll range depends on the final size of the view, so it is read after the window
        // is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        DocumentTextView *text = window->textView();
        // A maximum of 0 means that there is nothing to scroll to.
        QVERIFY2(text->horizontalScrollBar()->maximum() == 0,
            qPrintable(
                u"%1 px wide, %2 to scroll"_qs.arg(window->width()).arg(text->horizontalScrollBar()->maximum())));
        window->close();
    }

    void windowExportWithoutNameIsNamedVorlo()
    {
        m_extension->setFileMode(ExtensionCSV::LocalFolder);
        // With no tokens there is no name to expand, so the document falls back to "Vorlo" and
        // "csv".
        m_extension->setFilePathTokenArray({});
        DocumentWindowController *window
            = m_extension->newDocumentsWithItems({ ReportResultRow(record(u"One"_qs)) }, {});
        QVERIFY(window);
        QCOMPARE(window->document()->displayName(), u"Vorlo"_qs);
        QCOMPARE(window->document()->suggestedFileExtension(), u"csv"_qs);
        window->close();
    }

    // Rows whose file names differ (one per timeline, in a report of all timelines) give the
    // one window the report's name, not the first row's.
    void windowExportOfSeveralNamesTakesTheReportsName()
    {
        m_extension->setFileMode(ExtensionCSV::LocalFolder);
        // Expands to "Acme GmbH.csv" for one row and "Other.csv" for the other, so neither can
        // name the window they share.
        m_extension->setFilePathTokenArray({ token(u"title"_qs), u".csv"_qs });
        DocumentWindowController *window = m_extension->newDocumentsWithItems(
            { ReportResultRow(record(u"Acme GmbH"_qs)), ReportResultRow(record(u"Other"_qs)) }, {}, u"Week 2/2026"_qs);
        QVERIFY(window);
        // A slash cannot stand in a file name, so "Week 2/2026" is offered as "Week 2-2026".
        QCOMPARE(window->document()->displayName(), u"Week 2-2026"_qs);
        QCOMPARE(window->document()->suggestedFileExtension(), u"csv"_qs);
        window->close();
    }

    // The save panel starts in the folder last saved to, else in the documents folder, else at
    // home; never in the folder the program happened to be started from.
    void savePanelStartsWhereTheUserSaves()
    {
        // The folder is kept in the user defaults, which an earlier test's save may have filled;
        // it has to go before the fallback can be seen.
        UserDefaults::standardUserDefaults()->removeObjectForKey(DefaultsKeys::LastSaveFolder);
        m_extension->setFileMode(ExtensionCSV::LocalFolder);
        m_extension->setFilePathTokenArray({});
        // Opens a window, asks it to save, reads the panel's folder and proposed name and
        // dismisses the panel. The panel is found as a child of the window, and without one both
        // strings are empty, so the comparisons fail instead of crashing.
        auto panelFolder = [this] {
            DocumentWindowController *window
                = m_extension->newDocumentsWithItems({ ReportResultRow(record(u"One"_qs)) }, {});
            window->saveDocument();
            auto *panel = window->findChild<QFileDialog *>();
            const QString folder = panel ? panel->directory().absolutePath() : QString();
            const QStringList chosen = panel ? panel->selectedFiles() : QStringList();
            if (panel)
                panel->reject();
            window->document()->setDocumentEdited(false);
            window->close();
            return std::make_pair(folder, chosen.isEmpty() ? QString() : QFileInfo(chosen.first()).fileName());
        };
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const auto first = panelFolder();
        // Mirrors the fallback: the documents folder if it exists on this machine, otherwise home.
        QCOMPARE(first.first, QFileInfo(documents).isDir() ? QDir(documents).absolutePath() : QDir::homePath());
        // Says something only where the current folder is not home, because home is a valid
        // fallback.
        QVERIFY(first.first != QDir::currentPath() || QDir::currentPath() == QDir::homePath());
        QCOMPARE(first.second, u"Vorlo.csv"_qs);

        DocumentWindowController *window
            = m_extension->newDocumentsWithItems({ ReportResultRow(record(u"Two"_qs)) }, {});
        QSignalSpy saved(window, &DocumentWindowController::saveFinished);
        QVERIFY(window->saveToFile(m_folder->filePath(u"kept.csv"_qs)));
        QVERIFY(saved.wait());
        window->close();
        // saveToFile() bypasses the panel, yet its folder is the one the next panel starts in.
        QCOMPARE(panelFolder().first, QDir(m_folder->path()).absolutePath());
    }

private:
    // Members are destroyed in reverse order, extension first and store last, the same order as in
    // cleanup().
    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ExtensionCSV> m_extension;
};

// The document windows and the printer need a full QApplication, which this macro creates.
QTEST_MAIN(ExtensionCSVExportTest)
#include "ExtensionCSVExportTest.moc"
