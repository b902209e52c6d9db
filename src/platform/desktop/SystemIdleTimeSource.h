#pragma once

#include "platform/desktop/IdleTimeSource.h"

#include <QDBusConnection>

#include <memory>

// Asks the desktop for the input idle time: GNOME's idle monitor, then the screen saver service,
// both on the session bus, then the X server's screen saver extension. The first that answers is
// used; when it stops answering, the list is tried again from the top.
class SystemIdleTimeSource final : public IdleTimeSource {
    Q_OBJECT

public:
    // `x11DisplayName` is an X display such as ":0" (usually $DISPLAY); empty skips X11.
    // Probes the backends at once, each D-Bus probe with a short time limit.
    SystemIdleTimeSource(const QDBusConnection &sessionBus, const QString &x11DisplayName, QObject *parent = nullptr);
    ~SystemIdleTimeSource() override;

    Backend backend() const override { return m_backend; }
    std::optional<double> secondsSinceLastInput() override;

    // Tries every backend again in order and keeps the first that answers.
    void probe();

private:
    struct X11Connection;

    std::optional<double> query(Backend backend);
    std::optional<double> queryDBus(
        const QString &service, const QString &path, const QString &interface, const QString &method);
    std::optional<double> queryScreenSaverService();
    std::optional<double> queryX11();

    QDBusConnection m_sessionBus;
    QString m_x11DisplayName;
    std::unique_ptr<X11Connection> m_x11;
    Backend m_backend = Backend::Unavailable;
    QString m_screenSaverPath;
};
