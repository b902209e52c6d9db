#include "app/Application.h"

#include "app/AppDelegate.h"
#include "app/AppLog.h"
#include "app/MallocArenas.h"
#include "app/WidgetErrorPresenter.h"
#include "app/WindowIcon.h"
#include "engine/CountController.h"
#include "model/SystemBeepInterface.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/ErrorPresenter.h"
#include "platform/InstanceLock.h"
#include "platform/NotificationCenter.h"
#include "platform/QuitRequest.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/DesktopAnimationSetting.h"
#include "platform/desktop/GlobalHotKeyService.h"
#include "services/CurrencyController.h"
#include "store/AppPaths.h"
#include "store/CoreDataController.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int s_signalFds[2] = { -1, -1 };

void signalHandler(int)
{
    const char byte = 1;
    // Nothing but a lock-free store and a write is safe here; the main loop does the rest, and
    // long work on it stops at its next step.
    QuitRequest::set();
    [[maybe_unused]] const ssize_t n = ::write(s_signalFds[0], &byte, 1);
}

// The desktop's alert sound for a clamped or refused edit.
class ApplicationBeep : public SystemBeepInterface {
public:
    void beep() override { QApplication::beep(); }
};

void say(const QString &text)
{
    std::fprintf(stderr, "vorlo: %s\n", text.toLocal8Bit().constData());
}

// What the user is told when the data folder cannot be used: a full disk as the store tells it.
Error startFailure(Error error, const QString &folder)
{
    if (error.nativeCode == ENOSPC || error.nativeCode == EDQUOT) {
        error.description = QCoreApplication::translate(
            "Application", "Nothing can be recorded until there is free space on the disk.");
        error.failureReason
            = QCoreApplication::translate("Application", "The folder “%1” could not be used because the disk is full.")
                  .arg(folder);
    }
    return error;
}

// Tells of each release of a button or key, each wheel turn and each pointer motion once the
// program has handled it, and of each window that takes the keyboard (its window-system id and
// widget class), so that a script driving the program can wait for that instead of a fixed time.
// Only a window's event counts, as each event from the window system reaches exactly one window.
class InputTrace : public QObject {
public:
    explicit InputTrace(QObject *parent)
        : QObject(parent)
    {
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &InputTrace::traceKeyboard);
        traceKeyboard(QGuiApplication::focusWindow());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const char *name = nullptr;
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            name = "button";
            break;
        case QEvent::KeyRelease:
            name = "key";
            break;
        case QEvent::Wheel:
            name = "wheel";
            break;
        case QEvent::MouseMove:
            name = "motion";
            break;
        default:
            break;
        }
        if (name && watched->isWindowType()) {
            // Queued, so that the line follows the handling of this event.
            QMetaObject::invokeMethod(
                this, [name] { qCDebug(lcInput).noquote() << "handled" << name; }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void traceKeyboard(QWindow *window)
    {
        QString line = u"keyboard on no window"_qs;
        if (window) {
            const QWidget *widget = QWidget::find(window->winId());
            line = u"keyboard on window %1 (%2)"_qs.arg(window->winId())
                       .arg(QLatin1StringView(widget ? widget->metaObject()->className() : "QWindow"));
        }
        // Queued, so that the line follows the program's own handling of the change.
        QMetaObject::invokeMethod(
            this, [line] { qCDebug(lcInput).noquote() << line; }, Qt::QueuedConnection);
    }
};
} // namespace

// The object a second start talks to on the session bus.
class InstanceBusObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorlo.Vorlo")

public:
    using QObject::QObject;

public Q_SLOTS:
    void ShowWindow()
    {
        if (AppDelegate *app = AppDelegate::shared())
            app->showWindowMode(0);
    }
    void OpenExtensionEditor()
    {
        if (AppDelegate *app = AppDelegate::shared())
            app->openExtensionEditior();
    }
    void ShowOpenPanel()
    {
        if (AppDelegate *app = AppDelegate::shared())
            app->showOpenPanel();
    }
};

void Application::choosePlatform()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!x11 && !wayland) {
        say(QStringLiteral("no display server found; running without windows (offscreen)"));
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (wayland && x11) {
        // A Wayland client cannot place its own window; XWayland lets the window sit by the tray.
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

Application::Application()
{
    // The services everything else uses come first, so that they are torn down last.
    // A write over the file-size limit fails and is reported instead of ending the program.
    AtomicFile::reportFileSizeLimitAsError();
#ifdef NDEBUG
    // The program's own debug and info messages (saves, script calls, journals built) are for
    // developers: a release build prints only warnings and errors unless QT_LOGGING_RULES, which
    // takes precedence, asks for more.
    QLoggingCategory::setFilterRules(QStringLiteral("vorlo.*.debug=false\nvorlo.*.info=false"));
#endif
    Clock::shared();
    Scheduler::shared();
    NotificationCenter::defaultCenter();
    ErrorPresenter::shared();
}

Application::~Application()
{
    // Torn down in the reverse order of launch, while the application object still exists.
    // What was handed to deleteLater goes first, while the services its destructors use remain.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fontList.waitForFinished();
    m_delegate.reset();
    CountController::resetSharedCountController();
    GlobalHotKeyService::setShared(nullptr);
    CurrencyController::setSharedCurrencyController(nullptr);
    CoreDataController::setSharedCoreDataController(nullptr);
    if (auto saved = UserDefaults::standardUserDefaults()->synchronize(); !saved)
        qCWarning(lcApp) << "settings not saved at exit:" << saved.error().displayText();
    UserDefaults::setStandardUserDefaults(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SystemBeepInterface::setShared(nullptr);
    ErrorPresenter::setShared(nullptr);
    NotificationCenter::setDefaultCenter(nullptr);
    Scheduler::setShared(nullptr);
    if (s_signalFds[0] >= 0) {
        ::close(s_signalFds[0]);
        ::close(s_signalFds[1]);
        s_signalFds[0] = s_signalFds[1] = -1;
    }
}

QString Application::busServiceForFolder(const QString &folder)
{
    // One name per data folder, so that instances on other folders (another HOME, a test) stay
    // apart; a bus name element must not begin with a digit.
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha1);
    return DBusService + u".f" + QString::fromLatin1(digest.toHex().left(16));
}

void Application::registerOnSessionBus(const QString &service)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        say(QStringLiteral("no session bus; a second start cannot reach this one"));
        return;
    }
    auto *busObject = new InstanceBusObject(this);
    bus.registerObject(DBusPath, busObject, QDBusConnection::ExportAllSlots);
    if (!bus.registerService(service))
        say(QStringLiteral("could not claim the bus name %1; a second start cannot reach this one").arg(service));
    // The plain name too, for scripts and tools that address "the" Vorlo; an instance on another
    // data folder may hold it already.
    bus.registerService(DBusService);
}

bool Application::claimInstance()
{
    const QString folder = AppPaths::applicationFilesDirectory();
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        // No folder to lock; the store presents this as its own error at launch and opens nothing.
        return true;
    }
    if (!QDir().mkpath(folder)) {
        const int error = errno;
        say(QStringLiteral("cannot make the application folder %1: %2")
                .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
        m_exitCode = 1;
        presentAtStart(
            startFailure(Error::make(ErrorDomain::File, 260, tr("The folder “%1” could not be created.").arg(folder),
                             QString::fromLocal8Bit(std::strerror(error)), error),
                folder));
        return false;
    }
    AppPaths::protectFolder(folder);
    // The lock decides: one instance per data folder.
    m_lock = std::make_unique<InstanceLock>(QDir(folder).filePath(QStringLiteral("Vorlo.lock")));
    const InstanceLock::Outcome outcome = m_lock->tryLock();
    for (const InstanceLock::SetAside &aside : m_lock->setAside())
        say(QStringLiteral("the lock file %1 was damaged (%2); set aside as %3")
                .arg(m_lock->path(), aside.reason, aside.path));
    const QString service = busServiceForFolder(folder);
    if (outcome == InstanceLock::Outcome::Failed) {
        m_exitCode = 1;
        const Error error = m_lock->error();
        say(QStringLiteral("cannot lock the application folder %1 (%2)").arg(folder, error.failureReason));
        presentAtStart(startFailure(error, folder));
        return false;
    }
    if (outcome == InstanceLock::Outcome::HeldElsewhere) {
        m_exitCode = 1;
        const qint64 pid = m_lock->holder().pid;
        // No process named: one started at the same moment and holds the lock before anything else.
        const QString holder
            = pid > 0 ? QStringLiteral("process %1").arg(pid) : QStringLiteral("another start is under way");
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.interface()->isServiceRegistered(service)) {
            bus.call(QDBusMessage::createMethodCall(service, DBusPath, DBusService, QStringLiteral("ShowWindow")),
                QDBus::NoBlock);
            say(QStringLiteral("already running on %1 (%2); showing its window").arg(folder, holder));
        } else {
            say(QStringLiteral("already running on %1 (%2); not started again").arg(folder, holder));
        }
        return false;
    }
    // What earlier versions or another umask left readable by others is tightened now.
    AppPaths::protectApplicationFiles(folder);
    registerOnSessionBus(service);
    return true;
}

void Application::presentAtStart(const Error &error)
{
    // Started from a menu, the user sees no output: the reason shows in an alert.
    if (QGuiApplication::platformName() == u"offscreen")
        return;
    WidgetErrorPresenter presenter;
    presenter.presentError(error);
}

void Application::installSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_signalFds) != 0)
        return;
    m_signalNotifier = new QSocketNotifier(s_signalFds[1], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, &Application::handleSignal);
    struct sigaction action = {};
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void Application::handleSignal()
{
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(s_signalFds[1], &byte, 1);
    qCInfo(lcApp) << "quit requested by signal";
    requestQuit();
}

void Application::requestQuit()
{
    if (!m_delegate)
        return;
    if (!m_delegate->hasFinishedLaunching()) {
        // Only an alert's own loop runs while launching: ending every loop closes it (and lets
        // any later one pass), the launch completes, and the quit runs once the main loop starts.
        if (!m_quitAfterLaunch) {
            m_quitAfterLaunch = true;
            QCoreApplication::exit(0);
        }
        return;
    }
    if (QuitRequest::isSet() && ErrorPresenter::shared()->waitsForUser()) {
        // A question is open, its loop running below this call: it is closed unanswered, each
        // asker keeps what it holds, and the quit runs once they have gone on.
        ErrorPresenter::shared()->dismissAll();
        QTimer::singleShot(0, this, &Application::requestQuit);
        return;
    }
    if (!m_delegate->terminate()) // The user kept the program running (a failed save they chose to keep).
        qCInfo(lcApp) << "quit cancelled";
}

void Application::launch()
{
    // Before the calendar's readers start; it limits the arenas once the window is on screen.
    new MallocArenas(this);
    const bool windows = QGuiApplication::platformName() != u"offscreen";
    if (windows) {
        ErrorPresenter::setShared(std::make_unique<WidgetErrorPresenter>());
        SystemBeepInterface::setShared(std::make_shared<ApplicationBeep>());
        DesktopAnimationSetting::requestFromDesktop();
        new WindowIcon(this);
        // The first text a window lays out waits for the system's font list, read from its font
        // configuration; it is read on a worker while the store opens and the engine starts.
        m_fontList = QtConcurrent::run([] { QFontDatabase::families(); });
    }

    auto defaults = std::make_unique<UserDefaults>(UserDefaults::standardFilePath());
    const std::optional<Error> loadError = defaults->loadError();
    UserDefaults::setStandardUserDefaults(std::move(defaults));

    m_delegate = std::make_unique<AppDelegate>();
    connect(m_delegate.get(), &AppDelegate::openUrlRequested, this, [](const QUrl &url) {
        if (!QDesktopServices::openUrl(url))
            qCWarning(lcApp) << "no handler for" << url.scheme();
    });
    installSignalHandlers();

    // The end of the desktop session: save what can be saved, then quit normally.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { requestQuit(); });

    if (lcInput().isDebugEnabled())
        qApp->installEventFilter(new InputTrace(this));

    if (loadError)
        ErrorPresenter::shared()->presentError(*loadError);
    m_delegate->applicationDidFinishLaunching();
    qCDebug(lcApp) << "launched";
    if (m_quitAfterLaunch)
        QMetaObject::invokeMethod(this, &Application::requestQuit, Qt::QueuedConnection);
}

#include "Application.moc"
