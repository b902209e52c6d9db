/*
 * Finds a module file, opens it with dlopen and resolves one named entry in it. Each file name's
 * outcome, a handle or a failure text, stays in a table under a mutex, so the search runs once per
 * name while the symbol is looked up at each call.
 */
#include "platform/ProgramModule.h"

#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <dlfcn.h>

namespace {

QStringList folders()
{
    QStringList found;
    Dl_info info {};
    // The address of this very function tells which binary holds the code, the program or a
    // library. A relative name is passed over, as it would depend on the working directory.
    if (::dladdr(reinterpret_cast<const void *>(&folders), &info) && info.dli_fname) {
        const QString holder = QFile::decodeName(info.dli_fname);
        if (QDir::isAbsolutePath(holder))
            found.append(QFileInfo(holder).absolutePath());
    }
    if (QCoreApplication::instance()) {
        const QString program = QCoreApplication::applicationDirPath();
        if (!found.contains(program))
            found.append(program);
    }
    return found;
}

QStringList candidates(const QString &fileName)
{
    const QString installed = QStringLiteral(VORLO_MODULE_DIR);
    QStringList paths;
    for (const QString &folder : folders()) {
        // A relative VORLO_MODULE_DIR is taken from the folder's parent: /opt/app/bin with lib/app
        // gives /opt/app/lib/app.
        paths.append(QDir::isAbsolutePath(installed)
                ? QDir(installed).filePath(fileName)
                : QDir::cleanPath(folder + QStringLiteral("/../") + installed + u'/' + fileName));
        paths.append(QDir(folder).filePath(fileName));
    }
    return paths;
}

struct Loaded {
    void *handle = nullptr;
    QString failure;
};

Loaded load(const QString &fileName)
{
    Loaded loaded;
    QStringList tried;
    for (const QString &path : candidates(fileName)) {
        // Absent files are skipped silently, so the failure text carries only the loader's reasons
        // for files that exist.
        if (!QFileInfo(path).isFile())
            continue;
        // RTLD_NOW makes an unresolved symbol fail here, with a reason, instead of at a later
        // call.
        loaded.handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (loaded.handle) {
            qCDebug(lcPlatform) << "module loaded from" << path;
            return loaded;
        }
        tried.append(QString::fromLocal8Bit(::dlerror()));
    }
    loaded.failure = tried.isEmpty() ? fileName + QStringLiteral(" not found") : tried.join(QStringLiteral("; "));
    qCWarning(lcPlatform).noquote() << "a module could not be loaded:" << loaded.failure;
    return loaded;
}

} // namespace

namespace ProgramModule {

void *entry(const QString &fileName, const char *entryName, QString *failure)
{
    static QMutex mutex;
    static QHash<QString, Loaded> modules;
    const QMutexLocker locker(&mutex);
    auto it = modules.find(fileName);
    // Failures are kept too: a name that failed once answers with the same reason until the
    // process ends.
    if (it == modules.end())
        it = modules.insert(fileName, load(fileName));
    if (!it->handle) {
        if (failure)
            *failure = it->failure;
        return nullptr;
    }
    void *address = ::dlsym(it->handle, entryName);
    if (!address && failure)
        *failure = fileName + QStringLiteral(": no ") + QString::fromLatin1(entryName);
    return address;
}

} // namespace ProgramModule
