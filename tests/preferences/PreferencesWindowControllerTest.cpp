/*
 * Checks how the preferences window loads, switches and resizes its panes. Before a test runs,
 * init() builds a controller on a new test environment and a temporary directory, and the test
 * then drives it through setPreferenceView(), changeViewController() or the toolbar's actions. The
 * window is loaded on demand and starts on the General pane, and a switch destroys the old pane.
 * Resizing runs on the environment's clock, so a test has to advance m_env to see the window
 * halfway or at its final size.
 */
#include "preferences/PreferencesWindowController.h"
#include "app/AppDelegate.h"
#include "preferences/DefaultsViewController.h"
#include "preferences/GeneralViewController.h"
#include "preferences/UpdateViewController.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QMainWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

class PreferencesWindowControllerTest : public QObject {
    Q_OBJECT

private:
    // Declared in the order of creation, so that destruction without cleanup() also takes the
    // controller first and the environment last.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PreferencesWindowController> m_controller;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        AppDelegate::initialize();
        m_dir = std::make_unique<QTemporaryDir>();
        m_controller = std::make_unique<PreferencesWindowController>();
        m_controller->setGeneralServices({ {}, {}, {}, m_dir->path() });
    }
    void cleanup()
    {
        // The controller goes first, while the directory and the environment it was given still
        // exist.
        m_controller.reset();
        m_dir.reset();
        m_env.reset();
    }

    void askingForAPaneFirstLoadsTheWindowOnGeneral()
    {
        QStringList shown; // by class, while each pane is alive
        connect(m_controller.get(), &PreferencesWindowController::viewControllerChanged, this,
            [&shown](QWidget *pane) { shown << QString::fromLatin1(pane->metaObject()->className()); });
        QVERIFY(!m_controller->isWindowLoaded());
        // This one call changes the pane twice: loading the window puts General in it, and then
        // Defaults replaces General.
        m_controller->setPreferenceView(int(PreferencesPaneIndex::Defaults));

        QCOMPARE(shown, (QStringList { u"GeneralViewController"_qs, u"DefaultsViewController"_qs }));
        QVERIFY(qobject_cast<DefaultsViewController *>(m_controller->currentViewController()));
        QCOMPARE(m_controller->selectedPaneIndex(), 3);
        QCOMPARE(m_controller->window()->windowTitle(), u"Defaults"_qs);
        // The toolbar has one leading entry, the margin, before the panes, so a pane's toolbar
        // position is its index plus one.
        QCOMPARE(m_controller->toolbarSelectableItemIdentifiers(),
            QStringList { u"margin"_qs } + PreferencesWindowController::viewControllerArray());
    }

    void toolbarItemsSwitchToFreshPanes_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("title");
        // Item numbers count toolbar actions with the margin at 0: Control is action 2 and
        // therefore pane 1.
        QTest::newRow("Control") << 2 << u"Control"_qs;
        QTest::newRow("Additions") << 3 << u"Additions"_qs;
        QTest::newRow("Update") << 5 << u"Update"_qs;
    }
    void toolbarItemsSwitchToFreshPanes()
    {
        QFETCH(int, item);
        QFETCH(QString, title);
        m_controller->showWindow();
        // A QPointer turns null when its object is deleted, so the check after the switch proves
        // that the pane was destroyed and not merely hidden.
        QPointer<QWidget> general = m_controller->currentViewController();
        QSignalSpy aboutToChange(m_controller.get(), &PreferencesWindowController::viewControllerAboutToChange);
        m_controller->toolbar()->actions().at(item)->trigger();
        QCOMPARE(aboutToChange.size(), 1);
        QVERIFY(!general); // released with the switch
        QCOMPARE(m_controller->currentViewController()->windowTitle(), title);
        QCOMPARE(m_controller->selectedPaneIndex(), item - 1);

        // Coming back makes a new pane rather than the one shown before.
        m_controller->toolbar()->actions().at(1)->trigger();
        QVERIFY(qobject_cast<GeneralViewController *>(m_controller->currentViewController()));
    }

    void switchingKeepsTheTopEdge()
    {
        QMainWindow *window = m_controller->window();
        m_controller->showWindow();
        window->move(120, 90);
        const QRect before = window->geometry();
        m_controller->setPreferenceView(int(PreferencesPaneIndex::Update));
        // A tenth of a second lands inside the resize, and the further second below takes it past
        // the end.
        m_env->advance(0.1);
        const QRect midway = window->geometry();
        QCOMPARE(midway.topLeft(), before.topLeft());
        m_env->advance(1.0);
        const QRect after = window->geometry();
        // A height strictly between the two shows that the window shrinks gradually instead of
        // jumping to its new size.
        QVERIFY(midway.height() < before.height() && midway.height() > after.height());
        QVERIFY(qobject_cast<UpdateViewController *>(m_controller->currentViewController()));
        QVERIFY2(after.height() < before.height(), "the Update pane is shorter than General");
        QCOMPARE(after.topLeft(), before.topLeft());
        QCOMPARE(m_controller->currentViewController()->parentWidget(), window);
    }

    // A taller pane shown while the window sits low on the screen: the window grows down to the
    // screen's bottom edge and then rises, so that the whole pane stays on the screen.
    void aTallerPaneKeepsTheWindowOnTheScreen()
    {
        QMainWindow *window = m_controller->window();
        m_controller->setPreferenceView(int(PreferencesPaneIndex::Update));
        m_controller->showWindow();
        m_env->advance(1.0);
        const QRect screen = window->screen()->availableGeometry();
        // Leaves about 10 pixels below the window, so growing by more than that can't be done
        // downwards alone.
        window->move(screen.left() + 120, screen.bottom() - window->height() - 10);
        const int shortHeight = window->height();
        m_controller->setPreferenceView(int(PreferencesPaneIndex::General));
        m_env->advance(1.0);
        // Guards the setup: if General were not over 10 pixels taller, the window would fit
        // without rising and the next check would prove nothing.
        QVERIFY2(window->height() > shortHeight + 10, "the General pane is taller than the Update pane");
        QVERIFY2(screen.contains(window->frameGeometry()),
            qPrintable(u"the window lies at %1..%2 on a screen of %3..%4"_qs.arg(window->frameGeometry().top())
                           .arg(window->frameGeometry().bottom())
                           .arg(screen.top())
                           .arg(screen.bottom())));
        // Only the vertical position may change.
        QCOMPARE(window->x(), screen.left() + 120);
    }

    void unknownPaneLeavesTheWindowEmpty()
    {
        m_controller->showWindow();
        QPointer<QWidget> general = m_controller->currentViewController();
        // No pane has index 7: the old pane is still released, nothing takes its place, and a
        // later valid index fills the window again.
        m_controller->changeViewController(7);
        QVERIFY(!general);
        QVERIFY(!m_controller->currentViewController());
        m_controller->setPreferenceView(int(PreferencesPaneIndex::General));
        QVERIFY(m_controller->currentViewController());
    }
};

QTEST_MAIN(PreferencesWindowControllerTest)
#include "PreferencesWindowControllerTest.moc"
