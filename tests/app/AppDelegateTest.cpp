/*
 * Drives AppDelegate inside the test process: launch() builds one and runs its launch code on a
 * store in a temporary folder, with errors recorded by a test presenter. The window, engine, store
 * and settings are reached through shared instances, so init() and cleanup() set up and take down
 * state around each test and data row. The tray override and stored settings that a test depends
 * on are set before launch(). Delays pass by advancing the environment's clock, not by waiting.
 */
#include "app/AppDelegate.h"
#include "app/StatusItemController.h"
#include "engine/CountController.h"
#include "mainwindow/MainWindowController.h"
#include "model/VorloModel.h"
#include "platform/UserDefaults.h"
#include "services/DefaultsKeys.h"
#include "store/CoreDataController.h"
#include "support/PinnedLocale.h"
#include "support/RecordingErrorPresenter.h"
#include "support/TestEnvironment.h"
#include "windows/WelcomeWindowController.h"

#include <QFile>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <ctime>
#include <memory>

class AppDelegateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_dir = std::make_unique<QTemporaryDir>();
        auto presenter = std::make_unique<RecordingErrorPresenter>();
        // Ownership moves to the shared presenter below; this plain pointer is for reading the
        // recorded errors and is good only until cleanup() replaces the presenter.
        m_presenter = presenter.get();
        ErrorPresenter::setShared(std::move(presenter));
        // Only the path is fixed here. No folder exists there yet, which makes the next launch a
        // first launch and lets one test put a plain file in its place.
        useStoreIn(m_dir->filePath(u"Vorlo"_qs));
        StatusItemController::setTrayHostOverride(true);
    }

    void cleanup()
    {
        // Users go before what they use: the delegate, then the engine, then the store, and the
        // temporary folder only after the store has been let go.
        m_delegate.reset();
        CountController::resetSharedCountController();
        MainWindowController::sharedMainWindowController()->close();
        CoreDataController::setSharedCoreDataController(nullptr);
        ErrorPresenter::setShared(nullptr);
        m_dir.reset();
        m_env.reset();
    }

    void registersTheSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("showWelcomeScreen") << u"showWelcomeScreen"_qs << QVariant(true);
        QTest::newRow("counterNotificationDelay") << u"counterNotificationDelay"_qs << QVariant(qint64(5));
        QTest::newRow("detectIdleTime") << u"detectIdleTime"_qs << QVariant(qint64(15));
        QTest::newRow("multiTimelineTracking") << u"multiTimelineTracking"_qs << QVariant(true);
        QTest::newRow("UseSelectedTimeline") << u"UseSelectedTimeline"_qs << QVariant(false);
        QTest::newRow("DefaultRevenuePerHour") << u"DefaultRevenuePerHour"_qs << QVariant(qint64(80));
        QTest::newRow("valideTermination") << u"valideTermination"_qs << QVariant(true);
    }

    void registersTheSettings()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        const QVariantMap defaults = AppDelegate::registeredDefaults();
        // The rows sample seven of the settings; the exact count also catches one that is added or
        // dropped without a row.
        QCOMPARE(defaults.size(), 26);
        QCOMPARE(defaults.value(key), value);
        // Nothing is stored for the key in this test, so the value read back comes from the
        // registered defaults.
        AppDelegate::initialize();
        QCOMPARE(UserDefaults::standardUserDefaults()->objectForKey(key), value);
    }

    void firstLaunchShowsTheWindowAfterTwoSeconds()
    {
        launch();
        QVERIFY(!CoreDataController::sharedCoreDataController()->storeExisted());
        QCOMPARE(WelcomeWindowController::sharedWindowController()->showCount() > 0, true);
        auto *window = MainWindowController::sharedMainWindowController();
        // The two steps lie on either side of the delay: 1.9 s is too early, 1.9 + 0.2 = 2.1 s is
        // past it.
        m_env->advance(1.9);
        QVERIFY(!window->isVisible());
        m_env->advance(0.2);
        QVERIFY(window->isVisible());
        // False while the program runs; terminate() sets it to true, so a run that ended otherwise
        // can be told apart.
        QCOMPARE(UserDefaults::standardUserDefaults()->boolForKey(DefaultsKeys::ValideTermination), false);
        QCOMPARE(m_delegate->additionArray().size(), 5);
        QVERIFY(!m_delegate->daySeletorArray().isEmpty());
        // The engine the status item brought up has the desktop's services and the default
        // extension of a new install.
        QVERIFY(CountController::sharedCountController()->idleTimeSource());
        QCOMPARE(CountController::sharedCountController()->extensions().size(), 1);
        QCOMPARE(m_delegate->allCurrencyArray().size(), 28);
    }

    // The first launch shows the window 2 s in; a window the user opened or closed before then
    // (from the tray, a global key, or shown at launch for want of a tray) stays as they left it.
    void aWindowClosedBeforeTheFirstLaunchsShowStaysClosed_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("opened from the tray") << true;
        QTest::newRow("shown at launch without a tray") << false;
    }

    void aWindowClosedBeforeTheFirstLaunchsShowStaysClosed()
    {
        QFETCH(bool, tray);
        StatusItemController::setTrayHostOverride(tray);
        launch();
        auto *window = MainWindowController::sharedMainWindowController();
        m_env->advance(0.5);
        // With a tray the window is still hidden, so this toggle opens it. Without one it is
        // already visible, and the same call would close it.
        if (tray)
            m_delegate->toggleWindowAtPoint({}, 0);
        QVERIFY(window->isVisible());
        m_env->advance(0.5);
        m_delegate->toggleWindowAtPoint({}, 0);
        QVERIFY(!window->isVisible());
        // The clock now stands at 0.5 + 0.5 + 2 = 3 s, past the moment of the first launch's show.
        m_env->advance(2);
        QVERIFY(!window->isVisible());
    }

    void laterLaunchShowsNoWindow()
    {
        launch();
        QVERIFY(m_delegate->terminate());
        // The temporary folder and the settings stay, so the second launch finds the store that
        // the first one left.
        cleanupForRelaunch();
        UserDefaults::standardUserDefaults()->setBool(false, DefaultsKeys::ShowWelcomeScreen);
        // The welcome controller is shared and its count carries over from the first launch, so
        // the test compares with the count taken here instead of with zero.
        const int welcomes = WelcomeWindowController::sharedWindowController()->showCount();
        launch();
        QVERIFY(CoreDataController::sharedCoreDataController()->storeExisted());
        m_env->advance(5);
        QVERIFY(!MainWindowController::sharedMainWindowController()->isVisible());
        QCOMPARE(WelcomeWindowController::sharedWindowController()->showCount(), welcomes);
    }

    void normalisesTheStoredCurrency_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // empty: removed, the registered default applies
        QTest::newRow("code") << u"JPY"_qs << u"JPY"_qs;
        QTest::newRow("locale with francs") << u"de_CH"_qs << u"CHF"_qs;
        QTest::newRow("nonsense") << u"??"_qs << QString();
    }

    void normalisesTheStoredCurrency()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        // Stored before launch(), since the value is normalised during the launch.
        UserDefaults::standardUserDefaults()->setObject(stored, DefaultsKeys::DefaultCurrency);
        launch();
        auto *defaults = UserDefaults::standardUserDefaults();
        // Reading the string alone would not show a removal, because the registered default would
        // answer. Only hasStoredValue() tells the two apart.
        QCOMPARE(defaults->hasStoredValue(DefaultsKeys::DefaultCurrency), !expected.isEmpty());
        if (!expected.isEmpty())
            QCOMPARE(defaults->stringForKey(DefaultsKeys::DefaultCurrency), expected);
    }

    void windowActions()
    {
        launch();
        auto *window = MainWindowController::sharedMainWindowController();
        m_delegate->showWindowMode(0);
        QVERIFY(window->isVisible());

        // Taken after the window is open, so the difference of one belongs to the next call alone.
        const int searches = window->searchFieldRequests();
        m_delegate->showWindowMode(2); // visible and uncovered: stays, search opens
        QVERIFY(window->isVisible());
        QCOMPARE(window->searchFieldRequests(), searches + 1);

        // Sets the covered state by hand. The same toggle then raises a covered window and closes
        // an uncovered one.
        window->setOccluded(true);
        m_delegate->toggleWindowAtPoint({}, 0); // covered: brought to the front
        QVERIFY(window->isVisible());
        QVERIFY(!window->occluded());

        m_delegate->toggleWindowAtPoint({}, 0); // uncovered: closed
        QVERIFY(!window->isVisible());
    }

    void withoutATrayTheWindowOpensAtLaunch()
    {
        StatusItemController::setTrayHostOverride(false);
        UserDefaults::standardUserDefaults()->setBool(false, DefaultsKeys::ShowWelcomeScreen);
        launch();
        // Advancing by zero leaves the clock where it is, so a window visible here did not come
        // from the show after two seconds.
        m_env->advance(0);
        QVERIFY(MainWindowController::sharedMainWindowController()->isVisible());
    }

    void quitSavesAndMarksAValidTermination()
    {
        launch();
        QVERIFY(m_delegate->terminate());
        QCOMPARE(UserDefaults::standardUserDefaults()->boolForKey(DefaultsKeys::ValideTermination), true);
        QCOMPARE(CountController::sharedCountController()->refreshInterval(), 0.0);
    }

    // The store's error is told, and the program runs on without records: the window opens and
    // Ctrl+Z there has nothing to undo.
    void aStoreThatDoesNotOpenStillLaunches()
    {
        const QString folder = m_dir->filePath(u"Vorlo"_qs);
        QFile file(folder); // a plain file where the folder belongs
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        StatusItemController::setTrayHostOverride(false);
        launch();
        QVERIFY(m_delegate->hasFinishedLaunching());
        // Without a store there is neither a context nor an undo manager, so code that uses them
        // has to cope with null.
        QVERIFY(!m_delegate->managedObjectContext());
        QVERIFY(!m_delegate->windowWillReturnUndoManager());
        QCOMPARE(m_presenter->errors.size(), 1);
        m_env->advance(0);
        auto *window = MainWindowController::sharedMainWindowController();
        QVERIFY(window->isVisible());
        const QList<QShortcut *> shortcuts = window->window()->findChildren<QShortcut *>();
        const auto undo = std::find_if(shortcuts.begin(), shortcuts.end(),
            [](QShortcut *shortcut) { return shortcut->key() == QKeySequence(QKeySequence::Undo); });
        QVERIFY(undo != shortcuts.end());
        // Emitting the signal runs the shortcut's handler directly, with no need for keyboard
        // focus or a delivered key event.
        Q_EMIT(*undo)->activated();
        QVERIFY(m_delegate->terminate());
    }

    // Eleven years of days, weeks, months and years in Berlin, with Berlin's transitions: made on
    // the main thread, they held it for tens of milliseconds of processor time (over a second in a
    // checked build). The bound is processor time of this thread, which a busy machine does not swell.
    void theDateListsAreMadeWithoutHoldingTheMainThread()
    {
        // Lives until the end of the test, so the lists made by the program and the calendar
        // compared below use the same locale and time zone.
        const PinnedLocale pinned("de_DE.UTF-8", "Europe/Berlin");
        launch();
        // Connected before the clock moves, so the signal cannot be missed.
        QSignalSpy made(m_delegate.get(), &AppDelegate::selectorListsMade);
        const qint64 before = threadCpuMicroseconds();
        // The measured span covers the moment the lists become due. Work done on another thread
        // does not count towards it, and the bound of 8000 µs is 8 ms.
        m_env->advance(AppDelegate::SelectorListsDelaySeconds + 0.1);
        const qint64 held = threadCpuMicroseconds() - before;
        QVERIFY2(held < 8000, qPrintable(u"main thread held %1 µs"_qs.arg(held)));
        QTRY_COMPARE_WITH_TIMEOUT(made.count(), 1, 30000);
        // Kept as they came: asking for them makes nothing anew.
        const qint64 beforeAsking = threadCpuMicroseconds();
        // The order matters: mode 1 is days, 2 weeks, 3 months and 4 years, and the loop below
        // reads kept[mode - 1], so mode 2 is compared with the weeks at index 1.
        const QList<DateSelectorEntry> kept[] = { m_delegate->daySeletorArray(), m_delegate->weekSeletorArray(),
            m_delegate->monthSeletorArray(), m_delegate->yearSeletorArray() };
        const qint64 asking = threadCpuMicroseconds() - beforeAsking;
        QVERIFY2(asking < 8000, qPrintable(u"asking took %1 µs"_qs.arg(asking)));
        const DateCalendar calendar(u"de_DE"_qs, "Europe/Berlin");
        for (int mode = 1; mode <= 4; ++mode)
            QCOMPARE(kept[mode - 1], DateSelectorLists::dateSelectorArrayForMode(mode, calendar));
    }

    void feedbackMailIsPercentEncoded()
    {
        // The three lines are joined by line breaks. With the first and last empty, the greeting
        // gets a break on both sides, hence %0A at either end of the expected body.
        const QUrl url = AppDelegate::feedbackMailUrl({ QString(), u"Hello Borvane Support Team,"_qs, QString() });
        QCOMPARE(url.scheme(), u"mailto"_qs);
        QCOMPARE(url.path(), AppDelegate::SupportAddress);
        const QByteArray encoded = url.toEncoded();
        QVERIFY2(!encoded.contains(' '), encoded.constData());
        QVERIFY(encoded.contains("subject=Support%20request%20concerning%20vorlo%20"));
        QVERIFY(encoded.contains("body=%0AHello%20Borvane%20Support%20Team%2C%0A"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(u"subject"_qs, QUrl::FullyDecoded), AppDelegate::feedbackSubject());
        QCOMPARE(AppDelegate::feedbackServices().size(), 1);
    }

private:
    // Processor time used by the calling thread, in whole microseconds: 2 s and 3,500,000 ns give
    // 2,003,500. Only differences between two calls on the same thread mean anything.
    static qint64 threadCpuMicroseconds()
    {
        timespec now {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    }

    void useStoreIn(const QString &folder)
    {
        CoreDataController::setSharedCoreDataController(
            std::make_unique<CoreDataController>(folder, &VorloModel::create));
    }

    // A second launch in one test needs cleanupForRelaunch() first; otherwise the new delegate
    // would be built while the old one still exists.
    void launch()
    {
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->applicationDidFinishLaunching();
    }

    void cleanupForRelaunch()
    {
        m_delegate.reset();
        CountController::resetSharedCountController();
        // Cleared first so that the old controller is released before another one is made for the
        // same folder.
        CoreDataController::setSharedCoreDataController(nullptr);
        useStoreIn(m_dir->filePath(u"Vorlo"_qs));
    }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDelegate> m_delegate;
    RecordingErrorPresenter *m_presenter = nullptr;
};

// The full application object is needed here because the tests show real widgets.
QTEST_MAIN(AppDelegateTest)
#include "AppDelegateTest.moc"
