/*
 * Drives a MainWindowController through opening, mode changes, searching, menu items, resizing,
 * concealment and the counter's text, and checks its state, its signals and the calls it makes.
 * FakeListPage and FakeServices stand behind the controller: tests set their fields as input and
 * read their logs as output. Animations and delays run when m_env->advance is called with a number
 * of seconds, so a check before an advance sees the state at the start of an action and one after
 * it sees the result. The counter's figures and labels come from the shared CountController and
 * the settings from UserDefaults, so init and cleanup renew that shared state around each test.
 */
#include "mainwindow/MainWindowController.h"
#include "MainWindowFakes.h"
#include "app/AppDelegate.h"
#include "engine/CountController.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "services/DefaultsKeys.h"
#include "store/CoreDataController.h"
#include "support/PinnedLocale.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// Test columns hold their values through Qt's meta-type system, which has to know this enum before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(WindowDisplayMode)

class MainWindowControllerTest : public QObject {
    Q_OBJECT

    // Its expected texts are American English.
    const PinnedLocale m_pinnedLocale;

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row
    // inherits the controller, list or services of the one before. The environment comes first
    // because the settings registered next, and the controller created later, are meant to live
    // inside it.
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        UserDefaults::standardUserDefaults()->registerDefaults(AppDelegate::registeredDefaults());
        m_list = std::make_unique<FakeListPage>();
        m_services = std::make_shared<FakeServices>();
        m_controller = std::make_unique<MainWindowController>();
        // The controller gets a plain pointer here, while m_list keeps the ownership; the fake
        // must therefore outlive the controller.
        m_controller->setListPage(m_list.get());
        m_controller->setServices(m_services);
        // The lambda reads m_screenHeight when it is called, so a test can change the height after
        // init and the controller sees the new value.
        m_controller->setScreenHeightProvider([this] { return m_screenHeight; });
        // The right edge lies at 500 + 430 = 930, the number modes() expects to be kept. The
        // height of 260 is 50 for the window's fixed part plus 210 for the list's container.
        m_controller->setWindowFrame(QRect(500, 40, 430, 260));
    }

    // The controller goes first, while the list and the environment it was working with still
    // exist. The shared counter and store are dropped next, so that labels, times and revenue set
    // by one test do not reach the following one, and the environment goes last.
    void cleanup()
    {
        m_controller.reset();
        CountController::resetSharedCountController();
        CoreDataController::setSharedCoreDataController(nullptr);
        m_env.reset();
    }

    void openingLoadsTheListBeforeTheWindowShows()
    {
        // A spy only counts the signal; the connection below looks at the list's log at the very
        // moment of the signal, which is what proves the order. With an empty log, value(-1)
        // yields an empty string, so the comparison fails instead of reading out of bounds.
        QSignalSpy shown(m_controller.get(), &MainWindowController::windowShowRequested);
        connect(m_controller.get(), &MainWindowController::windowShowRequested, this,
            [this] { QCOMPARE(m_list->log.value(m_list->log.size() - 1), u"display"_qs); });
        m_controller->showWindow();
        // Two states are told apart: isVisible is true from the call on, isShown only once the
        // opening has finished.
        QVERIFY(m_controller->isVisible());
        QVERIFY(!m_controller->isShown());
        QVERIFY(m_controller->displayAnimates());
        m_controller->normalButtonAction(); // ignored while the window opens
        m_env->advance(1);
        QCOMPARE(shown.count(), 1);
        QVERIFY(m_controller->isShown());
        QVERIFY(!m_controller->displayAnimates());
        QCOMPARE(m_controller->pageTransition(), 1.0);
        QCOMPARE(m_controller->selectedPage(), 1);
    }

    // The show request is made on a later advance, not inside showWindow, so a close in between
    // has to cancel it. The advance gives a request left pending the time to appear.
    void closingWhileOpeningShowsNothing()
    {
        QSignalSpy shown(m_controller.get(), &MainWindowController::windowShowRequested);
        m_controller->showWindow();
        m_controller->close();
        m_env->advance(1);
        QCOMPARE(shown.count(), 0);
        QVERIFY(!m_controller->isVisible());
        QVERIFY(!m_controller->displayAnimates());
    }

    // Each row gives the button tags clicked in turn and the state expected at the end. Tags are 0
    // for normal, 1 for search and 2 for journal. The list's own modes are numbered differently:
    // the journal is tag 2 but list mode 1, and the search is tag 1 but list mode 2.
    void modes_data()
    {
        QTest::addColumn<QList<int>>("path");
        QTest::addColumn<WindowDisplayMode>("mode");
        QTest::addColumn<double>("bandX");
        QTest::addColumn<double>("bandWidth");
        QTest::addColumn<bool>("searchHidden");
        QTest::addColumn<bool>("panelOpen");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("listMode");
        QTest::newRow("search") << QList<int> { 1 } << WindowDisplayMode::Search << -322.0 << 105.0 << false << false
                                << 430 << 2;
        QTest::newRow("journal") << QList<int> { 2 } << WindowDisplayMode::Journal << -4.0 << 320.0 << true << true
                                 << 613 << 1;
        // A second click on the active mode must change nothing: the panel stays open and the
        // width stays 613 instead of growing by another 183.
        QTest::newRow("journal twice") << QList<int> { 2, 2 } << WindowDisplayMode::Journal << -4.0 << 320.0 << true
                                       << true << 613 << 1;
        QTest::newRow("search, normal") << QList<int> { 1, 0 } << WindowDisplayMode::Normal << -4.0 << 320.0 << true
                                        << false << 430 << 0;
        QTest::newRow("journal, normal") << QList<int> { 2, 0 } << WindowDisplayMode::Normal << -4.0 << 320.0 << true
                                         << false << 430 << 0;
        QTest::newRow("normal without panel")
            << QList<int> { 0 } << WindowDisplayMode::Normal << -4.0 << 320.0 << true << false << 430 << 0;
        QTest::newRow("journal, search") << QList<int> { 2, 1 } << WindowDisplayMode::Search << -322.0 << 105.0 << false
                                         << false << 430 << 2;
        QTest::newRow("search, journal") << QList<int> { 1, 2 } << WindowDisplayMode::Journal << -4.0 << 320.0 << true
                                         << true << 613 << 1;
    }

    void modes()
    {
        QFETCH(QList<int>, path);
        for (int tag : path) {
            m_controller->displayModeButtonAction(tag);
            // Clicks are ignored while an animation runs, so each mode change has to finish before
            // the next tag is sent; without this the second step of a path would be lost.
            m_env->advance(2);
        }
        QTEST(m_controller->displayMode(), "mode");
        QTEST(m_controller->counterViewX(), "bandX");
        QTEST(m_controller->counterViewWidth(), "bandWidth");
        QTEST(m_controller->searchFieldHidden(), "searchHidden");
        QTEST(m_controller->reportPanelOpen(), "panelOpen");
        QTEST(m_controller->windowFrame().width(), "width");
        QTEST(int(m_list->listMode), "listMode");
        // The window grows to the left. In the journal the width is 613, so x has to move from 500
        // to 317 for the sum to remain 930.
        QCOMPARE(m_controller->windowFrame().x() + m_controller->windowFrame().width(), 930); // right edge stays
        // Exactly one of the three mode buttons is on, whichever path led to the mode.
        QCOMPARE(m_controller->trackingButtonOn(), m_controller->displayMode() == WindowDisplayMode::Normal);
        QCOMPARE(m_controller->additionsButtonOn(), m_controller->displayMode() == WindowDisplayMode::Search);
        QCOMPARE(m_controller->journalButtonOn(), m_controller->displayMode() == WindowDisplayMode::Journal);
        QCOMPARE(m_controller->modeButtonsHidden(), m_controller->displayMode() == WindowDisplayMode::Search);
        QCOMPARE(m_controller->reportButtonsHidden(), !m_controller->reportPanelOpen());
        QVERIFY(!m_controller->displayAnimates());
    }

    void aClickDuringAnAnimationIsIgnored()
    {
        m_controller->searchButtonAction();
        m_env->advance(0.2);
        QVERIFY(m_controller->displayAnimates());
        // A position strictly between -4 (normal) and -322 (search) proves that the click below
        // really falls inside the slide, not before or after it.
        const double midway = m_controller->counterViewX();
        QVERIFY(midway < -4 && midway > -322);
        m_controller->journalButtonAction();
        // Long enough for the journal to have opened as well, had its click been queued instead of
        // dropped.
        m_env->advance(2);
        QCOMPARE(m_controller->displayMode(), WindowDisplayMode::Search);
        QVERIFY(!m_controller->reportPanelOpen());
        QVERIFY(m_controller->startOnSearchDate().isValid());
    }

    // Goes through the keys of the search field in one session. The returned bool says whether the
    // controller handled the command: false leaves it to the caller, as for Other.
    void searchFieldKeys()
    {
        QSignalSpy focus(m_controller.get(), &MainWindowController::firstResponderRequested);
        m_controller->setDisplayMode(WindowDisplayMode::Search);
        m_env->advance(1);
        // Entering the search may request the focus itself; clearing the spy makes the count of 1
        // below belong to MoveUp alone.
        focus.clear();

        // With the list at its first row, MoveUp hands the keys back to the search field.
        m_list->atFirstRow = true;
        QVERIFY(m_controller->controlTextViewDoCommandBySelector(SearchCommand::MoveUp));
        QCOMPARE(focus.count(), 1);
        QCOMPARE(focus.at(0).at(0).value<FirstResponder>(), FirstResponder::SearchField);
        QVERIFY(m_controller->controlTextViewDoCommandBySelector(SearchCommand::MoveDown));
        QVERIFY(!m_controller->controlTextViewDoCommandBySelector(SearchCommand::Other));

        // Return is reported as handled at once, but the list is told to select only after a short
        // delay, hence the check on both sides of the advance. The list holds no picked row here,
        // so its log entry has no id after the blank.
        QVERIFY(m_controller->controlTextViewDoCommandBySelector(SearchCommand::InsertNewline));
        QVERIFY(!m_list->log.contains(u"select "_qs));
        m_env->advance(0.1);
        QVERIFY(m_list->log.contains(u"select "_qs));

        m_controller->setSearchText(u"meeting"_qs);
        m_controller->searchFieldAction();
        QCOMPARE(m_list->searchString, u"meeting"_qs);
        // Cancel takes two steps. While there is text the command is not handled and the search
        // stays open; once the text is empty it is handled and leads back to normal mode.
        QVERIFY(!m_controller->controlTextViewDoCommandBySelector(SearchCommand::CancelOperation));
        QCOMPARE(m_controller->displayMode(), WindowDisplayMode::Search);
        m_controller->setSearchText(QString());
        QVERIFY(m_controller->controlTextViewDoCommandBySelector(SearchCommand::CancelOperation));
        m_env->advance(1);
        QCOMPARE(m_controller->displayMode(), WindowDisplayMode::Normal);
        QCOMPARE(m_controller->counterViewWidth(), 320.0);
        QCOMPARE(m_controller->counterViewX(), -4.0);
        // The start date offered by the search is valid only during the search; leaving has to
        // clear it.
        QVERIFY(!m_controller->startOnSearchDate().isValid());
    }

    // A search left before its field has slid in (a start from it at once) leaves the window
    // as normal mode has it: the mode buttons shown, the keys with the list.
    void leavingTheSearchWhileItSlidesIn()
    {
        QSignalSpy focus(m_controller.get(), &MainWindowController::firstResponderRequested);
        m_controller->searchButtonAction();
        m_env->advance(0.1);
        // Unlike the buttons, which are ignored during an animation, setDisplayMode takes effect
        // in the middle of a slide. What the abandoned slide still had planned must not run
        // afterwards.
        m_controller->setDisplayMode(WindowDisplayMode::Normal);
        m_env->advance(1);
        QCOMPARE(m_controller->displayMode(), WindowDisplayMode::Normal);
        QVERIFY(!m_controller->modeButtonsHidden());
        QVERIFY(m_controller->searchFieldHidden());
        // Only the last request counts: the search may have asked for the focus on its way in, but
        // the table must have it in the end.
        QCOMPARE(focus.constLast().constFirst().value<FirstResponder>(), FirstResponder::Table);
    }

    // Typing in the window's list opens the search with what was typed; what follows during the
    // search field's slide is added to it, and the field takes the keys from then on.
    void typingInTheListSearches_data()
    {
        QTest::addColumn<WindowDisplayMode>("mode");
        QTest::newRow("from the work-times") << WindowDisplayMode::Normal;
        QTest::newRow("from the journal") << WindowDisplayMode::Journal;
        QTest::newRow("in the search") << WindowDisplayMode::Search;
    }

    void typingInTheListSearches()
    {
        QFETCH(WindowDisplayMode, mode);
        // Typed just after leaving a search: the new one does not go on from the old text.
        m_controller->setDisplayMode(WindowDisplayMode::Search);
        m_env->advance(1);
        m_controller->setSearchText(u"Umbrella fix"_qs);
        m_controller->setDisplayMode(mode);
        // In the search row the wait is short, as the mode does not change; the other rows let the
        // search close fully, with the old text left as it was for the controller to deal with.
        m_env->advance(mode == WindowDisplayMode::Search ? 0.1 : 1);
        if (mode == WindowDisplayMode::Search)
            m_controller->setSearchText(QString());
        // Created after the preparation, so that its first entry stems from the typing.
        QSignalSpy focus(m_controller.get(), &MainWindowController::firstResponderRequested);
        m_controller->typeInSearchField(u"U"_qs);
        QCOMPARE(m_controller->displayMode(), WindowDisplayMode::Search);
        QVERIFY(!m_controller->searchFieldHidden());
        QCOMPARE(focus.value(0).value(0).value<FirstResponder>(), FirstResponder::SearchField);
        m_env->advance(0.1);
        // This arrives 0.1 s into the slide and must be appended, giving "U" + "rsa", not replace
        // the first letter.
        m_controller->typeInSearchField(u"rsa"_qs);
        QCOMPARE(m_controller->searchText(), u"Ursa"_qs);
        QCOMPARE(m_list->searchString, u"Ursa"_qs);
        // Checked again after the slide, whose end must neither clear the text nor search for
        // something older.
        m_env->advance(1);
        QCOMPARE(m_list->searchString, u"Ursa"_qs);
        QCOMPARE(m_controller->searchText(), u"Ursa"_qs);
    }

    // States are 0 running, 1 stopped and 2 idle. A selected work-time takes precedence; the
    // newest one is used only when nothing is selected. Running and stopped ones are toggled
    // through the list, idle ones open a sheet through the services.
    void toggleCount_data()
    {
        QTest::addColumn<int>("selected"); // -1 nothing, 3 a row that is no work-time, else its state
        QTest::addColumn<int>("newest"); // -1 none, else its state
        QTest::addColumn<QStringList>("listCalls");
        QTest::addColumn<QStringList>("serviceCalls");
        QTest::newRow("selected running") << 0 << -1 << QStringList { u"select picked"_qs } << QStringList {};
        QTest::newRow("selected stopped") << 1 << -1 << QStringList { u"select picked"_qs } << QStringList {};
        QTest::newRow("selected idle") << 2 << -1 << QStringList {} << QStringList { u"idle sheet picked"_qs };
        // A selected row that is no work-time blocks the fallback: although a stopped newest one
        // exists, nothing may be called.
        QTest::newRow("selected group") << 3 << 1 << QStringList {} << QStringList {};
        QTest::newRow("newest counting") << -1 << 0 << QStringList { u"select newest"_qs } << QStringList {};
        QTest::newRow("newest stopped") << -1 << 1 << QStringList { u"select newest"_qs } << QStringList {};
        QTest::newRow("newest idle") << -1 << 2 << QStringList {} << QStringList { u"idle sheet newest"_qs };
        QTest::newRow("no work-time") << -1 << -1 << QStringList {} << QStringList {};
    }

    void toggleCount()
    {
        QFETCH(int, selected);
        QFETCH(int, newest);
        selectRow(selected);
        if (newest >= 0)
            m_services->newest = WorkTimeSummary { u"newest"_qs, newest, {} };
        m_controller->toggleCount();
        // Whole logs are compared, so an extra call fails the test just as a missing one does. The
        // window is not opened here, which keeps the list's "display" entry out of the log.
        QTEST(m_list->log, "listCalls");
        QTEST(m_services->log, "serviceCalls");
    }

    // The title follows the same choice as toggleCount: the selected row first, then the newest
    // work-time. endedDaysAgo matters only in the rows with a newest one.
    void countingItem_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("newest");
        QTest::addColumn<int>("endedDaysAgo");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("selected idle") << 2 << -1 << 0 << u"Resolve Idel"_qs << true;
        QTest::newRow("selected running") << 0 << -1 << 0 << u"Stop Counting"_qs << true;
        QTest::newRow("selected stopped") << 1 << -1 << 0 << u"Start Counting"_qs << true;
        QTest::newRow("selected group") << 3 << -1 << 0 << u"Start Counting"_qs << false;
        QTest::newRow("none at all") << -1 << -1 << 0 << u"Start Counting"_qs << false;
        QTest::newRow("one counting") << -1 << 0 << 0 << u"Stop Counting"_qs << true;
        // A newest work-time that ended today is continued, while one that ended a day earlier
        // gives "Start Counting". A selected stopped one is always offered as "Start Counting" in
        // these rows.
        QTest::newRow("stopped today") << -1 << 1 << 0 << u"Continue Counting"_qs << true;
        QTest::newRow("stopped yesterday") << -1 << 1 << 1 << u"Start Counting"_qs << true;
        QTest::newRow("newest idle") << -1 << 2 << 0 << u"Resolve Idel"_qs << true;
    }

    void countingItem()
    {
        QFETCH(int, selected);
        QFETCH(int, newest);
        QFETCH(int, endedDaysAgo);
        selectRow(selected);
        // The end is taken from Clock::now, so that "today" and "yesterday" are measured against
        // the program's clock and not the machine's.
        if (newest >= 0)
            m_services->newest = WorkTimeSummary { u"newest"_qs, newest, Clock::now().addDays(-endedDaysAgo) };
        const QList<GeneralMenuItem> items = m_controller->updateGeneralMenu();
        QCOMPARE(items.at(0).tag, MainWindowController::SelectionItemTag);
        // The selection item needs just some selected row: the group row, 3, enables it while the
        // counting item beside it stays disabled.
        QCOMPARE(items.at(0).enabled, selected >= 0);
        QCOMPARE(items.at(1).tag, MainWindowController::CountingItemTag);
        QTEST(items.at(1).title, "title");
        QTEST(items.at(1).enabled, "enabled");
    }

    // Choosing a timeline while inside places has two effects: the place is assigned the timeline
    // and the timeline becomes the current one. Of two places, "near" with 50 is chosen over
    // "wide" with 200, and it receives the entry's second field, B-HOME.
    void choosingATimelineInsidePlacesKeepsBothChoices()
    {
        m_services->entries
            = { { u"work"_qs, u"B-WORK"_qs, u"Work"_qs, Qt::red }, { u"home"_qs, u"B-HOME"_qs, u"Home"_qs, Qt::blue } };
        m_services->current = u"work"_qs;
        QCOMPARE(m_controller->timelinePopupSelectedIndex(), 0);
        m_services->places = { { u"wide"_qs, 200 }, { u"near"_qs, 50 } };
        m_controller->changeTimeline(1);
        QCOMPARE(m_services->log, QStringList { u"place near B-HOME"_qs });
        QCOMPARE(m_services->current, QVariant(u"home"_qs));
        QCOMPARE(m_controller->timelinePopupSelectedIndex(), 1);
        // Two entries exist, so index 5 is out of range and has to leave the current timeline as
        // it is.
        m_controller->changeTimeline(5); // no such item
        QCOMPARE(m_services->current, QVariant(u"home"_qs));
    }

    // The container gets the list's height plus 10, limited by a cap that depends on the raster
    // and the screen: 200 gives 210, while 600 on a screen of 800 is cut to 480 (60 %) with raster
    // 2 and to 264 (33 %) with raster 3.
    void listHeight_data()
    {
        QTest::addColumn<double>("list");
        QTest::addColumn<int>("raster");
        QTest::addColumn<double>("screen");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("expected");
        QTest::newRow("raster 1") << 200.0 << 1 << 800.0 << 0 << 210.0;
        QTest::newRow("raster 3 below the cap") << 200.0 << 3 << 800.0 << 0 << 210.0;
        QTest::newRow("raster 3 capped") << 600.0 << 3 << 800.0 << 0 << 264.0;
        QTest::newRow("raster 2 capped") << 600.0 << 2 << 800.0 << 0 << 480.0;
        QTest::newRow("journal minimum") << 100.0 << 1 << 800.0 << 2 << 300.0;
        // The journal's minimum wins over the cap: raster 3 on a screen of 600 would allow only
        // 198, yet 300 is expected.
        QTest::newRow("journal above the cap") << 100.0 << 3 << 600.0 << 2 << 300.0;
        // A screen height of 0 means that no screen is known and must not be taken as a cap of 0.
        QTest::newRow("no screen") << 200.0 << 1 << 0.0 << 0 << 210.0;
    }

    void listHeight()
    {
        QFETCH(double, list);
        QFETCH(int, raster);
        QFETCH(double, screen);
        QFETCH(int, mode);
        UserDefaults::standardUserDefaults()->setInteger(raster, DefaultsKeys::WindowSizeRaster);
        m_screenHeight = screen;
        m_controller->setDisplayMode(WindowDisplayMode(mode));
        // Lets the mode change finish, so that its own resizing does not mix with the one measured
        // below.
        m_env->advance(2);
        int completions = 0;
        m_controller->resizeForListViewHeightAnimatesCompletionHandler(
            list, ResizeAnimation::None, [&completions] { ++completions; });
        // Without animation the handler has run before the call returns; no advance is needed.
        QCOMPARE(completions, 1);
        QTEST(m_controller->containerViewHeight(), "expected");
        QCOMPARE(m_controller->windowFrame().height(), 50 + int(m_controller->containerViewHeight()));

        // The animated call must hold its handler back until the end and then run it once. That
        // includes rows where the cap leaves the height as it is: 600 and 1000 both end at 264
        // with raster 3.
        m_controller->resizeForListViewHeightAnimatesCompletionHandler(
            list + 400, ResizeAnimation::Animated, [&completions] { ++completions; });
        m_env->advance(0.1);
        QCOMPARE(completions, 1);
        m_env->advance(1);
        QCOMPARE(completions, 2);
    }

    // A list that sizes the window as soon as its mode is set gets the rule of the mode being
    // entered: five rows leaving the journal give 260, a short journal at least its minimum.
    void listHeightFollowsTheModeBeingEntered()
    {
        m_screenHeight = 800;
        // The fake list calls this from within setDisplayMode, before any time has passed, which
        // is why the heights are checked without an advance. The journal's two rows come to 80 +
        // 10 = 90 and are raised to 300; five rows come to 200 + 10 = 210.
        m_list->modeChanged = [this](ListDisplayMode mode) {
            const double rows = mode == ListDisplayMode::Journal ? 2 : 5;
            m_controller->resizeForListViewHeightAnimatesCompletionHandler(rows * 40, ResizeAnimation::None);
        };
        m_controller->setDisplayMode(WindowDisplayMode::Journal);
        QCOMPARE(m_controller->containerViewHeight(), 300.0);
        m_env->advance(2);
        m_controller->setDisplayMode(WindowDisplayMode::Normal);
        QCOMPARE(m_controller->containerViewHeight(), 210.0);
        m_env->advance(2);
        // The finished animation must not bring back a height from the journal: 210 + 50 = 260.
        QCOMPARE(m_controller->windowFrame().height(), 260);
    }

    // A window covered for 30 s closes, one uncovered after 29 s does not. Being miniaturized or
    // having the setting off prevents the closing even after 60 s.
    void coveredWindow_data()
    {
        QTest::addColumn<double>("coveredFor");
        QTest::addColumn<bool>("miniaturized");
        QTest::addColumn<bool>("closeOnConcealed");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("29 s") << 29.0 << false << true << true;
        QTest::newRow("30 s") << 30.0 << false << true << false;
        QTest::newRow("miniaturised") << 60.0 << true << true << true;
        QTest::newRow("setting off") << 60.0 << false << false << true;
    }

    void coveredWindow()
    {
        QFETCH(double, coveredFor);
        QFETCH(bool, miniaturized);
        QFETCH(bool, closeOnConcealed);
        UserDefaults::standardUserDefaults()->setBool(closeOnConcealed, DefaultsKeys::CloseOnConcealed);
        m_controller->showWindow();
        m_env->advance(1);
        m_controller->setMiniaturized(miniaturized);
        m_controller->windowDidChangeOcclusionState(WindowOcclusion::Covered);
        QVERIFY(m_controller->occluded());
        m_env->advance(coveredFor);
        // Uncovers the window if it is still open. The 60 s that follow show that uncovering has
        // stopped the countdown and not merely delayed it; in the 29 s row a countdown still
        // running would close the window one second later.
        if (m_controller->isVisible())
            m_controller->windowDidChangeOcclusionState(WindowOcclusion::Visible);
        m_env->advance(60);
        QTEST(m_controller->isVisible(), "staysOpen");
    }

    // The rectangle starts at (100, 200). Sheets are placed 50 further along y, at 250, and the
    // one titled "Counter" is also moved 50 along x, to 150.
    void sheetPlacement_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("any sheet") << u"Idle"_qs << QPoint(100, 250);
        QTest::newRow("counter options") << u"Counter"_qs << QPoint(150, 250);
    }

    void sheetPlacement()
    {
        QFETCH(QString, title);
        QTEST(MainWindowController::windowWillPositionSheetUsingRect(QRect(100, 200, 300, 150), title).topLeft(),
            "origin");
    }

    // Each row lists the text as separate runs: time, gap and amount as far as they are shown,
    // then scope and range. 3725 s is 3600 + 120 + 5, so "1h 2m 5s"; its briefer forms drop the
    // seconds first and then the minutes, and a time of seconds alone has none.
    void counterText_data()
    {
        QTest::addColumn<bool>("showTime");
        QTest::addColumn<bool>("showRevenue");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QStringList>("unconverted"); // currencies the revenue holds without a rate
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<QStringList>("briefer"); // of the first run
        const QStringList none;
        const QStringList hourForms { u"1h 2m"_qs, u"1h"_qs };
        QTest::newRow("time") << true << false << 3725.0 << none
                              << QStringList { u"1h 2m 5s"_qs, u" Work"_qs, u" / Day"_qs } << hourForms;
        QTest::newRow("minutes") << true << false << 125.0 << none
                                 << QStringList { u"2m 5s"_qs, u" Work"_qs, u" / Day"_qs } << QStringList { u"2m"_qs };
        QTest::newRow("seconds") << true << false << 45.0 << none
                                 << QStringList { u"45s"_qs, u" Work"_qs, u" / Day"_qs } << none;
        QTest::newRow("time and money") << true << true << 3725.0 << none
                                        << QStringList { u"1h 2m 5s"_qs, u"  "_qs, u"€1,234.50"_qs, u" Work"_qs,
                                               u" / Day"_qs }
                                        << hourForms;
        QTest::newRow("money alone") << false << true << 3725.0 << none
                                     << QStringList { u"€1,234.50"_qs, u" Work"_qs, u" / Day"_qs } << none;
        // The warning sign is attached to the amount, so it appears only where the amount does;
        // the next row has the same missing rate with money hidden and shows no sign.
        QTest::newRow("money without a rate")
            << false << true << 3725.0 << QStringList { u"CHF"_qs }
            << QStringList { u"€1,234.50 \u26A0"_qs, u" Work"_qs, u" / Day"_qs } << none;
        QTest::newRow("time without a rate, money hidden")
            << true << false << 3725.0 << QStringList { u"CHF"_qs }
            << QStringList { u"1h 2m 5s"_qs, u" Work"_qs, u" / Day"_qs } << hourForms;
        QTest::newRow("label alone") << false << false << 3725.0 << none << QStringList { u" Work"_qs, u" / Day"_qs }
                                     << none;
        // A negative time replaces both the time and the amount with the goal text, even though
        // both settings are on.
        QTest::newRow("goal passed") << true << true << -5.0 << none
                                     << QStringList { u"Goal !!!"_qs, u" Work"_qs, u" / Day"_qs } << none;
    }

    void counterText()
    {
        QFETCH(bool, showTime);
        QFETCH(bool, showRevenue);
        QFETCH(double, seconds);
        QFETCH(QStringList, unconverted);
        auto *defaults = UserDefaults::standardUserDefaults();
        defaults->setBool(showTime, DefaultsKeys::CounterShowTime);
        defaults->setBool(showRevenue, DefaultsKeys::CounterShowRevenue);
        defaults->setObject(u"EUR"_qs, DefaultsKeys::DefaultCurrency);
        CountController *counter = CountController::sharedCountController();
        counter->setCounterRevenue(1234.5);
        counter->setCounterUnconvertedCurrencies(unconverted);
        counter->setCounterLabelScope(u"Work"_qs);
        counter->setCounterLabelRange(u"Day"_qs);
        // Created after the settings and labels are in place, since those changes can signal too.
        // Only the new time is counted, and it must cause exactly one change.
        QSignalSpy changed(m_controller.get(), &MainWindowController::counterTextChanged);
        counter->setCounterTime(seconds);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_controller->counterTime(), seconds);
        const CounterText text = m_controller->counterDisplayAttString();
        QStringList runs;
        for (const CounterTextRun &run : text)
            runs << run.text;
        QTEST(runs, "runs");
        // The band's tip names the pair the shown revenue lacks.
        QCOMPARE(m_controller->counterToolTip().contains(u"CHF to EUR"_qs), showRevenue && !unconverted.isEmpty());
        // The first run's size depends on what it is: 22 for a time or the goal text, 14 for an
        // amount standing first and 10 when only the label is left.
        QCOMPARE(text.first().pixelSize, showTime || seconds < 0 ? 22 : showRevenue ? 14 : 10);
        QCOMPARE(text.last().pixelSize, 10);
        QCOMPARE(text.last().color, QColor::fromRgbF(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0));
        // The scope is shortened first where the band is narrow, then the range; the figures never
        // lose characters: the time gives way to its briefer forms, the amount goes whole with its
        // space.
        using Fit = CounterTextRun::Fit;
        QCOMPARE(text.at(text.size() - 2).fit, Fit::ShortenedFirst);
        QCOMPARE(text.last().fit, Fit::ShortenedThen);
        // With two runs the first one is the scope itself, so it follows the scope's rule.
        // Otherwise a time or the goal text stays whole, and an amount standing first is dropped
        // as a unit.
        QCOMPARE(text.first().fit,
            text.size() == 2              ? Fit::ShortenedFirst
                : showTime || seconds < 0 ? Fit::Whole
                                          : Fit::DroppedTogether);
        // Covers what lies between the first run and the label. With five runs these are the gap
        // and the amount, indexes 1 and 2; with three or two runs there are none. The index is
        // signed, so size - 2 = 0 simply ends the loop.
        for (qsizetype i = 1; i < text.size() - 2; ++i)
            QCOMPARE(text.at(i).fit, Fit::DroppedTogether);
        QTEST(text.first().briefer, "briefer");
    }

    // The counter keeps what it read of the settings between seconds; a change shows at once,
    // a default registered afterwards too.
    void aSettingsChangeReachesTheCounterTextAtOnce()
    {
        auto *defaults = UserDefaults::standardUserDefaults();
        defaults->setBool(true, DefaultsKeys::CounterShowTime);
        defaults->setBool(false, DefaultsKeys::CounterShowRevenue);
        CountController *counter = CountController::sharedCountController();
        counter->setCounterLabelScope(u"Work"_qs);
        counter->setCounterLabelRange(u"Day"_qs);
        counter->setCounterTime(3725);
        QCOMPARE(plainCounterText(m_controller->counterDisplayAttString()), u"1h 2m 5s Work / Day"_qs);
        QSignalSpy changed(m_controller.get(), &MainWindowController::counterTextChanged);
        // Hiding the seconds must signal by itself, without waiting for the next counted second,
        // and signal once.
        defaults->setBool(false, DefaultsKeys::CounterShowAlwaysSeconds);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(plainCounterText(m_controller->counterDisplayAttString()), u"1h 2m Work / Day"_qs);
        // Removing the stored value makes the setting fall back to its registered default. The
        // default of false registered next then hides the time, leaving the label with its leading
        // blank.
        defaults->removeObjectForKey(DefaultsKeys::CounterShowTime);
        defaults->registerDefaults({ { DefaultsKeys::CounterShowTime, false } });
        QCOMPARE(plainCounterText(m_controller->counterDisplayAttString()), u" Work / Day"_qs);
    }

    // Shows the time without seconds and with labels set to null strings. The blank before the
    // scope and the " / " before the range remain, which gives two blanks after "1h 2m".
    void counterTextWithoutSecondsAndUnsetLabels()
    {
        UserDefaults::standardUserDefaults()->setBool(false, DefaultsKeys::CounterShowAlwaysSeconds);
        CountController *counter = CountController::sharedCountController();
        counter->setCounterTime(3725);
        // The engine names its labels at start; unset here, as before any naming.
        counter->setCounterLabelScope(QString());
        counter->setCounterLabelRange(QString());
        const CounterText text = m_controller->counterDisplayAttString();
        QCOMPARE(plainCounterText(text), u"1h 2m  / "_qs);
        QCOMPARE(counter->counterLabelScope(), u""_qs);
        // Qt treats a null and an empty string as equal, so the comparison above cannot tell them
        // apart; this line demands that the counter has turned null into an empty string.
        QVERIFY(!counter->counterLabelScope().isNull());
    }

private:
    // Maps the "selected" column to the fake's selection: 3 is a row of another kind, 0 to 2 a
    // work-time "picked" in that state, and -1 leaves the selection as the fake starts with it.
    void selectRow(int selected)
    {
        if (selected == 3)
            m_list->selection.kind = ListSelection::Kind::Other;
        else if (selected >= 0)
            m_list->selection = { ListSelection::Kind::WorkTime, { u"picked"_qs, selected, {} } };
    }

    // Members are destroyed in reverse order, so the controller goes before the list it points to
    // and the environment goes last, even if cleanup has not run.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FakeListPage> m_list;
    std::shared_ptr<FakeServices> m_services;
    std::unique_ptr<MainWindowController> m_controller;
    // Not reset by init, and Qt Test runs all functions on one object, so a height set by one test
    // remains for the next. A test whose result depends on the screen has to set it first, as the
    // list height tests do.
    double m_screenHeight = 800;
};

// Generates main. The moc include after it is needed because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(MainWindowControllerTest)
#include "MainWindowControllerTest.moc"
