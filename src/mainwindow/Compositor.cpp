#include "mainwindow/Compositor.h"

#include <QGuiApplication>

// Xlib's macros clash with Qt's names; it comes last and stays in this file.
#include <X11/Xlib.h>

bool Compositor::running()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != u"xcb")
        return platform != u"offscreen" && platform != u"minimal";
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, name.constData(), False)) != None;
}
