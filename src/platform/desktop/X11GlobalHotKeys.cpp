/*
 * Turns key combinations into X11 key grabs and runs the handlers when the grabbed keys are
 * pressed. registerHotKey() translates the Qt key to a key code and modifier mask, grabs it on the
 * root window and files the handler under a token. nativeEventFilter() later compares key presses
 * with the same two numbers. The display is borrowed from Qt; where there is none, the display
 * pointer stays null, nothing is grabbed and no filter is installed.
 */
#include "platform/desktop/X11GlobalHotKeys.h"

#include "platform/desktop/DesktopLog.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

// Set while a grab is checked: BadAccess means another client holds the key.
bool s_grabFailed = false;

// Stands in for Xlib's default handler, which would end the process. The return value is ignored
// by Xlib.
int recordGrabError(Display *, XErrorEvent *event)
{
    if (event->error_code == BadAccess || event->error_code == BadValue)
        s_grabFailed = true;
    return 0;
}

// NoSymbol means the key is not supported, and registerHotKey() then refuses it.
KeySym keysymForKey(Qt::Key key)
{
    // Latin keysyms equal their character codes, and the lower-case one names the unshifted key:
    // Key_A (0x41) becomes 0x61, which is XK_a.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return KeySym(QChar(key).toLower().unicode());
    // Both ranges run without gaps, so F5 is XK_F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space:
        return XK_space;
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Enter:
        return XK_KP_Enter;
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Tab:
        return XK_Tab;
    case Qt::Key_Backspace:
        return XK_BackSpace;
    case Qt::Key_Insert:
        return XK_Insert;
    case Qt::Key_Delete:
        return XK_Delete;
    case Qt::Key_Home:
        return XK_Home;
    case Qt::Key_End:
        return XK_End;
    case Qt::Key_PageUp:
        return XK_Prior;
    case Qt::Key_PageDown:
        return XK_Next;
    case Qt::Key_Left:
        return XK_Left;
    case Qt::Key_Right:
        return XK_Right;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Down:
        return XK_Down;
    case Qt::Key_Comma:
        return XK_comma;
    case Qt::Key_Period:
        return XK_period;
    case Qt::Key_Slash:
        return XK_slash;
    case Qt::Key_Minus:
        return XK_minus;
    case Qt::Key_Equal:
        return XK_equal;
    case Qt::Key_Semicolon:
        return XK_semicolon;
    default:
        return NoSymbol;
    }
}

// Takes Alt as Mod1 and Meta as Mod4, the usual X layout. Other Qt modifiers, such as the keypad
// one, are dropped.
unsigned x11Modifiers(Qt::KeyboardModifiers modifiers)
{
    unsigned result = 0;
    if (modifiers & Qt::ShiftModifier)
        result |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        result |= ControlMask;
    if (modifiers & Qt::AltModifier)
        result |= Mod1Mask;
    if (modifiers & Qt::MetaModifier)
        result |= Mod4Mask;
    return result;
}

// Caps Lock and Num Lock must not stop a hot key, so each key is grabbed with all their states.
constexpr unsigned LockVariants[] = { 0, LockMask, Mod2Mask, LockMask | Mod2Mask };

} // namespace

// Keeps the Xlib types out of the header. A null display marks the service as unavailable.
struct X11GlobalHotKeys::Impl {
    Display *display = nullptr;
    Window root = 0;
};

X11GlobalHotKeys::X11GlobalHotKeys()
    : m_impl(std::make_unique<Impl>())
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display()) {
        qCDebug(lcDesktop) << "no X11 display: global shortcuts unavailable";
        return;
    }
    m_impl->display = x11->display();
    m_impl->root = DefaultRootWindow(m_impl->display);
    qGuiApp->installNativeEventFilter(this);
}

X11GlobalHotKeys::~X11GlobalHotKeys()
{
    // The display closes with the application object; past that there is nothing to release.
    if (!qGuiApp)
        return;
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        for (unsigned lock : LockVariants)
            XUngrabKey(m_impl->display, int(it->keycode), it->modifiers | lock, m_impl->root);
    }
    if (m_impl->display) {
        XSync(m_impl->display, False);
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
    }
}

bool X11GlobalHotKeys::isAvailable() const
{
    return m_impl->display != nullptr;
}

GlobalHotKeyService::Token X11GlobalHotKeys::registerHotKey(
    const KeyCombination &combination, std::function<void()> handler)
{
    if (!m_impl->display)
        return 0;
    const KeySym keysym = keysymForKey(combination.key);
    // The key code is 0 when the current keyboard layout has no key for the keysym.
    const unsigned keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(m_impl->display, keysym);
    if (keycode == 0) {
        qCDebug(lcDesktop) << "no key code for key" << combination.key;
        return 0;
    }
    const unsigned modifiers = x11Modifiers(combination.modifiers);
    // Lets errors of earlier requests arrive while the old handler is still set, so they are not
    // taken for a failed grab.
    XSync(m_impl->display, False);
    s_grabFailed = false;
    auto previous = XSetErrorHandler(recordGrabError);
    for (unsigned lock : LockVariants)
        XGrabKey(m_impl->display, int(keycode), modifiers | lock, m_impl->root, True, GrabModeAsync, GrabModeAsync);
    // X reports errors asynchronously. Without this round trip they would come after the old
    // handler is back and the flag has been read.
    XSync(m_impl->display, False);
    XSetErrorHandler(previous);
    if (s_grabFailed) {
        // Perhaps only some of the four lock variants failed, so those that succeeded are given
        // back.
        for (unsigned lock : LockVariants)
            XUngrabKey(m_impl->display, int(keycode), modifiers | lock, m_impl->root);
        XSync(m_impl->display, False);
        qCWarning(lcDesktop) << "global shortcut is held by another program:" << combination.toData();
        return 0;
    }
    // Tokens start at 1, which leaves 0 to mean a refused registration.
    const Token token = m_nextToken++;
    m_grabs.insert(token, Grab { keycode, modifiers, std::move(handler) });
    return token;
}

void X11GlobalHotKeys::unregisterHotKey(Token token)
{
    const auto it = m_grabs.constFind(token);
    if (it == m_grabs.cend())
        return;
    // Copied because erasing invalidates the iterator, and the key is still needed below.
    const Grab grab = *it;
    m_grabs.erase(it);
    // Another registration of the same key keeps the grab.
    for (const Grab &other : std::as_const(m_grabs)) {
        if (other.keycode == grab.keycode && other.modifiers == grab.modifiers)
            return;
    }
    for (unsigned lock : LockVariants)
        XUngrabKey(m_impl->display, int(grab.keycode), grab.modifiers | lock, m_impl->root);
    XSync(m_impl->display, False);
}

bool X11GlobalHotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    // Drops the lock and mouse button bits. Ctrl with Num Lock on arrives as 0x14 and becomes
    // 0x04, the mask stored for plain Ctrl.
    const unsigned state = press->state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
    QList<std::function<void()>> handlers;
    for (const Grab &grab : std::as_const(m_grabs)) {
        if (grab.keycode == press->detail && grab.modifiers == state)
            handlers.append(grab.handler);
    }
    // Handlers may change the registrations, so they run from a copy.
    for (const auto &handler : handlers)
        handler();
    // True keeps a press that was handled from going further into Qt; other presses pass on.
    return !handlers.isEmpty();
}
