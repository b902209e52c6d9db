#pragma once

#include "platform/desktop/IdleTimeSource.h"

#include <QDBusConnection>

#include <functional>
#include <memory>

// Asks the desktop for the input idle time: GNOME's idle monitor, then the screen saver service,
// both on the session bus, then the X server's screen saver extension. The first that answers is
// used; when it stops answering, the list is tried again from the top.
class SystemIdleTimeSource final : public IdleTimeSource {
    Q_OBJECT

public:
    enum class IdleUnit { Seconds, Milliseconds };
    // The process name of a bus name's owner ("ksmserver"); empty when unknown.
    using OwnerLookup = std::function<QString(const QString &service)>;

    // `x11DisplayName` is an X display such as ":0" (usually $DISPLAY); empty skips X11.
    // Probes the backends at once, each D-Bus probe with a short time limit. Without
    // `ownerLookup` the owner's name is read from the bus and /proc.
    SystemIdleTimeSource(const QDBusConnection &sessionBus, const QString &x11DisplayName, QObject *parent = nullptr,
        OwnerLookup ownerLookup = {});

    // The unit of a screen saver service's GetSessionIdleTime answer. The freedesktop screen saver
    // standard says seconds, and most implementations answer so; KDE's (ksmserver, kwin)
    // answers milliseconds. An answer that as seconds would reach back before the computer
    // started (`uptimeSeconds`) is milliseconds whoever sent it.
    static IdleUnit screenSaverIdleUnit(const QString &ownerProcess, qulonglong answer, double uptimeSeconds);
    ~SystemIdleTimeSource() override;

    Backend backend() const override { return m_backend; }
    std::optional<double> secondsSinceLastInput() override;

    // Tries every backend again in order and keeps the first that answers.
    void probe();

private:
    struct X11Connection;

    std::optional<double> query(Backend backend);
    std::optional<qulonglong> queryDBus(
        const QString &service, const QString &path, const QString &interface, const QString &method);
    std::optional<double> screenSaverSeconds(qulonglong answer);
    std::optional<double> queryScreenSaverService();
    std::optional<double> queryX11();

    QDBusConnection m_sessionBus;
    QString m_x11DisplayName;
    std::unique_ptr<X11Connection> m_x11;
    Backend m_backend = Backend::Unavailable;
    QString m_screenSaverPath;
    OwnerLookup m_ownerLookup;
    QString m_screenSaverOwner;
};
