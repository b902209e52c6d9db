/*
 * Drives the status item against a fake notifier panel and compares the text, tips, image,
 * highlight and click results that both present. Input comes from the shared CountController and
 * the user defaults, while the notifier's availability and a static tray override decide which
 * kind of tray is in use. init() only constructs the controller; each test calls activate()
 * itself, which leaves room to set defaults and availability first. Where timing matters, a test
 * either compares without moving the environment's clock, to demand an immediate effect, or
 * advances it explicitly.
 */
#include "app/StatusItemController.h"
#include "app/AppDelegate.h"
#include "engine/CountController.h"
#include "platform/UserDefaults.h"
#include "services/DefaultsKeys.h"
#include "store/CoreDataController.h"
#include "support/FakeStatusNotifierItem.h"
#include "support/PinnedLocale.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class StatusItemControllerTest : public QObject {
    Q_OBJECT

    // Its expected texts are American English.
    const PinnedLocale m_pinnedLocale;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        UserDefaults::standardUserDefaults()->registerDefaults(AppDelegate::registeredDefaults());
        // Pins the currency, on which the euro amounts and the "CHF to EUR" tip rest.
        UserDefaults::standardUserDefaults()->setObject(u"EUR"_qs, DefaultsKeys::DefaultCurrency);
        // Lets the controller take a system tray as present whatever the desktop running the test
        // offers.
        StatusItemController::setTrayHostOverride(true);
        m_notifier = std::make_unique<FakeStatusNotifierItem>();
        // The controller gets a plain pointer to the notifier and does not own it, so the notifier
        // has to outlive it; cleanup() resets them in that order.
        m_item = std::make_unique<StatusItemController>(m_notifier.get(), nullptr);
    }

    void cleanup()
    {
        m_item.reset();
        m_notifier.reset();
        // The override is static and would carry over into the next test. An empty optional
        // removes it, whereas false would mean that there is no tray.
        StatusItemController::setTrayHostOverride(std::nullopt);
        // The counter is shared too: without this reset the next test would begin with this one's
        // time, revenue and unconverted currencies.
        CountController::resetSharedCountController();
        CoreDataController::setSharedCoreDataController(nullptr);
        m_env.reset();
    }

    void title_data()
    {
        QTest::addColumn<bool>("counting");
        QTest::addColumn<bool>("showTime");
        QTest::addColumn<bool>("showRevenue");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("title");
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds; beside hours the title leaves the
        // seconds out. This row has both settings on, so its empty title is due to nothing
        // counting.
        QTest::newRow("nothing counts") << false << true << true << 3725.0 << QString();
        QTest::newRow("both settings off") << true << false << false << 3725.0 << QString();
        QTest::newRow("time") << true << true << false << 3725.0 << u"1h 2m"_qs;
        QTest::newRow("time and revenue") << true << true << true << 3725.0 << u"1h 2m €99.50"_qs;
        QTest::newRow("revenue") << true << false << true << 3725.0 << u"€99.50"_qs;
        // A negative time stands for a goal that has been passed. Its text replaces both time and
        // revenue, although both settings are on.
        QTest::newRow("goal passed") << true << true << true << -1.0 << u"Goal !!!"_qs;
    }

    void title()
    {
        QFETCH(bool, counting);
        QFETCH(bool, showTime);
        QFETCH(bool, showRevenue);
        QFETCH(double, seconds);
        QFETCH(QString, title);
        auto *defaults = UserDefaults::standardUserDefaults();
        defaults->setBool(showTime, DefaultsKeys::MenuBarDisplayTime);
        defaults->setBool(showRevenue, DefaultsKeys::MenuBarDisplayRevenue);
        CountController::sharedCountController()->setCounterRevenue(99.5);
        CountController::sharedCountController()->setCounterTime(seconds);
        m_notifier->setAvailable(true);
        m_item->activate();
        m_item->setCounting(counting);
        QCOMPARE(m_item->statusIconString(), title);
        // A status-notifier panel shows the title beside the image.
        QCOMPARE(m_notifier->label(), title);
        QCOMPARE(m_notifier->toolTipTitle(), u"Vorlo"_qs);
        QCOMPARE(m_notifier->toolTipText(), title);
        // The notifier's texts were compared before the clock moved, so they must follow at once;
        // the item's own length, tip and look are read after another 0.02 seconds.
        m_env->advance(0.02);
        // An empty title must leave exactly the bare padding, and a title must make the length
        // differ from it.
        QCOMPARE(m_item->length() == StatusItemController::LengthPadding, title.isEmpty());
        QCOMPARE(m_item->toolTip(), title.isEmpty() ? u"Vorlo"_qs : u"Vorlo: "_qs + title);
        QCOMPARE(m_item->looksEnabled(), counting);
        // A tray gives the item a square: the image alone, never the title squeezed into it.
        const QSize icon = m_item->icon().availableSizes().value(0);
        // With no sizes available, value(0) gives an invalid QSize of -1 by -1, which would pass
        // the comparison of width and height. This check makes an item without an image fail.
        QVERIFY(!icon.isEmpty());
        QCOMPARE(icon.width(), icon.height());
    }

    // Revenue that holds an amount without an exchange rate is marked, and its tip names the pair.
    void revenueWithoutARateIsMarked()
    {
        auto *defaults = UserDefaults::standardUserDefaults();
        defaults->setBool(true, DefaultsKeys::MenuBarDisplayTime);
        defaults->setBool(true, DefaultsKeys::MenuBarDisplayRevenue);
        CountController *counter = CountController::sharedCountController();
        counter->setCounterRevenue(3.33);
        counter->setCounterTime(18);
        // EUR is the currency set in init(), so an amount left in CHF makes the revenue
        // incomplete: the title gains the warning sign, and both tips name the pair.
        counter->setCounterUnconvertedCurrencies({ u"CHF"_qs });
        m_notifier->setAvailable(true);
        m_item->activate();
        m_item->setCounting(true);
        const QString title = m_item->statusIconString();
        QCOMPARE(title, u"18s €3.33 \u26A0"_qs);
        QCOMPARE(m_notifier->label(), title);
        QVERIFY2(m_item->toolTip().contains(u"CHF to EUR"_qs), qPrintable(m_item->toolTip()));
        QVERIFY2(m_notifier->toolTipText().contains(u"CHF to EUR"_qs), qPrintable(m_notifier->toolTipText()));

        // Once a rate is known the mark and the tip go.
        counter->setCounterUnconvertedCurrencies({});
        // Removing the mark may take until a later refresh, so a second passes before the title is
        // compared.
        m_env->advance(1);
        QCOMPARE(m_item->statusIconString(), u"18s €3.33"_qs);
        QVERIFY(!m_item->toolTip().contains(u"CHF"_qs));
    }

    // At one hour the title has minute resolution. Seconds 3601 to 3659 all read "1h 0m", so those
    // 59 changes of the counter must cost no tray update, and 3660, the first to read "1h 1m",
    // exactly one.
    void trayIsToldOnlyOfChanges()
    {
        UserDefaults::standardUserDefaults()->setBool(true, DefaultsKeys::MenuBarDisplayTime);
        m_item->activate();
        m_item->setCounting(true);
        CountController *counter = CountController::sharedCountController();
        counter->setCounterTime(3600);
        // Activation, the start and the first time may each update the tray, so the count is taken
        // after them and only differences are compared.
        const int updates = m_item->trayUpdates();
        for (int second = 1; second < 60; ++second)
            counter->setCounterTime(3600 + second); // "1h 0m" all along
        QCOMPARE(m_item->trayUpdates(), updates);
        counter->setCounterTime(3660);
        QCOMPARE(m_item->trayUpdates(), updates + 1);
        QCOMPARE(m_item->toolTip(), u"Vorlo: 1h 1m"_qs);
    }

    // In a status-notifier panel the text beside the image moves with the counter, its guide
    // keeping the room of the widest text of the same kind.
    void notifierLabelFollowsTheCounter()
    {
        UserDefaults::standardUserDefaults()->setBool(true, DefaultsKeys::MenuBarDisplayTime);
        m_notifier->setAvailable(true);
        m_item->activate();
        QCOMPARE(m_item->trayKind(), StatusItemController::TrayKind::StatusNotifier);
        // The image is there from activation on, but the label stays empty until something counts.
        QCOMPARE(m_notifier->label(), QString());
        QVERIFY(!m_notifier->icon().isNull());
        CountController *counter = CountController::sharedCountController();
        counter->setCounterTime(3725);
        m_item->setCounting(true);
        QCOMPARE(m_notifier->label(), u"1h 2m"_qs);
        // The guide is the label with its digits turned to zeros, so it changes only when the
        // number of digits does: "1h 2m" gives "0h 0m", and "11h 2m" gives "00h 0m".
        QCOMPARE(m_notifier->labelGuide(), u"0h 0m"_qs);
        // 39725 seconds, that is 11 hours, 2 minutes and 5 seconds: ten hours more add a digit.
        counter->setCounterTime(36000 + 3725);
        QCOMPARE(m_notifier->label(), u"11h 2m"_qs);
        QCOMPARE(m_notifier->labelGuide(), u"00h 0m"_qs);
        QCOMPARE(m_notifier->toolTipText(), u"11h 2m"_qs);
        // The counter still holds 39725 seconds; stopping alone must clear the label and the tip.
        m_item->setCounting(false);
        QCOMPARE(m_notifier->label(), QString());
        QCOMPARE(m_notifier->toolTipText(), QString());
    }

    // The panel shows the tray's menu, updated as it opens, with the image of an open menu.
    void notifierMenuIsTheTrayMenu()
    {
        m_notifier->setAvailable(true);
        m_item->activate();
        QVERIFY(m_item->statusItemMenu());
        // The lists hold pointers, so equality means that the panel shows the very same actions in
        // the same order, not copies that could drift apart.
        QCOMPARE(m_notifier->menuActions(), m_item->statusItemMenu()->actions());
        // Blanked so that the text found after opening can only come from the update made as the
        // menu opens.
        m_item->showHideAction()->setText(QString());
        const QIcon closed = m_notifier->icon();
        m_notifier->simulateMenuOpening();
        QCOMPARE(m_item->showHideAction()->text(), u"Show Vorlo"_qs);
        QCOMPARE(m_item->imageName(), u"VorloMenu"_qs);
        // QIcon has no equality operator; a different cache key shows that the image was replaced.
        QVERIFY(m_notifier->icon().cacheKey() != closed.cacheKey());
        m_notifier->simulateMenuClosing();
        QCOMPARE(m_item->imageName(), u"VorloOn"_qs);
    }

    // Where no panel shows the item, the XEmbed tray does, or nothing; the panel takes over again
    // when it comes back.
    void fallsBackWhileNoPanelShowsTheItem_data()
    {
        QTest::addColumn<bool>("systemTray");
        QTest::addColumn<StatusItemController::TrayKind>("fallback");
        QTest::newRow("XEmbed tray") << true << StatusItemController::TrayKind::SystemTray;
        QTest::newRow("no tray") << false << StatusItemController::TrayKind::None;
    }

    // Availability changes after activate(), so the controller has to react to the change itself;
    // reading it once at activation would not pass. The last switch checks that the fallback is
    // given up again.
    void fallsBackWhileNoPanelShowsTheItem()
    {
        QFETCH(bool, systemTray);
        QFETCH(StatusItemController::TrayKind, fallback);
        // Replaces the override from init(), and does so before activation, when the item first
        // settles on a tray.
        StatusItemController::setTrayHostOverride(systemTray);
        m_notifier->setAvailable(true);
        m_item->activate();
        QCOMPARE(m_item->trayKind(), StatusItemController::TrayKind::StatusNotifier);
        QVERIFY(m_item->hasTray());
        m_notifier->setAvailable(false);
        QCOMPARE(m_item->trayKind(), fallback);
        QCOMPARE(m_item->hasTray(), systemTray);
        m_notifier->setAvailable(true);
        QCOMPARE(m_item->trayKind(), StatusItemController::TrayKind::StatusNotifier);
    }

    // A start or a stop shows in the item at once, not with the next refresh tick.
    void followsCountingAtOnce()
    {
        m_item->activate();
        CountController *counter = CountController::sharedCountController();
        QVERIFY(!m_item->looksEnabled());
        // Counting can start without an item. The clock is not advanced before the look is
        // checked, so a change left to a timer would fail here.
        QVERIFY(counter->startWithItem(nullptr));
        QVERIFY(m_item->looksEnabled());
        counter->stopAll();
        QVERIFY(!m_item->looksEnabled());
    }

    void clicks_data()
    {
        QTest::addColumn<int>("clickAction");
        QTest::addColumn<StatusItemController::ClickButton>("button");
        QTest::addColumn<StatusItemController::ClickOutcome>("outcome");
        using B = StatusItemController::ClickButton;
        using O = StatusItemController::ClickOutcome;
        // The setting decides the left click: 1 toggles the window, 2 does nothing and 3 opens the
        // menu. The right click opens the menu under both settings tested with it.
        QTest::newRow("1 left") << 1 << B::Left << O::WindowToggled;
        QTest::newRow("1 right") << 1 << B::Right << O::MenuOpened;
        QTest::newRow("2 left") << 2 << B::Left << O::Nothing;
        QTest::newRow("2 right") << 2 << B::Right << O::MenuOpened;
        QTest::newRow("3 left") << 3 << B::Left << O::MenuOpened;
    }

    void clicks()
    {
        QFETCH(int, clickAction);
        QFETCH(StatusItemController::ClickButton, button);
        UserDefaults::standardUserDefaults()->setInteger(clickAction, DefaultsKeys::MenuBarClickAction);
        m_notifier->setAvailable(true);
        m_item->activate();
        // Created after activation, so that it records only the popups that the clicks request.
        QSignalSpy popups(m_item.get(), &StatusItemController::menuPopupRequested);
        const StatusItemController::ClickOutcome outcome = m_item->statusButtonAction(button);
        // QTEST compares with the data column of that name, which is why "outcome" is not fetched
        // above.
        QTEST(outcome, "outcome");
        const int popped = outcome == StatusItemController::ClickOutcome::MenuOpened ? 1 : 0;
        QCOMPARE(popups.count(), popped);
        // The same clicks in a status-notifier panel; where a left click opens the menu, the
        // panel opens its own.
        if (button == StatusItemController::ClickButton::Left)
            m_notifier->simulateActivation();
        else
            m_notifier->simulateContextMenuRequest();
        // The spy's count is cumulative: one popup from the direct click and one from the panel's
        // make 2, while an action that opens no menu stays at 0.
        QCOMPARE(popups.count(), 2 * popped);
        // This flag tells the panel that a left click means the menu, so it must be set for 3
        // alone.
        QCOMPARE(m_notifier->itemIsMenu(), clickAction == 3);
    }

    // Nothing counts in this test, so the enabled look can only come from the open menu and has to
    // go when the menu closes.
    void openMenuLooksEnabled()
    {
        m_item->activate();
        QCOMPARE(m_item->imageName(), u"VorloOn"_qs);
        QVERIFY(!m_item->looksEnabled());
        m_item->menuWillOpen();
        QCOMPARE(m_item->imageName(), u"VorloMenu"_qs);
        QVERIFY(m_item->looksEnabled());
        m_item->menuDidClose();
        QCOMPARE(m_item->imageName(), u"VorloOn"_qs);
        QVERIFY(!m_item->looksEnabled());
    }

    // Highlighted while the window shows; each change reaches the tray once.
    void highlightWhileWindowShows()
    {
        m_item->activate();
        const int updates = m_item->trayUpdates();
        QVERIFY(!m_item->isHighlighted());
        // The first call turns the mode on and highlights, which is one update. The second changes
        // nothing and must not reach the tray. Turning the mode off also drops the highlight, the
        // second update.
        m_item->statusItemHighlight();
        QVERIFY(m_item->highlightMode());
        QVERIFY(m_item->isHighlighted());
        QCOMPARE(m_item->trayUpdates(), updates + 1);
        m_item->statusItemHighlight();
        QCOMPARE(m_item->trayUpdates(), updates + 1);
        m_item->setHighlightMode(false);
        QVERIFY(!m_item->isHighlighted());
        QCOMPARE(m_item->trayUpdates(), updates + 2);
        m_item->setHighlightMode(true); // the mode alone does not highlight
        QVERIFY(!m_item->isHighlighted());
    }

    void showHideEntry()
    {
        m_item->activate();
        QAction *entry = m_item->showHideAction();
        QVERIFY(entry);
        // The entry carries its tag as action data, so it can be recognised without relying on its
        // text, which is set only when the menu is updated.
        QCOMPARE(entry->data().toInt(), StatusItemController::ShowHideItemTag);
        m_item->menuNeedsUpdate();
        QCOMPARE(entry->text(), u"Show Vorlo"_qs);
    }

private:
    // The controller is declared last, so that implicit destruction would also remove it before
    // the notifier it points to, and the environment after both.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FakeStatusNotifierItem> m_notifier;
    std::unique_ptr<StatusItemController> m_item;
};

// The item has a QMenu, which is a widget, so a full QApplication is required.
QTEST_MAIN(StatusItemControllerTest)
#include "StatusItemControllerTest.moc"
