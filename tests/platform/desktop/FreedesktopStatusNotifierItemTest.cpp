/*
 * Drives a FreedesktopStatusNotifierItem over the session bus and checks both what a panel reads
 * from it and what it reports back to the program. Most tests start the fake watcher, let
 * makeRegisteredItem() build the item and wait for its registration, then either change the item
 * and read it through m_panel, or call it through m_panel and watch its Qt signals. Two tests
 * build the item themselves, because they need it before a watcher runs or with one that refuses
 * it. init() and cleanup() give each test its own panel and item, so no registration carries over.
 */
#include "platform/desktop/FreedesktopStatusNotifierItem.h"
#include "support/FakeBusPeer.h"
#include "support/FakeStatusNotifierHost.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The item on the private session bus, with a panel played on a second connection that takes the
// watcher's name, reads the item as panels do and clicks it.
class FreedesktopStatusNotifierItemTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeStatusNotifierHost> m_panel;
    std::unique_ptr<FreedesktopStatusNotifierItem> m_item;

    // Bus name and object path joined, the key under which the fake host lists and addresses the
    // item. Needs m_item to be set.
    QString itemName() const { return m_item->serviceName() + StatusNotifier::ItemPath; }

    // The item as the panel sees it once it has registered.
    bool makeRegisteredItem()
    {
        // The spy has to exist before the item does, since the registration may come in during
        // construction. In that case its size is already 1, and wait(), which only sees new
        // emissions, would time out; hence the size test comes first.
        QSignalSpy registered(m_panel.get(), &FakeStatusNotifierHost::itemRegistered);
        m_item = std::make_unique<FreedesktopStatusNotifierItem>(QDBusConnection::sessionBus());
        return m_item->isAvailable() && (registered.size() == 1 || registered.wait())
            && registered.at(0).at(0).toString() == itemName();
    }

    // Reads argument 1 of each itemSignal emission, the name of the D-Bus signal; argument 2 holds
    // that signal's own arguments, as the label test uses it.
    QStringList signalNames(const QSignalSpy &spy) const
    {
        QStringList names;
        for (const QList<QVariant> &signal : spy)
            names.append(signal.at(1).toString());
        return names;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!FakeBusPeer::hasPrivateBus(FakeBusPeer::Bus::Session))
            QSKIP("needs a private session bus (run through desktop-run-with-desktop)");
    }

    void init()
    {
        m_panel = std::make_unique<FakeStatusNotifierHost>();
        QVERIFY(m_panel->isConnected());
    }

    void cleanup()
    {
        // Also runs after a test that failed before making an item; resetting an empty pointer
        // does nothing.
        m_item.reset();
        m_panel.reset();
    }

    void registersWithThePanel()
    {
        QVERIFY(m_panel->startWatcher());
        QVERIFY(makeRegisteredItem());
        QCOMPARE(m_panel->items(), QStringList { itemName() });
        QCOMPARE(m_panel->itemProperty(itemName(), u"Category"_qs).toString(), u"ApplicationStatus"_qs);
        QCOMPARE(m_panel->itemProperty(itemName(), u"Status"_qs).toString(), u"Active"_qs);
        QCOMPARE(m_panel->itemProperty(itemName(), u"Id"_qs).toString(), QCoreApplication::applicationName());
        QCOMPARE(
            m_panel->itemProperty(itemName(), u"Menu"_qs).value<QDBusObjectPath>().path(), StatusNotifier::MenuPath);
        QCOMPARE(m_panel->itemProperty(itemName(), u"ItemIsMenu"_qs).toBool(), false);
        // Changed after registration and read again, so the panel must get the current value and
        // not the one from the start.
        m_item->setItemIsMenu(true);
        QCOMPARE(m_panel->itemProperty(itemName(), u"ItemIsMenu"_qs).toBool(), true);
    }

    // The panel hears of each change once, and reads what it was told.
    void labelAndToolTipReachThePanel()
    {
        QVERIFY(m_panel->startWatcher());
        QVERIFY(makeRegisteredItem());
        QSignalSpy heard(m_panel.get(), &FakeStatusNotifierHost::itemSignal);
        m_item->setLabel(u"1h 2m"_qs, u"0h 0m"_qs);
        // The same values again must send nothing. The tooltip change after it serves as an end
        // mark: a second XAyatanaNewLabel would sit before NewToolTip, and the exact list below
        // could never match.
        m_item->setLabel(u"1h 2m"_qs, u"0h 0m"_qs);
        m_item->setToolTip(u"Vorlo"_qs, u"1h 2m"_qs);
        QTRY_COMPARE(signalNames(heard), QStringList({ u"XAyatanaNewLabel"_qs, u"NewToolTip"_qs }));
        QCOMPARE(heard.at(0).at(2).toList(), QVariantList({ u"1h 2m"_qs, u"0h 0m"_qs }));
        QCOMPARE(m_panel->label(itemName()), u"1h 2m"_qs);
        QCOMPARE(m_panel->itemProperty(itemName(), u"XAyatanaLabelGuide"_qs).toString(), u"0h 0m"_qs);
        const StatusNotifierToolTip toolTip = m_panel->toolTip(itemName());
        QCOMPARE(toolTip.title, u"Vorlo"_qs);
        QCOMPARE(toolTip.text, u"1h 2m"_qs);

        // Clearing the label is a change like any other, so it brings the third signal, after
        // which the panel reads an empty string.
        m_item->setLabel(QString(), QString());
        QTRY_COMPARE(heard.size(), 3);
        QCOMPARE(m_panel->label(itemName()), QString());
    }

    void iconTravelsAsArgbInNetworkOrder()
    {
        QVERIFY(m_panel->startWatcher());
        QVERIFY(makeRegisteredItem());
        QSignalSpy heard(m_panel.get(), &FakeStatusNotifierHost::itemSignal);
        QPixmap image(44, 44);
        image.fill(QColor(0x11, 0x22, 0x33));
        m_item->setIcon(QIcon(image));
        m_item->setIcon(QIcon(image));
        QTRY_COMPARE(signalNames(heard), QStringList { u"NewIcon"_qs });
        const StatusNotifierPixmapList pixmaps = m_panel->iconPixmaps(itemName());
        // One 44 by 44 source is offered in two sizes, the smaller first: 22 by 22, then 44 by 44.
        QCOMPARE(pixmaps.size(), 2);
        QCOMPARE(QSize(pixmaps.at(0).width, pixmaps.at(0).height), QSize(22, 22));
        QCOMPARE(QSize(pixmaps.at(1).width, pixmaps.at(1).height), QSize(44, 44));
        // Four bytes for each pixel and no padding between rows: 44 * 44 * 4 = 7744.
        QCOMPARE(pixmaps.at(1).argb.size(), 44 * 44 * 4);
        // The first pixel with alpha leading: ff for opaque, then 11, 22, 33 for red, green and
        // blue. A 32-bit pixel copied as it lies in memory on a little-endian machine would read
        // 33 22 11 ff instead.
        QCOMPARE(pixmaps.at(1).argb.left(4), QByteArray::fromHex("ff112233"));
    }

    void panelCallsReachTheProgram_data()
    {
        QTest::addColumn<QString>("method");
        // Holds the text made by SIGNAL(), which QSignalSpy accepts as a plain C string, so one
        // test body can watch a different signal in each row.
        QTest::addColumn<QByteArray>("signal");
        QTest::newRow("left click") << u"Activate"_qs << QByteArray(SIGNAL(activated(QPoint)));
        QTest::newRow("context menu") << u"ContextMenu"_qs << QByteArray(SIGNAL(contextMenuRequested(QPoint)));
    }

    void panelCallsReachTheProgram()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, signal);
        QVERIFY(m_panel->startWatcher());
        QVERIFY(makeRegisteredItem());
        QSignalSpy spy(m_item.get(), signal.constData());
        // The panel passes two separate integers and must get a normal reply, not an error; the
        // item hands them on as one QPoint, x = 12 and y = 34.
        QCOMPARE(m_panel->callItem(itemName(), method, { 12, 34 }).type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toPoint(), QPoint(12, 34));
    }

    // The tray's menu beside the item: the panel reads it as it opens it, and clicks in it.
    void menuIsPublishedBesideTheItem()
    {
        QVERIFY(m_panel->startWatcher());
        QVERIFY(makeRegisteredItem());
        QAction show(u"Show Vorlo"_qs);
        QAction separator;
        separator.setSeparator(true);
        QAction quit(u"Quit Vorlo"_qs);
        m_item->setMenuActions({ &show, &separator, &quit });
        // Compared below without a retry, so menuAboutToShow has to be emitted before menu()
        // returns. That gives the program the chance to update its actions before the panel shows
        // them.
        QSignalSpy aboutToShow(m_item.get(), &StatusNotifierItem::menuAboutToShow);
        QSignalSpy quitTriggered(&quit, &QAction::triggered);
        const QList<FakeStatusNotifierHost::MenuEntry> menu = m_panel->menu(itemName());
        QCOMPARE(aboutToShow.size(), 1);
        QCOMPARE(menu.size(), 3);
        QCOMPARE(menu.at(0).label, u"Show Vorlo"_qs);
        QCOMPARE(menu.at(1).type, u"separator"_qs);
        // The entry is picked by its label, and the click must end in triggered() of the very
        // QAction that was passed in.
        QVERIFY(m_panel->clickMenuEntry(itemName(), u"Quit Vorlo"_qs));
        QTRY_COMPARE(quitTriggered.size(), 1);
    }

    // Available while a watcher runs, and registered again with each new one.
    void watcherComesAndGoes()
    {
        m_item = std::make_unique<FreedesktopStatusNotifierItem>(QDBusConnection::sessionBus());
        // init() makes the panel but starts no watcher, so the item has nowhere to register yet.
        QVERIFY(!m_item->isAvailable());
        QSignalSpy available(m_item.get(), &StatusNotifierItem::availableChanged);
        QSignalSpy registered(m_panel.get(), &FakeStatusNotifierHost::itemRegistered);
        // Set while nobody listens. The panel reads it after registering, which shows that the
        // item keeps its state without a watcher.
        m_item->setLabel(u"0h 5m"_qs, u"0h 0m"_qs);

        QVERIFY(m_panel->startWatcher());
        QVERIFY(registered.wait());
        // No retry here: the change to available must have been reported by the time the
        // registration has been waited for.
        QCOMPARE(available.size(), 1);
        QCOMPARE(available.at(0).at(0).toBool(), true);
        QVERIFY(m_item->isAvailable());
        QCOMPARE(m_panel->label(itemName()), u"0h 5m"_qs);

        m_panel->stopWatcher();
        QTRY_COMPARE(available.size(), 2);
        QCOMPARE(available.at(1).at(0).toBool(), false);
        QVERIFY(!m_item->isAvailable());

        QVERIFY(m_panel->startWatcher());
        QVERIFY(registered.wait());
        // The log holds both registrations under the same name, so the item kept its bus name from
        // one watcher to the next.
        QCOMPARE(m_panel->registrationLog(), QStringList({ itemName(), itemName() }));
        QCOMPARE(available.size(), 3);
        QVERIFY(m_item->isAvailable());
    }

    // A watcher that turns the item away shows nothing: the program looks elsewhere.
    void refusedItemIsNotAvailable()
    {
        QVERIFY(m_panel->startWatcher(FakeStatusNotifierHost::Registrations::Refuse));
        m_item = std::make_unique<FreedesktopStatusNotifierItem>(QDBusConnection::sessionBus());
        // Attached after construction, so the refusal has to be reported later, from the event
        // loop, for this spy to catch it.
        QSignalSpy available(m_item.get(), &StatusNotifierItem::availableChanged);
        QTRY_COMPARE(available.size(), 1);
        QCOMPARE(available.at(0).at(0).toBool(), false);
        QVERIFY(!m_item->isAvailable());
    }
};

// QPixmap needs a GUI application object, so the main without GUI used by the other tests would
// not do here.
QTEST_MAIN(FreedesktopStatusNotifierItemTest)
#include "FreedesktopStatusNotifierItemTest.moc"
