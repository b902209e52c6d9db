/*
 * Drives the panes of a timeline's detail page through their widgets and checks what reaches the
 * timeline: currency and number fields, places, the contact with its menus and card drops. init()
 * makes a fresh fixture with one timeline at 80 an hour and replaces shared services such as the
 * beep and the link opener; cleanup() takes them down again. A test calls openPane(), then gets
 * the open pane's controller by type from pane(). Deferred calls run when a test advances the
 * fixture's clock; what arrives through the event loop is waited for with QTRY_COMPARE.
 */
#include "contacts/VCardFolderAddressBook.h"
#include "model/ClientMO.h"
#include "model/ModelKeys.h"
#include "model/TimelineLocationMO.h"
#include "model/TimelineMO.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/CurrencyController.h"
#include "services/CurrencyItem.h"
#include "support/EngineTestFixture.h"
#include "support/FakeHttpServer.h"
#include "support/TextFit.h"
#include "timelines/TLLocationTableCellView.h"
#include "timelines/TimelineContactView.h"
#include "timelines/TimelineContactViewController.h"
#include "timelines/TimelineDefaultsViewController.h"
#include "timelines/TimelineDetailViewController.h"
#include "timelines/TimelineLocationsViewController.h"
#include "timelines/TimelineViewController.h"
#include "widgets/FieldNotice.h"

#include "TimelineTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class TimelineDetailPanesTest : public QObject {
    Q_OBJECT

private:
    // A list without the pair either way (the first start's list has dollars to euros, which
    // converts back through its inverse).
    static void knowNoRateBetweenEurosAndDollars()
    {
        UserDefaults::standardUserDefaults()->setObject(
            QVariantList { QVariantMap { { u"CurrencyCode1"_qs, u"GBP"_qs }, { u"CurrencyCode2"_qs, u"CHF"_qs },
                { u"Rate"_qs, 1.1 } } },
            CurrencyKeys::Currencies);
        // Drops the controller that init() made before this list was stored, so that the next one
        // to be used starts from the list above.
        CurrencyController::setSharedCurrencyController(nullptr);
    }

    // Goes from the first page of a new view controller to the detail page and picks the pane
    // there. A second call in one test destroys the earlier controller, so pane pointers taken
    // before it must not be used afterwards.
    TimelineDetailViewController *openPane(int index)
    {
        m_content = std::make_unique<TimelineViewController>();
        m_content->navigateForward();
        TimelineDetailViewController *detail = m_content->detailViewController();
        detail->viewModeButtonAction(index);
        return detail;
    }
    // Null when the open pane is of another type.
    template <typename Pane> Pane *pane() const
    {
        return qobject_cast<Pane *>(m_content->detailViewController()->currentViewController());
    }
    // The place is put in the context only; it belongs to no timeline until a test or the pane
    // adds it.
    TimelineLocationMO *place(const QString &title)
    {
        auto *p = m_fixture->context()->insertNewObject<TimelineLocationMO>(TimelineLocationMO::EntityName);
        p->setTitle(title);
        return p;
    }
    // setCurrentIndex() does not emit activated() as a user's choice does, so the pane's action is
    // called by hand afterwards. A failing QVERIFY leaves only this helper, and the calling test
    // goes on.
    void chooseCurrency(TimelineDefaultsViewController *defaults, const QString &code)
    {
        const int index = defaults->currencyPopup()->findData(code);
        QVERIFY(index >= 0);
        defaults->currencyPopup()->setCurrentIndex(index);
        defaults->currencyPopupAction(index);
    }

    // Declared before the content, and so destroyed after it should cleanup() not have run.
    std::unique_ptr<EngineTestFixture> m_fixture;
    // Shared with SystemBeepInterface; kept here so that a test can read the count.
    std::shared_ptr<CountingBeep> m_beep;
    std::unique_ptr<AnsweringAlerts> m_alerts;
    std::unique_ptr<TimelineViewController> m_content;
    // Not owned: made by the fixture, and set anew by init() for each test.
    TimelineMO *m_timeline = nullptr;
    // The links the contact pane asked to open, recorded instead of being handed to the desktop.
    QList<QUrl> m_opened;

private Q_SLOTS:
    void init()
    {
        // Comes first, because the timeline below is made and saved in its context.
        m_fixture = std::make_unique<EngineTestFixture>();
        CurrencyController::setSharedCurrencyController(std::make_unique<CurrencyController>());
        m_beep = std::make_shared<CountingBeep>();
        SystemBeepInterface::setShared(m_beep);
        m_alerts = std::make_unique<AnsweringAlerts>();
        m_timeline = m_fixture->timeline(QStringLiteral("Work"), 1);
        m_timeline->setRevenuePerHour(80);
        QVERIFY(m_fixture->save());
        m_fixture->engine();
        m_opened.clear();
        TimelineContactViewController::setUrlOpener([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
    }
    void cleanup()
    {
        // The content goes first, while the timeline and the services its panes use still exist,
        // and the fixture with the context goes last. The link opener is emptied in between, as it
        // refers to this object.
        m_content.reset();
        TimelineContactViewController::setUrlOpener({});
        m_alerts.reset();
        SystemBeepInterface::setShared(nullptr);
        CurrencyController::setSharedCurrencyController(nullptr);
        m_fixture.reset();
    }

    // Every pane at the popover's size shows its texts whole, with the currency whose name is
    // among the longest chosen.
    void everyPaneShowsItsTextsWhole()
    {
        m_timeline->setCurrency(u"GBP"_qs);
        QStringList cut;
        // Counts through the panes by value, so the values from Defaults to Stats must stay
        // consecutive, and a new pane is covered only when it lies between them.
        for (int index = TimelineDetailViewController::Defaults; index <= TimelineDetailViewController::Stats;
             ++index) {
            openPane(index);
            m_content->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_content.get()));
            // Lets pending layout work finish, so that the widgets are measured at their final
            // sizes.
            QCoreApplication::processEvents();
            // Findings are gathered over all the panes, so that one failure lists every cut text
            // and not just those of the first pane.
            for (const QString &text : TextFit::cutTexts(m_content.get()))
                cut.append(u"pane %1: "_qs.arg(index) + text);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    // Leaves the page while the last pane is open and comes back to it: the same detail controller
    // must then show the defaults again, not the pane it was left on.
    void detailPageAlwaysOpensOnTheDefaults()
    {
        TimelineDetailViewController *detail = openPane(TimelineDetailViewController::Stats);
        QCOMPARE(detail->currentViewController()->objectName(), u"timelineStatsViewController"_qs);
        m_content->navigateBack();
        m_content->navigateForward();
        QCOMPARE(detail->timeline(), m_timeline);
        QVERIFY(pane<TimelineDefaultsViewController>());
        // Checks all six buttons, so that the one of the pane left earlier cannot stay pressed
        // beside the first.
        for (int index = 0; index < 6; ++index)
            QCOMPARE(detail->paneButton(index)->isChecked(), index == 0);
        QCOMPARE(pane<TimelineDefaultsViewController>()->titleField()->text(), u"Work"_qs);
    }

    void currencySwitchConvertsTheRate_data()
    {
        QTest::addColumn<bool>("storedRate");
        QTest::addColumn<float>("rate");
        QTest::addColumn<bool>("message");
        // 80 an hour at 1.1 gives 88. Without a rate the number 80 stays as it is under the new
        // currency, and a message says so.
        QTest::newRow("stored rate 1.1") << true << 88.0f << false;
        QTest::newRow("no rate, fetch fails") << false << 80.0f << true;
    }
    void currencySwitchConvertsTheRate()
    {
        QFETCH(bool, storedRate);
        QFETCH(float, rate);
        QFETCH(bool, message);
        knowNoRateBetweenEurosAndDollars();
        // Has to come after knowNoRateBetweenEurosAndDollars(), which drops the shared controller
        // and any pair added to it before.
        if (storedRate)
            CurrencyController::sharedCurrencyController()->appendItem(
                std::make_shared<CurrencyItem>(u"EUR"_qs, u"USD"_qs, 1.1));
        openPane(TimelineDetailViewController::Defaults);
        auto *defaults = pane<TimelineDefaultsViewController>();
        QVERIFY(defaults);
        QCOMPARE(defaults->currencyPopup()->currentData().toString(), u"EUR"_qs);
        chooseCurrency(defaults, u"USD"_qs);
        // The window goes on while a rate is fetched; the answer comes later.
        QCOMPARE(m_timeline->currency(), u"USD"_qs);
        // Runs the calls that fall due within 10 ms of the manual clock; the new hourly rate or
        // the message is looked for only after that.
        m_fixture->env().advance(0.01);
        // QCOMPARE compares floats with a tolerance, so the product of 80 and 1.1 need not be 88
        // to the last bit.
        QCOMPARE(m_timeline->revenuePerHour(), rate);
        QCOMPARE(defaults->messageLabel()->isVisibleTo(defaults), message);
        if (message)
            QVERIFY(defaults->messageLabel()->text().contains(u"the hourly rate was not converted"_qs));
        QCOMPARE(defaults->rateField()->value(), double(rate));

        // The same currency again changes nothing.
        chooseCurrency(defaults, u"USD"_qs);
        // Converting a second time would give 96.8 in the row with the stored rate.
        QCOMPARE(m_timeline->revenuePerHour(), rate);
    }

    // The switch with a fetched rate is one step of undo: one undo gives the old currency and
    // the old hourly rate.
    void currencySwitchIsOneUndoStep()
    {
        // Answers the rate request in place of the real service; its address has to be in the user
        // defaults before the switch asks for a rate.
        FakeHttpServer server;
        UserDefaults::standardUserDefaults()->setObject(server.url().toString(), CurrencyKeys::ExchangeRateServiceURL);
        // The two rates are not exact inverses: 80 times 1.1 is 88, while 80 divided by 0.9 would
        // be about 88.89, so the test also tells which of them was used.
        server.setResponse({ 200,
            "<query><rate><Name>EUR/USD</Name><Rate>1.1</Rate></rate>"
            "<rate><Name>USD/EUR</Name><Rate>0.9</Rate></rate></query>" });
        knowNoRateBetweenEurosAndDollars();
        openPane(TimelineDetailViewController::Defaults);
        auto *defaults = pane<TimelineDefaultsViewController>();
        QVERIFY(defaults);
        UndoManager *undo = m_fixture->context()->undoManager();
        // Ends the turn in which the pane was opened and then empties the undo stack, so that the
        // switch is the only step on it. The check of canUndo() at the end depends on this.
        m_fixture->env().advance(0);
        undo->removeAllActions();

        chooseCurrency(defaults, u"USD"_qs);
        m_fixture->env().advance(0); // the turn of the switch ends before the rate arrives
        // The answer comes in through the event loop and not by the manual clock, so this waits in
        // real time.
        QTRY_COMPARE(m_timeline->revenuePerHour(), 88.0f);
        // Ends the turn in which the rate arrived, so that the step is closed before it is undone.
        m_fixture->env().advance(0);
        // With two steps instead of one, this undo would take back only the later change, the
        // hourly rate, leaving 80 with dollars and a further step to undo.
        QVERIFY(undo->undo());
        QCOMPARE(m_timeline->currency(), u"EUR"_qs);
        QCOMPARE(m_timeline->revenuePerHour(), 80.0f);
        QVERIFY(!undo->canUndo());
    }

    // An undone edit shows in the pane that is open, and what is typed next goes with what the
    // pane shows: the rate typed after an undone currency switch is stored in the old currency
    // under that currency's name.
    void undoneEditsShowInTheOpenPane_data()
    {
        QTest::addColumn<bool>("switchCurrency");
        QTest::newRow("currency switch") << true;
        QTest::newRow("rate typed") << false;
    }
    void undoneEditsShowInTheOpenPane()
    {
        QFETCH(bool, switchCurrency);
        // With this pair stored, the switch below can convert without a fetch.
        CurrencyController::sharedCurrencyController()->appendItem(
            std::make_shared<CurrencyItem>(u"EUR"_qs, u"USD"_qs, 1.1));
        openPane(TimelineDetailViewController::Defaults);
        auto *defaults = pane<TimelineDefaultsViewController>();
        QVERIFY(defaults);
        // The window is shown so that the rate field can take the focus, as it does when a user
        // types in it.
        m_content->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_content.get()));
        UndoManager *undo = m_fixture->context()->undoManager();
        m_fixture->env().advance(0);
        undo->removeAllActions();
        QDoubleSpinBox *rate = defaults->rateField();
        // Types as a user would: the old number is selected so that the new one replaces it, and
        // Return ends the edit.
        auto typeRate = [&](const QString &typed) {
            rate->setFocus();
            rate->selectAll();
            QTest::keyClicks(rate, typed);
            QTest::keyClick(rate, Qt::Key_Return);
        };

        // Either way one edit is made after the undo stack was emptied, from 80 to 88 by the
        // switch or to 95 by typing, so a single undo must bring back 80 in euros.
        if (switchCurrency) {
            chooseCurrency(defaults, u"USD"_qs);
            m_fixture->env().advance(0.01);
            QCOMPARE(m_timeline->revenuePerHour(), 88.0f);
        } else {
            typeRate(u"95"_qs);
            QCOMPARE(m_timeline->revenuePerHour(), 95.0f);
        }
        m_fixture->env().advance(0);
        QVERIFY(undo->undo());
        QCOMPARE(m_timeline->currency(), u"EUR"_qs);
        QCOMPARE(m_timeline->revenuePerHour(), 80.0f);
        QCOMPARE(rate->value(), 80.0);
        QCOMPARE(defaults->currencyPopup()->currentData().toString(), u"EUR"_qs);

        // The number must be stored as typed; a conversion still at work behind the euro display
        // would make 121 of it at 1.1.
        typeRate(u"110"_qs);
        QCOMPARE(m_timeline->revenuePerHour(), 110.0f);
        QCOMPARE(m_timeline->currency(), u"EUR"_qs);
        QCOMPARE(defaults->currencyPopup()->currentData().toString(), u"EUR"_qs);
    }

    // A number field takes what is typed whole or not at all: a value out of its range is
    // refused with the range shown below the field, never cut to the digits that fit.
    void numberFieldsRefuseWhatIsOutOfRange_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("refused");
        // In a refused row the stored column repeats the value from before the typing: 6 hours a
        // day, 120 a month or 80 an hour. So 30 hours typed for a day leaves 6, where a field that
        // cut the input to fit would have stored 3.
        QTest::newRow("goal per day beyond a day")
            << u"goalPerDayField"_qs << ModelKeys::goalPerDay << u"30"_qs << 6.0 << true;
        QTest::newRow("goal per day") << u"goalPerDayField"_qs << ModelKeys::goalPerDay << u"7.5"_qs << 7.5 << false;
        QTest::newRow("goal per month beyond a month")
            << u"goalPerMonthField"_qs << ModelKeys::goalPerMonth << u"800"_qs << 120.0 << true;
        QTest::newRow("hourly rate far too high")
            << u"rateField"_qs << ModelKeys::revenuePerHour << u"1e9"_qs << 80.0 << true;
        // The keys arrive one at a time, so the field has to let the unfinished "1.5e" stand until
        // the 3 makes it 1500.
        QTest::newRow("hourly rate written with an exponent")
            << u"rateField"_qs << ModelKeys::revenuePerHour << u"1.5e3"_qs << 1500.0 << false;
        // A lone minus sign may be the start of a number, so it is only on Return that it can be
        // refused.
        QTest::newRow("no number") << u"rateField"_qs << ModelKeys::revenuePerHour << u"-"_qs << 80.0 << true;
    }
    void numberFieldsRefuseWhatIsOutOfRange()
    {
        QFETCH(QString, field);
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        // Set before the pane opens, so that its fields start from these values.
        m_timeline->setGoalPerDay(6);
        m_timeline->setGoalPerMonth(120);
        openPane(TimelineDetailViewController::Defaults);
        auto *defaults = pane<TimelineDefaultsViewController>();
        QVERIFY(defaults);
        // The fields are found by object name, so renaming one in the pane breaks the rows that
        // name it.
        auto *box = defaults->findChild<QDoubleSpinBox *>(field);
        QVERIFY(box);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);

        // QTEST fetches the "stored" column itself, which is why it has no QFETCH above.
        QTEST(m_timeline->value(key).toDouble(), "stored");
        const FieldNotice *notice = FieldNotice::current();
        QCOMPARE(notice != nullptr, refused);
        if (refused) {
            QCOMPARE(notice->field(), box);
            // The limit is looked for as the box itself writes it, so that decimals, separators
            // and any suffix agree with what the user sees in the field.
            QVERIFY2(notice->text().contains(box->textFromValue(box->maximum())), qPrintable(notice->text()));
            // The field shows the value it keeps.
            QCOMPARE(box->value(), m_timeline->value(key).toDouble());
        }
        // The current notice is shared by the whole program, so one left standing would be found
        // by the next row.
        FieldNotice::hide();
    }

    // The row above the removed one is selected, but never one below 0 while places remain:
    // removing row 2 of three selects 1, and removing row 0 selects the new row 0. An emptied list
    // has no selection, given as -1.
    void removingAPlaceSelectsTheRowAbove_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("selected");
        QTest::newRow("middle of three") << 3 << 1 << 0;
        QTest::newRow("first of three") << 3 << 0 << 0;
        QTest::newRow("last of three") << 3 << 2 << 1;
        QTest::newRow("only one") << 1 << 0 << -1;
    }
    void removingAPlaceSelectsTheRowAbove()
    {
        QFETCH(int, count);
        QFETCH(int, removed);
        QFETCH(int, selected);
        for (int i = 0; i < count; ++i)
            m_timeline->addLocationsObject(place(QStringLiteral("Place %1").arg(i)));
        openPane(TimelineDetailViewController::Locations);
        auto *locations = pane<TimelineLocationsViewController>();
        QVERIFY(locations);
        QCOMPARE(locations->tableSourceArray().size(), count);
        // Taken from the table and not from the order of adding, as the table may sort its places
        // differently.
        TimelineLocationMO *gone = locations->tableSourceArray().at(removed);
        locations->selectRow(removed);
        // Segment 1 removes the selected place, so the row has to be selected first.
        locations->segmentetControlAction(1);
        QCOMPARE(locations->tableSourceArray().size(), count - 1);
        QVERIFY(!m_timeline->locations().contains(gone));
        // The place only leaves the timeline and is not deleted from the context, which is also
        // why the pointer can still be used here.
        QVERIFY(!gone->isDeleted());
        QCOMPARE(locations->selectedRow(), selected);
        // Nothing selected: nothing happens.
        if (selected < 0) {
            locations->removeLocation();
            QCOMPARE(locations->tableSourceArray().size(), 0);
        }
    }

    // Each place is a location cell; the selected row's cell takes the dark style.
    void placeRowsAreLocationCells()
    {
        m_timeline->addLocationsObject(place(u"A"_qs));
        m_timeline->addLocationsObject(place(u"B"_qs));
        openPane(TimelineDetailViewController::Locations);
        auto *locations = pane<TimelineLocationsViewController>();
        const QList<TLLocationTableCellView *> cells = locations->findChildren<TLLocationTableCellView *>();
        // One cell for each place and no others, so the cells can be matched with the table's rows
        // by index below.
        QCOMPARE(cells.size(), 2);
        // Made in row order.
        QCOMPARE(cells.at(1)->title(), locations->tableSourceArray().at(1)->displayTitle());
        locations->selectRow(1);
        QCOMPARE(cells.at(1)->backgroundStyle(), int(TLLocationTableCellView::Dark));
        QCOMPARE(cells.at(0)->backgroundStyle(), int(TLLocationTableCellView::Light));
        // A picture for looking at, when asked for.
        if (const QString folder = qEnvironmentVariable("VORLO_SCREENSHOT_DIR"); !folder.isEmpty()) {
            locations->resize(320, 200);
            QApplication::processEvents();
            locations->grab().save(folder + u"/timeline-places.png"_qs);
        }
    }

    // Adding a place that is already listed must not list it twice; it only moves the selection
    // there. A new place joins the timeline and goes to the top of the table.
    void addingAListedPlaceSelectsIt()
    {
        TimelineLocationMO *a = place(u"A"_qs);
        TimelineLocationMO *b = place(u"B"_qs);
        m_timeline->addLocationsObject(a);
        m_timeline->addLocationsObject(b);
        openPane(TimelineDetailViewController::Locations);
        auto *locations = pane<TimelineLocationsViewController>();
        // Looked up, since the table need not keep the order in which the places were added.
        const int row = int(locations->tableSourceArray().indexOf(b));
        locations->addTimelineLocation(b);
        QCOMPARE(locations->tableSourceArray().size(), 2);
        QCOMPARE(locations->selectedRow(), row);
        TimelineLocationMO *c = place(u"C"_qs);
        locations->addTimelineLocation(c);
        QCOMPARE(locations->tableSourceArray().first(), c);
        QVERIFY(m_timeline->locations().contains(c));
    }

    // Follows the two menus from no clients at all to a chosen client and back. Both are filled by
    // menuNeedsUpdate(), so the test has to call it before it reads their entries.
    void contactMenusFollowTheClients()
    {
        openPane(TimelineDetailViewController::Contact);
        auto *contact = pane<TimelineContactViewController>();
        QVERIFY(contact);
        contact->menuNeedsUpdate(contact->clientListMenu());
        QCOMPARE(contact->clientListMenu()->actions().size(), 1);
        QCOMPARE(contact->clientListMenu()->actions().first()->text(), u"Open Contacts "_qs);

        // Refills the contact menu and returns the text of the entry tagged ContactMenuTag, or an
        // empty string when there is none. Because it refills each time, it shows the state of the
        // timeline's client at the moment of the call.
        const auto tagged = [contact] {
            contact->menuNeedsUpdate(contact->contactMenu());
            for (QAction *action : contact->contactMenu()->actions()) {
                if (action->data().toInt() == TimelineContactViewController::ContactMenuTag)
                    return action->text();
            }
            return QString();
        };
        QCOMPARE(tagged(), u"Add Contact"_qs);

        // Makes two clients from cards without giving either to the timeline.
        ClientMO *anna = ClientMO::getClientWithvCardData(vCard(u"U-1"_qs, u"Huber;Anna"_qs));
        ClientMO *bert = ClientMO::getClientWithvCardData(vCard(u"U-2"_qs, u"Acker;Bert"_qs));
        QVERIFY(anna && bert);
        contact->menuNeedsUpdate(contact->clientListMenu());
        QStringList titles;
        for (QAction *action : contact->clientListMenu()->actions())
            titles.append(action->text());
        // The order is not by surname, which would put Acker first. The entry triggered next, at
        // index 1, has to be Bert.
        QCOMPARE(titles, (QStringList { u"Anna Huber"_qs, u"Bert Acker"_qs }));
        contact->clientListMenu()->actions().at(1)->trigger();
        QCOMPARE(m_timeline->client(), bert);
        // The same entry now offers a switch, since the timeline has a client.
        QCOMPARE(tagged(), u"Switch Contact"_qs);
        contact->removeClient();
        QCOMPARE(m_timeline->client(), nullptr);
    }

    // "Open Contacts" starts the desktop's address-book application when one is installed, else
    // opens the folder of cards the program reads, made if need be, in the file manager.
    void openContactsOpensTheAddressBook()
    {
        QTemporaryDir system;
        // Points the search for installed applications at an empty folder, so that the machine's
        // own address book cannot be found and started.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
        QList<DesktopApplications::Application> started;
        // Records the application instead of starting it; returning true reports a successful
        // start.
        TimelineContactViewController::setApplicationStarter([&started](const DesktopApplications::Application &app) {
            started.append(app);
            return true;
        });
        openPane(TimelineDetailViewController::Contact);
        auto *contact = pane<TimelineContactViewController>();
        contact->menuNeedsUpdate(contact->clientListMenu());
        QAction *open = contact->clientListMenu()->actions().first();
        open->trigger();
        // The folder may be opened only after trigger() has returned, so the test waits for it.
        QTRY_COMPARE(m_opened.size(), 1);
        const QString folder = VCardFolderAddressBook::defaultFolder();
        QCOMPARE(m_opened.first(), QUrl::fromLocalFile(folder));
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(started.isEmpty());

        // Counts on XDG_DATA_HOME being set already; this test does not set it.
        const QString applications = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + u"/applications"_qs;
        QVERIFY(QDir().mkpath(applications));
        QFile entry(applications + u"/contacts.desktop"_qs);
        QVERIFY(entry.open(QIODevice::WriteOnly));
        // ContactManagement is the desktop-entry category of address-book applications, and sh
        // stands in as a program that can be found.
        entry.write("[Desktop Entry]\nType=Application\nName=Contacts\nExec=sh %U\nCategories=ContactManagement;\n");
        entry.close();
        // Triggers the same menu entry without refilling the menu, so the application has to be
        // looked for at the click and not when the menu is built.
        open->trigger();
        QTRY_COMPARE(started.size(), 1);
        QCOMPARE(started.first().name, u"Contacts"_qs);
        // Still the one from before: with an application started, the folder is not opened as
        // well.
        QCOMPARE(m_opened.size(), 1);
        // The starter refers to the local list, so it is taken out before that list goes.
        TimelineContactViewController::setApplicationStarter({});
        qunsetenv("XDG_DATA_DIRS");
    }

    // The drag events are made by hand and sent straight to the area, so no real drag is needed.
    // Entering with a card lights the area up, and leaving puts it out.
    void contactAreaHighlightsCardDragsOnly()
    {
        openPane(TimelineDetailViewController::Contact);
        TimelineContactView *area = pane<TimelineContactViewController>()->dropArea();
        QMimeData card;
        card.setData(QStringLiteral("text/vcard"), vCard(u"H-1"_qs, u"Huber;Anna"_qs));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &card, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(area->highlight());
        QDragLeaveEvent leave;
        QApplication::sendEvent(area, &leave);
        QVERIFY(!area->highlight());
        QMimeData picture;
        // A file link to a picture: that something is a file must not be enough to be accepted.
        picture.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png")) });
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &refused);
        QVERIFY(!refused.isAccepted());
        QVERIFY(!area->highlight());
    }

    // The second row drops a link to a file with the cards in it, the other two the card data
    // itself. An empty uid stands for a card that names no address-book entry.
    void droppingACardOnTheContactArea_data()
    {
        QTest::addColumn<bool>("asFile");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("taken");
        QTest::newRow("card data") << false << u"C-1"_qs << true;
        QTest::newRow("card file, first card read") << true << u"C-2"_qs << true;
        QTest::newRow("no identifier: beep, client kept") << false << QString() << false;
    }
    void droppingACardOnTheContactArea()
    {
        QFETCH(bool, asFile);
        QFETCH(QString, uid);
        QFETCH(bool, taken);
        // The timeline has a client beforehand, so that a refused drop can be seen to leave it in
        // place.
        ClientMO *before = ClientMO::getClientWithvCardData(vCard(u"K-0"_qs, u"Keep;Karl"_qs));
        m_timeline->setClient(before);
        openPane(TimelineDetailViewController::Contact);
        auto *contact = pane<TimelineContactViewController>();
        QMimeData data;
        // Has to outlive the drop, which reads the card file from it.
        QTemporaryDir dir;
        // Two cards are dropped each time and only the first may count. In the row without an
        // identifier the second card has one, so the refusal also shows that the program does not
        // go on to the next card. The organisation has two parts, company and department, of which
        // only the company is to be shown.
        const QByteArray cards
            = vCard(uid, u"Huber;Anna"_qs, u"ORG:Acme GmbH;Sales\r\n"_qs) + vCard(u"second"_qs, u"Other;Otto"_qs);
        if (asFile) {
            QFile file(dir.filePath(QStringLiteral("cards.vcf")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(cards);
            file.close();
            data.setUrls({ QUrl::fromLocalFile(file.fileName()) });
        } else {
            data.setData(QStringLiteral("text/vcard"), cards);
        }
        QCOMPARE(contact->performDrop(&data), taken);
        // A beep for a refused drop, none for one that is taken.
        QCOMPARE(m_beep->beeps, taken ? 0 : 1);
        // The beep comes with the reason, below the area, where a desktop sounds no beep.
        const FieldNotice *notice = FieldNotice::current();
        QCOMPARE(notice != nullptr, !taken);
        if (notice) {
            QCOMPARE(notice->field(), contact->dropArea());
            QCOMPARE(notice->text(),
                u"The card has no UID, so it names no address-book entry and cannot become a client."_qs);
        }
        FieldNotice::hide();
        if (taken) {
            // The card's name field has the surname first; the title turns "Huber;Anna" into "Anna
            // Huber".
            QCOMPARE(m_timeline->client()->title(), u"Anna Huber"_qs);
            QCOMPARE(contact->clientTitleLabel()->text(), u"Anna Huber"_qs);
            // The company she works for, from her card.
            QCOMPARE(contact->clientOrganisationLabel()->text(), u"Acme GmbH"_qs);
        } else {
            QCOMPARE(m_timeline->client(), before);
            // The kept client's card was made without an organisation, so there is nothing for
            // this label to show.
            QVERIFY(contact->clientOrganisationLabel()->isHidden());
        }
    }
};

QTEST_MAIN(TimelineDetailPanesTest)
#include "TimelineDetailPanesTest.moc"
