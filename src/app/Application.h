#pragma once

#include <QFuture>
#include <QObject>

#include <memory>

class AppDelegate;
class InstanceLock;
struct Error;
class QSocketNotifier;

// The process around the application delegate: picks the window-system platform, keeps a
// second start from opening the store twice (it shows the running instance's window instead),
// turns SIGTERM, SIGHUP and the end of the desktop session into the normal quit path, and
// installs the shared services in order.
class Application : public QObject {
    Q_OBJECT

public:
    static inline const QString DBusService = QStringLiteral("org.vorlo.Vorlo");
    static inline const QString DBusPath = QStringLiteral("/org/vorlo/Vorlo");

    // Before the QApplication exists: chooses offscreen without a display server, and the X11
    // platform through XWayland under Wayland when the user has not chosen one.
    static void choosePlatform();

    Application();
    ~Application() override;

    // Answers false when another instance uses the same data folder (its window has been asked to
    // show) or the folder cannot be made or locked; the process should then end with exitCode(),
    // which is non-zero, and the reason has been printed (and, for a folder that cannot be locked,
    // shown in an alert). A lock file that no running instance holds is taken over; a damaged one
    // is set aside first, and that is printed too.
    bool claimInstance();
    // The session-bus name of the instance that uses `folder`.
    static QString busServiceForFolder(const QString &folder);
    void launch();
    int exitCode() const { return m_exitCode; }

private:
    void installSignalHandlers();
    void handleSignal();
    // The normal quit path; asked for while launching (an alert is open), it waits for the launch.
    void requestQuit();
    void registerOnSessionBus(const QString &service);
    // An alert, where windows can be shown, for a start that cannot go on.
    static void presentAtStart(const Error &error);

    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<InstanceLock> m_lock;
    QSocketNotifier *m_signalNotifier = nullptr;
    QFuture<void> m_fontList;
    int m_exitCode = 0;
    bool m_quitAfterLaunch = false;
};
