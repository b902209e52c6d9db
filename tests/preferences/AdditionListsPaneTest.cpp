/*
 * Tests the list panes for calendars, reminders and to-do lists: which rows they build, how they
 * store choices, how rows come and go, and how they fit their space. Calendar data comes from a
 * folder fixture that a test can change and reload, while the to-do pane talks to a fake install.
 * A change in the source makes a pane rebuild its rows, reusing the widgets of those that remain.
 * Fades run on the test environment's time, so a test looks at a row in mid-fade and then calls
 * `advance(1)` to finish it.
 */
#include "additions/AdditionTypeEvent.h"
#include "additions/AdditionTypeReminder.h"
#include "additions/things/AdditionTypeThings.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/ICalendarFolderStore.h"
#include "preferences/AdditionCheckBoxRowView.h"
#include "preferences/AdditionEventsViewController.h"
#include "preferences/AdditionReminderViewController.h"
#include "preferences/AdditionThingsViewController.h"
#include "preferences/DetailGroupRowView.h"
#include "preferences/PreferencesAdditionsPane.h"
#include "support/CalendarFixture.h"
#include "support/FakeToDoManager.h"
#include "support/TestEnvironment.h"
#include "widgets/ColorDotView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A row counts as fading while it has an opacity effect below 1.0. A row without an effect is
// fully visible, so removing the effect and reaching 1.0 both mean the fade is over. The direction
// of the fade is not told apart.
bool fading(const QWidget *row)
{
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(row->graphicsEffect());
    return effect && effect->opacity() < 1.0;
}

} // namespace

class AdditionListsPaneTest : public QObject {
    Q_OBJECT

private:
    // The store reads folders that the fixture owns, so it is declared after the fixture and
    // destroyed before it.
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<CalendarFixture> m_fixture;
    std::unique_ptr<ICalendarFolderStore> m_store;

private Q_SLOTS:
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>(QDateTime(QDate(2026, 1, 5), QTime(9, 30)));
        m_fixture = std::make_unique<CalendarFixture>();
        m_store = std::make_unique<ICalendarFolderStore>(QStringList { m_fixture->root() }, m_fixture->trash());
        // Row counts are checked straight after a pane is built, which needs the calendars to be
        // loaded by then.
        m_store->waitForLoad();
        CalendarStore::setShared(m_store.get());
    }

    void cleanup()
    {
        // Withdrawn before the store is destroyed, because the shared pointer does not keep it
        // alive.
        CalendarStore::setShared(nullptr);
        m_store.reset();
        m_fixture.reset();
        m_environment.reset();
    }

    void eventsPaneShowsCalendarsAndStoresChoices()
    {
        AdditionTypeEvent source(m_store.get());
        AdditionEventsViewController pane(&source);
        // A source that is not activated gives no rows. Activating it fills the pane that is
        // already there.
        QVERIFY(pane.checkBoxRows().isEmpty());
        source.setActivated(true);
        const QList<AdditionCheckBoxRowView *> rows = pane.checkBoxRows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0)->cellKind(), AdditionCheckBoxRowView::CellKind::ShowAll);
        QVERIFY(rows.at(0)->checkBox()->isChecked());
        QCOMPARE(rows.at(1)->cellKind(), AdditionCheckBoxRowView::CellKind::Source);
        QCOMPARE(rows.at(2)->checkBox()->accessibleName(), u"Work"_qs);
        QCOMPARE(pane.headerTitles(), QStringList { u"Calendars"_qs });

        // Work is ticked first, then "show all" is switched off, leaving Work as the one active
        // calendar. The second click uses the list fetched before the first, so it relies on the
        // show-all row staying alive.
        rows.at(2)->checkBox()->click();
        rows.at(0)->checkBox()->click();
        const QVariantMap stored
            = UserDefaults::standardUserDefaults()->objectForKey(u"AdditionTypeEventSettings"_qs).toMap();
        QCOMPARE(stored.value(u"ListAllCalendar"_qs).toBool(), false);
        QCOMPARE(stored.value(u"ActiveCalendars"_qs).toStringList(),
            QStringList { m_store->calendars(CalendarStore::EntityType::Event).first().identifier });
        // Rebuilt with the new state.
        QVERIFY(!pane.checkBoxRows().at(0)->checkBox()->isChecked());
        // The rows are fetched again here, so the check covers what the pane shows after the
        // clicks and not just the widgets that were clicked.
        QVERIFY(pane.checkBoxRows().at(2)->checkBox()->isChecked());

        pane.eventsDisplayedBox()->setCurrentIndex(pane.eventsDisplayedBox()->findData(99));
        // `setCurrentIndex` from code does not emit `activated`. Without this line the pane would
        // not hear of the choice.
        Q_EMIT pane.eventsDisplayedBox()->activated(pane.eventsDisplayedBox()->currentIndex());
        QCOMPARE(source.eventsDisplayed(), 99);
        QCOMPARE(UserDefaults::standardUserDefaults()
                     ->objectForKey(u"AdditionTypeEventSettings"_qs)
                     .toMap()
                     .value(u"EventsDisplayed"_qs)
                     .toInt(),
            99);
    }

    // A rebuild keeps the widgets of the rows that stay, fades in the new ones and fades out
    // and then deletes the ones that went.
    void rowsStayFadeInAndFadeOut()
    {
        AdditionTypeEvent source(m_store.get());
        source.setActivated(true);
        AdditionEventsViewController pane(&source);
        // These pointers are the reference for the rest of the test: rows that stay must be the
        // same widgets, not equal copies.
        const QList<QWidget *> before = pane.rowViews();
        // Four rows against three check boxes, as the group header counts as a row too.
        QCOMPARE(before.size(), 4);
        QVERIFY(!fading(before.at(0)));

        // A new folder with a name and a colour file is a new calendar to the store, which finds
        // it on the next `reload()`.
        const QString home = m_fixture->root() + u"/home"_qs;
        QDir().mkpath(home);
        CalendarFixture::writeFile(home + u"/displayname"_qs, "Home");
        CalendarFixture::writeFile(home + u"/color"_qs, "#cc3300");
        QVERIFY(m_store->reload());
        // Reloading changes the store; this call makes the source refresh, and the pane rebuilds
        // its rows from it.
        source.archiveAdditionTypeWithRefresh(AdditionTypeEvent::Refresh::Yes);
        const QList<QWidget *> after = pane.rowViews();
        QCOMPARE(after.size(), 5);
        for (QWidget *row : before)
            QVERIFY(after.contains(row));
        QWidget *added = nullptr;
        // The new row is the one that was not there before. The loop above has shown that the four
        // old ones remain, so with five rows there is exactly one.
        for (QWidget *row : after)
            if (!before.contains(row))
                added = row;
        QVERIFY(added);
        QCOMPARE(qobject_cast<AdditionCheckBoxRowView *>(added)->text(), u"Home"_qs);
        // Must be checked before time advances, as the fade is over after `advance(1)`.
        QVERIFY(fading(added));
        m_environment->advance(1);
        QVERIFY(!fading(added));

        QVERIFY(QDir(home).removeRecursively());
        QVERIFY(m_store->reload());
        source.archiveAdditionTypeWithRefresh(AdditionTypeEvent::Refresh::Yes);
        // The removed row leaves the list at once, although its widget is still on its way out.
        QCOMPARE(pane.rowViews(), before);
        // `added` is about to be deleted. A QPointer turns null when that happens, so it can be
        // asked about the widget without touching freed memory.
        QPointer<QWidget> gone(added);
        // While it fades out the row still exists but is disabled, so it takes no more clicks.
        QVERIFY(gone && !gone->isEnabled());
        m_environment->advance(1);
        // Finishing the fade does not delete the widget at once; the deferred deletion is carried
        // out here, so that the last check sees its result.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gone);
    }

    // Reminders: the show-all row is 34 points high; events: every row 24, the show-all row
    // third after the two fixed rows.
    void rowHeights()
    {
        AdditionTypeReminder reminders(m_store.get());
        reminders.setActivated(true);
        AdditionReminderViewController reminderPane(&reminders);
        QCOMPARE(reminderPane.checkBoxRows().first()->height(), 34);
        QCOMPARE(reminderPane.checkBoxRows().last()->height(), 24);
        AdditionTypeEvent events(m_store.get());
        events.setActivated(true);
        AdditionEventsViewController eventsPane(&events);
        const QList<AdditionCheckBoxRowView *> rows = eventsPane.checkBoxRows();
        QCOMPARE(rows.first()->cellKind(), AdditionCheckBoxRowView::CellKind::ShowAll);
        for (const QWidget *row : eventsPane.rowViews())
            QCOMPARE(row->height(), 24);
        // The adjustment box sits in a fixed row that is not reached through the check-box rows,
        // so its height is checked through its parent.
        QWidget *adjustmentRow = eventsPane.adjustmentBox()->parentWidget();
        QCOMPARE(adjustmentRow->height(), 24);
        QLayout *table = adjustmentRow->parentWidget()->layout();
        // Index 2 is the third place in the layout: two fixed rows come first, at 0 and 1.
        QCOMPARE(table->indexOf(rows.first()), 2);
    }

    // The events pane's choices fit beside their labels in the preferences window's own size:
    // a long choice is cut short in its box, not the box by the pane's edge.
    void eventsPaneChoicesFitThePane()
    {
        AdditionTypeReminder reminders(m_store.get());
        AdditionTypeEvent events(m_store.get());
        events.setActivated(true);
        events.setAdjustment(2);
        PreferencesAdditionsPane pane({ &reminders, &events });
        pane.resize(500, 240);
        pane.show();
        // The geometry compared below is settled once the pane is on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.sourceTableView()->setCurrentRow(1);
        auto *shown = qobject_cast<AdditionEventsViewController *>(pane.currentViewController());
        QVERIFY(shown);
        QApplication::processEvents();
        QWidget *box = shown->parentWidget();
        for (QComboBox *choice : { shown->adjustmentBox(), shown->eventsDisplayedBox() }) {
            // Brings the choice into the coordinates of the surrounding box. With a box 300 wide,
            // a choice at 200 that is 120 wide would end at 319, past the last column 299, and
            // fail.
            const QRect inBox(choice->mapTo(box, QPoint(0, 0)), choice->size());
            QVERIFY2(box->contentsRect().contains(inBox),
                qPrintable(u"%1 lies at %2..%3 in a box %4 wide"_qs.arg(choice->currentText())
                               .arg(inBox.left())
                               .arg(inBox.right())
                               .arg(box->contentsRect().width())));
        }
    }

    // The to-do pane: check-box cells with clear colour dots under group headers drawn as group
    // rows; a single notice row when the to-do manager is missing.
    void toDoPaneRows()
    {
        FakeToDoInstall installed;
        QVERIFY(installed.isValid());
        // The fake calls offer one project, "Website", which should come up under the Projects
        // header.
        AdditionTypeThings source(
            std::make_shared<FakeToDoCalls>(installed.scriptsFolder(), QStringList { u"Website"_qs }));
        AdditionThingsViewController pane;
        pane.setAdditionType(&source);
        // The lists arrive some time after the source is set, so the check is repeated until they
        // are there or the time runs out.
        QTRY_COMPARE(pane.headerTitles(), (QStringList { u"Lists"_qs, u"Projects"_qs }));
        const QList<QWidget *> rows = pane.rowViews();
        // Eleven rows are the nine check boxes listed below and the two headers. The first header
        // is row 1, after the row that shows everything.
        QCOMPARE(rows.size(), 11);
        QVERIFY(qobject_cast<DetailGroupRowView *>(rows.at(1)));
        QStringList texts;
        for (AdditionCheckBoxRowView *row : pane.checkBoxRows()) {
            texts.append(row->text());
            // To-do lists have no colour of their own, so the dot is there but transparent.
            QCOMPARE(row->colorDotView()->color(), QColor(Qt::transparent));
        }
        QCOMPARE(texts,
            (QStringList { u"Show all Lists and Projects"_qs, u"Show all Lists"_qs, u"Inbox"_qs, u"Today"_qs,
                u"Next"_qs, u"Scheduled"_qs, u"Someday"_qs, u"Show all Projects"_qs, u"Website"_qs }));
        // Row 7 is "Show all Projects": a row that stands for a whole group has the same kind as a
        // calendar source.
        QCOMPARE(pane.checkBoxRows().at(7)->cellKind(), AdditionCheckBoxRowView::CellKind::Source);
        // Ticking the project stores it as the one chosen list.
        pane.checkBoxRows().at(8)->checkBox()->click();
        // The stored name carries the prefix "project:" before the title.
        QCOMPARE(source.activeThingsLists(), QStringList { u"project:Website"_qs });

        // Without the command the to-do manager counts as missing, but the pane notices it only
        // when it refreshes.
        installed.removeCommand();
        pane.refreshView();
        // The answer comes later here too. The notice must replace every earlier row, headers
        // included, and is a plain label instead of a check-box row.
        QTRY_COMPARE(pane.rowViews().size(), 1);
        QVERIFY(qobject_cast<QLabel *>(pane.rowViews().first()));
        QCOMPARE(pane.rowViews().first()->objectName(), u"noThingsCell"_qs);
    }

    void reminderPaneAndTheAdditionsPane()
    {
        AdditionTypeReminder reminders(m_store.get());
        reminders.setActivated(true);
        AdditionTypeEvent events(m_store.get());
        PreferencesAdditionsPane pane({ &reminders, &events });
        auto *shown = qobject_cast<AdditionReminderViewController *>(pane.currentViewController());
        QVERIFY(shown);
        QCOMPARE(shown->checkBoxRows().size(), 3);
        QCOMPARE(shown->checkBoxRows().at(2)->checkBox()->accessibleName(), u"Errands"_qs);
        // The second button belongs to the events source. One click has to activate that source
        // and bring its view to the front.
        pane.activationButtons().at(1)->click();
        QVERIFY(events.activated());
        QVERIFY(qobject_cast<AdditionEventsViewController *>(pane.currentViewController()));
        // A picture for looking at, when asked for.
        if (const QString folder = qEnvironmentVariable("VORLO_SCREENSHOT_DIR"); !folder.isEmpty()) {
            // The pictures come after the checks, so resizing the pane cannot affect them.
            pane.resize(640, 360);
            QApplication::processEvents();
            pane.grab().save(folder + u"/additions-events.png"_qs);
            pane.sourceTableView()->setCurrentRow(0);
            QApplication::processEvents();
            pane.grab().save(folder + u"/additions-reminders.png"_qs);
        }
    }
};

// Creates the QApplication that the widgets need.
QTEST_MAIN(AdditionListsPaneTest)
#include "AdditionListsPaneTest.moc"
