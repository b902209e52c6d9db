#include "platform/desktop/X11WindowVisibility.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTest>
#include <QWindow>

#include <X11/Xlib.h>

#include <memory>

using Visibility = X11WindowVisibility::Visibility;

// Needs an X display without a window manager (the test runs under its own Xvfb), so that
// windows sit where they are placed. Time passes for real here: the server's events arrive on
// their own, and QTRY_ waits for them.
class X11WindowVisibilityTest : public QObject {
    Q_OBJECT

    static std::unique_ptr<QWindow> window(const QRect &geometry, bool translucent = false)
    {
        auto made = std::make_unique<QWindow>();
        made->setFlag(Qt::FramelessWindowHint);
        made->setGeometry(geometry);
        if (translucent) {
            QSurfaceFormat format = made->format();
            format.setAlphaBufferSize(8);
            made->setFormat(format);
        }
        return made;
    }

    // Restacks as a window manager does, with a request of its own.
    static void raise(QWindow *window)
    {
        Display *display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
        XRaiseWindow(display, ::Window(window->winId()));
        XFlush(display);
    }

private Q_SLOTS:
    void init()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("no X display");
    }

    void followsOtherWindowsOnTop_data()
    {
        QTest::addColumn<QRect>("cover");
        QTest::addColumn<QRect>("secondCover");
        QTest::addColumn<bool>("translucent");
        QTest::addColumn<Visibility>("expected");
        const QRect all(50, 50, 400, 400);
        QTest::newRow("nothing on top") << QRect() << QRect() << false << Visibility::Unobscured;
        QTest::newRow("a corner covered")
            << QRect(250, 250, 200, 200) << QRect() << false << Visibility::PartiallyObscured;
        QTest::newRow("all covered") << all << QRect() << false << Visibility::FullyObscured;
        // A window with an alpha channel is redirected by the server, which then tells it nothing.
        QTest::newRow("translucent, all covered") << all << QRect() << true << Visibility::FullyObscured;
        QTest::newRow("covered by two") << QRect(50, 50, 150, 400) << QRect(190, 50, 200, 400) << false
                                        << Visibility::FullyObscured;
    }

    void followsOtherWindowsOnTop()
    {
        QFETCH(QRect, cover);
        QFETCH(QRect, secondCover);
        QFETCH(bool, translucent);
        QFETCH(Visibility, expected);
        const auto watched = window(QRect(100, 100, 200, 200), translucent);
        X11WindowVisibility visibility(watched.get());
        QVERIFY(visibility.isAvailable());
        QSignalSpy changes(&visibility, &X11WindowVisibility::visibilityChanged);
        watched->show();
        QVERIFY(QTest::qWaitForWindowExposed(watched.get()));
        visibility.refresh();
        QCOMPARE(visibility.visibility(), Visibility::Unobscured);

        std::unique_ptr<QWindow> on;
        std::unique_ptr<QWindow> second;
        if (cover.isValid()) {
            on = window(cover);
            on->show();
        }
        if (secondCover.isValid()) {
            second = window(secondCover);
            second->show();
        }
        QTRY_COMPARE(visibility.visibility(), expected);
        if (!on)
            return;
        // Qt still counts the window as exposed: only the server's stacking tells it is covered.
        QVERIFY(watched->isExposed());
        on->hide();
        if (second)
            second->hide();
        QTRY_COMPARE(visibility.visibility(), Visibility::Unobscured);
        QCOMPARE(changes.last().first().value<Visibility>(), Visibility::Unobscured);
    }

    void followsRestackingAndHiding()
    {
        const auto watched = window(QRect(100, 100, 200, 200));
        X11WindowVisibility visibility(watched.get());
        watched->show();
        QVERIFY(QTest::qWaitForWindowExposed(watched.get()));
        const auto on = window(QRect(0, 0, 500, 500));
        on->show();
        QTRY_COMPARE(visibility.visibility(), Visibility::FullyObscured);
        watched->hide();
        QTRY_COMPARE(visibility.visibility(), Visibility::Unobscured);
        // Mapped again, it keeps its place in the stack, under the cover.
        watched->show();
        QTRY_COMPARE(visibility.visibility(), Visibility::FullyObscured);
        raise(watched.get());
        QTRY_COMPARE(visibility.visibility(), Visibility::Unobscured);
        raise(on.get());
        QTRY_COMPARE(visibility.visibility(), Visibility::FullyObscured);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    X11WindowVisibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "X11WindowVisibilityTest.moc"
