/*
 * Listens to the login manager on the system bus for sleep, shutdown and session activity, and to
 * screen savers on the session bus, and passes what it hears to the report methods of its base. It
 * also holds a delay inhibitor, a file descriptor that holds sleep and shutdown back until it is
 * closed. The session is found first, then watched, then asked for its present state. Calls are
 * asynchronous, so state may change before an answer arrives.
 */
#include "platform/desktop/LogindSessionMonitor.h"

#include "platform/desktop/DesktopLog.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <fcntl.h>
#include <unistd.h>

namespace {
namespace Logind {
const QString Service = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString ActiveProperty = QStringLiteral("Active");
} // namespace Logind

namespace ScreenSaver {
const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString Interface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString GnomeService = QStringLiteral("org.gnome.ScreenSaver");
const QString GnomePath = QStringLiteral("/org/gnome/ScreenSaver");
const QString GnomeInterface = QStringLiteral("org.gnome.ScreenSaver");
const QString ActiveChanged = QStringLiteral("ActiveChanged");
} // namespace ScreenSaver
} // namespace

LogindSessionMonitor::LogindSessionMonitor(
    const QDBusConnection &systemBus, const QDBusConnection &sessionBus, QObject *parent)
    : SessionMonitor(parent)
    , m_systemBus(systemBus)
    , m_sessionBus(sessionBus)
{
    if (m_systemBus.isConnected()) {
        m_systemBus.connect(Logind::Service, Logind::ManagerPath, Logind::ManagerInterface,
            QStringLiteral("PrepareForSleep"), this, SLOT(handlePrepareForSleep(bool)));
        m_systemBus.connect(Logind::Service, Logind::ManagerPath, Logind::ManagerInterface,
            QStringLiteral("PrepareForShutdown"), this, SLOT(handlePrepareForShutdown(bool)));
        takeInhibitor();
        // Without XDG_SESSION_ID the session is looked up by process at once.
        findSession(qEnvironmentVariableIsEmpty("XDG_SESSION_ID"));
    } else {
        qCDebug(lcDesktop) << "no system bus: sleep, power-off and session changes are not seen";
    }
    if (m_sessionBus.isConnected()) {
        // Screen savers publish under either path; GNOME's shell only under its own name.
        m_sessionBus.connect(ScreenSaver::Service, QString(), ScreenSaver::Interface, ScreenSaver::ActiveChanged, this,
            SLOT(handleScreenSaverActiveChanged(bool)));
        m_sessionBus.connect(ScreenSaver::GnomeService, ScreenSaver::GnomePath, ScreenSaver::GnomeInterface,
            ScreenSaver::ActiveChanged, this, SLOT(handleScreenSaverActiveChanged(bool)));
    }
}

LogindSessionMonitor::~LogindSessionMonitor()
{
    closeInhibitor();
}

// Asks for the inhibitor unless one is held or on its way, so there is at most one descriptor to
// close.
void LogindSessionMonitor::takeInhibitor()
{
    // Set before the early return: when a take, a release and another take happen before the
    // answer, the last one only sets this flag, and the answer is then kept.
    m_inhibitorWanted = true;
    if (!m_systemBus.isConnected() || m_inhibitorFd >= 0 || m_pendingInhibit)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        Logind::Service, Logind::ManagerPath, Logind::ManagerInterface, QStringLiteral("Inhibit"));
    // The mode "delay" postpones sleep for a limited time and does not forbid it, so saving has to
    // be quick.
    call << QStringLiteral("sleep:shutdown") << QStringLiteral("Vorlo")
         << QCoreApplication::translate("SessionMonitor", "Saving running work-times") << QStringLiteral("delay");
    m_pendingInhibit = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call), this);
    connect(m_pendingInhibit, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        // Cleared before the checks below, so that after a failure a later takeInhibitor can ask
        // again.
        m_pendingInhibit = nullptr;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError()) {
            // A system without this service is an ordinary case and gets no warning.
            if (reply.error().type() == QDBusError::ServiceUnknown)
                qCDebug(lcDesktop) << "no login manager: sleep is not delayed";
            else
                qCWarning(lcDesktop) << "no sleep inhibitor:" << reply.error().name() << reply.error().message();
            return;
        }
        // An answer without error shows that the login manager is there, even if the descriptor
        // turns out unusable.
        m_available = true;
        if (!reply.value().isValid()) {
            qCWarning(lcDesktop) << "the login manager sent no inhibitor descriptor";
            return;
        }
        // The reply's descriptor closes with its last copy; keep one of our own.
        const int fd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            qCWarning(lcDesktop) << "cannot keep the sleep inhibitor, errno" << errno;
            return;
        }
        // The duplicate is close-on-exec, so programs started from here do not inherit it and keep
        // the delay alive.
        m_inhibitorFd = fd;
        // Released while the call was on its way (the machine is going to sleep): let it go.
        if (!m_inhibitorWanted)
            closeInhibitor();
        else
            qCDebug(lcDesktop) << "holding the sleep inhibitor";
    });
}

// If the request is still unanswered there is nothing to close yet; the cleared flag makes the
// answer handler close the descriptor on arrival.
void LogindSessionMonitor::releaseInhibitor()
{
    m_inhibitorWanted = false;
    if (m_inhibitorFd >= 0)
        qCDebug(lcDesktop) << "releasing the sleep inhibitor";
    closeInhibitor();
}

void LogindSessionMonitor::closeInhibitor()
{
    if (m_inhibitorFd >= 0) {
        ::close(m_inhibitorFd);
        // The system may give the closed number to another file, so it must not be closed a second
        // time.
        m_inhibitorFd = -1;
    }
}

// Comes with true before the machine sleeps and with false after it wakes.
void LogindSessionMonitor::handlePrepareForSleep(bool starting)
{
    m_available = true;
    qCDebug(lcDesktop) << "prepare for sleep:" << starting;
    reportPrepareForSleep(starting);
}

void LogindSessionMonitor::handlePrepareForShutdown(bool starting)
{
    m_available = true;
    qCDebug(lcDesktop) << "prepare for shutdown:" << starting;
    reportPrepareForShutdown(starting);
}

void LogindSessionMonitor::handleScreenSaverActiveChanged(bool active)
{
    reportScreenSaverActive(active);
}

// Looks for the login session by the id in the environment or by this process. A failed search by
// id is repeated once by process; a failed search by process ends it, and session changes then go
// unseen.
void LogindSessionMonitor::findSession(bool byProcess)
{
    QDBusMessage call;
    if (byProcess) {
        call = QDBusMessage::createMethodCall(
            Logind::Service, Logind::ManagerPath, Logind::ManagerInterface, QStringLiteral("GetSessionByPID"));
        // The method expects an unsigned 32-bit number, and D-Bus does not convert a signed one.
        call << quint32(::getpid());
    } else {
        call = QDBusMessage::createMethodCall(
            Logind::Service, Logind::ManagerPath, Logind::ManagerInterface, QStringLiteral("GetSession"));
        call << qEnvironmentVariable("XDG_SESSION_ID");
    }
    auto *watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, byProcess](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            if (!byProcess) {
                findSession(true);
                return;
            }
            qCDebug(lcDesktop) << "no login session found:" << reply.error().name();
            return;
        }
        m_available = true;
        watchSession(reply.value().path());
    });
}

void LogindSessionMonitor::watchSession(const QString &path)
{
    // Kept because fetchSessionActive needs the path, now and whenever the property is invalidated
    // later.
    m_sessionPath = path;
    qCDebug(lcDesktop) << "watching login session" << path;
    m_systemBus.connect(Logind::Service, path, Logind::PropertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(handleSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    // Asked after subscribing, so that a change in between is not missed. The first value is only
    // noted, as it is a starting state and not a change.
    fetchSessionActive(false);
}

void LogindSessionMonitor::fetchSessionActive(bool reportChange)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        Logind::Service, m_sessionPath, Logind::PropertiesInterface, QStringLiteral("Get"));
    call << Logind::SessionInterface << Logind::ActiveProperty;
    auto *watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, reportChange](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // The state known so far stays as it is.
        if (reply.isError())
            return;
        // The property arrives wrapped in a D-Bus variant, which has to be opened before it can be
        // read as a boolean.
        const bool active = reply.value().variant().toBool();
        if (reportChange)
            reportSessionActive(active);
        else
            noteSessionActive(active);
    });
}

void LogindSessionMonitor::handleSessionPropertiesChanged(
    const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    // The same signal serves every interface of the session object.
    if (interface != Logind::SessionInterface)
        return;
    // The signal either carries the new value or merely names the property as invalidated. In the
    // second case the value has to be fetched, and is then reported as a change.
    const auto it = changed.constFind(Logind::ActiveProperty);
    if (it != changed.constEnd())
        reportSessionActive(it->toBool());
    else if (invalidated.contains(Logind::ActiveProperty))
        fetchSessionActive(true);
}
