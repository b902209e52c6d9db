/*
 * Checks global hot keys against a real X server: a registered combination runs its handler until
 * it is unregistered, and one held by another client is refused. Key presses come from xdotool, a
 * separate process, and reach the handler once the event loop runs.
 */
#include "platform/desktop/X11GlobalHotKeys.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

// Needs an X display (the test runs under Xvfb when one can be started) and xdotool.
class X11GlobalHotKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("no X display");
    }

    void pressRunsHandlerUntilUnregistered()
    {
        if (QStandardPaths::findExecutable(u"xdotool"_qs).isEmpty())
            QSKIP("xdotool missing");
        X11GlobalHotKeys hotKeys;
        QVERIFY(hotKeys.isAvailable());
        int presses = 0;
        const auto token
            = hotKeys.registerHotKey({ Qt::Key_K, Qt::ControlModifier | Qt::AltModifier }, [&] { ++presses; });
        // Zero is the token of a refused registration.
        QVERIFY(token != 0);
        QCOMPARE(QProcess::execute(u"xdotool"_qs, { u"key"_qs, u"ctrl+alt+k"_qs }), 0);
        QTRY_COMPARE(presses, 1);
        // Another modifier set is another key.
        QProcess::execute(u"xdotool"_qs, { u"key"_qs, u"ctrl+k"_qs });
        hotKeys.unregisterHotKey(token);
        QProcess::execute(u"xdotool"_qs, { u"key"_qs, u"ctrl+alt+k"_qs });
        // A stray press could only be counted once the event loop has read it, so the loop runs
        // before the comparison.
        QTest::qWait(200); // X events, not scheduler time
        QCOMPARE(presses, 1);
    }

    void keyHeldElsewhereIsRefused()
    {
        // A second connection acts as another client, as the server lets only one client grab a
        // given key and modifier combination.
        Display *other = XOpenDisplay(nullptr);
        QVERIFY(other);
        const int keycode = XKeysymToKeycode(other, XK_j);
        XGrabKey(other, keycode, ControlMask, DefaultRootWindow(other), True, GrabModeAsync, GrabModeAsync);
        // Xlib buffers requests; without this the grab might reach the server after the
        // registration below.
        XSync(other, False);
        X11GlobalHotKeys hotKeys;
        QCOMPARE(hotKeys.registerHotKey({ Qt::Key_J, Qt::ControlModifier }, [] {}), 0);
        QVERIFY(hotKeys.registerHotKey({ Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier }, [] {}) != 0);
        XCloseDisplay(other);
    }
};

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QGuiApplication is constructed, so the variable has to be
    // set before that.
    if (qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    X11GlobalHotKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "X11GlobalHotKeysTest.moc"
