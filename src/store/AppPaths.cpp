/*
 * Locates the application's folder and narrows the permissions of it and a fixed list of its
 * files, through one chmod helper whose failures are logged and passed up as false.
 */
#include "store/AppPaths.h"

#include "store/StoreLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

bool setMode(const QString &path, mode_t mode)
{
    // Never through a link: only what lies in the folder itself is changed.
    const QFileInfo info(path);
    // A missing file counts as success, as SQLite's -wal and -shm files come and go; exists()
    // follows links, so a dangling one also ends here.
    if (!info.exists() || info.isSymLink())
        return true;
    if (::chmod(QFile::encodeName(path).constData(), mode) == 0)
        return true;
    qCWarning(lcStore) << "permissions not tightened:" << info.fileName() << std::strerror(errno);
    return false;
}

} // namespace

namespace AppPaths {

QString applicationFilesDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vorlo");
}

bool protectFolder(const QString &folder)
{
    return setMode(folder, S_IRWXU);
}

bool protectApplicationFiles(const QString &folder)
{
    bool ok = protectFolder(folder);
    const QDir dir(folder);
    // setMode stands left of `&& ok`, so after one failure the remaining files are still
    // tightened.
    for (const char *name :
        { "Vorlo.storedata", "Vorlo.storedata-wal", "Vorlo.storedata-shm", "Vorlo.lock", "ProcessingExtensions.log" })
        ok = setMode(dir.filePath(QString::fromLatin1(name)), S_IRUSR | S_IWUSR) && ok;
    return ok;
}

} // namespace AppPaths
