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
    return QString::fromLatin1(QCryptographicHash::hash(line.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

ExtensionCSV::ExtensionCSV(QObject *parent)
    : Extension(parent)
{
}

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

void ExtensionCSV::setFileMode(int mode, QWidget *window)
{
    if (mode == m_fileMode)
        mode = NoLocation;
    switch (mode) {
    case LocalFolder:
        m_fileMode = LocalFolder;
        openOpenPanelForWindow(window, [this] {
            if (problem())
                m_fileMode = NoLocation;
        });
        break;
    case CloudFolder:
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
    connect(panel, &QFileDialog::finished, this, [this, panel, completion = std::move(completion)](int result) {
        const QStringList chosen = panel->selectedFiles();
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
    setLocalPathBookmarkData(QFileInfo(folderPath).absoluteFilePath().toUtf8());
    setProblem(false);
    setProblemText(QString());
}

void ExtensionCSV::activateFileViewer()
{
    if (m_fileMode != LocalFolder || m_localPathBookmarkData.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(localFolderPath()));
}

QVariantList ExtensionCSV::parameterArray() const
{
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

void ExtensionCSV::writeCounterItem(
    TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode, CompletionHandler completionHandler)
{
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
    // A file chosen in the open panel may be one this extension writes: it waits until the
    // panel has gone.
    return editing() || problem() || AppDocumentController::sharedDocumentController()->presentsOpenDialog();
}

void ExtensionCSV::writeGroupItem(const TimeRecordGroupItem *group, WriteMode mode, CompletionHandler completionHandler)
{
    if (!completionHandler)
        completionHandler = [](bool) {};
    const QList<TimeRecordMO *> records = group ? group->timeRecordArray() : QList<TimeRecordMO *>();
    if (records.isEmpty() && !writesHeldBack()) {
        completionHandler(true);
        return;
    }
    write(records.value(0), group, ExtensionPublishEntry {}, mode, completionHandler);
}

void ExtensionCSV::linkLine(TimeRecordMO *record, qsizetype lineNumber)
{
    ManagedObjectContext *context = record->managedObjectContext();
    if (!context)
        return;
    const QString identifier = QStringLiteral("LINE:%1").arg(lineNumber);
    // A line recognised after a crash may have its link already.
    for (const ExtensionIdentifierMO *link : record->extensionIdentifier()) {
        if (link->extensionID() == internalUUID() && link->identifier() == identifier)
            return;
    }
    auto *link = context->insertNewObject<ExtensionIdentifierMO>(ExtensionIdentifierMO::EntityName);
    link->setTimeRecord(record);
    link->setExtensionID(internalUUID());
    link->setIdentifier(identifier);
    link->setTimestamp(Clock::now());
}

void ExtensionCSV::write(TimeRecordMO *record, const TimeRecordGroupItem *group, const ExtensionPublishEntry &entry,
    WriteMode mode, const CompletionHandler &completionHandler)
{
    if (mode == WriteMode::Background && !lifeReporting()) {
        completionHandler(true);
        return;
    }
    // The folder could not take the last write of this pass: the rest waits for the next one.
    if (writesHeldBack() || isPassHeldBack(entry)) {
        qCDebug(lcCsv) << "a write waits for the next pass";
        completionHandler(false);
        return;
    }

    const Result<QString> relativePath = CSVFormat::relativePathFromSegments(
        TimeRecordTokens::segmentsWithTokenArray(record, m_filePathTokenArray, group));
    if (!relativePath) {
        failEntry(entry, relativePath.error().displayText(), completionHandler);
        return;
    }

    if (m_fileMode == CloudFolder) {
        fail(tr("iCloud is not available or activated"), completionHandler);
        return;
    }
    if (m_fileMode != LocalFolder || m_localPathBookmarkData.isEmpty()) {
        fail(tr("No file location selected"), completionHandler);
        return;
    }
    const QDir folder(localFolderPath());
    if (!folder.exists()) {
        fail(tr("The folder \"%1\" could not be found.").arg(folder.dirName()), completionHandler);
        return;
    }
    const QString filePath = folder.filePath(relativePath.value());
    const QString line
        = CSVFormat::lineFromSegments(TimeRecordTokens::segmentsWithTokenArray(record, m_contentTokenArray, group));
    if (line.isEmpty()) {
        fail(tr("Formatting file content failed"), completionHandler);
        return;
    }

    const Result<CSVFile::Contents> read = CSVFile::read(filePath, m_fileEncoding);
    if (!read) {
        failEntry(entry, read.error().description, completionHandler);
        return;
    }
    const CSVFile::Contents &existing = read.value();
    if (existing.exists) {
        // Written before the program ended, but not yet confirmed: only the link is missing.
        const qsizetype noted = entry.progress.value(ProgressLineKey).toLongLong();
        if (record && !group && entry.progress.value(ProgressFileKey).toString() == relativePath.value() && noted > 0
            && noted <= existing.lines.size()
            && digestOf(existing.lines.at(noted - 1)) == entry.progress.value(ProgressDigestKey).toString()) {
            qCInfo(lcCsv) << "line" << noted << "was written already";
            linkLine(record, noted);
            completionHandler(true);
            return;
        }
    } else {
        const QString parent = QFileInfo(filePath).absolutePath();
        if (!QDir().mkpath(parent)) {
            failEntry(entry, tr("The folder \"%1\" could not be created.").arg(QFileInfo(parent).fileName()),
                completionHandler);
            return;
        }
    }

    // The new text goes after the file's bytes, which stay as they are; only a new file gets
    // the header.
    QStringList lines { line };
    if (!existing.exists && m_headerLine)
        lines.prepend(TimeRecordTokens::headerStringWithTokenArray(m_contentTokenArray));
    const qsizetype lineNumber = existing.lines.size() + lines.size();
    const QString appended = CSVFile::appendedText(existing, lines);
    if (!TextEncoding::canEncode(appended, existing.encoding)) {
        failEntry(entry, tr("The line cannot be written in the file's encoding."), completionHandler);
        return;
    }
    // Noted before the file changes, so that the line is recognised if the program ends
    // before the link is stored.
    if (record && !group && entry.recordProgress) {
        const Result<void> noted = entry.recordProgress({ { ProgressFileKey, relativePath.value() },
            { ProgressLineKey, qint64(lineNumber) }, { ProgressDigestKey, digestOf(line) } });
        if (!noted) {
            failProgress(noted.error(), completionHandler);
            return;
        }
    }
    const Result<void> saved = CSVFile::append(
        filePath, existing, appended, TimeRecordTokens::stringWithTokenArray(record, m_fileTagsTokenArray, group));
    if (!saved) {
        const qint64 size = existing.bytes.size() + TextEncoding::encode(appended, existing.encoding).size();
        if (const std::optional<QString> trouble = CSVFile::folderTrouble(QFileInfo(filePath).absolutePath(), size)) {
            holdBackPass(entry);
            failEntry(entry, *trouble, completionHandler);
            return;
        }
        failEntry(entry, saved.error().displayText(), completionHandler);
        return;
    }

    if (!group)
        linkLine(record, lineNumber);
    completionHandler(true);
}
