/*
 * Locks a folder through flock() on a file in it and hands the lock out as a move-only Access that
 * owns the descriptor. coordinate() opens the file anew on each call, so two calls within one
 * process contend just as two processes do.
 */
#include "platform/FileCoordinator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

FileCoordinator::FileCoordinator(const QString &folder)
    : m_lockPath(folder + u'/' + LockFileName)
{
}

FileCoordinator::Access::~Access()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor releases the lock
}

// The -1 left in the source keeps its destructor from closing the descriptor, which would release
// the lock just handed over.
FileCoordinator::Access::Access(Access &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

FileCoordinator::Access &FileCoordinator::Access::operator=(Access &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Result<FileCoordinator::Access> FileCoordinator::coordinate(Mode mode, int timeoutMs) const
{
    const auto failure = [this](int error) -> Result<Access> {
        return Error::make(ErrorDomain::File, 1,
            QCoreApplication::translate("FileCoordinator", "The folder of “%1” could not be locked.").arg(m_lockPath),
            QString::fromLocal8Bit(std::strerror(error)), error);
    };
    // Opened for reading only, whatever the lock: closing it then tells a folder watch nothing.
    const int fd = ::open(QFile::encodeName(m_lockPath).constData(),
        O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0)
        return failure(errno);
    // Owns the descriptor from here on, so the failure returns below close it.
    Access access(fd);
    const int operation = (mode == Mode::Reading ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const QDeadlineTimer deadline(timeoutMs);
    // Tries without blocking so that the timeout can be kept, pausing 1, 2, 4, 8, 16, 32 and then
    // 50 ms between tries. The deadline is checked after a try, so a timeout of 0 still makes one.
    for (unsigned long pause = 1;; pause = std::min(pause * 2, 50ul)) {
        if (::flock(fd, operation) == 0)
            return Result<Access>(std::move(access));
        if (errno != EWOULDBLOCK && errno != EINTR)
            return failure(errno);
        if (deadline.hasExpired())
            return failure(EWOULDBLOCK);
        QThread::msleep(pause);
    }
}
