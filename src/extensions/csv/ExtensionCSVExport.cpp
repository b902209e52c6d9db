// The CSV kind's report export: a new document window, or one file per expanded file name.

#include "extensions/csv/AppDocumentController.h"
#include "extensions/csv/CSVFile.h"
#include "extensions/csv/CSVFormat.h"
#include "extensions/csv/DocumentTextView.h"
#include "extensions/csv/DocumentWindowController.h"
#include "extensions/csv/ExtensionCSV.h"
#include "extensions/csv/VorloDoc.h"
#include "extensions/tokens/TimeRecordTokens.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/ReportMO.h"
#include "model/ReportResultRow.h"
#include "model/TimeRecordGroupItem.h"
#include "model/TimeRecordMO.h"
#include "platform/Clock.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <map>

namespace {

Q_LOGGING_CATEGORY(lcCsvExport, "vorlo.extensions.csv.export")

// One row as the renderer reads it: the work-time, and for a group row the group.
struct ExportRow {
    // For a group row this is the group's first work-time, and `group` carries the totals and the
    // full member list. Code that must reach each work-time goes through members(), not through
    // this pointer.
    TimeRecordMO *record = nullptr;
    std::shared_ptr<TimeRecordGroupItem> group;
    QList<TimeRecordMO *> members() const
    {
        return group ? group->timeRecordArray() : QList<TimeRecordMO *> { record };
    }
};

// Turns report rows into renderer rows in the same order. A single row without a work-time and a
// group without members are dropped, so the result can be shorter than the report or empty.
QList<ExportRow> exportRows(const QList<ReportResultRow> &rows)
{
    QList<ExportRow> result;
    for (const ReportResultRow &row : rows) {
        if (!row.isGroup()) {
            if (row.timeRecord())
                result.append({ row.timeRecord(), nullptr });
            continue;
        }
        // This check must come before the first() call below, which needs a non-empty list.
        if (row.timeRecordArray().isEmpty())
            continue;
        auto group = std::make_shared<TimeRecordGroupItem>();
        group->setTimeRecordArray(row.timeRecordArray());
        group->setCDuration(row.cDuration());
        group->setRevenue(row.revenue());
        group->setCurrency(row.currency());
        group->setTitle(row.title());
        result.append({ row.timeRecordArray().first(), group });
    }
    return result;
}

// The line of a row, built as the live writer builds it: values quoted and made safe.
QString lineOf(const ExportRow &row, const TokenArray &content)
{
    // `group.get()` is null for a single row, which is how the renderer is told that there are no
    // group values.
    return CSVFormat::lineFromSegments(TimeRecordTokens::segmentsWithTokenArray(row.record, content, row.group.get()));
}

// A work-time that already has a billing date keeps it, so exporting the same rows again does not
// move the date. The members of one row share one time.
void markBilled(const ExportRow &row)
{
    const QDateTime now = Clock::now();
    for (TimeRecordMO *record : row.members()) {
        if (record && !record->billed().isValid())
            record->setBilled(now);
    }
}

// The rendered file name as a path inside the chosen folder, with ".csv" added to a name
// without an extension; an error for a name that would leave the folder. Every "/" must come
// from the template's own texts, never from a value.
Result<QString> exportFileName(const QString &rendered, const TokenArray &tokens)
{
    // Only string elements of the template are counted; elements of another type are values to be
    // filled in. With the template text "Reports/" and a value "A/B", the rendered name
    // "Reports/A/B" has two separators against one counted here, and the name is refused below.
    qsizetype literalSeparators = 0;
    for (const QVariant &element : tokens) {
        if (element.typeId() == QMetaType::QString)
            literalSeparators += element.toString().count(u'/');
    }
    const auto refused = [&rendered] {
        return Error::make(ErrorDomain::File, 0, ExtensionCSV::tr("File path is not valide \"%1\".").arg(rendered));
    };
    if (rendered.contains(QChar(u'\0')) || rendered.count(u'/') != literalSeparators)
        return refused();
    QStringList components;
    // Empty parts are skipped, so a leading or doubled separator vanishes: "/a//b" becomes "a/b",
    // which stays relative to the chosen folder. A "." or ".." part is refused, not resolved.
    for (const QString &component : rendered.split(u'/', Qt::SkipEmptyParts)) {
        if (component == u"." || component == u"..")
            return refused();
        components.append(component);
    }
    // An empty name, or one of separators alone, has no file to write to.
    if (components.isEmpty())
        return refused();
    // "report" becomes "report.csv" and "report." also becomes "report.csv", without a second dot.
    // "v1.2" counts as having the extension "2" and stays as it is.
    if (QFileInfo(components.last()).suffix().isEmpty())
        components.last() += components.last().endsWith(u'.') ? QStringLiteral("csv") : QStringLiteral(".csv");
    return components.join(u'/');
}

} // namespace

void ExtensionCSV::writeCounterItemsForReport(ReportMO *report, CompletionHandler completionHandler)
{
    // An empty handler would throw when called, so a handler that does nothing takes its place and
    // the paths below can call it unchecked.
    if (!completionHandler)
        completionHandler = [](bool) {};
    if (editing() || problem() || !report || AppDocumentController::sharedDocumentController()->holdsFileWrites()) {
        completionHandler(false);
        return;
    }
    const QList<ReportResultRow> rows = report->reportResultArrayInContext(report->managedObjectContext(), 0, 999999);
    // Without a location the rows open in a window. Each other mode goes to writeCounterItems(),
    // which itself refuses what is not a local folder. The chosen method calls the handler, so it
    // is not called here.
    if (fileMode() == NoLocation)
        newDocumentsWithItems(rows, completionHandler, report->displayTitle());
    else
        writeCounterItems(rows, completionHandler);
}

// Builds one unsaved document from all rows and shows it in a window. The handler gets true once
// the window is shown, even when no row gave a line; nothing has been written to disk at that
// point.
DocumentWindowController *ExtensionCSV::newDocumentsWithItems(
    const QList<ReportResultRow> &rows, CompletionHandler completionHandler, const QString &reportName)
{
    if (!completionHandler)
        completionHandler = [](bool) {};
    // Windows need a QApplication. In a process that runs with only a QCoreApplication the cast
    // gives null, and the export is refused before anything is created.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        completionHandler(false);
        return nullptr;
    }
    auto *document = new VorloDoc;
    document->setDocumentStringEncoding(fileEncoding());
    document->setByteOrderMark(TextEncoding::marksNewFile(fileEncoding()));
    // With this set, the lines are the source and updateContent() builds the text from them.
    document->setWriteLines(true);

    TimeRecordMO *current = nullptr;
    bool firstLine = true;
    QString fileName;
    bool severalNames = false;
    QList<ExportRow> written;
    const QList<ExportRow> all = exportRows(rows);
    for (const ExportRow &row : all) {
        current = row.record;
        const QString rowName
            = TimeRecordTokens::stringWithTokenArray(row.record, filePathTokenArray(), row.group.get());
        // `firstLine` stays true until a row gives a non-empty line, so the name follows the rows
        // up to that one. If the first row is empty and named "a.csv" and the second has text and
        // is named "b.csv", the name is "b.csv" and does not count as several.
        if (firstLine)
            fileName = rowName;
        else if (rowName != fileName)
            severalNames = true;
        const QString line = lineOf(row, contentTokenArray());
        if (line.isEmpty())
            continue;
        // The header waits for the first row with text, so a report without any such row leaves
        // the document empty instead of holding a header alone.
        if (firstLine) {
            if (headerLine())
                document->appendLine(TimeRecordTokens::headerStringWithTokenArray(contentTokenArray()));
            firstLine = false;
        }
        document->appendLine(line);
        written.append(row);
    }
    // Must follow the last appendLine(), because the text is joined from the lines as they stand
    // now.
    document->updateContent();

    auto *window = new DocumentWindowController(document);
    AppDocumentController::sharedDocumentController()->addDocument(document);

    // Rows that would go to several files (one per timeline) are one report here: its name.
    if (severalNames && !reportName.trimmed().isEmpty()) {
        // The extension of the first name is kept, and separators in the report name are replaced
        // so that it stays one file name. "Q1/Q2" with a first name of "north.txt" gives
        // "Q1-Q2.txt".
        const QString extension = QFileInfo(fileName).suffix();
        QString name = reportName.trimmed();
        name.replace(u'/', u'-').replace(u'\\', u'-').replace(u':', u'-');
        fileName = name + u'.' + (extension.isEmpty() ? QStringLiteral("csv") : extension);
    }
    // The name is empty when there are no rows or when the file name template renders to nothing.
    if (fileName.isEmpty()) {
        document->setDisplayName(QStringLiteral("Vorlo.csv"));
        document->setSuggestedFileExtension(QStringLiteral("csv"));
    } else {
        // The document takes only the last path part: "May/a.csv" is shown under the name of
        // "a.csv", and the folder part is dropped.
        QString name = QFileInfo(fileName).fileName();
        QString extension = QFileInfo(name).suffix();
        if (extension.isEmpty()) {
            name += QStringLiteral(".csv");
            extension = QStringLiteral("csv");
        }
        document->setDisplayName(name);
        document->setSuggestedFileExtension(extension);
    }
    // `current` is the last row visited, even if that row gave no line, and is null when there
    // were no rows. The tags are rendered from its work-time without group values.
    if (current) {
        const QString tags = TimeRecordTokens::stringWithTokenArray(current, fileTagsTokenArray(), nullptr);
        if (!tags.isEmpty())
            document->setSuggestedTags(tags.split(u',', Qt::SkipEmptyParts));
    }
    if (flagAsBilled() && !written.isEmpty()) {
        // Billed once the lines are kept somewhere: on the first successful save, not before.
        // The work-times may be gone by the time the user saves: held weakly.
        auto pending = std::make_shared<QList<QPointer<TimeRecordMO>>>();
        for (const ExportRow &row : std::as_const(written)) {
            for (TimeRecordMO *record : row.members())
                pending->append(record);
        }
        // The list is shared with the lambda and cleared after use, so later saves find nothing to
        // bill. With `this` as the context object, the connection ends when the extension is
        // destroyed.
        connect(document, &VorloDoc::saved, this, [pending] {
            const QDateTime now = Clock::now();
            for (const QPointer<TimeRecordMO> &record : std::as_const(*pending)) {
                // Checked again at save time, since a work-time may have been deleted or billed by
                // other means after the window opened.
                if (record && !record->billed().isValid())
                    record->setBilled(now);
            }
            pending->clear();
        });
    }
    window->windowDidLoad();
    if (!written.isEmpty())
        window->fitWidthToText();
    window->show();
    window->raise();
    completionHandler(true);
    return window;
}

// Appends the rows to their files in two phases. The first collects the lines of each file and
// checks names, folders and encodings; a failure there ends the export before any file's content
// is changed. The second writes file by file, and a failure there affects only that file.
void ExtensionCSV::writeCounterItems(const QList<ReportResultRow> &rows, CompletionHandler completionHandler)
{
    if (!completionHandler)
        completionHandler = [](bool) {};
    // failWith() below sets the problem state, so after such a failure further exports are refused
    // here until that state is cleared.
    if (editing() || problem() || AppDocumentController::sharedDocumentController()->holdsFileWrites()) {
        completionHandler(false);
        return;
    }
    // One entry per file: what the file holds now, and the lines and rows to put after it.
    struct Entry {
        QString path;
        CSVFile::Contents file;
        QStringList lines;
        QString tagLine;
        // Each row is paired with the number its line will have in the file, counted from 1.
        QList<std::pair<ExportRow, qsizetype>> rows;
    };
    // Keyed by the checked relative name, so rows with the same name share an entry. The map's
    // order also makes the files be written in name order.
    std::map<QString, Entry> entries;
    // Reports the failure and calls the completion handler, so each use must be followed at once
    // by a return; going on could call the handler twice.
    const auto failWith = [&](const QString &text) {
        setProblem(true);
        setProblemText(text);
        qCWarning(lcCsvExport) << "report export refused for extension" << internalUUID();
        tellExportFailure(text);
        completionHandler(false);
    };

    if (fileMode() != LocalFolder || localPathBookmarkData().isEmpty()) {
        failWith(
            fileMode() == CloudFolder ? tr("iCloud is not available or activated") : tr("No file location selected"));
        return;
    }
    const QDir folder(localFolderPath());
    if (!folder.exists()) {
        failWith(tr("The folder \"%1\" could not be found.").arg(folder.dirName()));
        return;
    }

    for (const ExportRow &row : exportRows(rows)) {
        const QString rendered
            = TimeRecordTokens::stringWithTokenArray(row.record, filePathTokenArray(), row.group.get());
        const Result<QString> name = exportFileName(rendered, filePathTokenArray());
        if (!name) {
            failWith(name.error().description);
            return;
        }
        auto found = entries.find(name.value());
        // A file is read once, when the first row names it. Later rows of the same name only add
        // to the lines waiting in its entry.
        if (found == entries.end()) {
            Entry entry;
            entry.path = folder.filePath(name.value());
            Result<CSVFile::Contents> read = CSVFile::read(entry.path, fileEncoding());
            if (!read) {
                failWith(read.error().description);
                return;
            }
            entry.file = std::move(read).value();
            // A name may contain folders, which must exist before the file can be appended to. The
            // header goes only into a file that does not exist yet; an existing one gets just the
            // rows.
            if (!entry.file.exists) {
                const QString parent = QFileInfo(entry.path).absolutePath();
                if (!QDir().mkpath(parent)) {
                    failWith(tr("The folder \"%1\" could not be created.").arg(QFileInfo(parent).fileName()));
                    return;
                }
                if (headerLine())
                    entry.lines.append(TimeRecordTokens::headerStringWithTokenArray(contentTokenArray()));
            }
            // The tags of a file come from the first row that names it.
            entry.tagLine = TimeRecordTokens::stringWithTokenArray(row.record, fileTagsTokenArray(), row.group.get());
            found = entries.emplace(name.value(), std::move(entry)).first;
        }
        const QString line = lineOf(row, contentTokenArray());
        // Unlike newDocumentsWithItems(), which skips such a row, an empty line here stops the
        // whole export.
        if (line.isEmpty()) {
            failWith(tr("Formatting file content failed"));
            return;
        }
        Entry &entry = found->second;
        entry.lines.append(line);
        // Taken after the line was appended, so it counts the line itself. A file with 3 lines
        // gives its first new row 3 + 1 = 4; a file with none, whose header already waits in
        // `lines`, gives it 0 + 2 = 2.
        entry.rows.append({ row, entry.file.lines.size() + entry.lines.size() });
    }
    // Checked for all entries before the first write, so that one unsuitable character does not
    // leave some files extended and others not. The encoding is the one found for the file, which
    // can differ from the extension's setting.
    for (const auto &[name, entry] : entries) {
        if (!TextEncoding::canEncode(CSVFile::appendedText(entry.file, entry.lines), entry.file.encoding)) {
            failWith(tr("The line cannot be written in the file's encoding."));
            return;
        }
    }

    QStringList failures;
    const QDateTime now = Clock::now();
    for (auto &[name, entry] : entries) {
        const QString appended = CSVFile::appendedText(entry.file, entry.lines);
        const Result<void> saved = CSVFile::append(entry.path, entry.file, appended, entry.tagLine);
        if (!saved) {
            // Named by the file, with the cause where it lies with the folder or its disk.
            const qint64 size = entry.file.bytes.size() + TextEncoding::encode(appended, entry.file.encoding).size();
            const std::optional<QString> trouble = CSVFile::folderTrouble(QFileInfo(entry.path).absolutePath(), size);
            failures.append(
                tr("The file \"%1\" was not written. %2").arg(name, trouble ? *trouble : saved.error().displayText()));
            // Skips the links and the billing below, so the rows of a file that was not written
            // stay unbilled.
            continue;
        }
        for (const auto &[row, lineNumber] : entry.rows) {
            // Only single rows get a link from the work-time to its line, such as "LINE:4"; a
            // group's line stands for several work-times and is not linked. A work-time without a
            // context is passed over as well.
            if (!row.group) {
                if (ManagedObjectContext *context = row.record->managedObjectContext()) {
                    auto *link = context->insertNewObject<ExtensionIdentifierMO>(ExtensionIdentifierMO::EntityName);
                    link->setTimeRecord(row.record);
                    link->setExtensionID(internalUUID());
                    link->setIdentifier(QStringLiteral("LINE:%1").arg(lineNumber));
                    link->setTimestamp(now);
                }
            }
            if (flagAsBilled())
                markBilled(row);
        }
    }
    // A file the disk did not take is told; it does not stop the extension, whose next export
    // or live report may find room again.
    if (!failures.isEmpty()) {
        qCWarning(lcCsvExport) << "report export of extension" << internalUUID() << "failed for" << failures.size()
                               << "files";
        tellExportFailure(failures.join(u'\n'));
    }
    // One failed file makes the result false, although the other files were written and their rows
    // linked and billed.
    completionHandler(failures.isEmpty());
}
