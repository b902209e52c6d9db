#include "platform/AtomicFile.h"

#include "platform/Clock.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace AtomicFile {

Result<void> write(const QString &path, const QByteArray &data, std::optional<QFileDevice::Permissions> permissions)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        return Error::make(ErrorDomain::File, 1,
                           QCoreApplication::translate("AtomicFile", "The folder “%1” could not be created.")
                               .arg(info.absolutePath()));
    }
    QSaveFile file(path);
    auto failure = [&](const QString &reason) -> Result<void> {
        const QString message = file.errorString();
        file.cancelWriting();
        return Error::make(ErrorDomain::File, int(file.error()),
                           QCoreApplication::translate("AtomicFile", "The file “%1” could not be saved.").arg(path),
                           reason.isEmpty() ? message : reason);
    };
    if (!file.open(QIODevice::WriteOnly))
        return failure({});
    if (permissions && !file.setPermissions(*permissions))
        return failure({});
    const qint64 written = file.write(data);
    if (written != data.size())
        return failure(QCoreApplication::translate("AtomicFile", "Not all data could be written; the disk may be full."));
    if (!file.flush())
        return failure({});
    if (!file.commit()) {
        return Error::make(ErrorDomain::File, int(file.error()),
                           QCoreApplication::translate("AtomicFile", "The file “%1” could not be saved.").arg(path),
                           file.errorString());
    }
    return {};
}

Result<QString> moveAside(const QString &path, const QString &reason)
{
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    if (!QFile::rename(path, target)) {
        return Error::make(ErrorDomain::File, 2,
                           QCoreApplication::translate("AtomicFile", "The damaged file “%1” could not be moved aside.")
                               .arg(path),
                           reason);
    }
    qCWarning(lcPlatform) << "moved damaged file aside:" << target << reason;
    return target;
}

} // namespace AtomicFile
