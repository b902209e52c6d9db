/*
 * Drives the preferences panes for calendars and reminders against a calendar store read from a
 * folder fixture. Clicks on the panes' own controls go through to the addition source and on to
 * the user defaults, and the tests check all three places. The store is also set as the shared one
 * for the length of a test, so it has to be withdrawn before it is destroyed.
 */
#include "additions/AdditionTypeEvent.h"
#include "additions/AdditionTypeReminder.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/ICalendarFolderStore.h"
#include "preferences/AdditionCheckBoxRowView.h"
#include "preferences/AdditionEventsViewController.h"
#include "preferences/AdditionReminderViewController.h"
#include "preferences/PreferencesAdditionsPane.h"
#include "support/CalendarFixture.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include <memory>

class AdditionCalendarPanesTest : public QObject {
    Q_OBJECT

private:
    // Declared in the order they depend on each other: the store reads the fixture's folders and
    // is destroyed before them.
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<CalendarFixture> m_fixture;
    std::unique_ptr<ICalendarFolderStore> m_store;

private Q_SLOTS:
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>(QDateTime(QDate(2026, 1, 5), QTime(9, 30)));
        m_fixture = std::make_unique<CalendarFixture>();
        m_store = std::make_unique<ICalendarFolderStore>(QStringList { m_fixture->root() }, m_fixture->trash());
        // The tests count calendar rows right away, so the store must have finished loading before
        // a pane is built.
        m_store->waitForLoad();
        CalendarStore::setShared(m_store.get());
    }

    void cleanup()
    {
        // The shared pointer does not own the store. Clearing it first keeps it from pointing at a
        // destroyed object.
        CalendarStore::setShared(nullptr);
        m_store.reset();
        m_fixture.reset();
        m_environment.reset();
    }

    void eventsPaneShowsCalendarsAndStoresChoices()
    {
        AdditionTypeEvent source(m_store.get());
        AdditionEventsViewController pane(&source);
        QVERIFY(pane.checkBoxRows().isEmpty());
        // The pane exists already and was empty, so the rows must appear in answer to the
        // activation.
        source.setActivated(true);
        const QList<AdditionCheckBoxRowView *> rows = pane.checkBoxRows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0)->cellKind(), AdditionCheckBoxRowView::CellKind::ShowAll);
        QVERIFY(rows.at(0)->checkBox()->isChecked());
        QCOMPARE(rows.at(1)->cellKind(), AdditionCheckBoxRowView::CellKind::Source);
        QCOMPARE(rows.at(2)->checkBox()->accessibleName(), u"Work"_qs);
        QCOMPARE(pane.headerTitles(), QStringList { u"Calendars"_qs });

        // The first click ticks Work while "show all" is still on, the second turns "show all"
        // off. Both use the row list taken earlier, so the first click must leave the show-all row
        // alive.
        rows.at(2)->checkBox()->click();
        rows.at(0)->checkBox()->click();
        const QVariantMap stored
            = UserDefaults::standardUserDefaults()->objectForKey(u"AdditionTypeEventSettings"_qs).toMap();
        QCOMPARE(stored.value(u"ListAllCalendar"_qs).toBool(), false);
        QCOMPARE(stored.value(u"ActiveCalendars"_qs).toStringList(),
            QStringList { m_store->calendars(CalendarStore::EntityType::Event).first().identifier });
        // Rebuilt with the new state.
        QVERIFY(!pane.checkBoxRows().at(0)->checkBox()->isChecked());
        QVERIFY(pane.checkBoxRows().at(2)->checkBox()->isChecked());

        // The entry is found by its data, not by its text or position.
        pane.eventsDisplayedBox()->setCurrentIndex(pane.eventsDisplayedBox()->findData(99));
        // Changing the index from code does not emit `activated`, which Qt keeps for choices by
        // the user, so the test sends it by hand.
        Q_EMIT pane.eventsDisplayedBox()->activated(pane.eventsDisplayedBox()->currentIndex());
        QCOMPARE(source.eventsDisplayed(), 99);
        QCOMPARE(UserDefaults::standardUserDefaults()
                     ->objectForKey(u"AdditionTypeEventSettings"_qs)
                     .toMap()
                     .value(u"EventsDisplayed"_qs)
                     .toInt(),
            99);
    }

    void reminderPaneAndTheAdditionsPane()
    {
        AdditionTypeReminder reminders(m_store.get());
        reminders.setActivated(true);
        AdditionTypeEvent events(m_store.get());
        // The pane receives pointers to the sources, which are declared before it and so outlive
        // it. The first one in the list is shown at the start.
        PreferencesAdditionsPane pane({ &reminders, &events });
        auto *shown = qobject_cast<AdditionReminderViewController *>(pane.currentViewController());
        QVERIFY(shown);
        QCOMPARE(shown->checkBoxRows().size(), 3);
        QCOMPARE(shown->checkBoxRows().at(2)->checkBox()->accessibleName(), u"Errands"_qs);
        // Button 1 belongs to the second source. Activating it also has to switch the detail view
        // from reminders to events.
        pane.activationButtons().at(1)->click();
        QVERIFY(events.activated());
        QVERIFY(qobject_cast<AdditionEventsViewController *>(pane.currentViewController()));
        // A picture for looking at, when asked for.
        if (const QString folder = qEnvironmentVariable("VORLO_SCREENSHOT_DIR"); !folder.isEmpty()) {
            pane.resize(640, 360);
            // Lets the new size reach the layout before the picture is taken.
            QApplication::processEvents();
            pane.grab().save(folder + u"/additions-events.png"_qs);
            pane.sourceTableView()->setCurrentRow(0);
            QApplication::processEvents();
            pane.grab().save(folder + u"/additions-reminders.png"_qs);
        }
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(AdditionCalendarPanesTest)
#include "AdditionCalendarPanesTest.moc"
