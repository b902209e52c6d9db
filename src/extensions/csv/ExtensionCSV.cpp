/*
 * Appends work-times as text lines to files below a folder the user picks, and keeps the settings
 * that shape them. Single records, groups and queue batches all become line items that pass
 * through writeLines(). It works in stages: name the files, compose the lines, read each file,
 * note the progress, then save and link. That order lets a failure in an early stage stop the work
 * before a file has changed, and lets a line already written be recognised on a later run. The
 * problem flag ties the settings to the writing: a cancelled folder panel sets it and holds writes
 * back, a chosen folder clears it.
 */
#include "extensions/csv/ExtensionCSV.h"

#include "extensions/ExtensionPublishEntry.h"
#include "extensions/csv/AppDocumentController.h"
#include "extensions/csv/CSVFile.h"
#include "extensions/csv/CSVFormat.h"
#include "extensions/tokens/TimeRecordTokens.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/TimeRecordGroupItem.h"
#include "model/TimeRecordMO.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcCsv, "vorlo.extensions.csv")

QString digestOf(const QString &line)
{
    // Hashes the text as UTF-8 whatever encoding the file has, so a line composed here and the
    // same line read back and decoded give equal digests.
    return QString::fromLatin1(QCryptographicHash::hash(line.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

ExtensionCSV::ExtensionCSV(QObject *parent)
    : Extension(parent)
{
}

// A dictionary that is present but empty still counts as given, so the template is read only for
// nullopt. An unreadable template is logged and the extension is then filled from an empty map;
// the result is never null.
std::unique_ptr<ExtensionCSV> ExtensionCSV::itemFromDictionary(const std::optional<QVariantMap> &dictionary)
{
    auto extension = std::make_unique<ExtensionCSV>();
    if (dictionary) {
        extension->initializeExtensionWithDict(*dictionary);
        return extension;
    }
    const QVariantMap stored = templateDictionary(TemplateResource);
    if (stored.isEmpty())
        qCWarning(lcCsv) << "template missing or unreadable:" << TemplateResource;
    extension->initializeExtensionWithDict(stored);
    return extension;
}

QString ExtensionCSV::defaultTitle() const
{
    return tr("CSV Extension");
}

void ExtensionCSV::setFilePathTokenArray(const TokenArray &tokens)
{
    setSetting(m_filePathTokenArray, tokens);
}

void ExtensionCSV::setContentTokenArray(const TokenArray &tokens)
{
    setSetting(m_contentTokenArray, tokens);
}

void ExtensionCSV::setFileTagsTokenArray(const TokenArray &tokens)
{
    setSetting(m_fileTagsTokenArray, tokens);
}

void ExtensionCSV::setHeaderLine(bool on)
{
    setSetting(m_headerLine, on);
}

void ExtensionCSV::setFileEncoding(qint64 encoding)
{
    setSetting(m_fileEncoding, encoding);
}

void ExtensionCSV::setLocalPathBookmarkData(const QByteArray &data)
{
    setSetting(m_localPathBookmarkData, data);
}

// Turns the location on, off or over to another kind. The stored folder path survives a switch to
// mode 0; only the cloud branch clears it.
void ExtensionCSV::setFileMode(int mode, QWidget *window)
{
    // Picking the active mode again works as a switch: with mode 1 set, a call with 1 becomes 0,
    // takes the default branch and opens no panel.
    if (mode == m_fileMode)
        mode = NoLocation;
    switch (mode) {
    case LocalFolder:
        // Set before the panel opens, because the panel normally answers after this function has
        // returned. The completion takes the mode back to 0 if the panel's end left a problem, as
        // a cancel does.
        m_fileMode = LocalFolder;
        openOpenPanelForWindow(window, [this] {
            if (problem())
                m_fileMode = NoLocation;
        });
        break;
    case CloudFolder:
        // Dropped so that a folder chosen earlier does not remain as the location once the cloud
        // was asked for. The request ends as a problem with mode 0.
        m_localPathBookmarkData.clear();
        // No cloud container on this platform.
        setProblem(true);
        setProblemText(tr("iCloud not available"));
        m_fileMode = NoLocation;
        break;
    default:
        m_fileMode = mode;
        break;
    }
    Q_EMIT settingsChanged();
}

QString ExtensionCSV::localPathText() const
{
    // Both conditions are needed: after a switch to mode 0 the path is still stored, but must not
    // be shown as the active location.
    if (m_fileMode == LocalFolder && !m_localPathBookmarkData.isEmpty())
        return QDir(localFolderPath()).dirName();
    return {};
}

QString ExtensionCSV::localPathTipText() const
{
    if (m_fileMode == LocalFolder && !m_localPathBookmarkData.isEmpty())
        return localFolderPath();
    return {};
}

// With a widget application this returns while the panel is still open, and `completion` runs
// later from the finished signal. Without one, both the result and `completion` are handled before
// it returns, so callers must cope with either order.
void ExtensionCSV::openOpenPanelForWindow(QWidget *window, std::function<void()> completion)
{
    // Without a widget application there is no one to ask: the same as a cancel.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        handleFolderPanelResult(QString());
        if (completion)
            completion();
        return;
    }
    auto *panel = new QFileDialog(window);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setLabelText(QFileDialog::Accept, tr("Set path"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // This extension is the connection's context, so if it is destroyed while the panel is open
    // the handler is not called on a dead object.
    connect(panel, &QFileDialog::finished, this, [this, panel, completion = std::move(completion)](int result) {
        const QStringList chosen = panel->selectedFiles();
        // The dialog's result decides, not the selection alone, since a cancelled dialog can still
        // report a selected folder. The result is handled before `completion`, which reads the
        // problem flag set here.
        handleFolderPanelResult(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString());
        if (completion)
            completion();
    });
    panel->open();
}

void ExtensionCSV::handleFolderPanelResult(const QString &folderPath)
{
    if (folderPath.isEmpty()) {
        setProblem(true);
        setProblemText(tr("Please define the main path to store your files"));
        return;
    }
    // Stored as the UTF-8 bytes of the absolute path, which localFolderPath() decodes the same
    // way. Being absolute, it does not depend on the program's working directory later on.
    setLocalPathBookmarkData(QFileInfo(folderPath).absoluteFilePath().toUtf8());
    // Besides clearing the message, this lets writes go on again, because writesHeldBack() tests
    // the same flag.
    setProblem(false);
    setProblemText(QString());
}

void ExtensionCSV::activateFileViewer()
{
    if (m_fileMode != LocalFolder || m_localPathBookmarkData.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(localFolderPath()));
}

// Describes the settings rows in display order. The bindings are plain strings spelled like this
// class's getters, so the compiler does not notice when one of them is renamed.
QVariantList ExtensionCSV::parameterArray() const
{
    // Builds one row; the `buttonTitle` key is present only when a title is given, here for the
    // header line alone.
    auto row = [](const QString &label, const QString &binding, const QString &cell, int height,
                   const QString &buttonTitle = {}) {
        QVariantMap entry { { u"label"_qs, label }, { u"fieldBinding"_qs, binding }, { u"cellID"_qs, cell },
            { u"defaultHeight"_qs, height } };
        if (!buttonTitle.isEmpty())
            entry.insert(u"buttonTitle"_qs, buttonTitle);
        return entry;
    };
    return {
        row(tr("File Extension"), QString(), u"cellParameterHeader"_qs, 42),
        row(tr("File Location:"), u"localPathText"_qs, u"cellFileLocation"_qs, 50),
        row(tr("File Name:"), u"filePathTokenArray"_qs, u"cellParameterText"_qs, 38),
        row(tr("Content:"), u"contentTokenArray"_qs, u"cellParameterText"_qs, 152),
        row(tr("Header Line:"), u"headerLine"_qs, u"cellParameterButton"_qs, 38, tr(" Include header line")),
        row(tr("Encoding:"), u"fileEncoding"_qs, u"cellFileEncoding"_qs, 38),
        row(tr("File Tags:"), u"fileTagsTokenArray"_qs, u"cellParameterText"_qs, 38),
    };
}

// Adds this class's values to those of the base. The folder path is left out when empty, which
// readDictionary() turns back into an empty path.
QVariantMap ExtensionCSV::convertToDictionary() const
{
    QVariantMap dictionary = Extension::convertToDictionary();
    dictionary.insert(FilePathKey, m_filePathTokenArray);
    dictionary.insert(ContentKey, m_contentTokenArray);
    dictionary.insert(FileTagsKey, m_fileTagsTokenArray);
    dictionary.insert(HeaderKey, m_headerLine);
    dictionary.insert(FileEncodingKey, m_fileEncoding);
    dictionary.insert(FileModeKey, m_fileMode);
    if (!m_localPathBookmarkData.isEmpty())
        dictionary.insert(PathDataKey, m_localPathBookmarkData);
    return keptAsStored(dictionary);
}

// The counterpart of convertToDictionary(); keys must match in both. Missing keys fall back to
// empty token arrays, no header, UTF-8, mode 0 and no folder.
void ExtensionCSV::readDictionary(const QVariantMap &dictionary)
{
    Extension::readDictionary(dictionary);
    m_filePathTokenArray = tokenArrayFromValue(dictionary.value(FilePathKey));
    m_contentTokenArray = tokenArrayFromValue(dictionary.value(ContentKey));
    m_fileTagsTokenArray = tokenArrayFromValue(dictionary.value(FileTagsKey));
    m_headerLine = dictionary.value(HeaderKey).toBool();
    m_fileEncoding = dictionary.value(FileEncodingKey, qint64(UTF8StringEncoding)).toLongLong();
    m_fileMode = dictionary.value(FileModeKey).toInt();
    if (m_fileMode == CloudFolder && !cloudLocationOffered)
        m_fileMode = NoLocation;
    m_localPathBookmarkData = dictionary.value(PathDataKey).toByteArray();
}

void ExtensionCSV::fail(const QString &text, const CompletionHandler &completionHandler)
{
    failExtension(text, completionHandler);
}

// A null record never reaches write(). It is answered true when background reporting is off, false
// while writes are held back, and is otherwise reported as a failure.
void ExtensionCSV::writeCounterItem(
    TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode, CompletionHandler completionHandler)
{
    // Replaced by a handler that does nothing, so the code further down can call it without
    // testing for null.
    if (!completionHandler)
        completionHandler = [](bool) {};
    if (!record) {
        if (mode == WriteMode::Background && !lifeReporting())
            completionHandler(true);
        else if (writesHeldBack())
            completionHandler(false);
        else
            fail(tr("Invalide Item %1").arg(u"nil"_qs), completionHandler);
        return;
    }
    write(record, nullptr, entry, mode, completionHandler);
}

bool ExtensionCSV::writesHeldBack() const
{
    // A file chosen in the open panel, or one a document window replaces, may be one this
    // extension writes: it waits until the panel has gone and the file is written.
    return editing() || problem() || AppDocumentController::sharedDocumentController()->holdsFileWrites();
}

// A null or empty group has nothing to write and succeeds at once, unless writes are held back. In
// that case it goes on with a null record, which writeLines() answers before it uses the record.
void ExtensionCSV::writeGroupItem(const TimeRecordGroupItem *group, WriteMode mode, CompletionHandler completionHandler)
{
    if (!completionHandler)
        completionHandler = [](bool) {};
    const QList<TimeRecordMO *> records = group ? group->timeRecordArray() : QList<TimeRecordMO *>();
    if (records.isEmpty() && !writesHeldBack()) {
        completionHandler(true);
        return;
    }
    // The empty entry brings no progress recorder, so a group's line is neither noted beforehand
    // nor recognised on a later run.
    write(records.value(0), group, ExtensionPublishEntry {}, mode, completionHandler);
}

// Stores the link as text with a one-based line number, such as "LINE:12". A record that belongs
// to no context gets no link.
void ExtensionCSV::linkLine(TimeRecordMO *record, qsizetype lineNumber)
{
    ManagedObjectContext *context = record->managedObjectContext();
    if (!context)
        return;
    const QString identifier = QStringLiteral("LINE:%1").arg(lineNumber);
    // A line recognised after a crash may have its link already.
    for (const ExtensionIdentifierMO *link : record->extensionIdentifier()) {
        // Compared together with this extension's own ID, since another extension may hold the
        // same identifier for its own file.
        if (link->extensionID() == internalUUID() && link->identifier() == identifier)
            return;
    }
    auto *link = context->insertNewObject<ExtensionIdentifierMO>(ExtensionIdentifierMO::EntityName);
    link->setTimeRecord(record);
    link->setExtensionID(internalUUID());
    link->setIdentifier(identifier);
    link->setTimestamp(Clock::now());
}

// Items keep the batch's order one to one. The progress recorder refers to them by index, so
// skipping or sorting items here would note progress on the wrong report.
void ExtensionCSV::writeCounterItemBatch(const ReportBatch &batch)
{
    QList<LineItem> items;
    items.reserve(batch.items.size());
    for (const ReportBatch::Item &item : batch.items) {
        items.append({ item.record, nullptr, item.entry,
            item.completionHandler ? item.completionHandler : CompletionHandler([](bool) {}) });
    }
    writeLines(items, WriteMode::Background, batch.recordProgress);
}

// Wraps one record or group as a list with a single item.
void ExtensionCSV::write(TimeRecordMO *record, const TimeRecordGroupItem *group, const ExtensionPublishEntry &entry,
    WriteMode mode, const CompletionHandler &completionHandler)
{
    // One shared copy of the entry serves both the line item and the recorder below, so neither
    // depends on the caller's reference.
    auto held = std::make_shared<const ExtensionPublishEntry>(entry);
    ProgressRecorder recordProgress;
    if (entry.recordProgress) {
        // Adapts the list form of writeLines() to the entry's own recorder, which takes one map.
        // With a single item there is at most one pair, and an empty list counts as success.
        recordProgress = [held](const QList<std::pair<qsizetype, QVariantMap>> &progress) -> Result<void> {
            return progress.isEmpty() ? Result<void>() : held->recordProgress(progress.first().second);
        };
    }
    writeLines({ { record, group, held, completionHandler } }, mode, recordProgress);
}

// Answers every item of the list, whether written, failed or left waiting. Names, location and
// line texts are settled for all items before the first file is read, so a failure that stops the
// whole call there leaves the files untouched.
void ExtensionCSV::writeLines(const QList<LineItem> &items, WriteMode mode, const ProgressRecorder &recordProgress)
{
    if (items.isEmpty())
        return;
    if (mode == WriteMode::Background && !lifeReporting()) {
        // With background reporting off, the items are answered as done although nothing is
        // written.
        for (const LineItem &item : items)
            item.completionHandler(true);
        return;
    }
    // Each item is answered once; those left when the extension stops answer that they wait.
    QList<bool> answered(items.size(), false);
    // The mark is set before the handler runs and is shared with the two lambdas below, so
    // overlapping failure paths cannot answer an item twice.
    const auto answer = [&](qsizetype index, bool success) {
        if (answered[index])
            return;
        answered[index] = true;
        items.at(index).completionHandler(success);
    };
    const auto failItem = [&](qsizetype index, const QString &text) {
        if (answered[index])
            return;
        answered[index] = true;
        failEntry(*items.at(index).entry, text, items.at(index).completionHandler);
    };
    // For trouble that concerns the whole call: one item carries the message, and all others not
    // yet answered get a plain false.
    const auto stopAll = [&](qsizetype index, const QString &text) {
        if (!answered[index]) {
            answered[index] = true;
            fail(text, items.at(index).completionHandler);
        }
        for (qsizetype other = 0; other < items.size(); ++other)
            answer(other, false);
    };
    // The folder could not take an earlier write of this pass: the rest waits for the next one.
    const bool heldBack = writesHeldBack();
    // Holds indexes into `items`, not copies, so answers and progress still refer to the caller's
    // list after some items have dropped out.
    QList<qsizetype> pending;
    for (qsizetype index = 0; index < items.size(); ++index) {
        if (heldBack || isPassHeldBack(*items.at(index).entry))
            answer(index, false);
        else
            pending.append(index);
    }
    if (pending.isEmpty()) {
        qCDebug(lcCsv) << "a write waits for the next pass";
        return;
    }

    // The file each line goes to, and the line: a name refused fails its work-time alone.
    struct Line {
        qsizetype index = 0;
        QString text;
        // One-based, and 0 until the line has been given its place in the file.
        qsizetype number = 0;
    };
    struct File {
        QString relativePath;
        QString path;
        QList<Line> lines;
        CSVFile::Contents existing;
        // What will be added to the file: the header, if it gets one, followed by the new lines.
        // It can therefore be one longer than `lines`.
        QStringList appended;
    };
    QList<File> files;
    QHash<QString, qsizetype> fileIndex;
    QList<std::pair<qsizetype, QString>> routed;
    for (const qsizetype index : std::as_const(pending)) {
        const LineItem &item = items.at(index);
        const Result<QString> relativePath = CSVFormat::relativePathFromSegments(
            TimeRecordTokens::segmentsWithTokenArray(item.record, m_filePathTokenArray, item.group));
        if (!relativePath) {
            failItem(index, relativePath.error().displayText());
            continue;
        }
        routed.append({ index, relativePath.value() });
    }
    if (routed.isEmpty())
        return;
    if (m_fileMode == CloudFolder) {
        stopAll(routed.first().first, tr("iCloud is not available or activated"));
        return;
    }
    if (m_fileMode != LocalFolder || m_localPathBookmarkData.isEmpty()) {
        stopAll(routed.first().first, tr("No file location selected"));
        return;
    }
    const QDir folder(localFolderPath());
    // The chosen folder itself must exist. Without this test the mkpath() further down would
    // create it anew, for instance where a disk is not mounted.
    if (!folder.exists()) {
        stopAll(routed.first().first, tr("The folder \"%1\" could not be found.").arg(folder.dirName()));
        return;
    }
    for (const auto &[index, relativePath] : std::as_const(routed)) {
        const LineItem &item = items.at(index);
        const QString line = CSVFormat::lineFromSegments(
            TimeRecordTokens::segmentsWithTokenArray(item.record, m_contentTokenArray, item.group));
        // Unlike a refused file name, an empty line stops the whole call, before any file is read.
        if (line.isEmpty()) {
            stopAll(index, tr("Formatting file content failed"));
            return;
        }
        auto found = fileIndex.constFind(relativePath);
        if (found == fileIndex.cend()) {
            // Maps to a position, not a pointer, because appending to `files` may move its
            // elements. Names a.csv, b.csv, a.csv give positions 0, 1, 0, so a.csv ends up with
            // two lines and is read and saved once.
            found = fileIndex.insert(relativePath, files.size());
            files.append({ relativePath, folder.filePath(relativePath), {}, {}, {} });
        }
        files[*found].lines.append({ index, line, 0 });
    }

    // Each file is read once; a line written before the program ended (noted, but not yet
    // confirmed) only gets its link; the new lines go after the file's bytes.
    const auto holdFile = [&](File &file, const QString &text) {
        // Needs at least one line in the file: the first carries the message, the rest answer
        // false. Emptying the list afterwards makes the save loop pass over this file while the
        // other files go on.
        failItem(file.lines.first().index, text);
        for (const Line &line : std::as_const(file.lines))
            answer(line.index, false);
        file.lines.clear();
    };
    QList<std::pair<qsizetype, QVariantMap>> progress;
    for (File &file : files) {
        // The setting is handed to the read, but everything after it uses the encoding in the
        // returned contents, so that appended text matches the file.
        const Result<CSVFile::Contents> read = CSVFile::read(file.path, m_fileEncoding);
        if (!read) {
            holdFile(file, read.error().description);
            continue;
        }
        file.existing = read.value();
        if (file.existing.exists) {
            QList<Line> left;
            for (const Line &line : std::as_const(file.lines)) {
                const LineItem &item = items.at(line.index);
                const QVariantMap &noted = item.entry->progress;
                // A missing note reads as 0, which the range test rejects. A note of 7 in a file
                // of 9 lines compares the digest of lines.at(6). If that line has been edited or
                // moved since, the digests differ and the work-time is appended as a new line.
                const qsizetype number = noted.value(ProgressLineKey).toLongLong();
                if (item.record && !item.group && noted.value(ProgressFileKey).toString() == file.relativePath
                    && number > 0 && number <= file.existing.lines.size()
                    && digestOf(file.existing.lines.at(number - 1)) == noted.value(ProgressDigestKey).toString()) {
                    qCInfo(lcCsv) << "line" << number << "was written already";
                    linkLine(item.record, number);
                    // Answered as done and left out of `left`, so it is not written a second time.
                    // If this empties the list, the file is not saved at all.
                    answer(line.index, true);
                    continue;
                }
                left.append(line);
            }
            file.lines = left;
        } else if (!file.lines.isEmpty()) {
            // An expanded name may contain subfolders, which are created here below the chosen
            // folder. An existing file needs none.
            const QString parent = QFileInfo(file.path).absolutePath();
            if (!QDir().mkpath(parent)) {
                holdFile(file, tr("The folder \"%1\" could not be created.").arg(QFileInfo(parent).fileName()));
                continue;
            }
        }
        if (file.lines.isEmpty())
            continue;
        // Only a new file gets the header.
        if (!file.existing.exists && m_headerLine) {
            const QString header = TimeRecordTokens::headerStringWithTokenArray(m_contentTokenArray);
            // A header that cannot be encoded holds the whole file, because its lines would
            // otherwise start a new file without the header asked for.
            if (!TextEncoding::canEncode(header, file.existing.encoding)) {
                holdFile(file, tr("The line cannot be written in the file's encoding."));
                continue;
            }
            file.appended.append(header);
        }
        QList<Line> kept;
        // Iterates over copies so that the number can be filled in; only the lines placed in
        // `appended` go on to `kept`.
        for (Line line : std::as_const(file.lines)) {
            // A character the file's encoding lacks fails that work-time alone.
            if (!TextEncoding::canEncode(line.text, file.existing.encoding)) {
                failItem(line.index, tr("The line cannot be written in the file's encoding."));
                continue;
            }
            file.appended.append(line.text);
            // Counted after the append, so it includes the header and this line. In a new file
            // with a header the first line gets 0 + 2 = 2; in a file of 5 lines the second new one
            // gets 5 + 2 = 7. A line refused above takes no number.
            line.number = file.existing.lines.size() + file.appended.size();
            kept.append(line);
            const LineItem &item = items.at(line.index);
            if (item.record && !item.group) {
                progress.append({ line.index,
                    { { ProgressFileKey, file.relativePath }, { ProgressLineKey, qint64(line.number) },
                        { ProgressDigestKey, digestOf(line.text) } } });
            }
        }
        // If all lines were refused this is empty, and the save loop skips the file even though
        // `appended` may hold a header. No file with only a header results.
        file.lines = kept;
    }
    // Noted before any file changes, for all lines at once, so that a line is recognised if the
    // program ends before its link is stored.
    if (!progress.isEmpty() && recordProgress) {
        // When noting fails, nothing is written: an unnoted line could not be recognised later and
        // might be appended twice.
        const Result<void> noted = recordProgress(progress);
        if (!noted) {
            failProgress(noted.error(), items.at(progress.first().first).completionHandler);
            // The first item was answered directly, not through the lambdas, so it must be marked
            // by hand before the loop answers the others.
            answered[progress.first().first] = true;
            for (qsizetype other = 0; other < items.size(); ++other)
                answer(other, false);
            return;
        }
    }
    bool folderFailed = false;
    for (File &file : files) {
        if (file.lines.isEmpty())
            continue;
        // Files later in the list are not tried after a folder failure. Files saved before it keep
        // their lines, links and answers.
        if (folderFailed) {
            for (const Line &line : std::as_const(file.lines))
                answer(line.index, false);
            continue;
        }
        // Each line adds its own tag text and empty ones are dropped: "work", "" and "client" give
        // "work,client".
        QStringList tags;
        for (const Line &line : std::as_const(file.lines)) {
            const LineItem &item = items.at(line.index);
            const QString tagLine
                = TimeRecordTokens::stringWithTokenArray(item.record, m_fileTagsTokenArray, item.group);
            if (!tagLine.isEmpty())
                tags.append(tagLine);
        }
        const QString appended = CSVFile::appendedText(file.existing, file.appended);
        const Result<void> saved = CSVFile::append(file.path, file.existing, appended, tags.join(u','));
        if (!saved) {
            // The size of the complete file, not just of the addition, since a save replaces the
            // file: 2000 bytes present and 80 added ask for 2080.
            const qint64 size
                = file.existing.bytes.size() + TextEncoding::encode(appended, file.existing.encoding).size();
            // Tells trouble with the folder from trouble with this file alone. With no folder
            // trouble only this file's lines fail, and the loop goes on to the next file.
            if (const std::optional<QString> trouble
                = CSVFile::folderTrouble(QFileInfo(file.path).absolutePath(), size)) {
                // The folder or its disk takes nothing now: the rest of the pass waits.
                holdBackPass(*items.at(file.lines.first().index).entry);
                folderFailed = true;
                holdFile(file, *trouble);
                continue;
            }
            holdFile(file, saved.error().displayText());
            continue;
        }
        for (const Line &line : std::as_const(file.lines)) {
            const LineItem &item = items.at(line.index);
            // Links are made only after the save succeeded, so none points to a line that was not
            // written. A group's line stands for several work-times and gets no link.
            if (!item.group)
                linkLine(item.record, line.number);
            answer(line.index, true);
        }
    }
}
