/*
 * Works out how much of a window is covered by subtracting the windows stacked above it from its
 * rectangle on the screen, over a second X connection. The constructor subscribes that connection
 * to changes among the root's children and watches its socket. handleServerEvents() empties the
 * queue and arms a delayed refresh(), which queries the server afresh and signals only when the
 * result differs from m_visibility. The events serve as a trigger and their contents are not
 * looked at. Without that connection m_impl->display stays null and refresh() returns at once.
 */
#include "platform/desktop/X11WindowVisibility.h"

#include "platform/Scheduler.h"
#include "platform/desktop/DesktopLog.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRegion>
#include <QSocketNotifier>
#include <QWindow>

#include <X11/Xlib.h>

namespace {
const QString kRefresh = QStringLiteral("refreshVisibility");
constexpr double kRefreshDelay = 0.1;

// Windows may go away between the stacking query and the look at each: their errors are
// expected, not fatal (Xlib's own handler would end the program).
int ignoreError(Display *, XErrorEvent *)
{
    return 0;
}

// The child of the root window that holds `window` (itself, or a window manager's frame).
::Window topLevelOf(Display *display, ::Window window)
{
    ::Window current = window;
    // The bound keeps a tree that changes during the walk from holding the loop. Running out gives
    // 0, which refresh() treats as no window.
    for (int depth = 0; depth < 64; ++depth) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count))
            return 0;
        // Only the parent is wanted, but Xlib allocates the child list all the same; it is null
        // for a window without children.
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return current;
        current = parent;
    }
    return 0;
}

// X reports width and height without the border, while x and y mark the border's outer corner: a
// window 100 wide with a border of 2 covers 104.
QRect outerRect(const XWindowAttributes &attributes)
{
    return QRect(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
        attributes.height + 2 * attributes.border_width);
}
} // namespace

struct X11WindowVisibility::Impl {
    Display *display = nullptr;
    QSocketNotifier *notifier = nullptr;
};

X11WindowVisibility::X11WindowVisibility(QWindow *window, QObject *parent)
    : QObject(parent)
    , m_impl(std::make_unique<Impl>())
    , m_window(window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->display())
        return;
    m_impl->display = XOpenDisplay(DisplayString(x11->display()));
    if (!m_impl->display) {
        qCWarning(lcDesktop) << "no second X connection: a covered window is not recognised";
        return;
    }
    // Every map, unmap, move, resize and restacking of a top-level window.
    XSelectInput(m_impl->display, DefaultRootWindow(m_impl->display), SubstructureNotifyMask);
    // XSelectInput only buffers its request. Unsent, it would bring no events, and so nothing
    // would wake the notifier.
    XFlush(m_impl->display);
    m_impl->notifier = new QSocketNotifier(ConnectionNumber(m_impl->display), QSocketNotifier::Read, this);
    connect(m_impl->notifier, &QSocketNotifier::activated, this, &X11WindowVisibility::handleServerEvents);
}

X11WindowVisibility::~X11WindowVisibility()
{
    if (m_impl->display) {
        // The notifier goes before the connection, whose closing also closes the descriptor it
        // watches. Left to the QObject parent, it would be deleted only after this body.
        delete m_impl->notifier;
        XCloseDisplay(m_impl->display);
    }
}

bool X11WindowVisibility::isAvailable() const
{
    return m_impl->display != nullptr;
}

void X11WindowVisibility::handleServerEvents()
{
    bool changed = false;
    // The queue must be emptied: an event already read into Xlib's memory no longer makes the
    // socket readable, so the notifier would not report it.
    while (XPending(m_impl->display)) {
        XEvent event;
        XNextEvent(m_impl->display, &event);
        changed = true;
    }
    if (changed)
        scheduleRefresh();
}

void X11WindowVisibility::scheduleRefresh()
{
    Scheduler::shared()->rearm(this, kRefresh, {}, kRefreshDelay, [this] { refresh(); });
}

void X11WindowVisibility::refresh()
{
    Display *display = m_impl->display;
    if (!display)
        return;
    Visibility visibility = Visibility::Unobscured;
    // Xlib has one error handler for the whole process, so the previous one is put back below.
    const XErrorHandler previousHandler = XSetErrorHandler(ignoreError);
    // winId() would create a native window where none exists yet; asking for handle() first avoids
    // that.
    const ::Window own = m_window && m_window->handle() ? ::Window(m_window->winId()) : 0;
    const ::Window top = own ? topLevelOf(display, own) : 0;
    XWindowAttributes ownAttributes;
    if (top && XGetWindowAttributes(display, own, &ownAttributes) && ownAttributes.map_state == IsViewable) {
        ::Window root = 0;
        ::Window child = 0;
        int x = 0;
        int y = 0;
        // The attributes give a position relative to the parent, which may be a frame, so the
        // origin is translated to root coordinates.
        XTranslateCoordinates(display, own, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        const QRect screen(
            0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)));
        // Parts beyond the screen do not count: at x = -50 a window 200 wide keeps 150 columns.
        const QRegion shown = QRegion(QRect(x, y, ownAttributes.width, ownAttributes.height) & screen);
        QRegion left = shown;
        ::Window parent = 0;
        ::Window *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            // Children come bottom to top: the windows after ours lie above it.
            bool above = false;
            for (unsigned i = 0; i < count && !left.isEmpty(); ++i) {
                if (children[i] == top) {
                    above = true;
                    continue;
                }
                XWindowAttributes attributes;
                // An InputOnly window draws nothing and so hides nothing. A window that has gone
                // since the query fails here and is skipped.
                if (above && XGetWindowAttributes(display, children[i], &attributes)
                    && attributes.map_state == IsViewable && attributes.c_class == InputOutput)
                    left -= outerRect(attributes);
            }
            if (children)
                XFree(children);
        }
        // Two windows that each cover one half leave nothing together, which counts as full cover.
        // A window wholly off the screen has an empty `shown` and stays Unobscured.
        if (left.isEmpty() && !shown.isEmpty())
            visibility = Visibility::FullyObscured;
        else if (left != shown)
            visibility = Visibility::PartiallyObscured;
    }
    // Waits for the errors of all requests so far while ignoreError() is still installed; later
    // ones would reach the previous handler.
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    // The queries above may have read events of their own into the queue.
    if (XPending(display))
        handleServerEvents();
    if (visibility == m_visibility)
        return;
    // Stored before the signal, so that a slot reading visibility() gets the new state.
    m_visibility = visibility;
    qCDebug(lcDesktop) << "window visibility:" << visibility;
    Q_EMIT visibilityChanged(visibility);
}
