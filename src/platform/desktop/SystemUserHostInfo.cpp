/*
 * Answers who the user is from the password database, read anew for each question, and what the
 * computer is called from a cached pretty name with the host name behind it. The cache is filled
 * by an asynchronous D-Bus read begun in the constructor and by later change signals. Both ways
 * end in setPrettyHostname(), the one place that writes the cache and announces a change. Replies
 * and signals need a running event loop.
 */
#include "platform/desktop/SystemUserHostInfo.h"

#include "platform/desktop/DesktopLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {
namespace Hostnamed {
const QString Service = QStringLiteral("org.freedesktop.hostname1");
const QString Path = QStringLiteral("/org/freedesktop/hostname1");
const QString Interface = QStringLiteral("org.freedesktop.hostname1");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString PrettyHostname = QStringLiteral("PrettyHostname");
} // namespace Hostnamed

struct PasswordEntry {
    QByteArray name;
    QByteArray gecos;
};

// Looks up the real user id. The strings getpwuid_r finds point into the local buffer, so they are
// copied into QByteArrays before it goes.
std::optional<PasswordEntry> currentPasswordEntry()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size.
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry {};
    passwd *found = nullptr;
    int rc = 0;
    // Grow the buffer for entries larger than the system's hint.
    while ((rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
        && buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    // A user without an entry is not an error: rc is 0 and `found` is null.
    if (rc != 0 || !found)
        return std::nullopt;
    return PasswordEntry { QByteArray(found->pw_name), QByteArray(found->pw_gecos ? found->pw_gecos : "") };
}
} // namespace

SystemUserHostInfo::SystemUserHostInfo(const QDBusConnection &systemBus, QObject *parent)
    : UserHostInfo(parent)
    , m_bus(systemBus)
{
    // Without a bus the pretty name stays empty and fullHostName() keeps giving the host name.
    if (!m_bus.isConnected())
        return;
    // Subscribed before the first read, so a change made in between is not missed.
    m_bus.connect(Hostnamed::Service, Hostnamed::Path, Hostnamed::PropertiesInterface,
        QStringLiteral("PropertiesChanged"), this, SLOT(handlePropertiesChanged(QString, QVariantMap, QStringList)));
    fetchPrettyHostname();
}

std::optional<QString> SystemUserHostInfo::userName() const
{
    const auto entry = currentPasswordEntry();
    if (!entry || entry->name.isEmpty())
        return std::nullopt;
    return QString::fromLocal8Bit(entry->name);
}

std::optional<QString> SystemUserHostInfo::fullUserName() const
{
    const auto entry = currentPasswordEntry();
    if (!entry)
        return std::nullopt;
    // Still none when the entry exists but its name part is empty.
    return fullNameFromGecos(entry->gecos);
}

std::optional<QString> SystemUserHostInfo::hostName() const
{
    const QString name = QSysInfo::machineHostName();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> SystemUserHostInfo::fullHostName() const
{
    // Empty means not yet read, unreadable or not set; all three fall back alike.
    if (!m_prettyHostname.isEmpty())
        return m_prettyHostname;
    return hostName();
}

void SystemUserHostInfo::fetchPrettyHostname()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        Hostnamed::Service, Hostnamed::Path, Hostnamed::PropertiesInterface, QStringLiteral("Get"));
    call << Hostnamed::Interface << Hostnamed::PrettyHostname;
    // Owned by this object, so a reply that comes after its destruction reaches nobody.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // Deleted later because the watcher is still emitting its signal here.
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // Also true when the reply is not a variant. The name known so far is kept.
        if (reply.isError()) {
            qCDebug(lcDesktop) << "no pretty host name:" << reply.error().name();
            return;
        }
        // Properties.Get wraps the value in a variant, hence the extra step before toString().
        setPrettyHostname(reply.value().variant().toString());
    });
}

// An empty name is accepted too: when the pretty name is removed, fullHostName() returns to the
// host name and listeners are told. A name that differs only in outer spaces causes no signal.
void SystemUserHostInfo::setPrettyHostname(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed == m_prettyHostname)
        return;
    m_prettyHostname = trimmed;
    Q_EMIT fullHostNameChanged();
}

void SystemUserHostInfo::handlePropertiesChanged(
    const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    // The signal is shared by the interfaces of an object, so it names the one concerned.
    if (interface != Hostnamed::Interface)
        return;
    const auto it = changed.constFind(Hostnamed::PrettyHostname);
    // The signal either carries the new value or only lists the property as invalidated; in the
    // second case the value must be asked for.
    if (it != changed.constEnd())
        setPrettyHostname(it->toString());
    else if (invalidated.contains(Hostnamed::PrettyHostname))
        fetchPrettyHostname();
}
