/*
 * Keeps one process-wide flag for whether to animate, and fills it from the desktop portal. The
 * request goes out without blocking and its answer replaces the flag on arrival; any failure
 * leaves the flag as it was.
 */
#include "platform/desktop/DesktopAnimationSetting.h"

#include "platform/desktop/DesktopLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
bool s_enabled = true;

// The portal wraps the value in one or two variants, depending on its version.
QVariant unwrapped(QVariant value)
{
    // The limit of three bounds the work on a deeply nested value. A bool inside two variants is
    // reached after two rounds, and the type check then ends the loop.
    for (int depth = 0; depth < 3 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}
} // namespace

bool DesktopAnimationSetting::animationsEnabled()
{
    return s_enabled;
}

void DesktopAnimationSetting::setAnimationsEnabled(bool enabled)
{
    // An answer still under way from requestFromDesktop() replaces this value when it arrives.
    s_enabled = enabled;
}

void DesktopAnimationSetting::requestFromDesktop()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    // The watcher has no parent and deletes itself once finished. After 2000 ms without an answer
    // it finishes with an error.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        QDBusPendingReply<QVariant> reply = *done;
        if (reply.isError())
            return;
        const QVariant value = unwrapped(reply.value());
        // A value of another type is ignored instead of being converted to a bool.
        if (value.userType() == QMetaType::Bool) {
            s_enabled = value.toBool();
            qCDebug(lcDesktop) << "desktop animations" << (s_enabled ? "on" : "off");
        }
    });
}
