/*
 * Checks which idle time backend gets chosen (Mutter, then the freedesktop screen saver service,
 * then X11), how its answer becomes seconds, and what happens when it disappears. Tests publish
 * fakes on the private session bus before they build the source, then compare its backend and its
 * answer. The fakes live in m_serviceThread, so they can reply while the test thread is blocked in
 * a call. That split governs their lifetime: they are set up in the test thread, moved over, and
 * deleted in their own thread before the peer goes.
 */
#include "platform/desktop/SystemIdleTimeSource.h"
#include "support/FakeBusPeer.h"
#include "support/FakeDBusObject.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <memory>

namespace {
const QString kMutterService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kMutterPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");

enum class Service { None, Mutter, MutterFailing, ScreenSaver, ScreenSaverShortPath };
using Backend = IdleTimeSource::Backend;
} // namespace

// Lets a list of services travel through the test data table, which stores its cells as QVariant.
// The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Service>)

// The fakes answer from a thread of their own: the source blocks on its calls.
class SystemIdleTimeSourceTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeBusPeer> m_peer;
    QThread m_serviceThread;
    // Raw pointers, because a smart pointer would delete the objects from the test thread;
    // cleanup() deletes them where they live.
    QList<FakeDBusObject *> m_objects;
    // Copied into the fake by publish(), so a test that wants another answer must set it before
    // publishing.
    uint m_screenSaverAnswer = 7500;
    // The fake plays KDE's service, which answers milliseconds, unless a test says otherwise.
    static QString kdeOwner(const QString &) { return QStringLiteral("ksmserver"); }

    void publish(Service service)
    {
        // Recorded before anything can fail, so cleanup() finds the object even if publishing does
        // not work.
        auto *object = new FakeDBusObject;
        m_objects.append(object);
        switch (service) {
        case Service::None:
            return;
        case Service::Mutter:
        case Service::MutterFailing:
            // The service is captured by value, as the handler runs later and in the other thread.
            // The reply is a 64-bit count of milliseconds: 42000 becomes 42.0 seconds.
            object->setMethod(kMutterService, QStringLiteral("GetIdletime"), [service](const QDBusMessage &call) {
                if (service == Service::MutterFailing)
                    return call.createErrorReply(QDBusError::Failed, QStringLiteral("no monitor"));
                return call.createReply(QVariant::fromValue(quint64(42000)));
            });
            // Comes after setMethod, while the object still belongs to this thread, and before
            // publish, so that no call can reach it in the test thread.
            object->moveToThread(&m_serviceThread);
            QVERIFY(m_peer->publish(kMutterService, kMutterPath, object));
            return;
        case Service::ScreenSaver:
        case Service::ScreenSaverShortPath:
            // The answer is copied into the handler, so the service thread never reads the test's
            // member.
            object->setMethod(kScreenSaverService, QStringLiteral("GetSessionIdleTime"),
                [answer = m_screenSaverAnswer](
                    const QDBusMessage &call) { return call.createReply(QVariant::fromValue(uint(answer))); });
            object->moveToThread(&m_serviceThread);
            QVERIFY(m_peer->publish(kScreenSaverService,
                service == Service::ScreenSaver ? QStringLiteral("/org/freedesktop/ScreenSaver")
                                                : QStringLiteral("/ScreenSaver"),
                object));
            return;
        }
    }

    static QString display() { return qEnvironmentVariable("DISPLAY"); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!FakeBusPeer::hasPrivateBus(FakeBusPeer::Bus::Session))
            QSKIP("needs a private session bus (run through desktop-run-with-desktop)");
        // Runs for the whole test case; the objects in it change with each test.
        m_serviceThread.start();
    }

    void cleanupTestCase()
    {
        // quit() only asks the event loop to end. wait() is needed because a QThread must not be
        // destroyed while it is running.
        m_serviceThread.quit();
        m_serviceThread.wait();
    }

    void init()
    {
        m_screenSaverAnswer = 7500;
        m_peer = std::make_unique<FakeBusPeer>(FakeBusPeer::Bus::Session);
        QVERIFY(m_peer->isConnected());
    }

    void cleanup()
    {
        // Each object goes in its own thread, while the peer that serves it still stands.
        for (FakeDBusObject *object : std::exchange(m_objects, {}))
            QMetaObject::invokeMethod(
                object, [object] { delete object; },
                object->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
        m_peer.reset();
    }

    void usesTheFirstBackendThatAnswers_data()
    {
        QTest::addColumn<QList<Service>>("services");
        QTest::addColumn<bool>("withDisplay");
        QTest::addColumn<Backend>("expected");
        // A negative value means the time is not compared, either because the X server's real idle
        // time cannot be predicted or because there is none.
        QTest::addColumn<double>("seconds");

        // Published in the opposite order to the expected preference, so the choice cannot come
        // from which service appeared first.
        QTest::newRow("mutter before the screen saver")
            << QList<Service> { Service::ScreenSaver, Service::Mutter } << true << Backend::MutterIdleMonitor << 42.0;
        QTest::newRow("screen saver before X11")
            << QList<Service> { Service::ScreenSaver } << true << Backend::ScreenSaverService << 7.5;
        QTest::newRow("screen saver on its short path")
            << QList<Service> { Service::ScreenSaverShortPath } << false << Backend::ScreenSaverService << 7.5;
        // Owning the name is not enough: the fake is on the bus but answers GetIdletime with an
        // error.
        QTest::newRow("a failing mutter is passed over")
            << QList<Service> { Service::MutterFailing, Service::ScreenSaver } << false << Backend::ScreenSaverService
            << 7.5;
        QTest::newRow("X11 when no bus service answers")
            << QList<Service> { Service::MutterFailing } << true << Backend::XScreenSaver << -1.0;
        QTest::newRow("nothing") << QList<Service> {} << false << Backend::Unavailable << -1.0;
    }

    void usesTheFirstBackendThatAnswers()
    {
        QFETCH(QList<Service>, services);
        QFETCH(bool, withDisplay);
        QFETCH(Backend, expected);
        QFETCH(double, seconds);
        if (withDisplay && display().isEmpty())
            QSKIP("needs an X display (Xvfb)");
        for (Service service : services)
            publish(service);

        // An empty display name keeps X11 out of the running, even on a machine that has a
        // display.
        SystemIdleTimeSource source(
            QDBusConnection::sessionBus(), withDisplay ? display() : QString(), nullptr, &kdeOwner);
        // The backend is already known here, before the idle time has been asked for.
        QCOMPARE(source.backend(), expected);
        QCOMPARE(source.isAvailable(), expected != Backend::Unavailable);
        QVERIFY(!source.backendDisplayName().isEmpty());
        const std::optional<double> idle = source.secondsSinceLastInput();
        QCOMPARE(idle.has_value(), expected != Backend::Unavailable);
        if (seconds >= 0)
            QCOMPARE(*idle, seconds);
    }

    // GetSessionIdleTime is seconds by the freedesktop standard and milliseconds from KDE: the unit
    // follows the implementation that owns the name, and an answer that cannot be seconds (longer
    // than the computer has been up) is milliseconds.
    void screenSaverUnitFollowsTheImplementation_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<uint>("answer");
        QTest::addColumn<double>("seconds");
        QTest::newRow("KDE, milliseconds") << u"ksmserver"_qs << 7500u << 7.5;
        // Both rows in seconds use small answers. No uptime is passed in this test, and an answer
        // above the uptime would be taken for milliseconds.
        QTest::newRow("a seconds implementation") << u"xfce4-screensaver"_qs << 7u << 7.0;
        QTest::newRow("unknown owner, seconds") << QString() << 42u << 42.0;
    }
    void screenSaverUnitFollowsTheImplementation()
    {
        QFETCH(QString, owner);
        QFETCH(uint, answer);
        QFETCH(double, seconds);
        m_screenSaverAnswer = answer;
        publish(Service::ScreenSaver);
        SystemIdleTimeSource source(
            QDBusConnection::sessionBus(), QString(), nullptr, [owner](const QString &) { return owner; });
        QCOMPARE(source.backend(), Backend::ScreenSaverService);
        QCOMPARE(source.secondsSinceLastInput(), std::optional<double>(seconds));
    }

    void screenSaverUnitRules_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<qulonglong>("answer");
        QTest::addColumn<double>("uptime");
        QTest::addColumn<bool>("milliseconds");
        // The owner decides: 5000 is well below the uptime of 86400 seconds and still counts as
        // milliseconds.
        QTest::newRow("kwin") << u"kwin_x11"_qs << 5000ull << 86400.0 << true;
        QTest::newRow("gnome-screensaver") << u"gnome-screensaver"_qs << 5000ull << 86400.0 << false;
        // 900000 seconds cannot fit into an uptime of 3600, so this overrides an owner that
        // otherwise answers in seconds.
        QTest::newRow("longer than the uptime") << u"gnome-screensaver"_qs << 900000ull << 3600.0 << true;
        // An uptime of 0 switches the comparison off; otherwise every positive answer would exceed
        // it.
        QTest::newRow("uptime unknown") << QString() << 900000ull << 0.0 << false;
    }
    void screenSaverUnitRules()
    {
        QFETCH(QString, owner);
        QFETCH(qulonglong, answer);
        QFETCH(double, uptime);
        QFETCH(bool, milliseconds);
        // Calls the rule directly with a made-up uptime, so no bus or fake is involved.
        QCOMPARE(SystemIdleTimeSource::screenSaverIdleUnit(owner, answer, uptime)
                == SystemIdleTimeSource::IdleUnit::Milliseconds,
            milliseconds);
    }

    void movesOnWhenTheBackendStopsAnswering()
    {
        publish(Service::Mutter);
        publish(Service::ScreenSaver);
        SystemIdleTimeSource source(QDBusConnection::sessionBus(), QString(), nullptr, &kdeOwner);
        QCOMPARE(source.backend(), Backend::MutterIdleMonitor);

        QVERIFY(m_peer->releaseService(kMutterService));
        // The query itself has to notice the loss and fall back: this same call already returns
        // the screen saver's 7.5, not an empty result. The backend is therefore compared after it.
        QCOMPARE(source.secondsSinceLastInput(), std::optional<double>(7.5));
        QCOMPARE(source.backend(), Backend::ScreenSaverService);

        QVERIFY(m_peer->releaseService(kScreenSaverService));
        QCOMPARE(source.secondsSinceLastInput(), std::nullopt);
        QCOMPARE(source.backend(), Backend::Unavailable);
    }

    void unavailableWithoutBusOrDisplay()
    {
        SystemIdleTimeSource source(QDBusConnection(QStringLiteral("not-connected")), QString());
        QCOMPARE(source.backend(), Backend::Unavailable);
        QCOMPARE(source.secondsSinceLastInput(), std::nullopt);

        // A display name alone does not make X11 usable; the display has to open as well.
        SystemIdleTimeSource badDisplay(QDBusConnection(QStringLiteral("not-connected")), QStringLiteral(":4711"));
        QCOMPARE(badDisplay.backend(), Backend::Unavailable);
    }

    void x11IdleGrowsUntilInput()
    {
        if (display().isEmpty())
            QSKIP("needs an X display (Xvfb)");
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xdotool.isEmpty())
            QSKIP("needs xdotool");
        // With no bus connection, X11 is the only backend left to choose.
        SystemIdleTimeSource source(QDBusConnection(QStringLiteral("not-connected")), display());
        QCOMPARE(source.backend(), Backend::XScreenSaver);

        // Resets the idle counter, so the wait below starts from a known input.
        QCOMPARE(
            QProcess::execute(xdotool, { QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("10") }), 0);
        const double afterInput = source.secondsSinceLastInput().value();
        // The X server's own clock: real time has to pass here, so the wait is for it to count.
        QTRY_VERIFY_WITH_TIMEOUT(source.secondsSinceLastInput().value() >= afterInput + 1.0, 10000);
        // At least one second above the value after the first move, which leaves room for the
        // second move to show as a drop.
        const double later = source.secondsSinceLastInput().value();

        // Other coordinates than before, so the pointer really moves.
        QCOMPARE(
            QProcess::execute(xdotool, { QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("150") }),
            0);
        // Counted afresh from the move, however long this machine took to ask.
        QVERIFY2(source.secondsSinceLastInput().value() < later,
            qPrintable(QStringLiteral("%1 -> %2").arg(later).arg(source.secondsSinceLastInput().value())));
    }
};

QTEST_GUILESS_MAIN(SystemIdleTimeSourceTest)
#include "SystemIdleTimeSourceTest.moc"
