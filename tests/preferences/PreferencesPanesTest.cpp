/*
 * Runs the preferences panes against a temporary environment and checks what they show, store and
 * report. A test acts on a pane's widgets, then reads the result from the shared user defaults,
 * from the autostart entry on disk or from callbacks passed to the pane. Fakes stand in for the
 * exchange-rate server, the to-do manager and the shell. Two tests share lookAtEveryPane(), which
 * walks the whole preferences window and leaves the judging to a function they pass in. In init()
 * the environment has to come before AppDelegate::initialize() and the panes.
 */
#include "additions/AdditionType.h"
#include "additions/AdditionTypeEvent.h"
#include "additions/AdditionTypeReminder.h"
#include "additions/context/AdditionTypeContext.h"
#include "additions/location/AdditionTypeLocation.h"
#include "additions/things/AdditionTypeThings.h"
#include "app/AppDelegate.h"
#include "platform/UserDefaults.h"
#include "preferences/ActionTableCellView.h"
#include "preferences/AdditionEventsViewController.h"
#include "preferences/AdditionThingsViewController.h"
#include "preferences/DefaultsCurrencySwitch.h"
#include "preferences/DefaultsViewController.h"
#include "preferences/GeneralLoginItemController.h"
#include "preferences/GeneralViewController.h"
#include "preferences/PreferencesAdditionsPane.h"
#include "preferences/PreferencesWindowController.h"
#include "services/CurrencyController.h"
#include "services/CurrencyItem.h"
#include "services/DefaultsKeys.h"
#include "support/FakeHttpServer.h"
#include "support/FakeShellServices.h"
#include "support/FakeToDoManager.h"
#include "support/LocaleDigits.h"
#include "support/TestEnvironment.h"
#include "support/TextFit.h"
#include "support/WindowReach.h"
#include "widgets/BoundedSpinBox.h"
#include "widgets/FieldNotice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {
UserDefaults *defaults()
{
    return UserDefaults::standardUserDefaults();
}

// One entry of the stored currency list. An amount in `from` times `value` gives the amount in
// `to`: 80 EUR at 1.1 make 88 USD.
QVariantMap rate(const QString &from, const QString &to, double value)
{
    return { { u"CurrencyCode1"_qs, from }, { u"CurrencyCode2"_qs, to }, { u"Rate"_qs, value } };
}
} // namespace

class PreferencesPanesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;

    // The worlds the walk below looks at: the to-do manager missing, or installed with a few
    // projects or with more than the screen holds.
    static void toDoManagers()
    {
        // The columns are fetched inside lookAtEveryPane(), not in the tests themselves, so a test
        // that calls it needs a data function that calls this one.
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QStringList>("projects");
        QTest::newRow("to-do manager missing") << false << QStringList();
        QTest::newRow("two projects") << true << QStringList { u"Home"_qs, u"Website"_qs };
        QStringList many;
        for (int n = 1; n <= 30; ++n)
            many.append(u"Project %1"_qs.arg(n));
        QTest::newRow("more projects than the screen holds") << true << many;
    }

    // Shows the preferences window of the program's sources at its own size, in the world of
    // the row of toDoManagers(), and hands it to `look` on each pane and on each source's
    // settings in the Additions pane once its rows are there.
    void lookAtEveryPane(const std::function<void(const QWidget *window, const QString &where)> &look)
    {
        QFETCH(bool, installed);
        QFETCH(QStringList, projects);
        // The fake installation comes with its command; taking the command away is what makes the
        // to-do manager count as missing.
        FakeToDoInstall install;
        QVERIFY(install.isValid());
        if (!installed)
            install.removeCommand();
        // A source of its own replaces the shared to-do source, so the project list is the one
        // from the data row.
        AdditionTypeThings toDos(std::make_shared<FakeToDoCalls>(install.scriptsFolder(), projects));
        const FakeShellServices shell(
            { AdditionTypeReminder::sharedAdditionType(), AdditionTypeEvent::sharedAdditionType(),
                AdditionTypeLocation::sharedAdditionType(), AdditionTypeContext::sharedAdditionType(), &toDos });
        PreferencesWindowController controller;
        // The temporary directory serves as the autostart folder, so the General pane does not
        // touch the user's own entries.
        controller.setGeneralServices({ {}, {}, {}, m_dir->path() });
        QMainWindow *window = controller.window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Events are handled twice: once for what the switch of panes queued, and again for what
        // the step of the environment brought about.
        const auto settle = [&] {
            QCoreApplication::processEvents();
            m_env->advance(1);
            QCoreApplication::processEvents();
        };
        for (int index = 0; index < PreferencesWindowController::viewControllerArray().size(); ++index) {
            controller.changeViewController(index);
            settle();
            // Called before the pane is known to be the Additions pane, so that one is also looked
            // at as it first opens, and then once per source.
            look(window, PreferencesWindowController::viewControllerArray().at(index));
            // Null for the other panes, for which a single look is enough.
            auto *additions = qobject_cast<PreferencesAdditionsPane *>(controller.currentViewController());
            if (!additions)
                continue;
            for (int row = 0; row < additions->sourceTableView()->count(); ++row) {
                additions->changeViewController(row);
                // Asked anew after the switch, as the pane shown changes with the row.
                if (auto *things = qobject_cast<AdditionThingsViewController *>(additions->currentViewController())) {
                    if (installed)
                        QTRY_COMPARE(things->headerTitles(), (QStringList { u"Lists"_qs, u"Projects"_qs }));
                    else
                        QTRY_COMPARE(things->rowViews().size(), 1);
                }
                settle();
                // The window's size goes into the label so that a failure tells at which size the
                // text or control was lost.
                look(window, u"Additions row %1 (%2 x %3)"_qs.arg(row).arg(window->width()).arg(window->height()));
            }
        }
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        // The tests below start from settings they never store themselves, such as a reminder
        // delay of 5 and idle detection switched on.
        AppDelegate::initialize();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_dir.reset();
        m_env.reset();
    }

    void execArgumentEscapes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("argument");
        QTest::newRow("plain") << u"/usr/bin/vorlo"_qs << u"/usr/bin/vorlo"_qs;
        QTest::newRow("blank") << u"/opt/my apps/vorlo"_qs << u"\"/opt/my apps/vorlo\""_qs;
        // A percent sign introduces a field code in an Exec line, so it is doubled. It does not
        // call for quotes, unlike the blank in the row above.
        QTest::newRow("percent") << u"/opt/100%/vorlo"_qs << u"/opt/100%%/vorlo"_qs;
        // Without the C++ escapes, two backslashes stand before the quote and two before the
        // dollar sign. Quoting the argument adds one, and the string value of a desktop entry
        // doubles it.
        QTest::newRow("quote and dollar") << u"/opt/a\"$b/vorlo"_qs << u"\"/opt/a\\\\\"\\\\$b/vorlo\""_qs;
        // One backslash in the path ends up as four: quoting makes it two, and the escaping of the
        // string value doubles those. The backslash alone is enough to need the quotes.
        QTest::newRow("backslash") << u"/opt/a\\b"_qs << u"\"/opt/a\\\\\\\\b\""_qs;
    }
    void execArgumentEscapes()
    {
        QFETCH(QString, path);
        QFETCH(QString, argument);
        QCOMPARE(GeneralLoginItemController::execArgument(path), argument);
    }

    void startAtLoginSwitchesTheAutostartEntry()
    {
        // The autostart folder does not exist yet, so switching on has to create it along with the
        // entry.
        GeneralViewController pane({ {}, {}, {}, m_dir->path() + u"/autostart"_qs });
        const QString entry = pane.loginItem()->entryFilePath();
        QCOMPARE(entry, m_dir->path() + u"/autostart/vorlo.desktop"_qs);
        QVERIFY(!pane.startAtLoginButton()->isChecked());

        pane.startAtLoginButton()->click();
        QVERIFY(QFile::exists(entry));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("[Desktop Entry]\nType=Application\n"));
        const QByteArray exec
            = GeneralLoginItemController::execArgument(QCoreApplication::applicationFilePath()).toUtf8();
        // The line breaks on both sides tie the match to a whole line; a longer command or a key
        // that merely ends in "Exec" would not pass.
        QVERIFY(text.contains(QByteArray(QByteArray("\nExec=") + exec + '\n')));

        pane.startAtLoginButton()->click();
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!pane.startAtLoginButton()->isChecked());
        // The pane is never shown, so isVisible() would be false for any label. isHidden() tells
        // whether the label itself was hidden.
        QVERIFY(pane.messageLabel()->isHidden());
        // The entry is the state: a pane made later shows it.
        QVERIFY(pane.loginItem()->setState(GeneralLoginItemController::LoginItemState::Registered));
        GeneralViewController later({ {}, {}, {}, m_dir->path() + u"/autostart"_qs });
        QVERIFY(later.startAtLoginButton()->isChecked());
    }

    void failedLoginItemWriteIsShown()
    {
        // A file where the autostart folder should be.
        const QString blocked = m_dir->filePath(u"autostart"_qs);
        // The entry's path then leads through an ordinary file, which makes the write fail
        // whatever rights the user running the test has.
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        GeneralViewController pane({ {}, {}, {}, blocked });
        pane.startAtLoginButton()->click();
        // The click itself ticks the box, so the pane has to take the tick back when the entry
        // could not be written.
        QVERIFY(!pane.startAtLoginButton()->isChecked());
        QVERIFY(!pane.messageLabel()->isHidden());
        QVERIFY(!pane.messageLabel()->text().isEmpty());
    }

    void helpButtonOpensTheSettingsPage_data()
    {
        QTest::addColumn<bool>("browser");
        QTest::newRow("opened") << true;
        QTest::newRow("no browser") << false;
    }
    void helpButtonOpensTheSettingsPage()
    {
        QFETCH(bool, browser);
        QList<QUrl> opened;
        // The fifth value is the folder the help is copied to and the sixth opens the address. The
        // lambda notes the address before it answers, so both rows see exactly one.
        GeneralViewController pane({ {}, {}, {}, m_dir->path(), m_dir->filePath(u"help"_qs), [&](const QUrl &url) {
                                        opened << url;
                                        return browser;
                                    } });
        pane.helpButton()->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(QFileInfo(opened.constFirst().toLocalFile()).fileName(), u"idx_settings.html"_qs);
        QVERIFY(QFile::exists(opened.constFirst().toLocalFile()));
        // The message is hidden exactly when the opener succeeded, so the flag of the data row is
        // itself the expected value.
        QCOMPARE(pane.messageLabel()->isHidden(), browser);
        if (!browser)
            QVERIFY(pane.messageLabel()->text().startsWith(u"The help could not be opened."_qs));
    }

    void checkBoxWritesItsStateOnEveryClick()
    {
        ActionTableCellView cell(u"Idle"_qs, DefaultsKeys::DetectIdle);
        QVERIFY(cell.stateButton()->isChecked()); // registered YES
        cell.stateButton()->click();
        QCOMPARE(defaults()->objectForKey(DefaultsKeys::DetectIdle), QVariant(false));
        cell.stateButton()->click();
        QCOMPARE(defaults()->objectForKey(DefaultsKeys::DetectIdle), QVariant(true));
        // A change from elsewhere shows without being written back.
        defaults()->setObject(u"NO"_qs, DefaultsKeys::DetectIdle);
        QVERIFY(!cell.stateButton()->isChecked());
        // The stored value must still be the string. Had the cell written its new state back, a
        // boolean false would stand here.
        QCOMPARE(defaults()->objectForKey(DefaultsKeys::DetectIdle), QVariant(u"NO"_qs));
    }

    void generalSettingsRescheduleTheObservers()
    {
        int countResets = 0;
        int idleResets = 0;
        qint64 delaySeen = 0;
        GeneralViewController pane({ {},
            [&] {
                ++countResets;
                // Reading the setting inside the callback proves the order: the new delay is
                // stored before the observer is told to start again.
                delaySeen = defaults()->integerForKey(DefaultsKeys::CounterNotificationDelay);
            },
            [&] { ++idleResets; }, m_dir->path() });
        QCOMPARE(pane.counterNotificationDelayBox()->value(), 5);
        for (BoundedSpinBox *box : { pane.counterNotificationDelayBox(), pane.detectIdleTimeBox() }) {
            QCOMPARE(box->minimum(), 1); // as the engine takes them: a minute to a day
            QCOMPARE(box->maximum(), 1440);
        }
        pane.counterNotificationDelayBox()->setValue(12);
        QCOMPARE(countResets, 1);
        QCOMPARE(delaySeen, 12);
        pane.cellForKey(DefaultsKeys::CounterNotification)->stateButton()->click();
        // The check box and the number field lead to the same callback, so this is the second
        // reset after the one for the value 12.
        QCOMPARE(countResets, 2);
        pane.detectIdleTimeBox()->setValue(30);
        pane.cellForKey(DefaultsKeys::DetectIdle)->stateButton()->click();
        // One reset comes from the new time and one from the check box.
        QCOMPARE(idleResets, 2);
        QCOMPARE(defaults()->integerForKey(DefaultsKeys::DetectIdleTime), 30);
        // Still 2: changes to idle detection must not restart the counter's observer.
        QCOMPARE(countResets, 2);
    }

    // The settings' number fields take what is typed whole or not at all: a value out of range is
    // refused with the range shown below the field and the setting keeps its value, never the
    // digits that happen to fit.
    void numberFieldsRefuseWhatIsOutOfRange_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("notice");
        QTest::newRow("remind after more than a day")
            << DefaultsKeys::CounterNotificationDelay << u"2000"_qs << qint64(5)
            << u"2000 is out of range: enter 1 min to 1440 min."_qs;
        QTest::newRow("away after no time") << DefaultsKeys::DetectIdleTime << u"0"_qs << qint64(15)
                                            << u"0 is out of range: enter 1 min to 1440 min."_qs;
        QTest::newRow("away after half an hour") << DefaultsKeys::DetectIdleTime << u"30"_qs << qint64(30) << QString();
        QTest::newRow("a working day beyond a day") << DefaultsKeys::WorkingHoursPerDay << u"30"_qs << qint64(8)
                                                    << u"30 is out of range: enter 1 hours to 24 hours."_qs;
        QTest::newRow("a working week beyond a week") << DefaultsKeys::WorkingDaysPerWeek << u"8"_qs << qint64(5)
                                                      << u"8 is out of range: enter 1 days to 7 days."_qs;
        QTest::newRow("a working week of four days")
            << DefaultsKeys::WorkingDaysPerWeek << u"4"_qs << qint64(4) << QString();
    }
    void numberFieldsRefuseWhatIsOutOfRange()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        // Declared before the window, whose child pane uses it; the window and its panes are
        // therefore destroyed first.
        CurrencyController controller;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Both panes share one window, so the lookup below finds the field whichever pane it
        // belongs to.
        layout->addWidget(new GeneralViewController({ {}, {}, {}, m_dir->path() }, &window));
        layout->addWidget(new DefaultsViewController(&controller, &window));
        window.show();
        // Waits for an active window, not just an exposed one, since keyboard focus depends on it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The number fields carry their defaults key as object name.
        auto *box = window.findChild<QAbstractSpinBox *>(key);
        QVERIFY(box);
        box->setFocus();
        // With the old text selected, typing replaces it; otherwise the digits would be added to
        // those already there.
        box->selectAll();
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);

        // QTEST looks up the column "stored" by name, which is why it is not fetched with the
        // others.
        QTEST(defaults()->integerForKey(key), "stored");
        const FieldNotice *shown = FieldNotice::current();
        // The note writes the typed value and the range in the locale's digits.
        QCOMPARE(shown ? shown->text() : QString(), inLocaleDigits(notice));
        if (shown)
            QCOMPARE(shown->field(), box);
        // The field shows the value the setting keeps.
        QVERIFY2(box->text().startsWith(inLocaleDigits(QString::number(defaults()->integerForKey(key)))),
            qPrintable(box->text()));
        // The note is found through a static function and not through the window, so it is put
        // away before the next row looks for one.
        FieldNotice::hide();
    }

    void defaultCurrencyConvertsTheHourlyRate_data()
    {
        QTest::addColumn<QVariantList>("stored");
        QTest::addColumn<int>("status"); // 0: no query expected
        QTest::addColumn<double>("revenue");
        // The rate per hour starts at 80: the stored 1.1 gives 88, the fetched 1.2 gives 96, and a
        // failed fetch leaves 80 as it is.
        QTest::newRow("known rate") << QVariantList { rate(u"EUR"_qs, u"USD"_qs, 1.1) } << 0 << 88.0;
        QTest::newRow("fetched rate") << QVariantList {} << 200 << 96.0;
        QTest::newRow("failed fetch") << QVariantList {} << 503 << 80.0;
    }
    void defaultCurrencyConvertsTheHourlyRate()
    {
        QFETCH(QVariantList, stored);
        QFETCH(int, status);
        QFETCH(double, revenue);
        FakeHttpServer server;
        // Where no query is expected the server would answer 500, so a stray request could not
        // pass as a fetched rate.
        server.setResponse({ status ? status : 500,
            "<query><rate id=\"EURUSD\"><Name>EUR/USD</Name><Rate>1.2</Rate></rate>"
            "<rate id=\"USDEUR\"><Name>USD/EUR</Name><Rate>0.83</Rate></rate></query>" });
        defaults()->setObject(server.url().toString(), CurrencyKeys::ExchangeRateServiceURL);
        defaults()->setObject(u"EUR"_qs, DefaultsKeys::DefaultCurrency);
        // The GBP entry is always present and involves EUR but not USD, so it cannot serve this
        // conversion. The list must be stored before the controller is made.
        defaults()->setObject(stored + QVariantList { rate(u"GBP"_qs, u"EUR"_qs, 1.1) }, CurrencyKeys::Currencies);
        CurrencyController controller;
        DefaultsViewController pane(&controller);
        QCOMPARE(pane.currencyPopup()->currentData().toString(), u"EUR"_qs);

        // Setting the index from code does not emit QComboBox::activated, so the action is called
        // directly afterwards.
        pane.currencyPopup()->setCurrentIndex(pane.currencyPopup()->findData(u"USD"_qs));
        pane.currencyPopupAction();
        // The new currency is stored at once, even while its rate is still being fetched.
        QCOMPARE(defaults()->stringForKey(DefaultsKeys::DefaultCurrency), u"USD"_qs);
        if (status) {
            QVERIFY(pane.currencySwitch()->isBusy());
            QVERIFY(!pane.progressIndicator()->isHidden());
            // The answer arrives through the event loop, so the busy state is polled until it
            // ends; the revenue is settled only after that.
            QTRY_VERIFY(!pane.currencySwitch()->isBusy());
        }
        QVERIFY(pane.progressIndicator()->isHidden());
        QCOMPARE(server.requests().isEmpty(), status == 0);
        // Compared with a tolerance, since 80 times 1.1 is not exactly 88 in floating point.
        QVERIFY(qFuzzyCompare(defaults()->doubleForKey(DefaultsKeys::DefaultRevenuePerHour), revenue));
        QVERIFY(qFuzzyCompare(pane.revenuePerHourBox()->value(), revenue));
        QCOMPARE(pane.messageLabel()->isHidden(), status != 503);

        // Choosing the current currency again changes nothing.
        pane.currencyPopupAction();
        QVERIFY(!pane.currencySwitch()->isBusy());
        // Converting a second time would show here: 88 would become 96.8.
        QVERIFY(qFuzzyCompare(defaults()->doubleForKey(DefaultsKeys::DefaultRevenuePerHour), revenue));
    }

    // The exchange-rates button works, and looks as an enabled button does.
    void ratesButtonLooksEnabled()
    {
        CurrencyController controller;
        DefaultsViewController pane(&controller);
        // Made a child of the pane so that it takes on the same palette and style; the two colours
        // can then be compared directly.
        QPushButton reference(u"Reference"_qs, &pane);
        QPushButton *rates = pane.ratesButton();
        QVERIFY(rates->isEnabled());
        // Catches a button that is enabled but drawn with greyed text, which isEnabled() cannot
        // tell.
        QCOMPARE(rates->palette().color(QPalette::Active, QPalette::ButtonText),
            reference.palette().color(QPalette::Active, QPalette::ButtonText));
    }

    // Clicking a source's name shows its pane and switches nothing; only the check box does.
    void clickingASourcesNameSelectsIt()
    {
        AdditionTypeEvent *events = AdditionTypeEvent::sharedAdditionType();
        events->setActivated(false);
        // With no stored value left, anything written by the click shows up at the end, even if it
        // merely says "off".
        defaults()->removeObjectForKey(events->defaultsKey());
        PreferencesAdditionsPane pane({ AdditionTypeReminder::sharedAdditionType(), events });
        pane.resize(600, 400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QWidget *cell = pane.sourceTableView()->itemWidget(pane.sourceTableView()->item(1));
        QVERIFY(cell);
        // The widget that shows the word "Events", clicked on the word.
        QWidget *word = nullptr;
        QPoint point;
        // The title may be a label of its own or the text of the check box. Searching for both
        // keeps the test valid for either layout.
        for (QWidget *child : cell->findChildren<QWidget *>()) {
            if (auto *label = qobject_cast<QLabel *>(child); label && label->text() == events->title()) {
                word = label;
                point = label->contentsRect().center();
            } else if (auto *box = qobject_cast<QCheckBox *>(child); box && box->text() == events->title()) {
                QStyleOptionButton option;
                // The style needs the state and the text of the box to work out where its contents
                // lie.
                option.initFrom(box);
                option.text = box->text();
                word = box;
                // The contents rectangle covers the text and leaves out the indicator, so the
                // click lands on the word and not on the tick.
                point = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).center();
            }
        }
        QVERIFY(word);
        QTest::mouseClick(word, Qt::LeftButton, {}, point);
        QCOMPARE(pane.sourceTableView()->currentRow(), 1);
        QVERIFY(qobject_cast<AdditionEventsViewController *>(pane.currentViewController()));
        QVERIFY(!events->activated());
        QVERIFY(!defaults()->objectForKey(events->defaultsKey()).isValid());
    }

    // Every pane, and every source's settings in the Additions pane, at the window's own size:
    // no text is cut.
    void everyPaneShowsItsTextsWhole_data() { toDoManagers(); }
    void everyPaneShowsItsTextsWhole()
    {
        // Findings from the whole walk are gathered and reported together, so one run names each
        // cut text with the pane it was found in.
        QStringList cut;
        lookAtEveryPane([&cut](const QWidget *window, const QString &where) {
            for (const QString &text : TextFit::cutTexts(window))
                cut.append(where + u": "_qs + text);
        });
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    // The same walk: every control and text lies within the window, or within a scroll area
    // that scrolls to it; none waits past the window's edge.
    void everyRowIsInReachAtTheWindowsOwnSize_data() { toDoManagers(); }
    void everyRowIsInReachAtTheWindowsOwnSize()
    {
        QStringList unreachable;
        lookAtEveryPane([&unreachable](const QWidget *window, const QString &where) {
            // Works like the test above, but asks for controls that cannot be reached instead of
            // texts that are cut.
            for (const QString &control : WindowReach::outOfReach(window))
                unreachable.append(where + u": "_qs + control);
        });
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(u'\n')));
    }

    void additionsPaneSwitchesTheSources()
    {
        AdditionType *source = AdditionTypeEvent::sharedAdditionType();
        source->setActivated(false);
        PreferencesAdditionsPane pane(
            { AdditionTypeReminder::sharedAdditionType(), source, AdditionTypeThings::sharedAdditionType() });
        QCOMPARE(pane.activationButtons().size(), 3);
        // The buttons follow the order of the sources passed in, so 1 belongs to events and 2 to
        // the to-do source.
        QCheckBox *button = pane.activationButtons().at(1);
        // The box is recognised by its accessible name, which holds even if the title is drawn by
        // another widget.
        QCOMPARE(button->accessibleName(), source->title());
        button->click();
        QVERIFY(source->activated());
        button->click();
        QVERIFY(!source->activated());
        // The to-do source can be switched on only where its bridge and command are.
        QCOMPARE(pane.activationButtons().at(2)->isEnabled(), AdditionTypeThings::sharedAdditionType()->functional());
    }
};

QTEST_MAIN(PreferencesPanesTest)
#include "PreferencesPanesTest.moc"
