#include "extensions/csv/ExtensionCSV.h"

#include "extensions/tokens/TimeRecordTokens.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/TimeRecordGroupItem.h"
#include "model/TimeRecordMO.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/PropertyList.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringConverter>
#include <QUrl>

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcCsv, "vorlo.extensions.csv")

QStringConverter::Encoding converterEncoding(qint64 encoding)
{
    switch (encoding) {
    case ExtensionCSV::ASCIIStringEncoding:
    case ExtensionCSV::ISOLatin1StringEncoding:
        return QStringConverter::Latin1;
    case ExtensionCSV::UnicodeStringEncoding:
        return QStringConverter::Utf16;
    case ExtensionCSV::UTF16BigEndianStringEncoding:
        return QStringConverter::Utf16BE;
    case ExtensionCSV::UTF16LittleEndianStringEncoding:
        return QStringConverter::Utf16LE;
    default:
        return QStringConverter::Utf8;
    }
}

Error fileError(const QString &description)
{
    return Error::make(ErrorDomain::File, 0, description);
}

// The rendered relative path, or an error when it could leave the chosen folder: every "/" must
// come from the user's own texts, never from a token's value (a title, a note), and no
// component may be "." or "..".
Result<QString> checkedRelativePath(const QString &path, const TokenArray &tokens)
{
    qsizetype literalSeparators = 0;
    for (const QVariant &element : tokens) {
        if (element.typeId() == QMetaType::QString)
            literalSeparators += element.toString().count(u'/');
    }
    if (path.contains(QChar(u'\0')) || path.count(u'/') != literalSeparators)
        return fileError(ExtensionCSV::tr("File path is not valide"));
    QStringList components;
    for (const QString &component : path.split(u'/', Qt::SkipEmptyParts)) {
        if (component == u"." || component == u"..")
            return fileError(ExtensionCSV::tr("File path is not valide"));
        components.append(component);
    }
    if (components.isEmpty())
        return fileError(ExtensionCSV::tr("File path is not valide"));
    if (QFileInfo(components.last()).suffix().isEmpty()) {
        // "name." has an empty extension too: it gets "csv" after its dot.
        components.last() += components.last().endsWith(u'.') ? u"csv"_qs : u".csv"_qs;
    }
    return components.join(u'/');
}

Result<QStringList> readLines(const QString &filePath, qint64 encoding)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fileError(ExtensionCSV::tr("The file \"%1\" could not be read.").arg(QFileInfo(filePath).fileName()));
    QStringDecoder decoder(converterEncoding(encoding));
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return fileError(ExtensionCSV::tr("The file \"%1\" could not be read.").arg(QFileInfo(filePath).fileName()));
    text.replace(u"\r\n"_qs, u"\r"_qs);
    text.replace(u'\n', u'\r');
    QStringList lines = text.split(u'\r');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Adds `tags` to the file's tag attribute; the file itself is written already, so a failure is
// only logged.
void mergeTags(const QString &filePath, const QString &tags)
{
    QStringList merged;
    const QByteArray path = QFile::encodeName(filePath);
    char buffer[4096];
    const ssize_t size = ::getxattr(path.constData(), ExtensionCSV::TagsAttribute, buffer, sizeof buffer);
    if (size > 0)
        merged = QString::fromUtf8(buffer, size).split(u',', Qt::SkipEmptyParts);
    bool changed = false;
    for (const QString &tag : tags.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = tag.trimmed();
        if (!trimmed.isEmpty() && !merged.contains(trimmed)) {
            merged.append(trimmed);
            changed = true;
        }
    }
    if (!changed)
        return;
    const QByteArray value = merged.join(u',').toUtf8();
    if (::setxattr(path.constData(), ExtensionCSV::TagsAttribute, value.constData(), value.size(), 0) != 0)
        qCWarning(lcCsv) << "file tags not set:" << std::strerror(errno);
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
    Q_INIT_RESOURCE(vorlo);
    QFile file(TemplateResource);
    QVariantMap stored;
    if (file.open(QIODevice::ReadOnly)) {
        const Result<QVariant> read = PropertyList::fromData(file.readAll());
        if (read)
            stored = read.value().toMap();
    }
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
    return dictionary;
}

void ExtensionCSV::readDictionary(const QVariantMap &dictionary)
{
    Extension::readDictionary(dictionary);
    m_filePathTokenArray = dictionary.value(FilePathKey).toList();
    m_contentTokenArray = dictionary.value(ContentKey).toList();
    m_fileTagsTokenArray = dictionary.value(FileTagsKey).toList();
    m_headerLine = dictionary.value(HeaderKey).toBool();
    m_fileEncoding = dictionary.value(FileEncodingKey, qint64(UTF8StringEncoding)).toLongLong();
    m_fileMode = dictionary.value(FileModeKey).toInt();
    if (m_fileMode == CloudFolder && !cloudLocationOffered)
        m_fileMode = NoLocation;
    m_localPathBookmarkData = dictionary.value(PathDataKey).toByteArray();
}

void ExtensionCSV::fail(const QString &text, const CompletionHandler &completionHandler)
{
    setProblem(true);
    setProblemText(text);
    completionHandler(false);
}

void ExtensionCSV::writeCounterItem(TimeRecordMO *record, const ExtensionPublishEntry &, WriteMode mode,
                                    CompletionHandler completionHandler)
{
    if (!completionHandler)
        completionHandler = [](bool) { };
    if (!record) {
        if (mode == WriteMode::Background && !lifeReporting())
            completionHandler(true);
        else if (editing() || problem())
            completionHandler(false);
        else
            fail(tr("Invalide Item %1").arg(u"nil"_qs), completionHandler);
        return;
    }
    write(record, nullptr, mode, completionHandler);
}

void ExtensionCSV::writeGroupItem(const TimeRecordGroupItem *group, WriteMode mode,
                                  CompletionHandler completionHandler)
{
    if (!completionHandler)
        completionHandler = [](bool) { };
    const QList<TimeRecordMO *> records = group ? group->timeRecordArray() : QList<TimeRecordMO *>();
    if (records.isEmpty() && !(editing() || problem())) {
        completionHandler(true);
        return;
    }
    write(records.value(0), group, mode, completionHandler);
}

void ExtensionCSV::write(TimeRecordMO *record, const TimeRecordGroupItem *group, WriteMode mode,
                         const CompletionHandler &completionHandler)
{
    if (mode == WriteMode::Background && !lifeReporting()) {
        completionHandler(true);
        return;
    }
    if (editing() || problem()) {
        completionHandler(false);
        return;
    }

    const QString rendered = TimeRecordTokens::stringWithTokenArray(record, m_filePathTokenArray, group);
    const Result<QString> relativePath = checkedRelativePath(rendered, m_filePathTokenArray);
    if (!relativePath) {
        qCWarning(lcCsv) << "file path refused for extension" << internalUUID();
        fail(relativePath.error().description, completionHandler);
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

    QStringList lines;
    if (QFileInfo::exists(filePath)) {
        Result<QStringList> read = readLines(filePath, m_fileEncoding);
        if (!read) {
            fail(read.error().description, completionHandler);
            return;
        }
        lines = std::move(read).value();
    } else {
        const QString parent = QFileInfo(filePath).absolutePath();
        if (!QDir().mkpath(parent)) {
            fail(tr("The folder \"%1\" could not be created.").arg(QFileInfo(parent).fileName()), completionHandler);
            return;
        }
        if (m_headerLine)
            lines.append(TimeRecordTokens::headerStringWithTokenArray(m_contentTokenArray));
    }

    const QString line = TimeRecordTokens::stringWithTokenArray(record, m_contentTokenArray, group);
    if (line.isEmpty()) {
        fail(tr("Formatting file content failed"), completionHandler);
        return;
    }
    lines.append(line);

    QStringEncoder encoder(converterEncoding(m_fileEncoding));
    const QByteArray data = encoder.encode(lines.join(u'\r'));
    if (encoder.hasError()) {
        fail(tr("The line cannot be written in the file's encoding."), completionHandler);
        return;
    }
    const Result<void> saved = AtomicFile::write(filePath, data);
    if (!saved) {
        fail(saved.error().description, completionHandler);
        return;
    }
    mergeTags(filePath, TimeRecordTokens::stringWithTokenArray(record, m_fileTagsTokenArray, group));

    if (!group) {
        if (ManagedObjectContext *context = record->managedObjectContext()) {
            auto *link = context->insertNewObject<ExtensionIdentifierMO>(ExtensionIdentifierMO::EntityName);
            link->setTimeRecord(record);
            link->setExtensionID(internalUUID());
            link->setIdentifier(QStringLiteral("LINE:%1").arg(lines.size()));
            link->setTimestamp(Clock::now());
        }
    }
    completionHandler(true);
}
