#include "preferences/ControlViewController.h"
#include "platform/desktop/GlobalHotKeyService.h"
#include "shortcuts/Shortcut.h"
#include "shortcuts/ShortcutController.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/TestEnvironment.h"

#include <QTest>

#include <memory>

class ControlViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        GlobalHotKeyService::setShared(std::make_shared<FakeGlobalHotKeys>());
        ShortcutController::resetSharedShortcutController();
    }

    void cleanup()
    {
        ShortcutController::resetSharedShortcutController();
        GlobalHotKeyService::setShared(nullptr);
        m_env.reset();
    }

    void addsAndRemovesTheSelectedShortcut()
    {
        ShortcutController *controller = ShortcutController::sharedShortcutController();
        ControlViewController pane(controller);
        const int before = pane.rowCount();

        pane.segControlAction(0);
        pane.segControlAction(0);
        QCOMPARE(pane.rowCount(), before + 2);
        QCOMPARE(pane.selectedRow(), before + 1);
        Shortcut *added = controller->shortcutArray().last();
        QVERIFY(added->functionName().isEmpty());
        QVERIFY(!added->global());
        QVERIFY(!added->shortcut());

        pane.selectRow(before);
        pane.segControlAction(1);
        QCOMPARE(pane.rowCount(), before + 1);
        QCOMPARE(controller->shortcutArray().last(), added);

        // Nothing selected: remove does nothing.
        pane.segControlAction(1);
        QCOMPARE(pane.rowCount(), before + 1);
        pane.selectRow(99);
        QCOMPARE(pane.selectedRow(), -1);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
};

QTEST_MAIN(ControlViewControllerTest)
#include "ControlViewControllerTest.moc"
