/*
 * Reads a CSV file whole, finds out how its lines end and writes it back with new lines after the
 * old ones. A caller passes the Contents from read() to appendedText() to get the text, and both
 * to append(), which builds the new file from the bytes held there. The Contents must therefore be
 * fresh: what was written to the file after read() is not in them. folderTrouble() stands beside
 * this path and names a cause that lies with the folder, the disk or the session.
 */
#include "extensions/csv/CSVFile.h"

#include "extensions/csv/ExtensionCSV.h"
#include "extensions/csv/TextEncoding.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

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
    // Another program may change the attribute between the two calls, so the measuring is
    // repeated, but at most three times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(path.constData(), ExtensionCSV::TagsAttribute, nullptr, 0);
        // A missing attribute and a failed call both count as no tags.
        if (size <= 0)
            return {};
        QByteArray buffer(size, Qt::Uninitialized);
        const ssize_t read = ::getxattr(path.constData(), ExtensionCSV::TagsAttribute, buffer.data(), buffer.size());
        // The attribute may have shrunk since it was measured, so the length just read is used and
        // not the buffer's size.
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
    // Tags that are there stay first and in their order. With "a,b" on the file, " b , c" gives
    // "a,b,c": blanks are trimmed and "b" is not added twice.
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
    // Flags of 0 create the attribute or replace it, whichever applies.
    if (::setxattr(path.constData(), ExtensionCSV::TagsAttribute, value.constData(), value.size(), 0) != 0)
        qCWarning(lcCsvFile) << "file tags not set:" << std::strerror(errno);
}

} // namespace

namespace CSVFile {

std::optional<QString> folderTrouble(const QString &folder, qint64 bytes)
{
    const QByteArray path = QFile::encodeName(folder);
    struct statvfs disk { };
    // When the disk cannot be asked, this names no trouble and the next checks go on.
    if (::statvfs(path.constData(), &disk) == 0) {
        if (disk.f_flag & ST_RDONLY)
            return ExtensionCSV::tr("The disk that holds “%1” can only be read.").arg(folder);
        // The superuser may use the blocks kept back for it.
        const unsigned long long blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
        // Counted in units of f_frsize: 100 free blocks of 4096 bytes hold 409600, so 500000 bytes
        // are refused.
        if (blocks * disk.f_frsize < static_cast<unsigned long long>(bytes))
            return ExtensionCSV::tr("No space left on the disk that holds “%1”.").arg(folder);
    }
    // Only a refused right or a read-only file system is told here; another cause, such as a
    // folder that does not exist, is not reported as this trouble.
    if (::access(path.constData(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        return ExtensionCSV::tr("Vorlo may not write in the folder “%1”.").arg(folder);
    // A file of just the limit's size still passes. The number shown is capped at INT_MAX because
    // %n takes an int.
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && limit.rlim_cur < static_cast<rlim_t>(bytes))
        return ExtensionCSV::tr("The file would exceed the file-size limit of this session (%n bytes).", nullptr,
            int(std::min<rlim_t>(limit.rlim_cur, INT_MAX)));
    return std::nullopt;
}

Result<Contents> read(const QString &path, qint64 encoding)
{
    Contents file;
    file.encoding = encoding;
    const QFileInfo info(path);
    // exists() follows links and is false for one that leads nowhere. Without the second test such
    // a link would pass for a new file instead of being refused below.
    if (!info.exists() && !info.isSymLink())
        return file;
    file.exists = true;
    const QString name = info.fileName();
    // A link is never written through: the file it leads to may be anyone's.
    if (info.isSymLink()) {
        return fileError(ExtensionCSV::tr("The file \"%1\" is a link, and Vorlo does not write through links. Put "
                                          "the file itself in its place, or choose the folder the link leads to as "
                                          "the file location.")
                             .arg(name));
    }
    const Result<QByteArray> bytes = AtomicFile::readRegularFile(path, MaximumFileBytes);
    if (!bytes)
        return fileError(ExtensionCSV::tr("The file \"%1\" could not be read.").arg(name));
    Result<TextEncoding::Decoded> decoded = TextEncoding::decode(*bytes, encoding);
    if (!decoded)
        return fileError(ExtensionCSV::tr("The file \"%1\" could not be read.").arg(name));
    QString text = std::move(decoded->text);
    // The raw bytes are kept beside the decoded text, so that append() can put them back
    // unchanged. The encoding is the one decode() answers, which the new lines then use.
    file.bytes = *bytes;
    file.encoding = decoded->encoding;
    // The file's last line end tells its kind (a line break inside a quoted field may differ),
    // or else its first; a file without one takes the carriage return.
    const qsizetype lf = text.endsWith(u'\n') ? text.size() - 1 : text.indexOf(u'\n');
    // In "a\r\nb\r\n" the last line feed is at 5 and the carriage return at 4; being neighbours,
    // they make the line end "\r\n".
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
    // The pairs go first: were single line feeds replaced before them, each pair would become two
    // breaks with an empty line between.
    text.replace(u"\r\n"_qs, u"\r"_qs);
    text.replace(u'\n', u'\r');
    file.lines = text.split(u'\r');
    // A text that ends with a line end splits into one empty piece too many: "a\rb\r" gives "a",
    // "b" and "", and two lines remain. An empty file ends up with none.
    if (!file.lines.isEmpty() && file.lines.last().isEmpty())
        file.lines.removeLast();
    return file;
}

QString appendedText(const Contents &file, const QStringList &lines)
{
    const QString joined = lines.join(file.lineEnd);
    // Nothing stands before the new lines, so they need no line end in front, and none is put
    // after the last.
    if (!file.exists || file.bytes.isEmpty())
        return joined;
    // The file keeps its habit at the end. Adding b and c to "a\r" appends "b\rc\r"; adding them
    // to "a" appends "\rb\rc".
    return file.endsWithLineEnd ? joined + file.lineEnd : file.lineEnd + joined;
}

Result<void> append(const QString &path, const Contents &file, const QString &text, const QString &tagLine)
{
    // A file that holds nothing yet gets its encoding's mark, if any; one that holds bytes keeps
    // what it has.
    const QByteArray data
        = TextEncoding::encode(text, file.encoding, file.bytes.isEmpty() && TextEncoding::marksNewFile(file.encoding));
    const Result<void> written
        = AtomicFile::write(path, file.bytes + data, std::nullopt, AtomicFile::ExtendedAttributes::Keep);
    if (!written)
        return written;
    // Reached only once the content is written; a failed write returns above and adds no tags.
    mergeTags(path, tagLine);
    return {};
}

} // namespace CSVFile
