/*
 * Gives each idle-time backend a translated name for display.
 */
#include "platform/desktop/IdleTimeSource.h"

#include <QCoreApplication>

QString IdleTimeSource::displayName(Backend backend)
{
    switch (backend) {
    case Backend::Unavailable:
        return QCoreApplication::translate("IdleTimeSource", "Not available");
    case Backend::MutterIdleMonitor:
        return QCoreApplication::translate("IdleTimeSource", "GNOME idle monitor");
    case Backend::ScreenSaverService:
        return QCoreApplication::translate("IdleTimeSource", "Screen saver service");
    case Backend::XScreenSaver:
        return QCoreApplication::translate("IdleTimeSource", "X11 screen saver extension");
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // when a new backend has no name here.
    return {};
}
