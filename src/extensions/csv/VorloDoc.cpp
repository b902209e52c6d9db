#include "extensions/csv/VorloDoc.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <sys/xattr.h>

namespace {

Q_LOGGING_CATEGORY(lcDocument, "vorlo.extensions.csv.document")

constexpr qint64 ASCII = 1;
constexpr qint64 UTF8 = 4;
constexpr qint64 Latin1 = 5;
constexpr qint64 Unicode = 10;
constexpr qint64 UTF16BigEndian = 0x90000100;
constexpr qint64 UTF16LittleEndian = 0x94000100;

// A CSV file bigger than this is not read into memory.
constexpr qint64 MaximumFileBytes = 256 * 1024 * 1024;

Error fileError(const QString &description)
{
    return Error::make(ErrorDomain::File, 0, description);
}

} // namespace

VorloDoc::VorloDoc(QObject *parent)
    : QObject(parent)
{
}

void VorloDoc::setDisplayName(const QString &name)
{
    const QFileInfo info(name);
    m_displayName = info.suffix().isEmpty() ? name : info.completeBaseName();
}

void VorloDoc::takeEditedText(const QString &shownText)
{
    const QString end = paragraphEnd();
    QStringList lines = shownText.split(QChar(u'\n'));
    m_fileContentString = end == u"\n" ? shownText : lines.join(end);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    m_lineArray = lines;
    m_documentEdited = true;
}

QString VorloDoc::paragraphEnd() const
{
    for (qsizetype i = 0; i < m_fileContentString.size(); ++i) {
        const QChar c = m_fileContentString.at(i);
        if (c == u'\r')
            return i + 1 < m_fileContentString.size() && m_fileContentString.at(i + 1) == u'\n' ? QStringLiteral("\r\n")
                                                                                                : QStringLiteral("\r");
        if (c == u'\n' || c == QChar(0x2029))
            return QString(c);
    }
    return QStringLiteral("\r");
}

VorloDoc::FileStamp VorloDoc::fileStamp(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return { info.lastModified(), info.size() };
}

bool VorloDoc::fileChangedOnDisk() const
{
    return !m_fileURL.isEmpty() && fileStamp(m_fileURL) != m_fileStamp;
}

void VorloDoc::updateContent()
{
    if (m_writeLines)
        m_fileContentString = m_lineArray.join(QChar(u'\r'));
}

std::optional<QStringConverter::Encoding> VorloDoc::converterEncoding(qint64 encoding)
{
    switch (encoding) {
    case ASCII:
    case Latin1:
        return QStringConverter::Latin1;
    case UTF8:
        return QStringConverter::Utf8;
    case Unicode:
    case UTF16BigEndian:
        return QStringConverter::Utf16BE;
    case UTF16LittleEndian:
        return QStringConverter::Utf16LE;
    default:
        return std::nullopt;
    }
}

bool VorloDoc::canEncode(const QString &text, qint64 encoding)
{
    const std::optional<QStringConverter::Encoding> converter = converterEncoding(encoding);
    if (!converter)
        return false;
    if (encoding == ASCII)
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (encoding == Latin1)
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
    return true;
}

qint64 VorloDoc::suggestedDocumentEncoding() const
{
    const qint64 suggested = m_suggestedStringEncoding;
    if (suggested == 0 || suggested == UTF8 || suggested == NoStringEncoding)
        return UTF8;
    return canEncode(m_fileContentString, suggested) ? suggested : UTF8;
}

Result<void> VorloDoc::writeToURL(const QString &path)
{
    updateContent();
    qint64 encoding
        = m_documentStringEncoding == NoStringEncoding ? suggestedDocumentEncoding() : m_documentStringEncoding;
    if (!canEncode(m_fileContentString, encoding)) {
        return fileError(
            tr("The text of \"%1\" cannot be written in the chosen encoding.").arg(QFileInfo(path).fileName()));
    }
    QStringEncoder encoder(*converterEncoding(encoding));
    const QByteArray data = encoder.encode(m_fileContentString);
    // The rename puts a new file in place: the old one's tags are carried over by hand.
    const QStringList oldTags = fileTags(path);
    const Result<void> written = AtomicFile::write(path, data);
    if (!written)
        return written;
    mergeTags(path, (oldTags + QStringList { m_suggestedTagLine }).join(u','));
    m_fileURL = path;
    m_fileStamp = fileStamp(path);
    m_documentEdited = false;
    Q_EMIT saved(path);
    return {};
}

Result<void> VorloDoc::readFromURL(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    if (QFileInfo(path).size() > MaximumFileBytes)
        return fileError(tr("The file \"%1\" is too large.").arg(name));
    // Never a pipe or a device, which could block or never end.
    const Result<QByteArray> read
        = AtomicFile::readRegularFile(path, MaximumFileBytes, AtomicFile::Links::FollowToRegularFile);
    if (!read)
        return fileError(tr("The file \"%1\" could not be opened.").arg(name));
    const QByteArray &data = *read;
    qint64 detected = UTF8;
    QString text;
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(data)) {
        detected = *bom == QStringConverter::Utf16LE                               ? UTF16LittleEndian
            : *bom == QStringConverter::Utf16BE || *bom == QStringConverter::Utf16 ? UTF16BigEndian
                                                                                   : UTF8;
        QStringDecoder decoder(*bom);
        text = decoder.decode(data);
    } else if (data.contains('\0')) {
        // No text encoding without a byte-order mark holds NUL characters: not a text file.
        return fileError(tr("The file \"%1\" is not a text file.").arg(name));
    } else {
        QStringDecoder utf8(QStringConverter::Utf8);
        text = utf8.decode(data);
        if (utf8.hasError()) {
            // Not UTF-8: taken as Latin 1, which every byte sequence is.
            detected = Latin1;
            text = QString::fromLatin1(data);
        }
    }
    if (!text.isEmpty() && text.front() == QChar(0xfeff))
        text.remove(0, 1);
    m_documentStringEncoding = detected;
    m_fileContentString = text;
    m_fileURL = path;
    m_fileStamp = fileStamp(path);
    m_documentEdited = false;
    // Paragraph ends: line feed, carriage return, the two together, the paragraph separator.
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QChar(u'\r'), QChar(u'\n'));
    normalised.replace(QChar(0x2029), QChar(u'\n'));
    QStringList lines = normalised.split(QChar(u'\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    m_lineArray = lines;
    return {};
}

QStringList VorloDoc::fileTags(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const ssize_t size = ::getxattr(name.constData(), TagsAttribute, nullptr, 0);
    if (size <= 0)
        return {};
    QByteArray buffer(size, Qt::Uninitialized);
    const ssize_t read = ::getxattr(name.constData(), TagsAttribute, buffer.data(), buffer.size());
    if (read <= 0)
        return {};
    return QString::fromUtf8(buffer.constData(), read).split(u',', Qt::SkipEmptyParts);
}

void VorloDoc::mergeTags(const QString &path, const QString &tagLine)
{
    if (tagLine.isEmpty())
        return;
    QStringList tags;
    for (const QString &tag : tagLine.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = tag.trimmed();
        if (!trimmed.isEmpty() && !tags.contains(trimmed))
            tags.append(trimmed);
    }
    if (tags.isEmpty())
        return;
    QStringList merged = fileTags(path);
    for (const QString &tag : tags) {
        if (!merged.contains(tag))
            merged.append(tag);
    }
    const QByteArray value = merged.join(u',').toUtf8();
    const QByteArray name = QFile::encodeName(path);
    if (::setxattr(name.constData(), TagsAttribute, value.constData(), value.size(), 0) != 0)
        qCWarning(lcDocument) << "file tags not set, errno" << errno;
}
