#pragma once

#include <QFile>
#include <QString>

#include <utility>

// Brings files into a folder as a sync tool does, each written beside its name and renamed to
// it (five folder events a file), enough of them to overflow the kernel's queue of folder
// events of a watch that is not read meanwhile. `makeFile(i)` gives the i-th file's name and
// contents. Answers false when a file could not be written, or when the queue is too long for
// a test to fill (the kernel's setting).
template <typename MakeFile> bool floodFolderEvents(const QString &folder, MakeFile makeFile, int *count = nullptr)
{
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    const int limit = limitFile.open(QIODevice::ReadOnly) ? limitFile.readAll().trimmed().toInt() : 16384;
    if (limit <= 0 || limit > 200'000)
        return false;
    const int files = limit / 5 + 500;
    for (int i = 0; i < files; ++i) {
        const std::pair<QString, QByteArray> made = makeFile(i);
        const auto &[name, contents] = made;
        QFile file(folder + u'/' + name + QStringLiteral(".tmp"));
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            return false;
        file.close();
        if (!QFile::rename(file.fileName(), folder + u'/' + name))
            return false;
    }
    if (count)
        *count = files;
    return true;
}
