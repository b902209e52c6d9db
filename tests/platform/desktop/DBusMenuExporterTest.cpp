/*
 * Publishes a menu of six actions on the session bus and plays the panel that reads it over a
 * second connection. Requests go through call, on which layout, click and idOf are built; the
 * menu's signals come back into a SignalRecorder, which the tests search by name. Both ends live
 * in this one process, so the test must keep serving events while it waits for an answer or a
 * signal. Menu, actions and panel are built anew for each test, and tests address entries by the
 * order in which init adds them.
 */
#include "platform/desktop/DBusMenuExporter.h"
#include "support/FakeBusPeer.h"
#include "support/FakeStatusNotifierHost.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
const QString kPath = QStringLiteral("/test/Menu");
using MenuEntry = FakeStatusNotifierHost::MenuEntry;
} // namespace

// Collects the menu's signals for one test: signals still on their way when it ends go with it.
class SignalRecorder : public QObject {
    Q_OBJECT

public:
    // Kept in order of arrival, which tests rely on when they read a signal by its position.
    QList<QDBusMessage> messages;

public Q_SLOTS:
    // Taking the whole message lets one slot serve signals with different arguments and keeps the
    // member name to tell them apart.
    void record(const QDBusMessage &message) { messages.append(message); }
};

// A menu published on the private session bus, read and clicked by a panel played on a second
// connection, as a status-notifier panel does.
class DBusMenuExporterTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeBusPeer> m_panel;
    std::unique_ptr<QObject> m_owner; // the actions
    std::unique_ptr<DBusMenuExporter> m_menu;
    // Owned by m_owner. The position here is the entry's position in the menu, hidden entries and
    // separators included.
    QList<QAction *> m_actions;
    std::unique_ptr<SignalRecorder> m_signals;

    // Sends one request as the panel and returns the reply, which is an error message when the
    // menu refuses or does not answer within five seconds.
    QDBusMessage call(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QDBusConnection::sessionBus().baseService(), kPath, StatusNotifier::MenuInterface, method);
        message.setArguments(arguments);
        // BlockWithGui runs the event loop during the wait. The menu answers from this same
        // thread, so a plain blocking call would sit there until its time-out.
        return m_panel->connection().call(message, QDBus::BlockWithGui, 5000);
    }

    // Asks for the tree below parent; by default with every level (-1) and all properties. An
    // error reply gives an empty item, so callers see no children.
    DBusMenuLayoutItem layout(int parent = 0, int depth = -1, const QStringList &names = {})
    {
        const QDBusMessage reply = call(u"GetLayout"_qs, { parent, depth, names });
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return {};
        // The first argument is the layout's revision, the second the item itself.
        return qdbus_cast<DBusMenuLayoutItem>(reply.arguments().at(1));
    }

    QDBusMessage click(int id)
    {
        // The types must match the method's signature: the data travels as a D-Bus variant, hence
        // the QDBusVariant, and the time stamp is unsigned, hence 0u.
        return call(u"Event"_qs, { id, u"clicked"_qs, QVariant::fromValue(QDBusVariant(0)), 0u });
    }

    // Reads the layout again at each call, so the id fits the menu as it is now. An index past the
    // end gives the id of an empty item.
    int idOf(int index) { return layout().children.value(index).id; }

    QList<QDBusMessage> signalsNamed(const QString &name) const
    {
        QList<QDBusMessage> named;
        for (const QDBusMessage &message : m_signals->messages) {
            if (message.member() == name)
                named.append(message);
        }
        return named;
    }

    // The layout of the menu's first list may reach the panel too: the bus orders the panel's
    // subscription and the menu's signals only within each connection.
    bool heardLayout(uint revision) const
    {
        for (const QDBusMessage &message : signalsNamed(u"LayoutUpdated"_qs)) {
            // LayoutUpdated carries the new revision as its first argument.
            if (message.arguments().value(0).toUInt() == revision)
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips all the tests of the class, so none of them touches the
        // user's own session bus.
        if (!FakeBusPeer::hasPrivateBus(FakeBusPeer::Bus::Session))
            QSKIP("needs a private session bus (run through desktop-run-with-desktop)");
    }

    void init()
    {
        m_signals = std::make_unique<SignalRecorder>();
        m_panel = std::make_unique<FakeBusPeer>(FakeBusPeer::Bus::Session);
        m_owner = std::make_unique<QObject>();
        // The pointers left from the test before went with its m_owner; they must be dropped
        // before new ones are added.
        m_actions.clear();
        auto add = [this](const QString &text) {
            auto *action = new QAction(text, m_owner.get());
            m_actions.append(action);
            return action;
        };
        add(u"&Show Vorlo"_qs);
        add(QString())->setSeparator(true);
        add(u"Preferences..."_qs)->setEnabled(false);
        add(u"Hidden"_qs)->setVisible(false);
        // In an action's text a doubled ampersand stands for a single one, while in the menu's
        // labels it is the underscore that marks the mnemonic and needs doubling.
        QAction *idle = add(u"Count_Idle && Away"_qs);
        idle->setCheckable(true);
        idle->setChecked(true);
        // An action group is exclusive unless told otherwise, which is what makes Day a radio
        // entry rather than a checkmark.
        auto *group = new QActionGroup(m_owner.get());
        QAction *day = add(u"Day"_qs);
        day->setCheckable(true);
        group->addAction(day);
        m_menu = std::make_unique<DBusMenuExporter>(QDBusConnection::sessionBus(), kPath);
        QVERIFY(m_menu->isPublished());
        m_menu->setActions(m_actions);
        const QString service = QDBusConnection::sessionBus().baseService();
        // Subscribed only after setActions, so a test cannot count on the first LayoutUpdated
        // being heard or missed; it has to look for a revision.
        for (const QString &name : { u"LayoutUpdated"_qs, u"ItemsPropertiesUpdated"_qs })
            QVERIFY(m_panel->connection().connect(
                service, kPath, StatusNotifier::MenuInterface, name, m_signals.get(), SLOT(record(QDBusMessage))));
    }

    void cleanup()
    {
        // The menu goes before its actions: it follows their deletion, and would otherwise
        // announce a new layout for each one that dies. The recorder goes last, after the
        // connection that feeds it.
        m_menu.reset();
        m_owner.reset();
        m_panel.reset();
        m_signals.reset();
    }

    void layoutShowsEveryEntry_data()
    {
        // The index follows the order of the add calls in init. A toggleState of -1 goes with an
        // empty toggleType, for entries that cannot be checked.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("toggleType");
        QTest::addColumn<int>("toggleState");
        const QString standard = u"standard"_qs;
        QTest::newRow("mnemonic") << 0 << standard << u"_Show Vorlo"_qs << true << true << QString() << -1;
        QTest::newRow("separator") << 1 << u"separator"_qs << QString() << true << true << QString() << -1;
        QTest::newRow("disabled") << 2 << standard << u"Preferences..."_qs << false << true << QString() << -1;
        // Only setVisible(false) was called on this one; Qt treats an action that is not visible
        // as disabled too.
        QTest::newRow("hidden") << 3 << standard << u"Hidden"_qs << false << false << QString() << -1;
        QTest::newRow("checked, underscore and ampersand")
            << 4 << standard << u"Count__Idle & Away"_qs << true << true << u"checkmark"_qs << 1;
        QTest::newRow("exclusive group") << 5 << standard << u"Day"_qs << true << true << u"radio"_qs << 0;
    }

    void layoutShowsEveryEntry()
    {
        QFETCH(int, index);
        const DBusMenuLayoutItem root = layout();
        QCOMPARE(root.id, 0);
        QCOMPARE(root.properties.value(u"children-display"_qs).toString(), u"submenu"_qs);
        const QList<MenuEntry> entries = FakeStatusNotifierHost::entriesOf(root);
        // Hidden entries and separators are in the layout as well, six in all. The check also
        // keeps the index below within the list.
        QCOMPARE(entries.size(), m_actions.size());
        const MenuEntry entry = entries.at(index);
        QTEST(entry.type, "type");
        QTEST(entry.label, "label");
        QTEST(entry.enabled, "enabled");
        QTEST(entry.visible, "visible");
        QTEST(entry.toggleType, "toggleType");
        QTEST(entry.toggleState, "toggleState");
    }

    // The depth, the property names and the ids a panel asks for; unknown ids are errors.
    void answersWhatIsAsked()
    {
        // Depth 0 asks for the root alone, without its children.
        QCOMPARE(layout(0, 0).children.size(), 0);
        const DBusMenuLayoutItem labels = layout(0, -1, { u"label"_qs });
        QCOMPARE(labels.children.size(), m_actions.size());
        // The whole map is compared, so a property that was not asked for would fail the test.
        QCOMPARE(labels.children.at(2).properties, QVariantMap({ { u"label"_qs, u"Preferences..."_qs } }));
        const int preferences = labels.children.at(2).id;
        QCOMPARE(layout(preferences).properties.value(u"enabled"_qs).toBool(), false);

        QDBusMessage reply = call(u"GetGroupProperties"_qs,
            { QVariant::fromValue(QList<int> { preferences }), QStringList { u"enabled"_qs } });
        auto group = qdbus_cast<DBusMenuItemPropertiesList>(reply.arguments().value(0));
        QCOMPARE(group.size(), 1);
        QCOMPARE(group.at(0).id, preferences);
        QCOMPARE(group.at(0).properties, QVariantMap({ { u"enabled"_qs, false } }));
        // An empty list of ids asks for every entry, and the root is not among them: six items,
        // not seven.
        reply = call(u"GetGroupProperties"_qs, { QVariant::fromValue(QList<int>()), QStringList() });
        QCOMPARE(qdbus_cast<DBusMenuItemPropertiesList>(reply.arguments().value(0)).size(), m_actions.size());
        reply = call(u"GetProperty"_qs, { preferences, u"label"_qs });
        QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant().toString(), u"Preferences..."_qs);

        QCOMPARE(call(u"GetLayout"_qs, { 999, -1, QStringList() }).type(), QDBusMessage::ErrorMessage);
        QCOMPARE(call(u"GetProperty"_qs, { 999, u"label"_qs }).type(), QDBusMessage::ErrorMessage);
        // A property the entry does not have (the root has no label, no entry a made-up name) is
        // refused at once, not left for the caller's time-out.
        const QString refused = u"org.freedesktop.DBus.Error.InvalidArgs"_qs;
        QCOMPARE(call(u"GetProperty"_qs, { 0, u"label"_qs }).errorName(), refused);
        QCOMPARE(call(u"GetProperty"_qs, { preferences, u"no-such-property"_qs }).errorName(), refused);
        QCOMPARE(click(999).type(), QDBusMessage::ErrorMessage);
        QCOMPARE(call(u"AboutToShow"_qs, { 999 }).type(), QDBusMessage::ErrorMessage);
    }

    // A click triggers its action once the panel has its answer; a disabled entry stays quiet.
    void clickTriggersItsAction()
    {
        QSignalSpy shown(m_actions.at(0), &QAction::triggered);
        QSignalSpy disabled(m_actions.at(2), &QAction::triggered);
        // The disabled entry is clicked first, so its click has gone ahead by the time the other
        // action's signal is seen. It is still answered with a reply, not an error.
        QCOMPARE(click(idOf(2)).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(click(idOf(0)).type(), QDBusMessage::ReplyMessage);
        // The call waits for its answer while serving events: the click may be handled by then.
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(disabled.size(), 0);

        // Several events at once: the unknown ids come back.
        QSignalSpy day(m_actions.at(5), &QAction::triggered);
        DBusMenuEventList events { { idOf(5), u"clicked"_qs, QDBusVariant(0), 0 },
            { 999, u"clicked"_qs, QDBusVariant(0), 0 } };
        const QDBusMessage reply = call(u"EventGroup"_qs, { QVariant::fromValue(events) });
        // Only the unknown id is returned; the known one in the same call is still carried out, as
        // the Day action shows next.
        QCOMPARE(qdbus_cast<QList<int>>(reply.arguments().value(0)), QList<int> { 999 });
        QTRY_COMPARE(day.size(), 1);
        QVERIFY(m_actions.at(5)->isChecked());
    }

    // Before the panel shows the menu the program may update it, and the panel learns whether to
    // read it again; the menu's opening and closing reach the program.
    void aboutToShowLetsTheProgramUpdate()
    {
        // The slot changes a label while the menu is about to be shown, so the answer to
        // AboutToShow has to be settled after the signal has run.
        connect(
            m_menu.get(), &DBusMenuExporter::aboutToShow, this, [this] { m_actions.at(0)->setText(u"Hide Vorlo"_qs); });
        QDBusMessage reply = call(u"AboutToShow"_qs, { 0 });
        QCOMPARE(reply.arguments().value(0).toBool(), true);
        // The signal may arrive after the reply, so it is waited for.
        QTRY_COMPARE(signalsNamed(u"ItemsPropertiesUpdated"_qs).size(), 1);
        const auto updated = qdbus_cast<DBusMenuItemPropertiesList>(
            signalsNamed(u"ItemsPropertiesUpdated"_qs).at(0).arguments().at(0));
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated.at(0).id, idOf(0));
        QCOMPARE(updated.at(0).properties, QVariantMap({ { u"label"_qs, u"Hide Vorlo"_qs } }));
        // The slot sets the same text again, which changes nothing, so the panel need not read the
        // menu a second time.
        reply = call(u"AboutToShow"_qs, { 0 });
        QCOMPARE(reply.arguments().value(0).toBool(), false);

        QSignalSpy opened(m_menu.get(), &DBusMenuExporter::opened);
        QSignalSpy closed(m_menu.get(), &DBusMenuExporter::closed);
        call(u"Event"_qs, { 0, u"opened"_qs, QVariant::fromValue(QDBusVariant(0)), 0u });
        // Compared without waiting: the program must have heard of the opening before the panel
        // gets its answer.
        QCOMPARE(opened.size(), 1);
        call(u"Event"_qs, { 0, u"closed"_qs, QVariant::fromValue(QDBusVariant(0)), 0u });
        QCOMPARE(closed.size(), 1);
    }

    // The panel hears of what it shows changing: properties one by one, entries as a new layout.
    void changesReachThePanel()
    {
        // Ids are read before anything changes, since positions shift once an entry is deleted.
        const int preferences = idOf(2);
        const int idle = idOf(4);
        const uint revision = m_menu->revision();
        // A tooltip is not part of the menu, so this must send nothing; a signal for it would take
        // the first place below.
        m_actions.at(2)->setToolTip(u"not shown in the menu"_qs);
        m_actions.at(2)->setEnabled(true);
        m_actions.at(4)->setCheckable(false);
        QTRY_COMPARE(signalsNamed(u"ItemsPropertiesUpdated"_qs).size(), 2);
        const QDBusMessage enabled = signalsNamed(u"ItemsPropertiesUpdated"_qs).at(0);
        const auto updated = qdbus_cast<DBusMenuItemPropertiesList>(enabled.arguments().at(0));
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated.at(0).id, preferences);
        QCOMPARE(updated.at(0).properties, QVariantMap({ { u"enabled"_qs, true } }));
        const QDBusMessage unchecked = signalsNamed(u"ItemsPropertiesUpdated"_qs).at(1);
        // The second argument lists properties that fell away. An entry that can no longer be
        // checked loses its toggle properties instead of getting new values.
        const auto removed = qdbus_cast<DBusMenuItemRemovedPropertiesList>(unchecked.arguments().at(1));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).id, idle);
        QCOMPARE(removed.at(0).names, QStringList({ u"toggle-state"_qs, u"toggle-type"_qs }));

        // Deleting the action is enough: the menu notices without a call to setActions and raises
        // its revision by one.
        delete m_actions.takeAt(3);
        QTRY_VERIFY(heardLayout(revision + 1));
        QCOMPARE(layout().children.size(), m_actions.size());

        // A new list: the entries that stay keep their ids.
        m_menu->setActions({ m_actions.at(2), m_actions.at(0) });
        QTRY_VERIFY(heardLayout(revision + 2));
        const DBusMenuLayoutItem root = layout();
        QCOMPARE(root.children.size(), 2);
        // Preferences moved from third place to first and is still known by the id read at the
        // start.
        QCOMPARE(root.children.at(0).id, preferences);
    }
};

QTEST_MAIN(DBusMenuExporterTest)
#include "DBusMenuExporterTest.moc"
