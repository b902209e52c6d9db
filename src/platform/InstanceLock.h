#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <sys/types.h>

// Keeps a second process of the program off one data folder: an exclusive lock (flock) on a file
// there, which the system lets go of when its holder ends, however it ends, so that a file left
// by a crash or a power loss never keeps the user out. The file names its holder (process,
// program, host) for the message of a second start; one that names nothing, that is not a regular
// file, or that this user may not open while no process holds it (another user's, in the user's
// folder), is set aside as "<name>.damaged-<time>" and a new one is made. Main thread only.
class InstanceLock {
public:
    enum class Outcome { Locked, HeldElsewhere, Failed };
    // The holder a lock file names.
    struct Record {
        qint64 pid = 0;
        QString program;
        QString host;
    };
    // What was found in place of a lock file and moved aside.
    struct SetAside {
        QString path;
        QString reason;
    };

    explicit InstanceLock(const QString &path);
    // Unlocks.
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    QString path() const { return m_path; }
    // Tries once, without waiting.
    Outcome tryLock();
    bool isLocked() const { return m_fd >= 0; }
    // Removes the file while it is still held, then lets go of the lock.
    void unlock();

    // After HeldElsewhere: the holder its file names, else the process the system names as holding
    // it; a pid of 0 when neither is known (a start at the same moment, in another namespace).
    Record holder() const { return m_holder; }
    // After Failed: why; the native code is the errno (ENOSPC when the disk is full).
    Error error() const { return m_error; }
    // What the last tryLock() moved aside.
    QList<SetAside> setAside() const { return m_setAside; }
    // After Locked: the earlier holder a left-over file named, if any.
    std::optional<Record> staleRecord() const { return m_stale; }
    // After Locked: the errno that kept this holder's record from being written (a full disk),
    // 0 when it was written. The lock holds either way.
    int recordError() const { return m_recordError; }

    // The record a file holds: a positive pid on its first line, the program and host on the
    // next two. Nothing for anything else.
    static std::optional<Record> parseRecord(const QByteArray &contents);
    // This process's record.
    static QByteArray ownRecord();

    // The process that holds an flock on the file (device, inode) as the system's table of locks
    // (/proc/locks) lists it: its pid, -1 when it is held by a process this one cannot see, 0
    // when the table lists no lock on it; nothing when the table cannot be read.
    static std::optional<qint64> lockHolder(
        dev_t device, ino_t inode, const QString &locks = QStringLiteral("/proc/locks"));

private:
    Outcome fail(int error, const QString &reason = {});
    bool moveAside(const QString &reason);

    QString m_path;
    int m_fd = -1;
    Record m_holder;
    Error m_error;
    QList<SetAside> m_setAside;
    std::optional<Record> m_stale;
    int m_recordError = 0;
};
