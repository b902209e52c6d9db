#include "model/SystemHostInformation.h"

#include <QFile>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

struct PasswordEntry
{
    QString login;
    QString gecos;
};

PasswordEntry currentPasswordEntry()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return {QString::fromLocal8Bit(found->pw_name), QString::fromLocal8Bit(found->pw_gecos)};
}

// PRETTY_HOSTNAME of /etc/machine-info, the file the host-name service keeps.
QString prettyHostName()
{
    QFile file(QStringLiteral("/etc/machine-info"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("PRETTY_HOSTNAME=")))
            continue;
        QString text = line.mid(16);
        if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
            text = text.mid(1, text.size() - 2);
        return text;
    }
    return {};
}

} // namespace

QString SystemHostInformation::userName() const
{
    return currentPasswordEntry().login;
}

QString SystemHostInformation::fullUserName() const
{
    // The full name is the first comma-separated field of GECOS.
    return currentPasswordEntry().gecos.section(u',', 0, 0).trimmed();
}

QString SystemHostInformation::hostName() const
{
    return QSysInfo::machineHostName();
}

QString SystemHostInformation::fullHostName() const
{
    const QString pretty = prettyHostName();
    return pretty.isEmpty() ? hostName() : pretty;
}
