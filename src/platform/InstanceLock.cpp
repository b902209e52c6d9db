#include "platform/InstanceLock.h"

#include "platform/AtomicFile.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <fstream>
#include <string>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// A record is a few short lines; a larger file is not one.
constexpr qsizetype RecordLimitBytes = 4096;
// Each pass locks, finds the lock held, fails, or moves one thing aside; a name that other
// processes keep changing ends the attempt.
constexpr int Passes = 4;

QByteArray readRecord(int fd)
{
    QByteArray contents(RecordLimitBytes + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < contents.size()) {
        const ssize_t n = ::pread(fd, contents.data() + filled, size_t(contents.size() - filled), off_t(filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += n;
    }
    contents.truncate(filled);
    return contents;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

std::optional<qint64> InstanceLock::lockHolder(dev_t device, ino_t inode, const QString &locks)
{
    // Lines such as "3: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"; a waiter's line starts
    // with "->" after the number.
    std::ifstream table(QFile::encodeName(locks).constData());
    if (!table.is_open())
        return std::nullopt;
    std::string line;
    while (std::getline(table, line)) {
        const QList<QByteArray> fields = QByteArray::fromStdString(line).simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) != "FLOCK")
            continue;
        const QList<QByteArray> place = fields.at(5).split(':');
        if (place.size() != 3)
            continue;
        bool ok = false;
        const qint64 pid = fields.at(4).toLongLong(&ok);
        bool majorOk = false;
        bool minorOk = false;
        bool inodeOk = false;
        const uint majorNumber = place.at(0).toUInt(&majorOk, 16);
        const uint minorNumber = place.at(1).toUInt(&minorOk, 16);
        const qulonglong number = place.at(2).toULongLong(&inodeOk);
        if (ok && majorOk && minorOk && inodeOk && number == qulonglong(inode) && majorNumber == major(device)
            && minorNumber == minor(device))
            return pid > 0 ? pid : -1;
    }
    return 0;
}

InstanceLock::InstanceLock(const QString &path)
    : m_path(path)
{
}

InstanceLock::~InstanceLock()
{
    unlock();
}

std::optional<InstanceLock::Record> InstanceLock::parseRecord(const QByteArray &contents)
{
    if (contents.size() > RecordLimitBytes)
        return std::nullopt;
    const QList<QByteArray> lines = contents.split('\n');
    const QByteArray &first = lines.first();
    if (first.isEmpty() || first.size() > 19)
        return std::nullopt;
    for (const char c : first) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    Record record;
    record.pid = first.toLongLong();
    if (record.pid <= 0)
        return std::nullopt;
    if (lines.size() > 1)
        record.program = QString::fromUtf8(lines.at(1));
    if (lines.size() > 2)
        record.host = QString::fromUtf8(lines.at(2));
    return record;
}

QByteArray InstanceLock::ownRecord()
{
    QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (program.isEmpty())
        program = QStringLiteral("vorlo");
    return QByteArray::number(qint64(::getpid())) + '\n' + program.toUtf8() + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n';
}

InstanceLock::Outcome InstanceLock::fail(int error, const QString &reason)
{
    m_error = Error::make(ErrorDomain::File, 5,
        QCoreApplication::translate("InstanceLock", "The folder “%1” could not be locked.")
            .arg(QFileInfo(m_path).path()),
        reason.isEmpty() ? errnoText(error) : reason, error);
    return Outcome::Failed;
}

bool InstanceLock::moveAside(const QString &reason)
{
    const QString target = AtomicFile::asidePath(m_path);
    // Whatever the name holds, a link or a folder included, moves as it is.
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        if (error == ENOENT) // Another start moved it first.
            return true;
        fail(error,
            QCoreApplication::translate("InstanceLock", "The damaged lock file could not be moved aside: %1")
                .arg(errnoText(error)));
        return false;
    }
    qCWarning(lcPlatform) << "moved damaged lock file aside:" << target << reason;
    m_setAside.append({ target, reason });
    return true;
}

InstanceLock::Outcome InstanceLock::tryLock()
{
    if (isLocked())
        return Outcome::Locked;
    m_setAside.clear();
    m_stale.reset();
    m_holder = {};
    m_recordError = 0;
    const QByteArray name = QFile::encodeName(m_path);
    const QString notAFile = QCoreApplication::translate("InstanceLock", "It is not a regular file.");
    for (int pass = 0; pass < Passes; ++pass) {
        // Looked at before it is opened: opening a device or a pipe has effects of its own.
        struct stat named { };
        const bool existed = ::lstat(name.constData(), &named) == 0;
        if (existed && !S_ISREG(named.st_mode)) {
            if (!moveAside(notAFile))
                return Outcome::Failed;
            continue;
        }
        const int fd = ::open(
            name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
        if (fd < 0) {
            const int error = errno;
            if (error == ELOOP || error == EISDIR || error == ENXIO) // Swapped since it was looked at.
                continue;
            // A file this user may not open (left by a start as another user with this folder):
            // in the user's own folder, unless the system's table of locks names a process
            // holding it, it is set aside.
            struct stat folder { };
            const bool ownFolder = ::stat(QFile::encodeName(QFileInfo(m_path).path()).constData(), &folder) == 0
                && folder.st_uid == ::geteuid();
            const std::optional<qint64> holder = (error == EACCES || error == EPERM) && existed && ownFolder
                ? lockHolder(named.st_dev, named.st_ino)
                : std::nullopt;
            if (holder) {
                if (*holder != 0) {
                    m_holder = Record { qMax<qint64>(*holder, 0), {}, {} };
                    return Outcome::HeldElsewhere;
                }
                if (!moveAside(
                        QCoreApplication::translate("InstanceLock", "It cannot be opened: %1").arg(errnoText(error))))
                    return Outcome::Failed;
                continue;
            }
            return fail(error);
        }
        struct stat opened { };
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                m_holder = parseRecord(readRecord(fd)).value_or(Record {});
                // A holder that has not written its record yet (a start at the same moment) is
                // still known to the system.
                if (m_holder.pid == 0)
                    m_holder.pid = qMax<qint64>(lockHolder(opened.st_dev, opened.st_ino).value_or(0), 0);
                ::close(fd);
                return Outcome::HeldElsewhere;
            }
            ::close(fd);
            return fail(error);
        }
        // Another start may have moved the file aside, or made a new one, since it was opened.
        if (::lstat(name.constData(), &named) != 0 || !sameFile(named, opened)) {
            ::close(fd);
            continue;
        }
        // Nobody holds it: an earlier holder ended without removing it. A file that was there and
        // names no holder (empty after a power loss, or overwritten) is kept aside for a look.
        m_stale = parseRecord(readRecord(fd));
        if (!m_stale && (existed || opened.st_size > 0)) {
            const bool moved = moveAside(opened.st_size == 0
                    ? QCoreApplication::translate("InstanceLock", "It is empty.")
                    : QCoreApplication::translate("InstanceLock", "It names no process of the program."));
            ::close(fd);
            if (!moved)
                return Outcome::Failed;
            continue;
        }
        if (m_stale)
            qCInfo(lcPlatform) << "lock file of process" << m_stale->pid << "on" << m_stale->host
                               << "was left behind; taken over";
        // The lock holds even when the record cannot be written (a full disk).
        const QByteArray record = ownRecord();
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, record.constData(), size_t(record.size()), 0) != record.size())
            m_recordError = errno != 0 ? errno : ENOSPC;
        if (m_recordError) {
            [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
            qCWarning(lcPlatform) << "lock file record not written:" << errnoText(m_recordError);
        }
        m_fd = fd;
        return Outcome::Locked;
    }
    return fail(EAGAIN, QCoreApplication::translate("InstanceLock", "The lock file kept changing."));
}

void InstanceLock::unlock()
{
    if (m_fd < 0)
        return;
    // Removed only while it is still this holder's file, and before the lock goes, so that a start
    // waiting on it finds it gone and makes its own.
    const QByteArray name = QFile::encodeName(m_path);
    struct stat named { };
    struct stat held { };
    if (::lstat(name.constData(), &named) == 0 && ::fstat(m_fd, &held) == 0 && sameFile(named, held))
        ::unlink(name.constData());
    ::close(m_fd);
    m_fd = -1;
}
