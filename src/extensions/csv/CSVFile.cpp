#include "extensions/csv/CSVFile.h"

#include "extensions/csv/ExtensionCSV.h"
#include "extensions/csv/TextEncoding.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcCsvFile, "vorlo.extensions.csv.file")

Error fileError(const QString &description)
{
    return Error::make(ErrorDomain::File, 0, description);
}

// The file's tags as a list: the whole attribute, however long.
QStringList tagsOf(const QByteArray &path)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(path.constData(), ExtensionCSV::TagsAttribute, nullptr, 0);
        if (size <= 0)
            return {};
        QByteArray buffer(size, Qt::Uninitialized);
        const ssize_t read = ::getxattr(path.constData(), ExtensionCSV::TagsAttribute, buffer.data(), buffer.size());
        if (read >= 0)
            return QString::fromUtf8(buffer.constData(), read).split(u',', Qt::SkipEmptyParts);
        if (errno != ERANGE)
            return {};
        // Grown since it was measured: measure again.
    }
    return {};
}

// Adds `tags` to the file's tag attribute; the file itself is written already, so a failure is
// only logged.
void mergeTags(const QString &filePath, const QString &tags)
{
    const QByteArray path = QFile::encodeName(filePath);
    QStringList merged = tagsOf(path);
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
        qCWarning(lcCsvFile) << "file tags not set:" << std::strerror(errno);
}

} // namespace

namespace CSVFile {

Result<Contents> read(const QString &path, qint64 encoding)
{
    Contents file;
    file.encoding = encoding;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return file;
    file.exists = true;
    const QString name = info.fileName();
    const Result<QByteArray> bytes = AtomicFile::readRegularFile(path, MaximumFileBytes);
    if (!bytes)
        return fileError(ExtensionCSV::tr("The file \"%1\" could not be read.").arg(name));
    Result<TextEncoding::Decoded> decoded = TextEncoding::decode(*bytes, encoding);
    if (!decoded)
        return fileError(ExtensionCSV::tr("The file \"%1\" could not be read.").arg(name));
    QString text = std::move(decoded->text);
    file.bytes = *bytes;
    file.encoding = decoded->encoding;
    // The file's last line end tells its kind (a line break inside a quoted field may differ),
    // or else its first; a file without one takes the carriage return.
    const qsizetype lf = text.endsWith(u'\n') ? text.size() - 1 : text.indexOf(u'\n');
    const qsizetype cr = text.endsWith(u'\r') ? text.size() - 1
        : text.endsWith(u"\r\n"_qs)           ? text.size() - 2
                                              : text.indexOf(u'\r');
    if (cr >= 0 && (lf < 0 || cr < lf || lf == cr + 1))
        file.lineEnd = lf == cr + 1 ? u"\r\n"_qs : u"\r"_qs;
    else if (lf >= 0)
        file.lineEnd = u"\n"_qs;
    else
        file.lineEnd = u"\r"_qs;
    file.endsWithLineEnd = text.endsWith(u'\n') || text.endsWith(u'\r');
    text.replace(u"\r\n"_qs, u"\r"_qs);
    text.replace(u'\n', u'\r');
    file.lines = text.split(u'\r');
    if (!file.lines.isEmpty() && file.lines.last().isEmpty())
        file.lines.removeLast();
    return file;
}

QString appendedText(const Contents &file, const QStringList &lines)
{
    const QString joined = lines.join(file.lineEnd);
    if (!file.exists || file.bytes.isEmpty())
        return joined;
    return file.endsWithLineEnd ? joined + file.lineEnd : file.lineEnd + joined;
}

Result<void> append(const QString &path, const Contents &file, const QString &text, const QString &tagLine)
{
    const QByteArray data = TextEncoding::encode(text, file.encoding);
    const Result<void> written
        = AtomicFile::write(path, file.bytes + data, std::nullopt, AtomicFile::ExtendedAttributes::Keep);
    if (!written)
        return written;
    mergeTags(path, tagLine);
    return {};
}

} // namespace CSVFile
