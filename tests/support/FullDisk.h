#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

// A real full disk: a small tmpfs mounted on `folder` (which must exist) and filled to its last
// block by a file named "filler", so that any further write fails with ENOSPC. Only a process that
// may mount (root, as on CI) gets one; isFull() says whether it did. Unmounted at the end of the
// scope, also when a check returns early.
class FullDisk {
public:
    explicit FullDisk(const QString &folder, const QByteArray &size = QByteArrayLiteral("64k"))
        : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + size;
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) != 0)
            return;
        m_mounted = true;
        QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, '\0');
        while (filler.write(block) == block.size()) { }
        m_full = true;
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isFull() const { return m_full; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    bool m_full = false;
};
