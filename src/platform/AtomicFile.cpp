#include "platform/AtomicFile.h"

#include "platform/Clock.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace {

// Copies every extended attribute of `source` onto the open file `fd`; the write goes on
// when one cannot be copied (a file system without them), with a warning.
void copyExtendedAttributes(const QString &source, int fd)
{
    const QByteArray path = QFile::encodeName(source);
    ssize_t size = ::listxattr(path.constData(), nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(size_t(size) + 1);
    size = ::listxattr(path.constData(), names.data(), names.size());
    if (size <= 0)
        return;
    for (const char *name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        const ssize_t valueSize = ::getxattr(path.constData(), name, nullptr, 0);
        if (valueSize < 0)
            continue;
        std::vector<char> value(size_t(valueSize) + 1);
        const ssize_t read = ::getxattr(path.constData(), name, value.data(), value.size());
        if (read < 0 || ::fsetxattr(fd, name, value.data(), size_t(read), 0) != 0)
            qCWarning(lcPlatform) << "extended attribute not kept:" << name << std::strerror(errno);
    }
}

} // namespace

namespace AtomicFile {

namespace {

Result<void> writeChecked(const QString &path, const QByteArray &data,
    std::optional<QFileDevice::Permissions> permissions, ExtendedAttributes attributes,
    const std::function<bool()> &unchanged)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        return Error::make(ErrorDomain::File, 1,
            QCoreApplication::translate("AtomicFile", "The folder “%1” could not be created.")
                .arg(info.absolutePath()));
    }
    const QString description
        = QCoreApplication::translate("AtomicFile", "The file “%1” could not be saved.").arg(path);
    const QByteArray name = QFile::encodeName(path);
    // What stands at the name now: a link is replaced, never written through, and the file it
    // points to keeps its contents; its permissions and attributes are the new file's.
    struct stat existing { };
    const bool exists = ::stat(name.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (exists && ::access(name.constData(), W_OK) != 0) {
        const int error = errno;
        return Error::make(ErrorDomain::File, int(QFileDevice::OpenError), description,
            QString::fromLocal8Bit(std::strerror(error)), error);
    }
    // A new file beside it, made with the umask's mode, as any file of the user's.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = QFile::encodeName(info.absolutePath() + u"/." + info.fileName() + u'.'
            + QString::number(QRandomGenerator::global()->generate(), 36));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    auto failure = [&](int error, const QString &reason, QFileDevice::FileError code) -> Result<void> {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.constData());
        return Error::make(ErrorDomain::File, int(code), description,
            reason.isEmpty() ? QString::fromLocal8Bit(std::strerror(error)) : reason, error);
    };
    if (fd < 0) {
        const int error = errno;
        return Error::make(ErrorDomain::File, int(QFileDevice::OpenError), description,
            QString::fromLocal8Bit(std::strerror(error)), error);
    }
    mode_t mode = exists ? existing.st_mode & 07777 : 0;
    // Qt's owner and user bits are the same here; the group and other bits map directly.
    if (permissions) {
        const QFileDevice::Permissions p = *permissions;
        mode = ((p & (QFileDevice::ReadOwner | QFileDevice::ReadUser)) ? S_IRUSR : 0)
            | ((p & (QFileDevice::WriteOwner | QFileDevice::WriteUser)) ? S_IWUSR : 0)
            | ((p & (QFileDevice::ExeOwner | QFileDevice::ExeUser)) ? S_IXUSR : 0)
            | ((p & QFileDevice::ReadGroup) ? S_IRGRP : 0) | ((p & QFileDevice::WriteGroup) ? S_IWGRP : 0)
            | ((p & QFileDevice::ExeGroup) ? S_IXGRP : 0) | ((p & QFileDevice::ReadOther) ? S_IROTH : 0)
            | ((p & QFileDevice::WriteOther) ? S_IWOTH : 0) | ((p & QFileDevice::ExeOther) ? S_IXOTH : 0);
    }
    if ((permissions || exists) && ::fchmod(fd, mode) != 0)
        return failure(errno, {}, QFileDevice::PermissionsError);
    if (attributes == ExtendedAttributes::Keep && exists)
        copyExtendedAttributes(path, fd);
    const char *bytes = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(std::min<qint64>(left, 1 << 30)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A full disk or a file-size limit: the old file stays as it was.
            const int error = written < 0 ? errno : ENOSPC;
            return failure(error,
                QCoreApplication::translate("AtomicFile", "Not all data could be written; the disk may be full.") + u' '
                    + QString::fromLocal8Bit(std::strerror(error)),
                QFileDevice::WriteError);
        }
        bytes += written;
        left -= written;
    }
    if (::fsync(fd) != 0)
        return failure(errno, {}, QFileDevice::WriteError);
    const int closing = ::close(fd);
    fd = -1;
    if (closing != 0)
        return failure(errno, {}, QFileDevice::WriteError);
    if (unchanged && !unchanged()) {
        ::unlink(temporary.constData());
        return Error::make(ErrorDomain::File, ChangedMeanwhile, description,
            QCoreApplication::translate("AtomicFile", "Another program changed the file meanwhile."));
    }
    if (::rename(temporary.constData(), name.constData()) != 0)
        return failure(errno, {}, QFileDevice::RenameError);
    return {};
}

} // namespace

Result<void> write(const QString &path, const QByteArray &data, std::optional<QFileDevice::Permissions> permissions,
    ExtendedAttributes attributes)
{
    return writeChecked(path, data, permissions, attributes, {});
}

Result<void> writeUnlessChanged(const QString &path, const QByteArray &data, const std::function<bool()> &unchanged,
    std::optional<QFileDevice::Permissions> permissions)
{
    return writeChecked(path, data, permissions, ExtendedAttributes::Drop, unchanged);
}

QString asidePath(const QString &path)
{
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    return target;
}

Result<QByteArray> readRegularFile(const QString &path, qint64 maximumBytes, Links links)
{
    auto failure = [&path](const QString &reason) -> Result<QByteArray> {
        return Error::make(ErrorDomain::File, 4,
            QCoreApplication::translate("AtomicFile", "The file “%1” could not be read.").arg(path), reason);
    };
    const QString notRegular = QCoreApplication::translate("AtomicFile", "It is not a regular file.");
    const QString tooLarge = QCoreApplication::translate("AtomicFile", "It is too large.");
    const QByteArray name = QFile::encodeName(path);
    struct stat target { };
    if (links == Links::FollowToRegularFile) {
        // What a link leads to is looked at before it is opened: opening some devices has effects.
        if (::stat(name.constData(), &target) != 0)
            return failure(QString::fromLocal8Bit(std::strerror(errno)));
        if (!S_ISREG(target.st_mode))
            return failure(notRegular);
        if (target.st_size > maximumBytes)
            return failure(tooLarge);
    }
    // Opening without blocking: opening a pipe for reading would wait for a writer.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(name.constData(), flags);
    if (fd < 0)
        return failure(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status { };
    // The file opened must be the one looked at: a name swapped for a pipe in between is refused.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || (links == Links::FollowToRegularFile
            && (status.st_dev != target.st_dev || status.st_ino != target.st_ino))) {
        ::close(fd);
        return failure(notRegular);
    }
    if (status.st_size > maximumBytes) {
        ::close(fd);
        return failure(tooLarge);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(file.errorString());
    }
    // As much as the file holds, not the bound: each read takes what it asks for up front. One
    // that grew since it was looked at is read on, within the bound.
    QByteArray data = file.read(std::min<qint64>(maximumBytes, status.st_size) + 1);
    while (data.size() <= maximumBytes && file.error() == QFileDevice::NoError) {
        const QByteArray more = file.read(std::min<qint64>(maximumBytes + 1 - data.size(), 64 * 1024));
        if (more.isEmpty())
            break;
        data += more;
    }
    if (file.error() != QFileDevice::NoError)
        return failure(file.errorString());
    if (data.size() > maximumBytes)
        return failure(tooLarge);
    return data;
}

void reportFileSizeLimitAsError()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

Result<QString> moveAside(const QString &path, const QString &reason)
{
    const QString target = asidePath(path);
    if (!QFile::rename(path, target)) {
        return Error::make(ErrorDomain::File, 2,
            QCoreApplication::translate("AtomicFile", "The damaged file “%1” could not be moved aside.").arg(path),
            reason);
    }
    qCWarning(lcPlatform) << "moved damaged file aside:" << target << reason;
    return target;
}

} // namespace AtomicFile
