#pragma once

#include "platform/Result.h"

#include <QString>

// Coordinated reading and writing of a folder that several processes of the program share: a
// shared lock for reading, an exclusive one for writing, taken on a lock file in the folder.
// Writes themselves are atomic (AtomicFile), so a reader never sees half a file; the lock keeps
// a read-merge-write of one process from crossing another's. The lock goes with the process,
// however it ends.
class FileCoordinator {
public:
    // The hidden lock file every coordinator of a folder uses.
    static inline const QString LockFileName = QStringLiteral(".coordination.lock");

    explicit FileCoordinator(const QString &folder);

    // Holds the lock until it is destroyed.
    class Access {
    public:
        Access() = default;
        ~Access();
        Access(Access &&other) noexcept;
        Access &operator=(Access &&other) noexcept;
        Access(const Access &) = delete;
        Access &operator=(const Access &) = delete;

    private:
        friend class FileCoordinator;
        explicit Access(int fd)
            : m_fd(fd)
        {
        }
        int m_fd = -1;
    };

    enum class Mode { Reading, Writing };

    // Waits at most `timeoutMs` for the lock (another process may hold it); a lock file that is
    // a link or cannot be made is an error, as is the wait running out.
    Result<Access> coordinate(Mode mode, int timeoutMs) const;

private:
    QString m_lockPath;
};
