/*
 * Turns the answers of three idle time sources into one figure in seconds. Callers poll
 * secondsSinceLastInput(), which goes through query() to the backend that probe() last chose, and
 * probes again when that one fails. Both D-Bus backends share queryDBus(), which yields a raw
 * integer whose unit its caller must settle. The screen saver path and its owner, and the X11
 * connection, are remembered between polls and dropped when a query through them fails. Calls
 * block the calling thread until an answer or a timeout.
 */
#include "platform/desktop/SystemIdleTimeSource.h"

#include "platform/desktop/DesktopLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>

// Xlib's macros clash with Qt's headers, so it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {
// Applies to one call. A probe with no remembered screen saver path makes at most three calls, so
// it can block for about 750 ms.
constexpr int kCallTimeoutMs = 250;

namespace IdleService {
const QString MutterService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString MutterPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString MutterInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString MutterMethod = QStringLiteral("GetIdletime");
const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ScreenSaverMethod = QStringLiteral("GetSessionIdleTime");
const QStringList ScreenSaverPaths { QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver") };
} // namespace IdleService
} // namespace

// Owns the X resources between polls. The destructor checks both pointers, so queryX11() can drop
// a half-built connection on an early return.
struct SystemIdleTimeSource::X11Connection {
    Display *display = nullptr;
    XScreenSaverInfo *info = nullptr;

    ~X11Connection()
    {
        if (info)
            XFree(info);
        if (display)
            XCloseDisplay(display);
    }
};

SystemIdleTimeSource::SystemIdleTimeSource(
    const QDBusConnection &sessionBus, const QString &x11DisplayName, QObject *parent, OwnerLookup ownerLookup)
    : IdleTimeSource(parent)
    , m_sessionBus(sessionBus)
    , m_x11DisplayName(x11DisplayName)
    , m_ownerLookup(std::move(ownerLookup))
{
    // The lookup must be in place before probe() below, which may already reach
    // queryScreenSaverService() and call it.
    if (!m_ownerLookup) {
        m_ownerLookup = [this](const QString &service) {
            if (!m_sessionBus.isConnected())
                return QString();
            const QDBusReply<uint> pid = m_sessionBus.interface()->servicePid(service);
            if (!pid.isValid())
                return QString();
            // The kernel ends the name with a newline; trimmed() removes it so that the name can
            // match the list in screenSaverIdleUnit() exactly.
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid.value()));
            return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        };
    }
    probe();
}

// The owner's name is checked first, since a small millisecond answer looks just like seconds. For
// an unknown owner, 7200000 with an uptime of 10000 seconds must be milliseconds, while 5000 with
// the same uptime stays seconds. An uptime of 0 means unknown and switches that test off.
SystemIdleTimeSource::IdleUnit SystemIdleTimeSource::screenSaverIdleUnit(
    const QString &ownerProcess, qulonglong answer, double uptimeSeconds)
{
    static const QStringList millisecondOwners { QStringLiteral("ksmserver"), QStringLiteral("kwin_x11"),
        QStringLiteral("kwin_wayland"), QStringLiteral("plasmashell"), QStringLiteral("kded5"),
        QStringLiteral("kded6") };
    if (millisecondOwners.contains(ownerProcess))
        return IdleUnit::Milliseconds;
    if (uptimeSeconds > 0 && double(answer) > uptimeSeconds)
        return IdleUnit::Milliseconds;
    return IdleUnit::Seconds;
}

std::optional<double> SystemIdleTimeSource::screenSaverSeconds(qulonglong answer)
{
    double uptime = 0;
    // Only an answer of over an hour can be implausible as seconds; look the uptime up then.
    if (answer > 3600) {
        QFile file(QStringLiteral("/proc/uptime"));
        // The first field is the seconds since boot, as in "12345.67 54321.00". Text that does not
        // parse gives 0, the same as an unreadable file.
        if (file.open(QIODevice::ReadOnly))
            uptime = file.readAll().split(' ').value(0).toDouble();
    }
    const IdleUnit unit = screenSaverIdleUnit(m_screenSaverOwner, answer, uptime);
    // From kwin_x11 an answer of 90000 gives 90.0 seconds.
    return unit == IdleUnit::Milliseconds ? double(answer) / 1000.0 : double(answer);
}

// Defaulted here because the unique_ptr needs the complete X11Connection to delete it, and the
// header only declares that type.
SystemIdleTimeSource::~SystemIdleTimeSource() = default;

void SystemIdleTimeSource::probe()
{
    // Kept to tell a real change from a probe that settles on the same backend. Unavailable is set
    // first, so it stands if no candidate answers.
    const Backend previous = m_backend;
    m_backend = Backend::Unavailable;
    for (Backend candidate : { Backend::MutterIdleMonitor, Backend::ScreenSaverService, Backend::XScreenSaver }) {
        // The value is thrown away; a probe only asks whether the backend answers at all.
        if (query(candidate)) {
            m_backend = candidate;
            break;
        }
    }
    // Once per backend taken into use.
    if (m_backend != previous)
        qCInfo(lcDesktop) << "idle time backend:" << m_backend;
}

std::optional<double> SystemIdleTimeSource::secondsSinceLastInput()
{
    if (m_backend != Backend::Unavailable) {
        if (auto seconds = query(m_backend))
            return seconds;
        qCWarning(lcDesktop) << "idle time backend stopped answering:" << m_backend;
    }
    // Reached with no backend or with one that has just failed. The probe keeps no value, so the
    // chosen backend is asked once more, and that query can still come back empty.
    probe();
    return m_backend == Backend::Unavailable ? std::nullopt : query(m_backend);
}

std::optional<double> SystemIdleTimeSource::query(Backend backend)
{
    switch (backend) {
    case Backend::MutterIdleMonitor:
        // GNOME's monitor answers milliseconds.
        if (auto milliseconds = queryDBus(IdleService::MutterService, IdleService::MutterPath,
                IdleService::MutterInterface, IdleService::MutterMethod))
            return double(*milliseconds) / 1000.0;
        return std::nullopt;
    case Backend::ScreenSaverService:
        return queryScreenSaverService();
    case Backend::XScreenSaver:
        return queryX11();
    case Backend::Unavailable:
        break;
    }
    return std::nullopt;
}

std::optional<qulonglong> SystemIdleTimeSource::queryDBus(
    const QString &service, const QString &path, const QString &interface, const QString &method)
{
    // Also covers a bus that was never there; both D-Bus backends then fail at once and the probe
    // moves on to X11.
    if (!m_sessionBus.isConnected())
        return std::nullopt;
    // A short blocking call: the answer is needed now, and these services answer in microseconds.
    const QDBusMessage reply = m_sessionBus.call(
        QDBusMessage::createMethodCall(service, path, interface, method), QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    bool ok = false;
    // Goes through QVariant's conversion so that 32-bit and 64-bit answers are both accepted; an
    // argument that is no number counts as no answer.
    const qulonglong value = reply.arguments().constFirst().toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> SystemIdleTimeSource::queryScreenSaverService()
{
    // Desktops publish the service under one of two paths; remember the one that answered.
    if (!m_screenSaverPath.isEmpty()) {
        if (auto answer = queryDBus(IdleService::ScreenSaverService, m_screenSaverPath,
                IdleService::ScreenSaverInterface, IdleService::ScreenSaverMethod))
            return screenSaverSeconds(*answer);
        // Forgetting the path makes the loop below try both again, and a new answer also refreshes
        // the owner, since another implementation may have taken over the name.
        m_screenSaverPath.clear();
    }
    for (const QString &path : IdleService::ScreenSaverPaths) {
        if (auto answer = queryDBus(IdleService::ScreenSaverService, path, IdleService::ScreenSaverInterface,
                IdleService::ScreenSaverMethod)) {
            m_screenSaverPath = path;
            // Which implementation answers decides the unit; it stays until the service goes.
            m_screenSaverOwner = m_ownerLookup(IdleService::ScreenSaverService);
            qCInfo(lcDesktop) << "screen saver idle time from"
                              << (m_screenSaverOwner.isEmpty() ? u"an unknown service"_qs : m_screenSaverOwner);
            return screenSaverSeconds(*answer);
        }
    }
    return std::nullopt;
}

std::optional<double> SystemIdleTimeSource::queryX11()
{
    if (m_x11DisplayName.isEmpty())
        return std::nullopt;
    if (!m_x11) {
        // Opens a connection of its own, which stays open for later polls.
        Display *display = XOpenDisplay(m_x11DisplayName.toLocal8Bit().constData());
        if (!display)
            return std::nullopt;
        auto connection = std::make_unique<X11Connection>();
        // From here the display belongs to `connection`, so each early return below closes it.
        connection->display = display;
        int eventBase = 0;
        int errorBase = 0;
        // Without the extension a query would raise an X error, which ends the process.
        if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
            return std::nullopt;
        connection->info = XScreenSaverAllocInfo();
        if (!connection->info)
            return std::nullopt;
        // Stored only when complete, so the query below can rely on both pointers.
        m_x11 = std::move(connection);
    }
    if (!XScreenSaverQueryInfo(m_x11->display, DefaultRootWindow(m_x11->display), m_x11->info)) {
        // Closes the connection; the next query starts over with a new one.
        m_x11.reset();
        return std::nullopt;
    }
    // The extension reports milliseconds: 1500 becomes 1.5 seconds.
    return double(m_x11->info->idle) / 1000.0;
}
