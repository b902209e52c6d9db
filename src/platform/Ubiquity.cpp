/*
 * Answers sync questions from the file system alone: there is no container and no identity, and a
 * file's state comes from its type, its size and the caller's word on whether it is being written.
 * That word can come from writtenFileName(), which maps a sync tool's temporary name back to the
 * final one.
 */
#include "platform/Ubiquity.h"

#include <QFile>
#include <QStringView>

#include <sys/stat.h>

namespace Ubiquity {

QString defaultContainerFolder()
{
    // The program is not tied to a sync service: nothing names a container for it.
    return {};
}

std::optional<QByteArray> identityToken()
{
    return std::nullopt;
}

DownloadingStatus downloadingStatus(const QString &path, bool beingWritten)
{
    // lstat() looks at the path itself, so a symbolic link counts as not downloaded even when its
    // target is whole.
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return DownloadingStatus::NotDownloaded;
    if (status.st_size == 0 || beingWritten)
        return DownloadingStatus::NotDownloaded;
    return DownloadingStatus::Current;
}

std::optional<QString> writtenFileName(const QString &temporaryName)
{
    const QStringView name(temporaryName);
    const auto between = [&](QStringView prefix, QStringView suffix) -> std::optional<QString> {
        if (name.size() > prefix.size() + suffix.size() && name.startsWith(prefix) && name.endsWith(suffix))
            return name.mid(prefix.size(), name.size() - prefix.size() - suffix.size()).toString();
        return std::nullopt;
    };
    // The tagged forms are tried before the general dot rule, which would turn
    // ".syncthing.a.txt.tmp" into "syncthing.a.txt" instead of "a.txt".
    if (auto base = between(u".syncthing.", u".tmp"))
        return base;
    if (auto base = between(u"~syncthing~", u".tmp"))
        return base;
    if (auto inner = between(u".unison.", u".unison.tmp")) {
        const qsizetype tag = inner->lastIndexOf(u'.');
        if (tag > 0)
            return inner->left(tag);
        return std::nullopt;
    }
    for (QStringView suffix : { QStringView(u".partial"), QStringView(u".part") }) {
        if (auto base = between(u"", suffix))
            return base;
    }
    if (name.size() > 2 && name.startsWith(u'.')) {
        // ".<name>.~<tag>" and ".<name>.<tag>": the name is all up to the last dot.
        const qsizetype tag = name.lastIndexOf(u'.');
        // ".notes.txt.Ab12" has its last dot at 10 and gives "notes.txt"; ".profile" has it at 0
        // and gives nothing.
        if (tag > 1)
            return name.mid(1, tag - 1).toString();
    }
    return std::nullopt;
}

} // namespace Ubiquity
