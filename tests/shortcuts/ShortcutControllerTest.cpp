/*
 * Drives the shortcut controller, single shortcuts and the key recorder with a fake hot key
 * service in place of the desktop's. Stored settings are written first, then the shared controller
 * is created from them, and keys are sent either through the fake service or through local
 * matching. Both ways end in the function handlers, which note their name in a shared call list
 * and give back an answer the test can choose. Resetting the shared controller writes its list
 * back to the settings, which several tests use to check what was kept.
 */
#include "shortcuts/ShortcutController.h"
#include "platform/UserDefaults.h"
#include "preferences/ShortcutRecorderView.h"
#include "shortcuts/Shortcut.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {
const KeyCombination CtrlK { Qt::Key_K, Qt::ControlModifier };
const KeyCombination CtrlShiftK { Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier };
const KeyCombination AltT { Qt::Key_T, Qt::AltModifier };

// Builds one stored shortcut as the settings hold it, switched on. Without a key the data entry is
// left out altogether rather than stored empty.
QVariantMap record(const QString &function, bool global, const std::optional<KeyCombination> &key)
{
    QVariantMap dict { { Shortcut::FunctionNameKey, function }, { Shortcut::ActiveKey, true },
        { Shortcut::GlobalKey, global } };
    if (key)
        dict.insert(Shortcut::ShortcutDataKey, key->toData());
    return dict;
}
} // namespace

class ShortcutControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The fake service has to be in place before a test creates the controller, since shortcuts
    // register their hot keys as they are restored.
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_hotKeys = std::make_shared<FakeGlobalHotKeys>();
        GlobalHotKeyService::setShared(m_hotKeys);
        m_calls.clear();
        // Handlers are set by function name and not on a controller object, so they work for
        // whichever controller or lone shortcut a test makes later.
        for (const QString &name :
            { ShortcutController::ToggleWindowFunction, ShortcutController::NextTimelineFunction }) {
            ShortcutController::setFunctionHandler(name, [this, name] {
                m_calls.append(name);
                // The answer is looked up at the time of the call, so a test can change it between
                // two key presses. A function with no entry answers true, meaning it acted.
                return m_answers.value(name, true);
            });
        }
        m_answers.clear();
    }
    // The controller goes first, because its reset still writes the settings and gives up hot
    // keys. The handlers hold a pointer to this object and are replaced with empty ones before the
    // service and the environment go.
    void cleanup()
    {
        ShortcutController::resetSharedShortcutController();
        ShortcutController::setFunctionHandler(ShortcutController::ToggleWindowFunction, {});
        ShortcutController::setFunctionHandler(ShortcutController::NextTimelineFunction, {});
        GlobalHotKeyService::setShared(nullptr);
        m_env.reset();
    }

    // Valid rows must come back byte for byte, since these bytes are what the settings keep. A
    // sequence of two keys is refused as a whole and not cut down to its first key.
    void keyDataRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ctrl+shift+k") << CtrlShiftK.toData() << true;
        QTest::newRow("function key") << KeyCombination { Qt::Key_F5, Qt::MetaModifier }.toData() << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("two keys") << QByteArray("Ctrl+K, Ctrl+L") << false;
        QTest::newRow("garbage") << QByteArray("\xff\xfe\x01", 3) << false;
        QTest::newRow("oversized") << QByteArray(4096, 'K') << false;
    }
    void keyDataRoundTrips()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, valid);
        const auto combination = KeyCombination::fromData(data);
        QCOMPARE(combination.has_value(), valid);
        if (valid)
            QCOMPARE(combination->toData(), data);
    }

    void emptyStoreGivesDefaultGlobalToggle()
    {
        // An empty stored list is treated like a first start: one default shortcut appears. It is
        // global and active but has no key yet, so there is nothing to register.
        UserDefaults::standardUserDefaults()->setObject(QVariantList {}, ShortcutController::ShortcutsKey);
        const auto list = ShortcutController::sharedShortcutController()->shortcutArray();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0]->functionName(), ShortcutController::ToggleWindowFunction);
        QVERIFY(list[0]->global());
        QVERIFY(list[0]->active());
        QVERIFY(!list[0]->shortcut());
        QVERIFY(m_hotKeys->registeredKeys().isEmpty());
    }

    void storedListRestoresAndRegisters()
    {
        // Three cases in one list: global with a key, local with a key, and global without a key.
        UserDefaults::standardUserDefaults()->setObject(
            QVariantList { record(ShortcutController::ToggleWindowFunction, true, CtrlK),
                record(ShortcutController::NextTimelineFunction, false, AltT),
                record(ShortcutController::NextTimelineFunction, true, std::nullopt) },
            ShortcutController::ShortcutsKey);
        auto *controller = ShortcutController::sharedShortcutController();
        const auto list = controller->shortcutArray();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[1]->shortcut(), std::optional(AltT));
        QVERIFY(!list[2]->shortcut());
        // Only the global shortcut with a key holds a hot key.
        QCOMPARE(m_hotKeys->registeredKeys(), QList<KeyCombination> { CtrlK });
        m_hotKeys->press(CtrlK);
        QCOMPARE(m_calls, QStringList { ShortcutController::ToggleWindowFunction });

        // The third shortcut gets its key after loading, and the reset must carry it into the
        // settings. The reset also has to release both hot keys held by then, Ctrl+K and
        // Ctrl+Shift+K.
        list[2]->setShortcut(CtrlShiftK);
        ShortcutController::resetSharedShortcutController();
        const QVariantList stored = UserDefaults::standardUserDefaults()->arrayForKey(ShortcutController::ShortcutsKey);
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[2].toMap().value(Shortcut::ShortcutDataKey).toByteArray(), CtrlShiftK.toData());
        QVERIFY(!stored[0].toMap().contains(QStringLiteral("label")));
        QVERIFY(m_hotKeys->registeredKeys().isEmpty());
    }

    // A change made in the preferences is in the settings in the next turn of the main loop, as
    // any other setting, not only at the quit.
    void changesAreArchivedAtOnce()
    {
        // Reads the settings anew at each call, so every check sees what has been written up to
        // then.
        const auto stored
            = [] { return UserDefaults::standardUserDefaults()->arrayForKey(ShortcutController::ShortcutsKey); };
        auto *controller = ShortcutController::sharedShortcutController();
        controller->shortcutArray().constFirst()->setShortcut(CtrlK);
        // One turn of the main loop is needed before the check, as the write does not happen
        // inside the setter.
        m_env->advance(0);
        QCOMPARE(stored().size(), 1);
        QCOMPARE(stored()[0].toMap().value(Shortcut::ShortcutDataKey).toByteArray(), CtrlK.toData());

        Shortcut *added = controller->addShortcutWithFunction(ShortcutController::NextTimelineFunction);
        m_env->advance(0);
        QCOMPARE(stored().size(), 2);
        controller->removeShortcut(added);
        m_env->advance(0);
        QCOMPARE(stored().size(), 1);
    }

    void emptiedListLeavesStoredValue()
    {
        const QVariantList stored { record(ShortcutController::NextTimelineFunction, false, AltT) };
        UserDefaults::standardUserDefaults()->setObject(stored, ShortcutController::ShortcutsKey);
        auto *controller = ShortcutController::sharedShortcutController();
        // Removing the last shortcut and archiving does not overwrite the settings with an empty
        // list. The old entry with Alt+T stays stored and would be loaded again by the next
        // controller.
        for (Shortcut *shortcut : controller->shortcutArray())
            controller->removeShortcut(shortcut);
        controller->archiveShortcuts();
        QCOMPARE(UserDefaults::standardUserDefaults()->arrayForKey(ShortcutController::ShortcutsKey), stored);
    }

    void hotKeyFollowsGlobalFlagAndKey()
    {
        // The shortcut stands alone here, without a controller, so the registration is its own
        // work.
        Shortcut shortcut;
        shortcut.setActive(true);
        shortcut.setFunctionName(ShortcutController::NextTimelineFunction);
        // Active and with a key, but still local: no hot key is taken until the global flag is
        // set.
        shortcut.setShortcut(CtrlK);
        QVERIFY(m_hotKeys->registeredKeys().isEmpty());
        shortcut.setGlobal(true);
        QCOMPARE(m_hotKeys->registeredKeys(), QList<KeyCombination> { CtrlK });
        // A new key replaces the old one. The full list is compared, so a Ctrl+K left behind would
        // fail the test.
        shortcut.setShortcut(CtrlShiftK);
        QCOMPARE(m_hotKeys->registeredKeys(), QList<KeyCombination> { CtrlShiftK });
        m_hotKeys->press(CtrlShiftK);
        QCOMPARE(m_calls, QStringList { ShortcutController::NextTimelineFunction });
        shortcut.setGlobal(false);
        QVERIFY(m_hotKeys->registeredKeys().isEmpty());
        shortcut.setGlobal(true);
        shortcut.setShortcut(std::nullopt);
        QVERIFY(m_hotKeys->registeredKeys().isEmpty());
    }

    void refusedGrabIsUnavailable()
    {
        // From here on the service turns down each registration, as when another program holds the
        // key.
        m_hotKeys->refusing = true;
        Shortcut shortcut;
        shortcut.setActive(true);
        shortcut.setGlobal(true);
        // Unavailable means that a grab was tried and refused. Without a key there is no grab, so
        // the shortcut is not yet unavailable, and dropping the global flag or the active flag
        // later clears the state again.
        QVERIFY(!shortcut.isUnavailable());
        shortcut.setShortcut(CtrlK);
        QVERIFY(shortcut.isUnavailable());
        shortcut.setGlobal(false);
        QVERIFY(!shortcut.isUnavailable());
        shortcut.setGlobal(true);
        shortcut.setActive(false);
        QVERIFY(!shortcut.isUnavailable());
    }

    // A shortcut that is off holds no hot key and is passed by in the local matching; turning
    // it on or off takes effect at once.
    void activeFlagSwitchesTheShortcut_data()
    {
        QTest::addColumn<bool>("global");
        QTest::addColumn<bool>("startsActive");
        QTest::newRow("global, turned on") << true << false;
        QTest::newRow("global, turned off") << true << true;
        QTest::newRow("local, turned on") << false << false;
        QTest::newRow("local, turned off") << false << true;
    }
    void activeFlagSwitchesTheShortcut()
    {
        QFETCH(bool, global);
        QFETCH(bool, startsActive);
        QVariantMap stored = record(ShortcutController::NextTimelineFunction, global, CtrlK);
        // Overwrites the active flag that the helper always sets to true.
        stored.insert(Shortcut::ActiveKey, startsActive);
        UserDefaults::standardUserDefaults()->setObject(QVariantList { stored }, ShortcutController::ShortcutsKey);
        auto *controller = ShortcutController::sharedShortcutController();
        Shortcut *shortcut = controller->shortcutArray().constFirst();
        QCOMPARE(shortcut->active(), startsActive);

        // Sends Ctrl+K both ways, through local matching and through the hot key service, and
        // tells whether either had an effect. The calls are cleared first so that an earlier press
        // does not count.
        auto pressRuns = [&] {
            m_calls.clear();
            const bool local = controller->handleKeyDown(Qt::Key_K, Qt::ControlModifier);
            m_hotKeys->press(CtrlK);
            return local || !m_calls.isEmpty();
        };
        auto holdsHotKey = [&] { return m_hotKeys->registeredKeys() == QList<KeyCombination> { CtrlK }; };
        QCOMPARE(pressRuns(), startsActive);
        // A local shortcut that is on runs but holds no hot key. For the row "global, turned on"
        // the first round expects false for both checks, and the second expects true for both.
        QCOMPARE(holdsHotKey(), global && startsActive);

        shortcut->setActive(!startsActive);
        QCOMPARE(pressRuns(), !startsActive);
        QCOMPARE(holdsHotKey(), global && !startsActive);
        // Switching on must not register the same key twice.
        QVERIFY(m_hotKeys->registeredKeys().size() <= 1);

        ShortcutController::resetSharedShortcutController();
        const QVariantList archived
            = UserDefaults::standardUserDefaults()->arrayForKey(ShortcutController::ShortcutsKey);
        QCOMPARE(archived.constFirst().toMap().value(Shortcut::ActiveKey).toBool(), !startsActive);
    }

    void functionMenuAddsAReadyShortcut_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("made");
        QTest::addColumn<bool>("global");
        QTest::newRow("toggle window is global") << ShortcutController::ToggleWindowFunction << true << true;
        QTest::newRow("next timeline is local") << ShortcutController::NextTimelineFunction << true << false;
        // A name the controller does not know gives a null pointer, and neither the list nor the
        // signal count may change.
        QTest::newRow("unknown function") << u"openJournal"_qs << false << false;
    }
    void functionMenuAddsAReadyShortcut()
    {
        QFETCH(QString, function);
        QFETCH(bool, made);
        QFETCH(bool, global);
        auto *controller = ShortcutController::sharedShortcutController();
        const qsizetype before = controller->shortcutArray().size();
        // The spy is connected after the controller exists, so it counts the one signal of the
        // addition and none from loading.
        QSignalSpy changed(controller, &ShortcutController::shortcutArrayChanged);
        Shortcut *shortcut = controller->addShortcutWithFunction(function);
        QCOMPARE(shortcut != nullptr, made);
        QCOMPARE(controller->shortcutArray().size(), before + (made ? 1 : 0));
        QCOMPARE(changed.size(), made ? 1 : 0);
        if (!made)
            return;
        // The new shortcut goes to the end of the list, switched on but without a key, which the
        // user has yet to record. Whether it is global depends on the function.
        QCOMPARE(controller->shortcutArray().last(), shortcut);
        QCOMPARE(shortcut->functionName(), function);
        QVERIFY(shortcut->active());
        QCOMPARE(shortcut->global(), global);
        QVERIFY(!shortcut->shortcut());
    }

    void localMatching_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("firstAnswer");
        QTest::addColumn<bool>("swallowed");
        QTest::addColumn<QStringList>("calls");
        const QString next = ShortcutController::NextTimelineFunction;
        const QString toggle = ShortcutController::ToggleWindowFunction;
        QTest::newRow("match, acts") << int(Qt::Key_K) << int(Qt::ControlModifier) << true << true
                                     << QStringList { next };
        // Both local shortcuts on Ctrl+K are tried in list order. The first answers false, the
        // second has no set answer and so gives true, and the key counts as swallowed.
        QTest::newRow("match, declines, next tried")
            << int(Qt::Key_K) << int(Qt::ControlModifier) << false << true << QStringList { next, toggle };
        // Modifiers must match exactly: Ctrl+Shift+K does not set off Ctrl+K, and neither does K
        // alone.
        QTest::newRow("one modifier more")
            << int(Qt::Key_K) << int(Qt::ControlModifier | Qt::ShiftModifier) << true << false << QStringList {};
        QTest::newRow("one modifier less") << int(Qt::Key_K) << int(Qt::NoModifier) << true << false << QStringList {};
        // The keypad flag tells where a key sits and is left out of the comparison.
        QTest::newRow("keypad flag ignored")
            << int(Qt::Key_K) << int(Qt::ControlModifier | Qt::KeypadModifier) << true << true << QStringList { next };
        // Alt+T belongs to a global shortcut, which runs through the hot key service. Matching it
        // here as well could run its function twice for one press.
        QTest::newRow("global key not local")
            << int(Qt::Key_T) << int(Qt::AltModifier) << true << false << QStringList {};
    }
    void localMatching()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, firstAnswer);
        QFETCH(bool, swallowed);
        QFETCH(QStringList, calls);
        // The last entry has no key and must match none of the rows.
        UserDefaults::standardUserDefaults()->setObject(
            QVariantList { record(ShortcutController::NextTimelineFunction, false, CtrlK),
                record(ShortcutController::ToggleWindowFunction, false, CtrlK),
                record(ShortcutController::ToggleWindowFunction, true, AltT),
                record(ShortcutController::ToggleWindowFunction, false, std::nullopt) },
            ShortcutController::ShortcutsKey);
        m_answers.insert(ShortcutController::NextTimelineFunction, firstAnswer);
        QCOMPARE(ShortcutController::sharedShortcutController()->handleKeyDown(key, Qt::KeyboardModifiers(modifiers)),
            swallowed);
        QCOMPARE(m_calls, calls);
    }

    void declinedKeyReachesTheWidget()
    {
        UserDefaults::standardUserDefaults()->setObject(
            QVariantList { record(ShortcutController::NextTimelineFunction, false, KeyCombination { Qt::Key_A, {} }) },
            ShortcutController::ShortcutsKey);
        // The result is not used, but the controller has to exist before the keys are sent, or
        // nothing would look at them ahead of the widget.
        ShortcutController::sharedShortcutController();
        QLineEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.activateWindow();
        m_answers.insert(ShortcutController::NextTimelineFunction, false);
        // The key is sent to the window and not straight to the line edit, so it travels the way
        // of a real key press and the controller can take it first.
        QTest::keyClick(edit.windowHandle(), Qt::Key_A);
        // The function declined, so the letter is typed. After the second press the text is still
        // one "a", because the function acted and the key was swallowed.
        QCOMPARE(edit.text(), QStringLiteral("a"));
        m_answers.insert(ShortcutController::NextTimelineFunction, true);
        QTest::keyClick(edit.windowHandle(), Qt::Key_A);
        QCOMPARE(edit.text(), QStringLiteral("a"));
        // One call for each press: the release of the key does not ask the function again.
        QCOMPARE(m_calls.size(), 2);
    }

    void recorderRecordsAndClears()
    {
        ShortcutRecorderView recorder;
        int changes = 0;
        // A failed comparison leaves only this handler, before the count goes up, so the later
        // checks of the count would fail too.
        recorder.setChangeHandler([&](ShortcutRecorderView *view) {
            QCOMPARE(view, &recorder);
            ++changes;
        });
        QTest::mouseClick(&recorder, Qt::LeftButton);
        QVERIFY(recorder.isRecording());
        // A modifier pressed alone does not end the recording, since it may be the start of a
        // combination such as Ctrl+Shift+K.
        QTest::keyClick(&recorder, Qt::Key_Control, Qt::ControlModifier);
        QVERIFY(recorder.isRecording());
        QTest::keyClick(&recorder, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(recorder.shortcut(), std::optional(CtrlShiftK));
        QCOMPARE(changes, 1);
        QTest::mouseClick(&recorder, Qt::LeftButton);
        // Escape ends the recording and keeps the old key. It reports no change, which the final
        // count of two shows: one for Ctrl+Shift+K and one for the clearing by Backspace.
        QTest::keyClick(&recorder, Qt::Key_Escape);
        QCOMPARE(recorder.shortcut(), std::optional(CtrlShiftK));
        QTest::mouseClick(&recorder, Qt::LeftButton);
        QTest::keyClick(&recorder, Qt::Key_Backspace);
        QVERIFY(!recorder.shortcut());
        QCOMPARE(changes, 2);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
    // Shared with the hot key service, so the test can press keys and read the registrations on
    // the same object the shortcuts use.
    std::shared_ptr<FakeGlobalHotKeys> m_hotKeys;
    // Function names in the order their handlers ran, including those that declined.
    QStringList m_calls;
    // Answers by function name; an absent name stands for true.
    QHash<QString, bool> m_answers;
};

// The line edit and the recorder are widgets, so this test needs a full application object and not
// the guiless kind.
QTEST_MAIN(ShortcutControllerTest)
#include "ShortcutControllerTest.moc"
