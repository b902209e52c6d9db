/*
 * Drives a shortcut pane through its segments, check boxes and menu, and compares its rows with
 * the shared ShortcutController behind it. Before each test, init() puts a fresh environment and a
 * fake hot-key service in place, then resets the shared controller. The test fetches that
 * controller and hands it to a pane on its stack, so both look at the same list of shortcuts. Row
 * numbers in the pane match positions in shortcutArray().
 */
#include "preferences/ControlViewController.h"
#include "platform/desktop/GlobalHotKeyService.h"
#include "shortcuts/Shortcut.h"
#include "shortcuts/ShortcutController.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

#include <memory>

class ControlViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_hotKeys = std::make_shared<FakeGlobalHotKeys>();
        GlobalHotKeyService::setShared(m_hotKeys);
        // Reset last, so that a controller made from here on finds the new environment and the
        // fake service already in place.
        ShortcutController::resetSharedShortcutController();
    }

    void cleanup()
    {
        // Undone in the reverse order of init(): the controller goes while the service and the
        // environment it worked with still exist.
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
        // An added row becomes the selected one: starting from 1 row, two additions give 3 rows
        // and select row 2.
        QCOMPARE(pane.selectedRow(), before + 1);
        Shortcut *added = controller->shortcutArray().last();
        QVERIFY(added->functionName().isEmpty());
        QVERIFY(!added->global());
        QVERIFY(!added->shortcut());

        // This is the first of the two added rows, so the check that `added` is still last proves
        // that removal goes by selection and not by position at the end.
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

    void thirdSegmentPopsUpTheShortcutMenu()
    {
        ShortcutController *controller = ShortcutController::sharedShortcutController();
        ControlViewController pane(controller);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QWidget *segments = pane.segmentedControl();

        // Segment 0 adds, 1 removes and 2 opens the menu; an index beyond these must leave the
        // menu hidden.
        pane.segControlAction(3);
        QVERIFY(!pane.shortcutMenu()->isVisible());
        pane.segControlAction(2);
        QMenu *menu = pane.shortcutMenu();
        QVERIFY(menu->isVisible());
        // The menu opens 32 pixels left of the control's right edge and 2 below it: a control 96
        // wide and 24 high gives the local point (64, 26).
        QCOMPARE(menu->pos(), segments->mapToGlobal(QPoint(segments->width() - 32, segments->height() + 2)));
        QCOMPARE(menu->activeAction(), nullptr);
        // One item per function, then the switches for all; only the default shortcut exists and it is on.
        QStringList texts;
        QList<bool> enabled;
        for (const QAction *action : menu->actions()) {
            texts << action->text();
            enabled << action->isEnabled();
        }
        QCOMPARE(texts,
            QStringList({ u"New \u201cToggle Window\u201d Shortcut"_qs, u"New \u201cNext Timeline\u201d Shortcut"_qs,
                QString(), u"Turn All Shortcuts On"_qs, u"Turn All Shortcuts Off"_qs }));
        // The separator at index 2 counts as an action with empty text, so the switches for all
        // sit at 3 and 4. Turning on is disabled because no shortcut is off.
        QCOMPARE(enabled, QList<bool>({ true, true, true, false, true }));

        menu->actions().at(1)->trigger();
        // Triggering an action from code does not close the popup, so it is hidden by hand.
        menu->hide();
        QCOMPARE(pane.rowCount(), 2);
        QCOMPARE(pane.selectedRow(), 1);
        const Shortcut *made = controller->shortcutArray().at(1);
        QCOMPARE(made->functionName(), ShortcutController::NextTimelineFunction);
        QVERIFY(made->active());
        QVERIFY(!made->global());
        QVERIFY(activeBox(pane, 1)->isChecked());
    }

    // The on switch of a row, and the menu's switches for all, turn the live shortcuts on and
    // off; the rows follow, and a refused hot key shows only while the shortcut is on.
    void onSwitchesFollowTheShortcuts()
    {
        // Refusal is switched on before the key combination is set, so the pane finds a hot key
        // that was already turned down.
        m_hotKeys->refusing = true;
        ShortcutController *controller = ShortcutController::sharedShortcutController();
        Shortcut *toggle = controller->shortcutArray().constFirst();
        toggle->setShortcut(KeyCombination { Qt::Key_K, Qt::ControlModifier });
        Shortcut *added = controller->addShortcut();
        ControlViewController pane(controller);
        QVERIFY(activeBox(pane, 0)->isChecked());
        // A shortcut from addShortcut() starts switched off, unlike one made from the menu.
        QVERIFY(!activeBox(pane, 1)->isChecked());
        QCOMPARE(stateText(pane, 0), u"Unavailable"_qs);

        activeBox(pane, 1)->click();
        QVERIFY(added->active());
        QCOMPARE(pane.selectedRow(), 1);
        activeBox(pane, 0)->click();
        QVERIFY(!toggle->active());
        QCOMPARE(stateText(pane, 0), QString());

        pane.shortcutMenu()->popup(QPoint());
        QAction *allOn = pane.shortcutMenu()->actions().at(3);
        QVERIFY(allOn->isEnabled());
        allOn->trigger();
        pane.shortcutMenu()->hide();
        QVERIFY(toggle->active() && added->active());
        QVERIFY(activeBox(pane, 0)->isChecked() && activeBox(pane, 1)->isChecked());
        QCOMPARE(stateText(pane, 0), u"Unavailable"_qs);

        pane.shortcutMenu()->popup(QPoint());
        pane.shortcutMenu()->actions().at(4)->trigger();
        pane.shortcutMenu()->hide();
        QVERIFY(!toggle->active() && !added->active());
        QVERIFY(!activeBox(pane, 0)->isChecked() && !activeBox(pane, 1)->isChecked());
    }

private:
    // Gives null when the cell has no widget or no check box in it; the callers use the result
    // directly, so the row must exist.
    static QCheckBox *activeBox(const ControlViewController &pane, int row)
    {
        QWidget *cell = pane.tableView()->cellWidget(row, ControlViewController::ActiveColumn);
        return cell ? cell->findChild<QCheckBox *>() : nullptr;
    }
    static QString stateText(const ControlViewController &pane, int row)
    {
        return qobject_cast<QLabel *>(pane.tableView()->cellWidget(row, ControlViewController::StateColumn))->text();
    }

    std::unique_ptr<TestEnvironment> m_env;
    std::shared_ptr<FakeGlobalHotKeys> m_hotKeys;
};

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included below
// it.
QTEST_MAIN(ControlViewControllerTest)
#include "ControlViewControllerTest.moc"
