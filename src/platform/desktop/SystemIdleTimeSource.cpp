#include "platform/desktop/SystemIdleTimeSource.h"

#include "platform/desktop/DesktopLog.h"

#include <QDBusMessage>

// Xlib's macros clash with Qt's headers, so it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {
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
    const QDBusConnection &sessionBus, const QString &x11DisplayName, QObject *parent)
    : IdleTimeSource(parent)
    , m_sessionBus(sessionBus)
    , m_x11DisplayName(x11DisplayName)
{
    probe();
}

SystemIdleTimeSource::~SystemIdleTimeSource() = default;

void SystemIdleTimeSource::probe()
{
    const Backend previous = m_backend;
    m_backend = Backend::Unavailable;
    for (Backend candidate : { Backend::MutterIdleMonitor, Backend::ScreenSaverService, Backend::XScreenSaver }) {
        if (query(candidate)) {
            m_backend = candidate;
            break;
        }
    }
    if (m_backend != previous || previous == Backend::Unavailable)
        qCDebug(lcDesktop) << "idle time backend:" << m_backend;
}

std::optional<double> SystemIdleTimeSource::secondsSinceLastInput()
{
    if (m_backend != Backend::Unavailable) {
        if (auto seconds = query(m_backend))
            return seconds;
        qCWarning(lcDesktop) << "idle time backend stopped answering:" << m_backend;
    }
    probe();
    return m_backend == Backend::Unavailable ? std::nullopt : query(m_backend);
}

std::optional<double> SystemIdleTimeSource::query(Backend backend)
{
    switch (backend) {
    case Backend::MutterIdleMonitor:
        return queryDBus(IdleService::MutterService, IdleService::MutterPath, IdleService::MutterInterface,
            IdleService::MutterMethod);
    case Backend::ScreenSaverService:
        return queryScreenSaverService();
    case Backend::XScreenSaver:
        return queryX11();
    case Backend::Unavailable:
        break;
    }
    return std::nullopt;
}

std::optional<double> SystemIdleTimeSource::queryDBus(
    const QString &service, const QString &path, const QString &interface, const QString &method)
{
    if (!m_sessionBus.isConnected())
        return std::nullopt;
    // A short blocking call: the answer is needed now, and these services answer in microseconds.
    const QDBusMessage reply = m_sessionBus.call(
        QDBusMessage::createMethodCall(service, path, interface, method), QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    bool ok = false;
    const qulonglong milliseconds = reply.arguments().constFirst().toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return double(milliseconds) / 1000.0;
}

std::optional<double> SystemIdleTimeSource::queryScreenSaverService()
{
    // Desktops publish the service under one of two paths; remember the one that answered.
    if (!m_screenSaverPath.isEmpty()) {
        if (auto seconds = queryDBus(IdleService::ScreenSaverService, m_screenSaverPath,
                IdleService::ScreenSaverInterface, IdleService::ScreenSaverMethod))
            return seconds;
        m_screenSaverPath.clear();
    }
    for (const QString &path : IdleService::ScreenSaverPaths) {
        if (auto seconds = queryDBus(IdleService::ScreenSaverService, path, IdleService::ScreenSaverInterface,
                IdleService::ScreenSaverMethod)) {
            m_screenSaverPath = path;
            return seconds;
        }
    }
    return std::nullopt;
}

std::optional<double> SystemIdleTimeSource::queryX11()
{
    if (m_x11DisplayName.isEmpty())
        return std::nullopt;
    if (!m_x11) {
        Display *display = XOpenDisplay(m_x11DisplayName.toLocal8Bit().constData());
        if (!display)
            return std::nullopt;
        auto connection = std::make_unique<X11Connection>();
        connection->display = display;
        int eventBase = 0;
        int errorBase = 0;
        // Without the extension a query would raise an X error, which ends the process.
        if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
            return std::nullopt;
        connection->info = XScreenSaverAllocInfo();
        if (!connection->info)
            return std::nullopt;
        m_x11 = std::move(connection);
    }
    if (!XScreenSaverQueryInfo(m_x11->display, DefaultRootWindow(m_x11->display), m_x11->info)) {
        m_x11.reset();
        return std::nullopt;
    }
    return double(m_x11->info->idle) / 1000.0;
}
